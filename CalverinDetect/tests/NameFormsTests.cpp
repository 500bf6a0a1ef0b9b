// The forms a letter writes a person's name in: found whole (particles, initials, a
// double-barrelled surname, a short surname), spread to every place the page writes them, and
// never a particle alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/DocumentLayoutDetector.h"
#include "calverin/detect/Detectors/DataDetectorBridge.h"
#include "calverin/detect/Detectors/ValuePropagator.h"
#include "calverin/detect/TextModel/NameWidening.h"
#include "calverin/platform/Text.h"

using namespace calverin::detect;
using calverin::detect::testing::lines;
using GLiNER::Label;

namespace {

TextRange rangeOf(const std::string& text, const std::string& part) {
  const icu::UnicodeString t = calverin::platform::text::toUtf16(text);
  const icu::UnicodeString p = calverin::platform::text::toUtf16(part);
  const int32_t at = t.indexOf(p);
  EXPECT_GE(at, 0) << part << " not in " << text;
  return TextRange{at, at + p.length()};
}

std::string textOf(const std::string& text, const TextRange& r) {
  std::string out;
  calverin::platform::text::toUtf16(text).tempSubStringBetween(r.lower, r.upper).toUTF8String(out);
  return out;
}

bool isParticleAlone(const std::string& value) { return NameWidening::isNameParticle(value); }

// ---- Found whole: the model's name widened over what it left out.

struct WholeCase {
  std::string text;
  std::string found;  // what the model read as a name
  std::string whole;  // the name after widening
};

class NameFoundWhole : public ::testing::TestWithParam<WholeCase> {};

TEST_P(NameFoundWhole, Widened) {
  const auto& c = GetParam();
  const auto out = NameWidening::widen(calverin::platform::text::toUtf16(c.text),
                                       {{Label::person, rangeOf(c.text, c.found), 0.9f}}, {});
  std::vector<std::string> names;
  for (const auto& e : out)
    if (e.label == Label::person) names.push_back(textOf(c.text, e.range));
  EXPECT_EQ(names, std::vector<std::string>{c.whole}) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, NameFoundWhole,
    ::testing::Values(
        // Initials and a particle written short, before the surname.
        WholeCase{"Aan mevrouw A. v.d. Berg", "Berg", "A. v.d. Berg"},
        WholeCase{"Aan de heer J.M. v.d. Heuvel", "Heuvel", "J.M. v.d. Heuvel"},
        // Particles after a given name, German and Dutch.
        WholeCase{"Herr Maximilian von der Heide", "Maximilian", "Maximilian von der Heide"},
        WholeCase{"Anna van der Berg schreef", "Anna", "Anna van der Berg"},
        // A double-barrelled surname across a spaced dash, with or without a particle.
        WholeCase{"Marieke Jansen - de Vries", "Marieke Jansen", "Marieke Jansen - de Vries"},
        WholeCase{"Frau Sabine Müller - Lüdenscheidt, Leipzig", "Sabine Müller", "Sabine Müller - Lüdenscheidt"},
        WholeCase{"Ms Sarah Smith \u2013 Jones", "Sarah Smith", "Sarah Smith \u2013 Jones"},
        // A role after the dash is none, nor the words a sentence's dash stands between.
        WholeCase{"John Smith - Sales", "John Smith", "John Smith"},
        // Nor a street with its house number after a letterhead's dash.
        WholeCase{"De Wit en Van Dam Notarissen - Herengracht 12, Amsterdam", "Van Dam Notarissen",
                  "Van Dam Notarissen"},
        WholeCase{"De Wit en Van Dam Notarissen - Herengracht 12, Amsterdam", "Herengracht", "Herengracht"},
        WholeCase{"Marieke Jansen - Verdijk schreef", "Marieke Jansen", "Marieke Jansen - Verdijk"},
        WholeCase{"Polymorphie - Der Fehler tritt auf", "Polymorphie", "Polymorphie"},
        WholeCase{"Toni: Aber da steht doch ein\nSchild - Schwimmen Verboten!", "Schwimmen Verboten",
                  "Schwimmen Verboten"},
        // The first half, where a given name or a title stands before it.
        WholeCase{"Tenant\nRajesh Kumar - Smith", "Smith", "Rajesh Kumar - Smith"},
        WholeCase{"Dear Mr Kumar - Smith,", "Smith", "Kumar - Smith"},
        // A short surname that is also a word: a name where the page writes it as one.
        WholeCase{"mevrouw Thi Linh Do, heeft gebeld. Volgens Do staat het hek daar.", "Thi Linh", "Thi Linh Do"},
        WholeCase{"Frau Lan Ma schreibt. Nach Auskunft von Ma ist alles bezahlt.", "Lan", "Lan Ma"},
        // ... but not where the page has it only starting a sentence, nor a polite pronoun that the
        // language writes with a capital, nor a longer word a page capitalises as a noun or product.
        WholeCase{"Thi Linh Do you know? Do not wait.", "Thi Linh", "Thi Linh"},
        WholeCase{"Melden Sie Fehler. Dies ist freie Software: Sie können", "Melden", "Melden"},
        WholeCase{"Describe an Artifact Registry repository.\n - The Artifact Registry repository", "The Artifact",
                  "The Artifact"},
        WholeCase{"Kann zur Angabe verwendet werden", "Angabe", "Angabe"},
        // A title, a greeting or a sentence's function word read into the name is no part of it.
        WholeCase{"Sehr geehrte Frau Annette zur Linde,", "Frau Annette", "Annette zur Linde"},
        WholeCase{"Kopie an Herr Jun Xu", "Herr Jun", "Jun Xu"},
        WholeCase{"Beste Fatima, hierbij", "Beste Fatima", "Fatima"},
        WholeCase{"uitgenodigd. Als Hendrik verhinderd is", "Als Hendrik", "Hendrik"},
        WholeCase{"les heures. D'après Ho, les plannings", "D'après Ho", "Ho"},
        WholeCase{"votre pièce d'identité. M. Du Pont pourra", "M. Du", "Du Pont"},
        WholeCase{"votre pièce d'identité. M. Du Pont pourra", "Du Pont", "Du Pont"},
        // ... but an initial is a given name, "M." after a title too.
        WholeCase{"Herr M. de Boer schreibt", "M. de Boer", "M. de Boer"},
        WholeCase{"I. Bakker - van Dam", "I. Bakker", "I. Bakker - van Dam"},
        // Particles written with an apostrophe.
        WholeCase{"Met vriendelijke groet, Joris van 't Hof", "Joris", "Joris van 't Hof"}));

// ---- Spread: a name decided on the page hides its forms wherever the page writes them.

struct SpreadCase {
  std::vector<std::string> lines;
  std::string found;                // a name found on the page
  std::vector<std::string> spread;  // forms that must be spread (each at least once)
  std::vector<std::string> never;   // forms that must not be spread
  int shortSurnames = -1;           // how often the last word alone is spread, when counted
};

class NameSpread : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(NameSpread, FormsSpreadOverThePage) {
  const auto& c = GetParam();
  auto ocr = lines(c.lines);
  const auto box = ocr.boundingBox(c.found);
  ASSERT_TRUE(box.has_value()) << c.found;
  const DetectionResult name(DetectionResult::freshID(), PIICategory::personalName, *box, 0.95f, c.found,
                             "calverin-student-5.personal_name", DetectionTier::fuzzy);
  const auto out = ValuePropagator::propagate({name}, ocr);
  std::multiset<std::string> values;
  for (const auto& f : out) values.insert(f.matchedText().value_or(""));
  for (const auto& s : c.spread) EXPECT_TRUE(values.contains(s)) << s << " not spread from " << c.found;
  for (const auto& s : c.never) EXPECT_FALSE(values.contains(s)) << s << " spread from " << c.found;
  // A particle is never spread alone; a short surname that ends the name is no particle there ("Do").
  const std::string last = c.found.substr(c.found.rfind(' ') + 1);
  for (const auto& v : values)
    if (v != last) {
      EXPECT_FALSE(isParticleAlone(calverin::platform::text::toUtf8(calverin::platform::text::toUtf16(v).toLower())))
          << "particle alone: " << v;
    }
  if (c.shortSurnames >= 0) {
    EXPECT_EQ(static_cast<int>(values.count(last)), c.shortSurnames) << last;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, NameSpread,
    ::testing::Values(
        // The surname with its particles after a title, short and long; the initials before it; the
        // initials run together after a file number.
        SpreadCase{{"Anna van der Berg", "Geachte mevrouw van der Berg,", "Aan mevrouw A. v.d. Berg",
                    "Ons kenmerk 2024/0153/AvdB"},
                   "Anna van der Berg",
                   {"van der Berg", "A. v.d. Berg", "AvdB"},
                   {"van", "der", "van der"}},
        SpreadCase{{"Herr Klaus von Bergen", "Sehr geehrter Herr von Bergen,", "Unser Zeichen 17/2024 KvB"},
                   "Klaus von Bergen",
                   {"von Bergen", "KvB"},
                   {"von"}},
        SpreadCase{{"Madame Claire Di Stefano", "Madame Di Stefano,", "Nos réf. 2024-088/CDS"},
                   "Claire Di Stefano",
                   {"Di Stefano", "CDS"},
                   {"Di"}},
        // A short surname that is also a word, spread where it is written as a name: inside a sentence
        // (a line break alone goes on with it) or after a title; not starting a sentence, not in small
        // letters.
        SpreadCase{{"Betreft geschil met Thi Linh Do", "Volgens Do staat de schutting daar. Ik heb",
                    "Do gevraagd om een kopie. Do you agree? Mevrouw Do zegt: do it."},
                   "Thi Linh Do",
                   {"Do"},
                   {"do"},
                   3},
        SpreadCase{
            {"Wei Ma", "Volgens Ma staat het daar.", "Ma and pa went home. Ask Mr Ma."}, "Wei Ma", {"Ma"}, {}, 2},
        // Two letters of initials are too few to spread.
        SpreadCase{{"James O'Neill", "Ref JO/2024"}, "James O'Neill", {}, {"JO"}},
        // A hyphenated given name gives a letter a part; "M." starting a sentence is Monsieur, not
        // an initial of the name.
        SpreadCase{{"Monsieur Jean-Baptiste Du Pont", "Dossier n° 24/118 - JBDP", "copie. M. Du Pont pourra"},
                   "Jean-Baptiste Du Pont",
                   {"JBDP", "Du Pont"},
                   {"M. Du Pont", "Du"}},
        // A phrase read as a name that ends in a particle in small letters ("Bel de …"): the
        // particle alone stands in every sentence, and is spread nowhere.
        SpreadCase{{"Vragen over het lidmaatschap? Bel de", "ledenadministratie of kom langs bij de",
                    "secretaris, de heer Tomasz Wojcik."},
                   "Bel de",
                   {},
                   {"de"},
                   0},
        // A short surname that is an article of the language ("Le"), where the page writes it as a
        // name.
        SpreadCase{{"Monsieur Minh Le, reconnaît les faits. Selon Le, l'expert", "passera le 20 février."},
                   "Minh Le",
                   {"Le"},
                   {"le"},
                   1}));

// ---- Name fields: a row under a label without a colon, and a field holding a spaced dash.

struct FieldCase {
  std::vector<std::string> lines;
  std::string person;  // empty: no name
};

class NameField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(NameField, FoundWhole) {
  const auto& c = GetParam();
  std::vector<std::string> people;
  const auto page = lines(c.lines);
  for (const auto& r :
       DocumentLayoutDetector().detect(PageImage::blank(1, 1), &page, EngineConfiguration::defaultConfiguration()))
    if (r.category() == PIICategory::personalName) people.push_back(r.matchedText().value_or(""));
  if (c.person.empty()) {
    EXPECT_TRUE(people.empty()) << c.lines.back();
  } else
    EXPECT_EQ(people, std::vector<std::string>{c.person}) << c.lines.back();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, NameField,
    ::testing::Values(FieldCase{{"Naam", "van der Berg"}, "van der Berg"}, FieldCase{{"Name", "de Vries"}, "de Vries"},
                      FieldCase{{"Nom", "de La Tour"}, "de La Tour"},
                      FieldCase{{"Naam: Jansen - de Vries"}, "Jansen - de Vries"},
                      FieldCase{{"Naam", "Jansen - de Vries"}, "Jansen - de Vries"},
                      FieldCase{{"Name", "Sabine Müller - Lüdenscheidt"}, "Sabine Müller - Lüdenscheidt"},
                      // Running text and a manual's summary stay none.
                      FieldCase{{"Name", "van de schijf als er één is"}, ""},
                      FieldCase{{"NAME", "       ls - list directory contents"}, ""},
                      FieldCase{{"Name: John Smith - Sales"}, "John Smith"},
                      // The writer's name under a letter's closing formula.
                      FieldCase{{"Met vriendelijke groet,", "", "Joris van 't Hof", "advocaat"}, "Joris van 't Hof"},
                      FieldCase{{"Mit freundlichen Grüßen", "", "Tobias Brandt", "Geschäftsführer"}, "Tobias Brandt"},
                      FieldCase{{"Hoogachtend,", "namens burgemeester en wethouders,", "", "I. Bakker - van Dam"},
                                "I. Bakker - van Dam"},
                      FieldCase{
                          {"Je vous prie d'agréer, Madame, mes salutations distinguées.", "", "Me Nathalie Girard"},
                          "Nathalie Girard"},
                      // ... not a team, a department or a line of text.
                      FieldCase{{"Kind regards,", "", "The Support Team"}, ""},
                      FieldCase{{"Yours sincerely,", "", "Accounts Department"}, ""},
                      FieldCase{{"Regards", "", "see you on Monday"}, ""}));

// ---- What the filters drop but the page confirms comes back.

TEST(NameForms, FilteredNameConfirmedByThePageComesBack) {
  const std::string text = "Mrs Anh Do called.\nDo said the fence was moved.";
  const auto t = calverin::platform::text::toUtf16(text);
  const std::vector<GLiNER::Entity> found = {{Label::person, rangeOf(text, "Anh Do"), 0.9f},
                                             {Label::person, TextRange{19, 21}, 0.7f}};
  // The line-start "Do" is taken out as a function word starting a sentence ...
  const auto kept = NameWidening::withoutCapitalisedCommonWords(t, found);
  const auto back = NameWidening::withConfirmedNames(t, found, kept);
  std::vector<std::string> names;
  for (const auto& e : back) names.push_back(textOf(text, e.range));
  // ... and comes back, since "Anh Do" names the same person.
  EXPECT_NE(std::find(names.begin(), names.end(), "Do"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Anh Do"), names.end());
  // Without the whole name nothing confirms it.
  const std::vector<GLiNER::Entity> alone = {{Label::person, TextRange{19, 21}, 0.7f}};
  EXPECT_TRUE(
      NameWidening::withConfirmedNames(t, alone, NameWidening::withoutCapitalisedCommonWords(t, alone)).empty());
}

// ---- Names after a courtesy title that the model left out, and the filters that take out what is
// no one's name on the page.

struct TitledCase {
  std::string text;
  std::vector<std::string> names;  // the persons added
};

class NameAfterTitle : public ::testing::TestWithParam<TitledCase> {};

TEST_P(NameAfterTitle, FoundAsAPerson) {
  const auto& c = GetParam();
  std::vector<std::string> names;
  for (const auto& e : NameWidening::namesAfterTitles(calverin::platform::text::toUtf16(c.text), {}))
    if (e.label == Label::person) names.push_back(textOf(c.text, e.range));
  EXPECT_EQ(names, c.names) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, NameAfterTitle,
    ::testing::Values(TitledCase{"Monsieur Minh Le, reconnaît. M. Le a transmis", {"Minh Le", "Le"}},
                      TitledCase{"Sehr geehrter Herr Dr. von Hohenau, bitte", {"von Hohenau"}},
                      TitledCase{"Copie : Monsieur M. Le", {"Le"}},
                      TitledCase{"Aan mevrouw E.M. van der Linden", {"E.M. van der Linden"}},
                      TitledCase{"Dear Sir or Madam, the price", {}}, TitledCase{"met de heer en mevrouw samen", {}},
                      // One long word alone after a title is left to the model: as often a rank.
                      TitledCase{"Aber Herr Oberst, das ist doch ein Hydrant", {}},
                      TitledCase{"Mr. Darcy's letter", {}},
                      TitledCase{"Mr. Fitzwilliam Darcy's letter", {"Fitzwilliam Darcy's"}},
                      // A surname led by particles after a role or a degree written small, as Dutch,
                      // German and French letters write them.
                      TitledCase{"doorgestuurd naar notaris ten Velde, die met de bank", {"ten Velde"}},
                      TitledCase{"De notaris, mr. ten Velde, belt u nog.", {"ten Velde"}},
                      TitledCase{"Zij sprak met dhr. van Dijk en dr. de Wolf.", {"van Dijk", "de Wolf"}},
                      TitledCase{"Herr Notar von der Aue hat mich gebeten", {"von der Aue"}},
                      TitledCase{"Rechtsanwältin ter Steege hat zugesagt", {"ter Steege"}},
                      TitledCase{"Pour Me de Villiers, le clerc", {"de Villiers"}},
                      // "Me" before anything else is a word, and "mr" without its full stop too.
                      TitledCase{"Call Me Maybe", {}}, TitledCase{"the mr van Dijk file", {}}));

TEST(NameForms, AFunctionWordAfterATitleIsANameOnlyWhereThePageWritesItAsOne) {
  // "M. Le" is kept beside "Minh Le"; alone it is dropped as the article it also is.
  for (const auto& [text, kept] : std::vector<std::pair<std::string, bool>>{
           {"Monsieur Minh Le, reconnaît.\nM. Le a transmis", true}, {"Le chat.\nM. Le a transmis", false}}) {
    const auto t = calverin::platform::text::toUtf16(text);
    const auto found = NameWidening::widen(t, NameWidening::namesAfterTitles(t, {}), {});
    const auto back = NameWidening::withConfirmedNames(
        t, found, NameWidening::withoutJunk(t, NameWidening::withoutCapitalisedCommonWords(t, found)));
    std::set<std::string> names;
    for (const auto& e : back) names.insert(textOf(text, e.range));
    EXPECT_EQ(names.contains("Le"), kept) << text;
  }
}

TEST(NameForms, PlacesAndRowLabelsReadAsNamesGo) {
  const std::string text =
      "Frankfurter Straße 9, 34117 Kassel\nKassel, 11.03.2024\nHerr Berlin wohnt in Berlin\n10115 Berlin\n"
      "Koper\nThanh Vu";
  const auto t = calverin::platform::text::toUtf16(text);
  const TextRange street = rangeOf(text, "Frankfurter Straße");
  const TextRange dateline = TextRange{rangeOf(text, "Kassel,").lower, rangeOf(text, "Kassel,").lower + 6};
  const int32_t berlin = t.indexOf(u"Berlin", t.indexOf(u"in "));
  const std::vector<GLiNER::Entity> found = {{Label::person, street, 0.9f},
                                             {Label::person, dateline, 0.9f},
                                             {Label::person, TextRange{berlin, berlin + 6}, 0.9f},
                                             {Label::person, rangeOf(text, "Koper"), 0.9f},
                                             {Label::person, rangeOf(text, "Thanh Vu"), 0.9f}};
  const std::vector<TextRange> addresses = {rangeOf(text, "Frankfurter Straße 9, 34117 Kassel"),
                                            rangeOf(text, "10115 Berlin")};
  const std::vector<TextRange> dates = {rangeOf(text, "11.03.2024")};
  const auto kept =
      NameWidening::withoutRowLabels(t, NameWidening::withoutPlacesReadAsNames(t, found, addresses, dates),
                                     {{rangeOf(text, "Koper"), rangeOf(text, "Thanh Vu")}});
  std::vector<std::string> names;
  for (const auto& e : kept) names.push_back(textOf(text, e.range));
  // The street, the dateline's town and the row's label go; "Berlin" stays, since "Herr Berlin"
  // names someone; so does the name in the row.
  EXPECT_EQ(names, (std::vector<std::string>{"Berlin", "Thanh Vu"}));
}

// ---- Places that a particle makes look like a name, and role words read into a name.

struct PlaceCase {
  std::string text;
  std::vector<std::string> found;    // what the model read as people
  std::vector<std::string> address;  // what the address detectors found
  std::vector<std::string> kept;     // the people left
};

class PlaceReadAsName : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceReadAsName, GoesUnlessThePageNamesThePerson) {
  const auto& c = GetParam();
  const auto t = calverin::platform::text::toUtf16(c.text);
  std::vector<GLiNER::Entity> found;
  for (const auto& f : c.found) found.push_back({Label::person, rangeOf(c.text, f), 0.9f});
  std::vector<TextRange> addresses;
  for (const auto& a : c.address) addresses.push_back(rangeOf(c.text, a));
  std::vector<std::string> kept;
  for (const auto& e : NameWidening::withoutPlacesReadAsNames(t, found, addresses, {}))
    kept.push_back(textOf(c.text, e.range));
  EXPECT_EQ(kept, c.kept) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PlaceReadAsName,
    ::testing::Values(
        // A street with its article, where the page writes it in an address.
        PlaceCase{"Het huis aan de Oudegracht 231, 3511 NK Utrecht blijft",
                  {"de Oudegracht"},
                  {"Oudegracht 231, 3511 NK Utrecht"},
                  {}},
        PlaceCase{"Vechtkade 4, 3601 AK Maarssen\nDe woning ligt aan de Vechtkade, bij de sluis.",
                  {"de Vechtkade"},
                  {"Vechtkade 4, 3601 AK Maarssen"},
                  {}},
        // A particle after a work or a place is a preposition; a street's word after the name.
        PlaceCase{"De brug van den Bosch ligt ten noorden van de haven.", {"van den Bosch"}, {}, {}},
        PlaceCase{"De brug van den Bosch ligt ten noorden van de haven.", {"den Bosch"}, {}, {}},
        PlaceCase{"tegenover de sluis van de Weerd", {"de Weerd"}, {}, {}},
        PlaceCase{"Le pont du Rhône est fermé en juin.", {"du Rhône"}, {}, {}},
        PlaceCase{"the bridge at van Buren Place is closed", {"van Buren Place"}, {}, {}},
        PlaceCase{"a clinic in de Vaux Street", {"de Vaux"}, {}, {}},
        // ... but a person the page names as one stays, and an office's owner is a person.
        PlaceCase{"De brug van den Bosch ligt hier; mevrouw van den Bosch woont ernaast.",
                  {"van den Bosch"},
                  {},
                  {"van den Bosch"}},
        PlaceCase{"het kantoor van de Wit en ten Velde", {"de Wit", "ten Velde"}, {}, {"de Wit", "ten Velde"}},
        PlaceCase{"Op verzoek van notaris ten Velde", {"ten Velde"}, {}, {"ten Velde"}},
        PlaceCase{"Mr Tiago de Souza, Otley Road", {"Tiago de Souza"}, {}, {"Tiago de Souza"}}));

struct RoleCase {
  std::string text;
  std::string found;  // what the model read as a person
  std::string kept;   // empty: none
};

class RoleReadIntoName : public ::testing::TestWithParam<RoleCase> {};

TEST_P(RoleReadIntoName, LeftOut) {
  const auto& c = GetParam();
  const auto out = NameWidening::withoutRoleWords(calverin::platform::text::toUtf16(c.text),
                                                  {{Label::person, rangeOf(c.text, c.found), 0.9f}});
  std::vector<std::string> names;
  for (const auto& e : out) names.push_back(textOf(c.text, e.range));
  EXPECT_EQ(names, c.kept.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.kept}) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RoleReadIntoName,
    ::testing::Values(RoleCase{"Antragsteller Matthias de Boer, geb. 02.05.1983", "Antragsteller Matthias de Boer",
                               "Matthias de Boer"},
                      RoleCase{"Nachlasssache Gisela Brinkmann", "Nachlasssache Gisela Brinkmann", "Gisela Brinkmann"},
                      RoleCase{"Verkoper Jelle de Ridder", "Verkoper Jelle de Ridder", "Jelle de Ridder"},
                      RoleCase{"Tenant Rajesh Kumar", "Tenant Rajesh Kumar", "Rajesh Kumar"},
                      RoleCase{"i. A. Katrin Albers", "A. Katrin Albers", "Katrin Albers"},
                      RoleCase{"Vermieter", "Vermieter", ""},
                      // An initial is a given name elsewhere, and a role's word after a title a surname.
                      RoleCase{"Gez. A. Katrin Albers", "A. Katrin Albers", "A. Katrin Albers"},
                      RoleCase{"Herr Koper schreibt", "Koper", "Koper"}));

TEST(NameForms, ANameRunOnFromARowLabelStartsInItsCell) {
  const std::string text = "Antragsteller\nMatthias de Boer\nJan\nJansen";
  const auto t = calverin::platform::text::toUtf16(text);
  const std::vector<GLiNER::Entity> found = {{Label::person, rangeOf(text, "Antragsteller\nMatthias de Boer"), 0.9f},
                                             {Label::person, rangeOf(text, "Jan\nJansen"), 0.9f}};
  const auto kept = NameWidening::withoutRowLabels(t, found,
                                                   {{rangeOf(text, "Antragsteller"), rangeOf(text, "Matthias de Boer")},
                                                    {rangeOf(text, "Jan"), rangeOf(text, "Jansen")}});
  std::vector<std::string> names;
  for (const auto& e : kept) names.push_back(textOf(text, e.range));
  // A given name in a cell of its own stays with the surname beside it.
  EXPECT_EQ(names, (std::vector<std::string>{"Matthias de Boer", "Jan\nJansen"}));
}

TEST(NameForms, InitialsAndParticlesAloneAreNoOrganisation) {
  const std::string text = "Afschrift aan mr. S. v.d. Zande";
  const auto t = calverin::platform::text::toUtf16(text);
  const auto kept = NameWidening::withoutJunk(
      t, {{Label::organization, rangeOf(text, "S. v"), 0.7f}, {Label::person, rangeOf(text, "S. v.d. Zande"), 0.7f}});
  std::vector<std::string> names;
  for (const auto& e : kept) names.push_back(textOf(text, e.range));
  EXPECT_EQ(names, std::vector<std::string>{"S. v.d. Zande"});
  // Nor is a number with a letter a person; initials alone are.
  const std::string file = "Az. 521 F 1034/23, J. K.";
  const auto people = NameWidening::withoutJunk(
      calverin::platform::text::toUtf16(file),
      {{Label::person, rangeOf(file, ". 521 F"), 0.8f}, {Label::person, rangeOf(file, "J. K."), 0.8f}});
  ASSERT_EQ(people.size(), 1u);
  EXPECT_EQ(textOf(file, people.front().range), "J. K.");
}

// A note's mark glued to the end of a name of two words or more is the note's: the name is the value
// without it. Marks that are no note's (a number of its own, a code, one word with digits) stay.
TEST(NameForms, ANoteMarkGluedToANameIsNoPartOfIt) {
  struct Case {
    std::string text;
    std::string found;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"Vahid Foroutan1*, Ratul Majumdar1", "Ratul Majumdar1", "Ratul Majumdar"},
      {"Vahid Foroutan1*, Ratul Majumdar1", "Vahid Foroutan1*", "Vahid Foroutan"},
      {"Vahid Foroutan1*, Ratul Majumdar1", "Vahid Foroutan1", "Vahid Foroutan"},
      {"Anna Schmidt\u00b2 und Jan Berg\u00b9\u00b3", "Jan Berg\u00b9\u00b3", "Jan Berg"},
      {"Maria Jansen12 (Leiden)", "Maria Jansen12", "Maria Jansen"},
      {"Agent 007 meldet sich", "Agent 007", "Agent 007"},
      {"Kontakt: R2D2 im Labor", "R2D2", "R2D2"},
      {"Nutzer Jansen12345 im Forum", "Jansen12345", "Jansen12345"},
      // One word with digits is as often a product or a code.
      {"Builds for Arm64 and IPv6", "Arm64", "Arm64"},
      {"Builds for Arm64 and IPv6", "IPv6", "IPv6"},
      {"Ratul Majumdar", "Ratul Majumdar", "Ratul Majumdar"},
  };
  for (const auto& c : cases) {
    const auto kept = NameWidening::withoutNoteMarks(calverin::platform::text::toUtf16(c.text),
                                                     {{Label::person, rangeOf(c.text, c.found), 0.8f}});
    ASSERT_EQ(kept.size(), 1u) << c.text;
    EXPECT_EQ(textOf(c.text, kept.front().range), c.name) << c.found;
  }
  // Other labels keep their marks.
  const std::string org = "Acme2 GmbH";
  const auto other = NameWidening::withoutNoteMarks(calverin::platform::text::toUtf16(org),
                                                    {{Label::organization, rangeOf(org, "Acme2"), 0.8f}});
  EXPECT_EQ(textOf(org, other.front().range), "Acme2");
}

// A surname led by particles, found after a role word, is hidden where the page writes it again,
// even where a place was read inside it there.
TEST(NameForms, AParticleSurnameSpreadsPastAPlaceReadInsideIt) {
  auto ocr = lines({"Op verzoek van notaris ten Velde zend ik u de akte.", "het kantoor van de Wit en ten Velde"});
  const auto name = ocr.boundingBox("ten Velde");
  ASSERT_TRUE(name.has_value());
  // "Velde" on the second line, read as a place.
  const icu::UnicodeString page = calverin::platform::text::toUtf16(ocr.normalisedText);
  const int32_t second = page.lastIndexOf(u"Velde");
  const auto placeBox = ocr.boundingBox(CharRange{second, second + 5}, ocr.normalisedText, ocr.textBlocks);
  ASSERT_TRUE(placeBox.has_value());
  const std::vector<DetectionResult> found = {
      DetectionResult(DetectionResult::freshID(), PIICategory::personalName, *name, 0.6f, "ten Velde",
                      "calverin-student-5.personal_name", DetectionTier::fuzzy),
      DetectionResult(DetectionResult::freshID(), PIICategory::locationName, *placeBox, 0.6f, "Velde",
                      "calverin-student-5.location_name", DetectionTier::fuzzy)};
  int spread = 0;
  for (const auto& f : ValuePropagator::propagate(found, ocr))
    if (f.matchedText() == "ten Velde" && f.category() == PIICategory::personalName) ++spread;
  EXPECT_EQ(spread, 1);
}

// ---- Addresses whole: a house number's suffix and both halves of a postcode.

struct AddressCase {
  std::string text;
  std::string found;  // the model's address
  std::string whole;
};

class AddressWhole : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressWhole, Completed) {
  const auto& c = GetParam();
  const auto out = NameWidening::wholeAddresses(calverin::platform::text::toUtf16(c.text),
                                                {{Label::address, rangeOf(c.text, c.found), 0.9f}});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(textOf(c.text, out.front().range), c.whole);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, AddressWhole,
    ::testing::Values(AddressCase{"22 Church Lane, London SW1A 1AA", "22 Church Lane, London SW1A",
                                  "22 Church Lane, London SW1A 1AA"},
                      AddressCase{"Leeds LS1 4AP today", "Leeds LS1", "Leeds LS1 4AP"},
                      AddressCase{"Dorpsstraat 12bis\n3512 AB Utrecht", "Dorpsstraat 12", "Dorpsstraat 12bis"},
                      AddressCase{"Lindenstraße 14-1, Berlin", "Lindenstraße 14", "Lindenstraße 14-1"},
                      AddressCase{"Kerkstraat 5a", "Kerkstraat 5", "Kerkstraat 5a"},
                      AddressCase{"3512 AB Utrecht", "3512", "3512 AB Utrecht"},
                      // A whole British postcode after the town, and the town after a postcode.
                      AddressCase{"Flat 2, 17b Cotham Hill\nBristol BS6 6LA", "Flat 2, 17b Cotham Hill\nBristol",
                                  "Flat 2, 17b Cotham Hill\nBristol BS6 6LA"},
                      AddressCase{"Hoofdstraat 3 A\n2611 RB Delft", "Hoofdstraat 3 A\n2611 RB",
                                  "Hoofdstraat 3 A\n2611 RB Delft"},
                      AddressCase{"Frankfurter Straße 9, 34117 Kassel\nAz. 521", "Frankfurter Straße 9, 34117",
                                  "Frankfurter Straße 9, 34117 Kassel"},
                      // Nothing to take in.
                      AddressCase{"Kerkstraat 5 and more", "Kerkstraat 5", "Kerkstraat 5"}));

struct StreetCase {
  std::string line;
  std::string address;
};

class StreetNumberWhole : public ::testing::TestWithParam<StreetCase> {};

TEST_P(StreetNumberWhole, FoundByPattern) {
  const auto& c = GetParam();
  std::vector<std::string> found;
  const auto page = lines({c.line});
  for (const auto& r :
       DataDetectorBridge().detect(PageImage::blank(1, 1), &page, EngineConfiguration::defaultConfiguration()))
    if (r.category() == PIICategory::postalAddress) found.push_back(r.matchedText().value_or(""));
  EXPECT_EQ(found, c.address.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.address}) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, StreetNumberWhole,
    ::testing::Values(
        StreetCase{"Dorpsstraat 12bis", "Dorpsstraat 12bis"}, StreetCase{"Keizersgracht 123-1", "Keizersgracht 123-1"},
        StreetCase{"Hauptstraße 5 a", "Hauptstraße 5 a"},
        StreetCase{"Unter den Linden Straße 14-1", "Linden Straße 14-1"},
        StreetCase{"14 bis Market Street", "14 bis Market Street"},
        // A letterhead's street and town parted by a dot, a bar or a dash.
        StreetCase{"Königstraße 12 · 70173 Stuttgart · Telefon 0711 22 33 44 0", "Königstraße 12 · 70173 Stuttgart"},
        StreetCase{"Oudegracht 210 | 3511 NR Utrecht | 030 231 55 70", "Oudegracht 210 | 3511 NR Utrecht"},
        StreetCase{"45, quai Saint-Antoine - 69002 Lyon - Tél. 04 78 42 10 10", "45, quai Saint-Antoine - 69002 Lyon"},
        // A post box and a street named with a preposition, where
        // the postcode and town follow; alone they are none.
        StreetCase{"Postbus 200, 7920 AA Zuidwolde", "Postbus 200, 7920 AA Zuidwolde"},
        StreetCase{"Am Weinberg 5a, 71634 Ludwigsburg", "Am Weinberg 5a, 71634 Ludwigsburg"},
        StreetCase{"Bitte schreiben Sie an Postbus 200.", ""}, StreetCase{"Im Jahr 2024 wurde gebaut.", ""}));

}  // namespace
