/*
 * Checks how the model's findings are corrected against the page text: names are widened over the
 * parts beside them, junk is dropped, authors read as places become people, and names in other
 * letter case or in mail headers are added. A case holds plain strings; they are turned into
 * UTF-16 ranges, a function of NameWidening runs on them, and the ranges that come back are turned
 * into text again and compared. No model runs here: the entities are made by hand. The steps are
 * mostly tested one by one, but relabelled authors are passed on to the widening, which has to
 * come second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <string>
#include <vector>

#include "calverin/detect/TextModel/NameWidening.h"
#include "calverin/platform/Text.h"

using namespace calverin::detect;
using GLiNER::Label;

namespace {

// The UTF-16 range of the first occurrence of `part` in `text`.
TextRange rangeOf(const std::string& text, const std::string& part) {
  // Entity ranges count UTF-16 units, so the search runs on converted strings. In "The claim of
  // Bjørn Ødegård was received." the surname is 19 to 26; in UTF-8 it would start at byte 20 and
  // be nine bytes long, and the widening would be handed a range that begins one letter late.
  const icu::UnicodeString t = calverin::platform::text::toUtf16(text);
  const icu::UnicodeString p = calverin::platform::text::toUtf16(part);
  // The first occurrence, with letter case compared exactly. "Grievance" in "A formal grievance
  // was raised by Grievance today." therefore skips the small word and gives 33 to 42. A row that
  // needs a later occurrence of the same spelling cannot be written with this helper.
  const int32_t at = t.indexOf(p);
  EXPECT_GE(at, 0) << part << " not in " << text;
  // A missing part is reported but does not end the test, since EXPECT goes on. The range then
  // starts at -1, so further failures of the same row may follow from the first one.
  return TextRange{at, at + p.length()};
}

std::string textOf(const std::string& text, const TextRange& r) {
  std::string out;
  // tempSubStringBetween makes no copy; it refers to the characters of the converted string, which
  // is a temporary. Converting back within the same statement is what keeps it valid, so the
  // substring must not be kept in a variable past it. The upper bound is exclusive, and
  // toUTF8String appends, which is why the output starts empty.
  calverin::platform::text::toUtf16(text).tempSubStringBetween(r.lower, r.upper).toUTF8String(out);
  return out;
}

// The person names of `text` after widening the model's name `found`.
std::vector<std::string> widened(const std::string& text, const std::string& found,
                                 const std::vector<std::string>& leaning = {}) {
  // The leaning parts are passed beside the entities, as bare ranges without label or score. The
  // two rows with "Priya Okonjo-Hale, of 14 Larkspur Row" differ in nothing but this list and
  // expect the same name, so the widening does not depend on a leaning part there.
  std::vector<TextRange> lean;
  for (const auto& l : leaning) lean.push_back(rangeOf(text, l));
  // One person goes in, and the callers expect a single name back. A given name returned as a
  // second person beside the surname would be a failure, not a success, even though both parts of
  // the name had been found.
  const auto out =
      NameWidening::widen(calverin::platform::text::toUtf16(text), {{Label::person, rangeOf(text, found), 0.9f}}, lean);
  std::vector<std::string> names;
  for (const auto& e : out)
    if (e.label == Label::person) names.push_back(textOf(text, e.range));
  return names;
}

}  // namespace

// Widening goes both ways from the found word: "Okonjo-Hale" takes in the given name before it,
// "Gareth" the surname after it. Initials with their full stop, hyphenated parts and particles
// between name parts belong to the name; titles do not. In "Dr. Priya Okonjo-Hale will attend the
// hearing." the found range 10 to 21 grows to 4 to 21 and stops behind the title; to the right the
// small "will" ends it.
TEST(NameWidening, TakesInTheNamePartsBesideAFoundName) {
  struct Case {
    const char* text;
    // What the model marked, which may be less than a word as a reader sees it: "Neill" is the
    // part behind the apostrophe in "O'Neill". The widening has to take in the "O" and go on to
    // "Siobhan", and the curly apostrophe must join the parts as the plain one does.
    const char* found;
    std::vector<std::string> leaning;
    // A particle is taken when a name stands on both sides, as in "Pieter de Vries", and also at
    // the front of a surname, as in "De Vries" or in "van Dellen" after a title. In "Rapport de
    // Jean-Luc Picard-Dubois" the word before "de" is a heading and a given name follows, so the
    // name begins at "Jean-Luc" and the particle is left out.
    const char* whole;
  };
  const std::vector<Case> cases = {
      {"Subject: Grievance raised by Priya Okonjo-Hale", "Okonjo-Hale", {}, "Priya Okonjo-Hale"},
      {"From: Dana Whitcombe, Employee Relations", "Whitcombe", {}, "Dana Whitcombe"},
      {"Priya Okonjo-Hale, of 14 Larkspur Row, Millbridge", "Okonjo-Hale", {"Priya"}, "Priya Okonjo-Hale"},
      {"Priya Okonjo-Hale, of 14 Larkspur Row, Millbridge", "Okonjo-Hale", {}, "Priya Okonjo-Hale"},
      {"The report was written by J. Smith on Monday.", "Smith", {}, "J. Smith"},
      {"Signed: G. Pemberly        Date: 5 March 2025", "Pemberly", {}, "G. Pemberly"},
      {"Dr Priya Okonjo-Hale will attend the hearing.", "Okonjo-Hale", {}, "Priya Okonjo-Hale"},
      {"Dr. Priya Okonjo-Hale will attend the hearing.", "Okonjo-Hale", {}, "Priya Okonjo-Hale"},
      {"We spoke with Siobhan O'Neill about the rota.", "Neill", {}, "Siobhan O'Neill"},
      {"We spoke with Siobhan O\u2019Neill about the rota.", "Siobhan", {}, "Siobhan O\u2019Neill"},
      {"The claim of Bj\u00f8rn \u00d8deg\u00e5rd was received.",
       "\u00d8deg\u00e5rd",
       {},
       "Bj\u00f8rn \u00d8deg\u00e5rd"},
      {"Zs\u00f3fia Kov\u00e1cs-Nagy and others attended.", "Kov\u00e1cs-Nagy", {}, "Zs\u00f3fia Kov\u00e1cs-Nagy"},
      {"Meeting with Pieter de Vries on Friday.", "Vries", {}, "Pieter de Vries"},
      {"Pieter de Vries signed the form.", "Vries", {"Pieter"}, "Pieter de Vries"},
      {"De Vries signed the form.", "Vries", {}, "De Vries"},
      {"Meeting with Pieter de Vries on Friday.", "Pieter", {}, "Pieter de Vries"},
      {"Mevrouw van Dellen vraagt de gemiste uren.", "Dellen", {}, "van Dellen"},
      {"Rapport de Jean-Luc Picard-Dubois, Lyon.", "Picard-Dubois", {}, "Jean-Luc Picard-Dubois"},
      {"Payment to Sophie Smit, account NL39.", "Smit", {}, "Sophie Smit"},
      {"Witness statement of Gareth Pemberly", "Gareth", {}, "Gareth Pemberly"},
      {"Mary Jane Ann Smith signed.", "Smith", {}, "Mary Jane Ann Smith"},
      {"Meeting with Aoife N\u00ed Bhriain on Friday.", "Aoife N\u00ed", {}, "Aoife N\u00ed Bhriain"},
  };
  for (const auto& c : cases) {
    const auto names = widened(c.text, c.found, c.leaning);
    // The size is asserted first since names[0] of an empty list would be read out of bounds.
    // ASSERT ends the test at the first such row, so the rows after it are not tried in that run.
    ASSERT_EQ(names.size(), 1u) << c.text;
    EXPECT_EQ(names[0], c.whole) << c.text;
  }
}

// Something beside the name could be mistaken for a part of it, yet must stay out. A line break
// ends a name, and so does a wide gap: the eight spaces before "Amsterdam" part two columns, not
// two words. A full stop after a word ends it as well, in "10 March. Smith", though not after an
// initial, as "J. Smith" shows in the test above.
TEST(NameWidening, StopsAtOrdinaryWordsTitlesLinesAndColumns) {
  struct Case {
    const char* text;
    const char* found;
    // "12Bakker" begins with digits, so it is no name part although letters follow, and "Smit"
    // stands alone. "Déclaration de" pairs a capitalised heading with a particle, the same shape
    // as "Pieter de", and must still not be taken for a given name.
    const char* whole;
  };
  const std::vector<Case> cases = {
      {"Ms Okonjo-Hale asks that the overtime be paid.", "Okonjo-Hale", "Okonjo-Hale"},
      {"Dear Anna Bakker, thank you.", "Anna Bakker", "Anna Bakker"},
      {"The witness, Gareth Pemberly of 3 Ashdown Close", "Gareth Pemberly", "Gareth Pemberly"},
      {"Then Smith said the rota had changed.", "Smith", "Smith"},
      {"Tomas\nVerrall will be interviewed.", "Verrall", "Verrall"},
      {"Anna Bakker        Amsterdam", "Anna Bakker", "Anna Bakker"},
      {"Interviewed on 10 March. Smith said so.", "Smith", "Smith"},
      {"Tomas Verrall (07700 900862) will be interviewed.", "Tomas Verrall", "Tomas Verrall"},
      {"Paid to 12Bakker Smit today.", "Smit", "Smit"},
      {"D\u00e9claration de Bastien Roucoule", "Bastien Roucoule", "Bastien Roucoule"},
  };
  for (const auto& c : cases) {
    const auto names = widened(c.text, c.found);
    ASSERT_EQ(names.size(), 1u) << c.text;
    EXPECT_EQ(names[0], c.whole) << c.text;
  }
}

TEST(NameWidening, LeavesOtherLabelsAndJoinsOverlappingNames) {
  const std::string text = "Priya Okonjo-Hale met Tomas Verrall in Millbridge.";
  const auto u = calverin::platform::text::toUtf16(text);
  // The two people do not overlap as found: they are 6 to 17 and 0 to 5. Both widen to 0 to 17,
  // and the equal results have to be joined into one, which carries the higher score of 0.7.
  const std::vector<GLiNER::Entity> entities = {{Label::person, rangeOf(text, "Okonjo-Hale"), 0.7f},
                                                {Label::person, rangeOf(text, "Priya"), 0.6f},
                                                {Label::location, rangeOf(text, "Millbridge"), 0.8f}};
  const auto out = NameWidening::widen(u, entities, {});
  // "Tomas Verrall" stands in the text but is not among the entities, so the count stays at two:
  // the widening grows what it is given and looks for no new names. Adding names is left to other
  // functions, tested further down.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].label, Label::person);
  EXPECT_EQ(textOf(text, out[0].range), "Priya Okonjo-Hale");
  EXPECT_FLOAT_EQ(out[0].score, 0.7f);
  EXPECT_EQ(out[1].label, Label::location);
  EXPECT_EQ(textOf(text, out[1].range), "Millbridge");
  // Without any person there is nothing to widen.
  const std::vector<GLiNER::Entity> places = {{Label::location, rangeOf(text, "Millbridge"), 0.8f}};
  // The list comes back equal to what went in, so a caller can run this step without looking for
  // people first.
  EXPECT_EQ(NameWidening::widen(u, places, {}), places);
}

// A small-letter twin on the page does not decide the drop. "And" goes although it stands in the
// middle of a line, right behind a full stop, while "Brown" opens a line and stays in spite of the
// "brown envelope" in the next one. "Grievance" stays too, at a line start as well as inside a
// sentence.
TEST(NameWidening, DropsCapitalisedCommonWordsStartingALine) {
  struct Case {
    const char* text;
    const char* found;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"The minutes were approved. And the next meeting was set.", "And", false},
      {"Subject: the new office", "Subject", false},
      // Names stay: a word used lower-case elsewhere on the page may still be a surname, and only
      // function and letter words at a line start are dropped.
      {"Brown said nothing.\nHe carried a brown envelope.", "Brown", true},
      {"Grievance memo\nPriya raised a formal grievance on Monday.", "Grievance", true},
      {"Priya raised a formal grievance.\nShe wrote to priya.okonjo@example.org.", "Priya", true},
      {"Payment to Sophie Smit.\nThe payment was made.", "Sophie Smit", true},
      {"A formal grievance was raised by Grievance today.", "Grievance", true},
      {"Dana wrote the memo.", "Dana", true},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    // Both labels get the same range, and the location the lower score. A filter that went by the
    // score, or that removed the word whatever its label, would fail here.
    const std::vector<GLiNER::Entity> entities = {{Label::person, rangeOf(text, c.found), 0.9f},
                                                  {Label::location, rangeOf(text, c.found), 0.5f}};
    const auto out = NameWidening::withoutCapitalisedCommonWords(calverin::platform::text::toUtf16(text), entities);
    const bool person =
        std::any_of(out.begin(), out.end(), [](const GLiNER::Entity& e) { return e.label == Label::person; });
    EXPECT_EQ(person, c.kept) << c.text;
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const GLiNER::Entity& e) { return e.label == Label::location; }))
        << "other labels stay: " << c.text;
  }
}

// The junk filter over single lines the model found: `marked` in `text` (its last occurrence when
// `last`, the one the page's other words judge) and what is kept of it, its lines joined by "\n"
// ("" when nothing is); listed under the rules that drop its lines ("" when none does).
struct JunkCase {
  std::string text;
  // Must occur in the text exactly as written, spaces and line breaks included, because the test
  // finds its place by searching. It need not end at a word border as a reader sees it: "S. v" is
  // cut out of "mr. S. v.d. Zande", and "dpkg(1" lacks its closing bracket.
  std::string marked;
  // The same word can be junk under one label and a name under another. "Law" as an organisation
  // goes when the page also says "The law is clear.", while "Law said nothing." keeps it as a
  // person. A new row should therefore carry the label that its rule is about.
  Label label;
  // Not always a yes or no. A mark may lose its edges, "(Utrecht)" giving "Utrecht" and "Hallo
  // Anna" giving "Anna", or gain a word, "8 Williams" giving "8 Williams spurs". Of the two lines
  // marked in "Signed by Ben Graham" and "Card holder" the first keeps its name and the second is
  // dropped, so that row has both a kept text and a rule.
  std::string kept = "";
  // In "Das Salz ist alle. Salz fehlt." the mark is then 19 to 23 and not 4 to 8. The marked word
  // has no article of its own; it is dropped because the page writes "Das Salz" elsewhere. Marking
  // the first occurrence would put the article right beside the word and not test that.
  bool last = false;
};
struct JunkRule {
  // Compared as one string with the rule names that the code reports, joined by ", " in the order
  // it reports them. It is never split, as a name may hold a comma itself, like "only brackets,
  // dashes and spaces". Renaming a rule means renaming it here, and a case that two rules drop
  // needs a group with both names.
  std::string rules;
  // Near twins in different groups hold a rule from both sides. "-J Smith" goes as an option when
  // "-v, --verbose" stands on the next line, and stays when it signs a letter below "Kind
  // regards,". "Port 8610" is no address, "Postbus 20018" is one. A change that makes a rule
  // stricter should be tried against the group with the empty name, which holds what no rule may
  // drop.
  std::vector<JunkCase> cases;
};

// What the entity model marked on real text that no reader would call a name, place, organisation
// or address: punctuation, numbers, one- and two-character fragments, form labels, sentence starts,
// page references, amounts, and names run over a line end. Each rule's cases stand together; those
// no rule drops stand under "".
const JunkRule junkRules[] = {
    {"only brackets, dashes and spaces",
     {
         {"the house--with its garden", "--", Label::person},
         {"in the garden (behind the wall)", "(", Label::location},
         {"in the garden (behind the wall)", ")", Label::address},
         {"a - b", "-", Label::location},
     }},
    {"one or two characters",
     {
         {"I said so.", "I", Label::person},
         {"Oh, it was late.", "Oh", Label::location},
         {"i", "i", Label::person},
     }},
    {"form labels and function words alone",
     {
         {"How it ended.", "How", Label::person},
         {"It rained. Well, it stopped.", "Well", Label::location},
         {"But the rain went on.", "But", Label::organization},
         {"IBAN: \u2588\u2588\u2588\u2588 \u2588\u2588\u2588\u2588", "IBAN", Label::organization},
         {"E-mail: \u2588\u2588\u2588\u2588\u2588", "E-mail", Label::person},
         {"Pagina 2 van 3", "van 3", Label::address},
         {"Pagina 2 van 3", "2 van 3", Label::address},
         {"uw burgerservicenummer (BSN) is bekend", "(BSN", Label::address},
         {"Bijlagen 1", "Bijlagen 1", Label::address},
         {"Gronden\nDe aanvraag is afgewezen.", "Gronden", Label::person},
         {"POSITIONAL ARGUMENTS", "POSITIONAL ARGUMENTS", Label::person},
         // A title alone, or before a label or a function word, is none.
         {"Anrede: Frau", "Frau", Label::person},
         {"Mr Name: \u2588\u2588\u2588", "Mr Name", Label::person},
         {"Dear Ms The", "Ms The", Label::person},
         {"\"Herr Doktor, ich sehe schlecht.\"", "Doktor", Label::person},
         {"Tell me Something", "Something", Label::person},
         // On held-out prose and manuals the model read sentence openers ("Nothing", "I'm", "Specifies",
         // "Zeigt"), manual headings ("BEISPIEL"), channels ("#Debian") and lower-case compounds
         // ("Comma-separated") as names and places. Names that look like them stay.
         {"\"Nothing is ever lost.\"", "Nothing", Label::person},
         {"I'm not sure.", "I'm", Label::person},
         {"It\u2019s late.", "It\u2019s", Label::location},
         {"It rained. Something moved.", "Something", Label::organization},
         {"\u201eWieso denn?\u201c", "Wieso", Label::person},
         {"Er sagte: Nun, das war es.", "Nun", Label::person},
         {"BEISPIEL\n  ls -l", "BEISPIEL", Label::person},
         {"See also the manual.", "See", Label::person},
         {"a buffer of 16 MiB each", "16 MiB", Label::address},
         {"Enable the API first", "API", Label::location},
         {"list the URIs and UUID", "URIs", Label::location},
         {"\t\t-- Anonimo", "Anonimo", Label::person},
         {"\t\t-- Anonymous", "Anonymous", Label::person},
         {"\t\t-- Walter Waldi\n\nEra cosi' povero che", "Era", Label::person},
         {"39C\tDisk Error - Sebbene il tuo dischetto", "Sebbene", Label::person},
         {"-- Amurri\n\nIeri ho salvato una ragazza", "Ieri", Label::person},
         {"- Beh, credere e' una parola grossa.", "Beh", Label::person},
         // A lone greeting is no name at all.
         {"Hallo!\nWie geht's?", "Hallo", Label::person},
     }},
    {"no letter",
     {
         {"Chapter 7 begins", "7", Label::organization},
         {"score 0 to 1", "0", Label::address},
         {"te betalen 1.842,17 euro", "1.842,17", Label::address},
         {"in 2016 besloten", "2016", Label::location},
     }},
    {"later line without a name of its own",
     {
         {"Signed by Ben Graham\nCard holder", "Ben Graham\nCard", Label::person, "Ben Graham"},
     }},
    {"address without a number",
     {
         {"GCLOUD WIDE FLAGS\n       --flatten=[KEY]", "GCLOUD WIDE FLAGS", Label::address},
     }},
    {"name without a capital",
     {
         {"GCLOUD WIDE FLAGS\n       --flatten=[KEY]", "flatten", Label::person},
     }},
    {"address without a street or a postcode",
     {
         // A page reference, a number with initials, and initials with particles alone.
         {"See p. 2 of 3 for more", "p. 2 of 3", Label::address},
         {"Zie bladzijde 4 van 12.", "bladzijde 4 van 12", Label::address},
         // On held-out prose and manuals the model read quantities, dates, versions and verses as
         // addresses, and common words as places when the page also writes them in lower case or after an
         // article. Addresses with a street or a postcode, and names that are no such word, stay.
         {"Zutaten f\u00fcr 4 Gedecke", "4 Gedecke", Label::address},
         {"Pfeffer\n            1 Zwiebel", "Pfeffer\n            1 Zwiebel", Label::address},
         {"Daily Union, April 20, 1861", "Daily Union, April 20, 1861", Label::address},
         {"on June 16, 1954 he wrote", "June 16, 1954", Label::address},
         {"since APT 1.5 the option", "APT 1.5", Label::address},
         {"as Proverbs 15 says", "Proverbs 15", Label::address},
         {"-- Antonio Gala. (1930-)", "Antonio Gala. (1930", Label::address},
         {"-rw-r--r-- 1 root 1024 Jun 17 file", "1024 Jun 17", Label::address},
         {"a Boeing 757 landed", "Boeing 757", Label::address},
         {"2.38.1     11. Mai 2022       SETSID(1)", "11. Mai 2022       SETSID", Label::address},
         {"9.1   September 2022   TEST(1)", "9.1   September 2022   TEST", Label::address},
         {"13      07/04/2025      GPASSWD(1)", "13      07/04/2025      GPASSWD", Label::address},
         {"the 8 Williams songs", "8 Williams", Label::address},
         {"steer a course 20 degrees east", "course 20 degrees", Label::address},
         {"auf Port 8610 oder 8612", "Port 8610", Label::address},
         {"runs 05 via NFS", "05 via NFS", Label::address},
     }},
    {"a number with initials",
     {
         {"Az. 521 F 1034/23", "521 F", Label::person},
     }},
    {"initials and particles alone",
     {
         {"mr. S. v.d. Zande", "S. v", Label::organization},
     }},
    {"",
     {
         // What stays: real names, places and addresses, without the brackets around them.
         {"Signed by Ben Graham", "Ben Graham", Label::person, "Ben Graham"},
         {"Sent from (Utrecht) today", "(Utrecht)", Label::location, "Utrecht"},
         {"Keizersgracht 12\n1015 CJ Amsterdam", "Keizersgracht 12\n1015 CJ Amsterdam", Label::address,
          "Keizersgracht 12\n1015 CJ Amsterdam"},
         {"Dear Mr de Wit,", "de Wit", Label::person, "de Wit"},
         // A surname after a courtesy title, though also a word, a heading or a noun on the page.
         {"Dear Ms Voorbeeld,", "Ms Voorbeeld", Label::person, "Ms Voorbeeld"},
         {"Geachte heer Voorbeeld,", "Voorbeeld", Label::person, "Voorbeeld"},
         {"Sehr geehrte Frau Salz,\ndas Salz fehlt.", "Salz", Label::person, "Salz"},
         {"Estimada Sra. Archivo:", "Archivo", Label::person, "Archivo"},
         {"Anna Smith\nJohn Baker", "Anna Smith\nJohn Baker", Label::person, "Anna Smith\nJohn Baker"},
         {"Da kam die Meyer herein.", "Meyer", Label::person, "Meyer"},
         {"the Smith file was closed", "Smith", Label::person, "Smith"},
         {"E' una Williams.", "Williams", Label::person, "Williams"},
         {"Jan van der Berg kam.", "Berg", Label::person, "Berg"},
         {"Pieter de Vries kwam.", "Vries", Label::person, "Vries"},
         {"ein Besuch in einem Hamburg ohne Regen", "Hamburg", Label::location, "Hamburg"},
         {"as O'Neill said", "Neill", Label::person, "Neill"},
         {"the IBM manual", "IBM", Label::organization, "IBM"},
         // Names stay: a name that is no opener, a verb in the middle of a sentence, hyphened names.
         {"Will said so.", "Will", Label::person, "Will"},
         {"Mark came home.", "Mark", Label::person, "Mark"},
         {"Bauer kam sp\u00e4t.", "Bauer", Label::person, "Bauer"},
         {"\"Frank\", she said.", "Frank", Label::person, "Frank"},
         {"We drove to Aix-en-Provence today", "Aix-en-Provence", Label::location, "Aix-en-Provence"},
         {"Priya Okonjo-Hale called", "Priya Okonjo-Hale", Label::person, "Priya Okonjo-Hale"},
         {"Set by Anna Smith.", "Anna Smith", Label::person, "Anna Smith"},
         {"Sally Field won.", "Sally Field", Label::person, "Sally Field"},
         {"They met in Lees. Then they left.", "Lees", Label::location, "Lees"},
         {"-- Camilo Jos\u00e9 Cela. (1916-2002)", "Cela", Label::person, "Cela"},
         {"-- Due. (1916-2002)", "Due", Label::person, "Due"},
         {"Keizersgracht 12d\n1015 CJ Amsterdam", "Keizersgracht 12d\n1015 CJ Amsterdam", Label::address,
          "Keizersgracht 12d\n1015 CJ Amsterdam"},
         {"at 12 Pound Lane, Ely", "12 Pound Lane, Ely", Label::address, "12 Pound Lane, Ely"},
         {"Flat 3(2), 14 Larkspur Row", "Flat 3(2), 14 Larkspur Row", Label::address, "Flat 3(2), 14 Larkspur Row"},
         {"Hauptstra\u00dfe 5, 97070 W\u00fcrzburg", "Hauptstra\u00dfe 5, 97070 W\u00fcrzburg", Label::address,
          "Hauptstra\u00dfe 5, 97070 W\u00fcrzburg"},
         {"Flat 3 (2nd floor), 14 Larkspur Row", "Flat 3 (2nd floor), 14 Larkspur Row", Label::address,
          "Flat 3 (2nd floor), 14 Larkspur Row"},
         {"59 Temple Place, Suite 330, Boston, MA 02111-1307, USA", "59 Temple Place, Suite 330, Boston, MA 02111-1307",
          Label::address, "59 Temple Place, Suite 330, Boston, MA 02111-1307"},
         {"Keizersgracht 12", "Keizersgracht 12", Label::address, "Keizersgracht 12"},
         {"12 Pound Lane, Ely", "12 Pound Lane, Ely", Label::address, "12 Pound Lane, Ely"},
         {"Calle Mayor 5, 28013 Madrid", "Calle Mayor 5, 28013 Madrid", Label::address, "Calle Mayor 5, 28013 Madrid"},
         {"Elena-Schuchhardt-Allee 7", "Elena-Schuchhardt-Allee 7", Label::address, "Elena-Schuchhardt-Allee 7"},
         {"Hauptstr. 7", "Hauptstr. 7", Label::address, "Hauptstr. 7"},
         {"Damrak 1\n1012 LG Amsterdam", "Damrak 1\n1012 LG Amsterdam", Label::address, "Damrak 1\n1012 LG Amsterdam"},
         {"Damrak 1, 1012LG Amsterdam", "Damrak 1, 1012LG Amsterdam", Label::address, "Damrak 1, 1012LG Amsterdam"},
         {"Spui 21, 1060 Wien", "Spui 21, 1060 Wien", Label::address, "Spui 21, 1060 Wien"},
         {"Zeil 5, 60313 Frankfurt", "Zeil 5, 60313 Frankfurt", Label::address, "Zeil 5, 60313 Frankfurt"},
         {"Gro\u00dfe Bleichen 1, Hamburg 20354", "Gro\u00dfe Bleichen 1, Hamburg 20354", Label::address,
          "Gro\u00dfe Bleichen 1, Hamburg 20354"},
         {"4 Canal Walk, Leeds", "4 Canal Walk, Leeds", Label::address, "4 Canal Walk, Leeds"},
         {"Flat 3, Kings Court", "Flat 3, Kings Court", Label::address, "Flat 3, Kings Court"},
         {"3 Albion Mansions\nLondon\nSW1A 1AA", "3 Albion Mansions\nLondon\nSW1A 1AA", Label::address,
          "3 Albion Mansions\nLondon\nSW1A 1AA"},
         {"5 Grafton Close, Dublin 2, D02 XY45", "5 Grafton Close, Dublin 2, D02 XY45", Label::address,
          "5 Grafton Close, Dublin 2, D02 XY45"},
         {"17 Elm, Springfield, IL 62701", "17 Elm, Springfield, IL 62701", Label::address,
          "17 Elm, Springfield, IL 62701"},
         {"1200 Ste-Catherine O\nMontr\u00e9al QC H3B 1A7", "1200 Ste-Catherine O\nMontr\u00e9al QC H3B 1A7",
          Label::address, "1200 Ste-Catherine O\nMontr\u00e9al QC H3B 1A7"},
         {"Augusta 27, 1100-048 Lisboa", "Augusta 27, 1100-048 Lisboa", Label::address, "Augusta 27, 1100-048 Lisboa"},
         {"8 Le Clos, 75 002 Paris", "8 Le Clos, 75 002 Paris", Label::address, "8 Le Clos, 75 002 Paris"},
         {"CVP, Box 1320, Westbury", "CVP, Box 1320, Westbury", Label::address, "CVP, Box 1320, Westbury"},
         {"Postbus 20018", "Postbus 20018", Label::address, "Postbus 20018"},
         // An address the model ended one word short of its street type, or started one word late,
         // takes that word in.
         {"sent to 8 Williams spurs.", "8 Williams", Label::address, "8 Williams spurs"},
         {"sent to Via Roma 3, today", "Roma 3", Label::address, "Via Roma 3"},
         {"1 Hart cliff, Lake Debra", "1 Hart cliff, Lake Debra", Label::address, "1 Hart cliff, Lake Debra"},
         {"12, place de la Concorde", "12, place de la Concorde", Label::address, "12, place de la Concorde"},
         {"Ask IBM. See ibm.com or /opt/ibm for more.", "IBM", Label::organization, "IBM"},
         {"Ask Google.\n  https://cloud.google.com/sdk", "Google", Label::organization, "Google"},
         {"Brown said so. The brown envelope came.", "Brown", Label::person, "Brown"},
         {"Das Saarland ist klein. Im Saarland regnet es.", "Saarland", Label::location, "Saarland", true},
         {"Da kam die Meyer herein. Meyer lachte.", "Meyer", Label::person, "Meyer", true},
         {"Jan van der Berg kam. Berg lachte.", "Berg", Label::person, "Berg", true},
         // Names stay.
         {"\t\t-- Emily Post", "Emily Post", Label::person, "Emily Post"},
         {"\t\t-- Times", "Times", Label::person, "Times"},
         {"\t\t-- Casey Stengel, 1958", "Casey Stengel", Label::person, "Casey Stengel"},
         {"JOHN SMITH\nCLOUD SERVICES", "JOHN SMITH", Label::person, "JOHN SMITH"},
         {"Fedora von Dan Walsh", "Fedora von Dan Walsh", Label::person, "Fedora von Dan Walsh"},
         {"Franz Kafka schrieb", "Franz Kafka", Label::person, "Franz Kafka"},
         {"Tom Cloud called.", "Tom Cloud", Label::person, "Tom Cloud"},
         {"Rose Smith of Debian; the rose and the smith", "Rose Smith", Label::person, "Rose Smith"},
         {"Dan Walsh of Fedora; dan and walsh", "Dan Walsh", Label::person, "Dan Walsh"},
         {"Mr Cloud", "Cloud", Label::person, "Cloud"},
         {"along the Amazon", "Amazon", Label::location, "Amazon"},
         {"the Google office", "Google", Label::organization, "Google"},
         {"Jude Law starred in it.", "Jude Law", Label::person, "Jude Law"},
         {"as John Law of Lauriston wrote", "John Law", Label::person, "John Law"},
         {"Law said nothing.", "Law", Label::person, "Law"},
         {"Andrew Bonar Law", "Bonar Law", Label::person, "Bonar Law"},
         {"Dear Mr Law,", "Law", Label::person, "Law"},
         {"Herr Melden, Sie haben gewonnen.", "Melden", Label::person, "Melden"},
         {"Ich habe Sie gesehen. Anna kam.", "Anna", Label::person, "Anna"},
         {"-- Casey Stengel", "Casey Stengel", Label::person, "Casey Stengel"},
         {"-Jan Jansen", "Jan Jansen", Label::person, "Jan Jansen"},
         {"-J. Jansen", "J. Jansen", Label::person, "J. Jansen"},
         // A lone option-like dash signs a letter; options count on a page of options or in brackets.
         {"Kind regards,\n-J Smith", "J Smith", Label::person, "J Smith"},
         {"Thanks for the help -a Smith", "Smith", Label::person, "Smith"},
         {"-Jan Jansen", "Jansen", Label::person, "Jansen"},
         {"- Anna Smith, 1990", "Anna Smith", Label::person, "Anna Smith"},
         {"$ grep maja tel2\nder Nummer von Maja", "Maja", Label::person, "Maja"},
         {"Escrito por Kevin Braunsdorf.", "Kevin Braunsdorf", Label::person, "Kevin Braunsdorf"},
         {"Pieter de Vries-Bakker kwam", "de Vries-Bakker", Label::person, "de Vries-Bakker"},
         {"Murphy's Law", "Murphy", Label::person, "Murphy"},
         // Names stay.
         {"Mr Law of Lauriston", "Law", Label::person, "Law"},
         {"Jude Law, of course, smiled", "Jude Law", Label::person, "Jude Law"},
         {"My grandmother Anna's proverb:", "Anna's", Label::person, "Anna's"},
         {"Anna's proverb:", "Anna's", Label::person, "Anna's"},
         {"I heard Anna quote a proverb", "Anna", Label::person, "Anna"},
         {"\t\t-- Jack Handey, 1988.", "Jack Handey", Label::person, "Jack Handey"},
         {"Dear Ms Smith, The Anna Fund thanks you", "Anna Fund", Label::person, "Anna Fund"},
         {"April Smith 1990", "April Smith", Label::person, "April Smith"},
         {"Dear April, 1990 was", "April", Label::person, "April"},
         {"August said 2002 times", "August", Label::person, "August"},
         {"along the M25 to London", "M25", Label::location, "M25"},
         {"<Joey0815> thx!", "Joey0815", Label::person, "Joey0815"},
         {"Anna: see the notes", "Anna", Label::person, "Anna"},
         {"during the rule of Napoleon", "Napoleon", Label::person, "Napoleon"},
         {"the law of Smith and Jones", "Smith", Label::person, "Smith"},
         {"Observation of Peter M\u00fcller:\n\tslept well", "Peter M\u00fcller", Label::person, "Peter M\u00fcller"},
         {"Rules for John Smith", "John Smith", Label::person, "John Smith"},
         {"Addendum for Anna Meier", "Anna Meier", Label::person, "Anna Meier"},
         {"under the Laws of England", "England", Label::location, "England"},
         {"il Principe di Galles", "Galles", Label::location, "Galles"},
         {"Flat 5 G. Smith", "G. Smith", Label::person, "G. Smith"},
         {"Calle 5 El Prado", "El Prado", Label::location, "El Prado"},
         {"En 2014 el Papa Francisco", "Papa Francisco", Label::person, "Papa Francisco"},
         {"Room 12 L Smith", "L Smith", Label::person, "L Smith"},
         {"1 ts Salz\nAnna sagt", "Anna", Label::person, "Anna"},
         {"50 g Zucker. Anna Zucker kam", "Anna Zucker", Label::person, "Anna Zucker"},
         {"Frau Salz kam, mit 1 ts Salz", "Salz", Label::person, "Salz"},
         {"\t\t-- Citato Rossi, 1990", "Citato Rossi", Label::person, "Citato Rossi"},
         {"\t\t-- Translated Smith", "Translated Smith", Label::person, "Translated Smith"},
         {"Durante disse di no.", "Durante", Label::person, "Durante"},
         {"Grande sang.", "Grande", Label::person, "Grande"},
         // Names stay.
         {"Dawn French read the letter.", "Dawn French", Label::person, "Dawn French"},
         {"Friedrich Engels wrote to Marx.", "Friedrich Engels", Label::person, "Friedrich Engels"},
         {"Carmen Russo va in India.", "Russo", Label::location, "Russo"},
         {"Karel Gott sang.", "Karel Gott", Label::person, "Karel Gott"},
         {"He moved to Chino last May.", "Chino", Label::location, "Chino"},
         {"Noël Coward wrote plays.", "Noël Coward", Label::person, "Noël Coward"},
         {"They sailed to Easter Island.", "Easter Island", Label::location, "Easter Island"},
         {"Die Reise ging nach Italien.", "Italien", Label::location, "Italien"},
         {"Dear Mr English, thank you", "English", Label::person, "English"},
         {"in Western Australia", "Western Australia", Label::location, "Western Australia"},
         // A greeting before a name is left out of it; words that are also names are not.
         {"Hallo Anna!", "Hallo Anna", Label::person, "Anna"},
         {"Hallo K\u00f6rneresser!", "Hallo K\u00f6rneresser", Label::person, "K\u00f6rneresser"},
         {"Dear John Smith,", "Dear John Smith", Label::person, "John Smith"},
         {"Hey Joe, come here", "Hey Joe", Label::person, "Joe"},
         {"Hallo Frau M\u00fcller,", "Hallo Frau M\u00fcller", Label::person, "Frau M\u00fcller"},
         {"Cara Delevingne smiled", "Cara Delevingne", Label::person, "Cara Delevingne"},
         {"Cher Lloyd sang", "Cher Lloyd", Label::person, "Cher Lloyd"},
         {"Gentile Rossi scrisse", "Gentile Rossi", Label::person, "Gentile Rossi"},
     }},
    {"common word or verb opening a sentence",
     {
         {"Specifies the output file.", "Specifies", Label::person},
         {"       Zeigt die Version an.", "Zeigt", Label::location},
         {"Afficher l'aide.", "Afficher", Label::organization},
         {"Escrito por Kevin Braunsdorf.", "Escrito", Label::person},
         {"Written by David MacKenzie.", "Written", Label::person},
         {"       Parcourir les r\u00e9pertoires.", "Parcourir", Label::person},
         {"       Zet de optie aan.", "Zet", Label::person},
     }},
    {"last part after a hyphen in lower case",
     {
         {"a Comma-separated list of keys", "Comma-separated", Label::location},
         {"over de Copyright-voorwaarden. Er is geen", "de Copyright-voorwaarden", Label::person},
     }},
    {"software product",
     {
         {"Join #Debian on the network", "#Debian", Label::person},
         {"files stored in Google Cloud Storage", "Google Cloud Storage", Label::person},
         {"import data into a Cloud SQL instance", "Cloud SQL", Label::person},
         {"a bucket in Amazon S3", "Amazon S3", Label::person},
         {"Linux 68k Atari", "Linux 68k Atari", Label::person},
         {"Backup resource - The Backup to delete.", "The Backup", Label::person},
         {"von: Linux Kernel Archive", "Linux Kernel Archive", Label::person},
         {"Ayuda en línea de GNU Coreutils", "GNU", Label::location},
         {"Manage Anthos clusters. To manage them, run:", "Manage Anthos", Label::person},
         {"list the Cloud\n       Spanner sessions", "Cloud", Label::person},
     }},
    {"manual section or call",
     {
         {"see dpkg(1) for details", "dpkg(1", Label::address},
         {"LOGIN(1)      User Commands      LOGIN(1)", "Commands      LOGIN(1", Label::address},
         {"GPASSWD(1) manual", "GPASSWD(1)", Label::person},
     }},
    {"address of quantities",
     {
         {"a buffer of 16MiB each", "16MiB", Label::address},
         {"about 5,000 feet up", "5,000 feet", Label::address},
         {"kostet 35,-- Euro", "35,-- Euro", Label::address},
         {"a 32-bit build", "32-bit", Label::address},
     }},
    {"noun after a determiner",
     {
         {"Da kam ein Mann herein.", "Mann", Label::person},
         {"Er sitzt unter dem Baum.", "Baum", Label::person},
         {"Er hatte eine Frage.", "Frage", Label::person},
         {"Er zag een Boom staan.", "Boom", Label::person},
     }},
    {"tail of a word cut at its apostrophe",
     {
         {"The Hitchhiker's Guide to the Galaxy", "s Guide", Label::location},
     }},
    {"place written in lower case elsewhere",
     {
         // A place written in lower case elsewhere on the page is a common word; a host name or a
         // path does not count, and people are never judged this way.
         {"Store it in the Cloud. The cloud is cheap.", "Cloud", Label::location},
         {"Law of the Sea.\nThe law is clear.", "Law", Label::organization},
     }},
    {"noun the page writes after a determiner",
     {
         // One word that the page writes after an article that never stands before a name.
         {"Das Salz ist alle. Salz fehlt.", "Salz", Label::person, "", true},
         {"Ein Mann kam. Mann, war das kalt.", "Mann", Label::location, "", true},
         {"Ein Arzt kam. Sie sah dem Arzt nach.", "Arzt", Label::organization, "", true},
     }},
    {"name of a law",
     {
         // On held-out prose and manuals the model read the names of laws and sayings, German imperatives
         // and the arguments of command-line options as names. People called Law, names after a dash that
         // signs a quotation and names that merely follow a command stay.
         {"Cole's Law:\n\tThinly sliced cabbage.", "Cole's Law", Label::person},
         {"Finagle's Third Law:", "Finagle's Third Law", Label::person},
         {"Finagle's Third Law:", "Law", Label::person},
         {"Agnes' Law:", "Agnes' Law", Label::person},
         {"Cohen's Law:", "Law", Label::person},
         {"Chisolm's First Corollary to Murphy's Second Law:", "Chisolm's First Corollary", Label::person},
         {"Newton's Little-Known Seventh Law:", "Newton's Little-Known Seventh Law", Label::person},
         {"17th Rule of Friendship:", "Rule", Label::person},
         {"Second Law of Thermodynamics", "Second Law", Label::person},
     }},
    {"German imperative before \"Sie\"",
     {
         {"Melden Sie Fehler in der \u00dcbersetzung an das Team.", "Melden", Label::person},
         {"Es geht nicht. Lesen Sie die Anleitung.", "Lesen", Label::location},
     }},
    {"command-line option",
     {
         {"gzip [-S Endung] [ Name ]", "S Endung", Label::person},
         {"-W Datei, --what-if=Datei", "W Datei", Label::person},
         {"       -a K\u00fcnstler, --artist K\u00fcnstler", "K\u00fcnstler", Label::person},
         {"[ -M Maximale Bitrate ]", "Maximale Bitrate", Label::person},
         {"Optionen --mode Gray und --mode Grayscale", "Grayscale", Label::person},
         {"-J Smith\n-v, --verbose", "J Smith", Label::person},
     }},
    {"proverb signed as such",
     {
         {"\t\t-- Russisches Sprichwort", "Russisches Sprichwort", Label::person},
         {"\t\t-- Sprichwort der Sioux", "Sprichwort der Sioux", Label::person},
         {"\t\t-- Chinese Proverb", "Chinese Proverb", Label::person},
     }},
    {"unit",
     {
         {"maximale Zeit (in Sekunden) vor ihrer Erzeugung", "Sekunden", Label::location},
         {"zeigt die Speichergr\u00f6\u00dfe in Gibibyte an.", "Gibibyte", Label::location},
         {"den Abstand in Byte an", "Byte", Label::location},
     }},
    {"newspaper or magazine",
     {
         {"\t\t-- New York Times, 1974", "New York Times", Label::person},
         {"\t\t-- Miami Herald", "Miami Herald", Label::person},
     }},
    {"what a law is about",
     {
         // What a law is about, an ingredient after its measure, a participle naming a quotation's source and
         // the words that open Italian sentences are no names; names beside such words stay.
         {"Fourth Law of Thermodynamics:\n\tIf the probability", "Thermodynamics", Label::person},
         {"Swipple's Rule of Order:", "Order", Label::person},
         {"Harrisberger's Fourth Law of the Lab:", "Lab", Label::person},
         {"Juall's Law on Nice Guys:", "Nice Guys", Label::person},
         {"Legge di Eagleson:", "Eagleson", Label::person},
         {"Principio di Shaw:", "Shaw", Label::person},
         {"Fourth Rule of Order", "Order", Label::person},
     }},
    {"ingredient after its measure",
     {
         {"            125 g Mehl", "Mehl", Label::person},
         {"   1 ts  Salz, 1 tb Butter, 1 ts Zucker", "Zucker", Label::organization},
         {"   1/8 l Sahne", "Sahne", Label::person},
         {"   50g    Butter", "Butter", Label::person},
         {" Tomatenmark und 1/2 Tl Salz verr\u00fchren", "Tl Salz", Label::person},
         {"   3 EL Petersilie", "Petersilie", Label::location},
         {"   2 tbsp Butter, melted", "Butter", Label::person},
         {"Salz, Pfeffer\n            1 ts Salz", "Salz", Label::person},
     }},
    {"where a quotation comes from",
     {
         {"\t\t-- Tratto dal `man fvwm', autore Robert Nation", "Tratto", Label::person},
         {"\t\t-- Attribuita a B.G., Gill Bates", "Attribuita", Label::person},
         {"\t\t-- Tradotto da /usr/src/linux/arch/i386/mm/fault.c", "Tradotto", Label::person},
         {"\t\t-- Translated from the Russian", "Translated", Label::person},
     }},
    {"configuration key or scoped name",
     {
         {"           APT::Get::Assume-Yes bijvoorbeeld", "Assume-Yes", Label::person},
         {"       Debug::NoLocking", "Debug", Label::person},
         {"kan gekozen worden door DPkg::Tools::options", "DPkg", Label::location},
     }},
    {"version or standard",
     {
         {"ping werkt zowel met IPv4 als IPv6.", "IPv6", Label::location},
         {"le syst\u00e8me de fichiers Reiser4", "Reiser4", Label::location},
         {"im Dateimanager von Win3.10 das Datum", "Win3", Label::location},
     }},
    {"month with its year",
     {
         {"\t\t-- Esquire, May 1977", "May", Label::person},
         {"                August 2002", "August 2002", Label::person},
         {"kbd      8 de Noviembre de 1994", "Noviembre de 1994", Label::person},
     }},
    {"people a saying comes from",
     {
         {"\t\t-- Chinese proverb", "Chinese", Label::person},
         {"Old Japanese proverb:\n\tThere are two kinds of fools.", "Old", Label::person},
     }},
    {"publication after an author's comma",
     {
         {"\t\t-- Jack Handey, The New Mexican, 1988.", "New Mexican", Label::person},
     }},
    {"law word before \"of\"",
     {
         {"Marxist Law of Distribution of Wealth:", "Law", Label::person},
         {"\t\t-- Motto of the Federal Civil Service", "Motto", Label::person},
     }},
    {"people or language",
     {
         // A people or a language is no place, and God or a feast of the calendar neither a person nor a place;
         // names spelled like them stay.
         {"Any cook who swears in French.", "French", Label::location},
         {"in Eastern languages the same phrases are slanted", "Eastern", Label::location},
         {"La documentazione e' in Giapponese.", "Giapponese", Label::location},
         {"Die Anleitung gibt es nur auf Englisch.", "Englisch", Label::location},
     }},
    {"God or a feast",
     {
         {"In God we trust; all else we check.", "God", Label::person},
         {"Grazie a Dio possiamo scegliere gli amici.", "Dio", Label::location},
         {"Wie Gott in Frankreich leben.", "Gott", Label::person},
         {"Give your child mental blocks for Christmas.", "Christmas", Label::location},
         {"If you throw a New Year's party, invite us.", "New Year", Label::location},
         {"Zu Weihnachten fahren wir weg.", "Weihnachten", Label::person},
     }},
};

TEST(NameWidening, JunkRulesDropWhatNoReaderCallsAName) {
  // Filled across the whole table, so it stands outside both loops. The set keeps views and not
  // copies, so it counts on the names living longer than the list that a call to junkRulesDropping
  // returns.
  std::set<std::string_view> asked;
  for (const auto& [expectedRules, cases] : junkRules)
    for (const auto& c : cases) {
      const icu::UnicodeString text = calverin::platform::text::toUtf16(c.text);
      const icu::UnicodeString marked = calverin::platform::text::toUtf16(c.marked);
      const int32_t at = c.last ? text.lastIndexOf(marked) : text.indexOf(marked);
      // ASSERT and not EXPECT: a mark that is not in its text leaves no range to test, and the
      // next line would build one from -1. The price is that a single mistyped row ends the whole
      // table, so the rows behind it say nothing in that run.
      ASSERT_GE(at, 0) << c.marked << " not in " << c.text;
      // The score is high on purpose of the check: rows that are dropped are dropped in spite of
      // 0.99, so the junk rules do not yield to a sure model.
      const GLiNER::Entity found{c.label, TextRange{at, at + marked.length()}, 0.99f};
      std::string kept;
      // A mark over several lines may come back as more than one entity. Joining with a line break
      // gives the same text for "Anna Smith" above "John Baker" whether the two names return as
      // one range or as two, so the table does not fix which. Two entities from one line would
      // show up as a break that the row does not expect.
      for (const auto& e : NameWidening::withoutJunk(text, {found}))
        kept += (kept.empty() ? "" : "\n") + textOf(c.text, e.range);
      EXPECT_EQ(kept, c.kept) << c.marked << " in " << c.text;
      std::string rules;
      // The drop and its reason are asked from two functions, and both answers are checked. A row
      // that loses its text with no rule named, or names a rule and yet keeps the whole mark,
      // fails in one of the two comparisons. Trimming a greeting or a bracket is no drop: "Hallo
      // Anna" becomes "Anna" under the empty name.
      for (const auto rule : NameWidening::junkRulesDropping(text, found)) {
        rules += (rules.empty() ? "" : ", ") + std::string(rule);
        asked.insert(rule);
      }
      // A row must meet exactly its group's rules. If a new rule also catches an old case, the
      // joined text grows by its name and the row fails, even though the mark is still dropped.
      // This shows when one rule begins to do another's work.
      EXPECT_EQ(rules, expectedRules) << c.marked << " in " << c.text;
    }
  // Every rule drops a case of its own.
  for (const auto rule : NameWidening::junkRuleNames()) EXPECT_TRUE(asked.contains(rule)) << rule;
  // Other labels pass unchanged.
  const auto date =
      NameWidening::withoutJunk(calverin::platform::text::toUtf16("on 7 May"), {{Label::date, TextRange{3, 8}, 0.9f}});
  // The range 3 to 8 is "7 May". As an address a day with its month is dropped, like "June 16,
  // 1954" in the table, so the date passing here shows that its label keeps it from those rules.
  EXPECT_EQ(date.size(), 1u);
  // Words dropped when alone still join the name beside them.
  EXPECT_EQ(widened("-- Camilo Jos\u00e9 Cela. (1916-2002)", "Cela"),
            std::vector<std::string>{"Camilo Jos\u00e9 Cela"});
}

// The model read the given name of a manual's author or translator as a place and left the surname
// out; the name is a person's, widened over the surname. Places after "von", "by" and "por" stay.
TEST(NameWidening, AuthorsReadAsPlacesArePeople) {
  // The rows vary the word before the place and what stands behind it. "von", "by" or "por" with a
  // capitalised surname behind makes a person. But "von Berlin nach" goes on in small letters,
  // "von Berlin" has nothing behind it, "London Road" is a street, a full stop parts "Sylt" from
  // "Anna", and "in" before "Paris" does not name an author. In these rows the place must be left
  // alone.
  const struct {
    std::string text;
    std::string place;
    std::string person;  // empty: the place stays a place
  } cases[] = {
      {"Die deutsche \u00dcbersetzung wurde 2009 von Chris Leick", "Chris", "Chris Leick"},
      {"Escrito por Russel Coker.", "Russel", "Russel Coker"},
      {"translated by Noel Cragg in 1999", "Noel", "Noel Cragg"},
      {"Z\u00fcge von Berlin nach Hamburg", "Berlin", ""},
      {"we walked by London Road", "London", ""},
      {"von Berlin", "Berlin", ""},
      {"in Paris Hilton stayed", "Paris", ""},
      {"von Wien \u00fcber Linz", "Wien", ""},
      {"Grüße von Sylt. Anna", "Sylt", ""},
      {"in der Fremde von Deinem Herrn", "Deinem", ""},
  };
  for (const auto& c : cases) {
    const auto text = calverin::platform::text::toUtf16(c.text);
    // This step changes the label from location to person and has to run before the widening,
    // which grows people and leaves places as they are; in the other order the surname would stay
    // outside. In the row with "translated by" the place 14 to 18 becomes a person here, and the
    // next call grows it to 14 to 24.
    const auto relabelled =
        NameWidening::authorsReadAsPlaces(text, {{Label::location, rangeOf(c.text, c.place), 0.9f}});
    const auto out = NameWidening::widen(text, relabelled, {});
    ASSERT_EQ(out.size(), 1u) << c.text;
    // An empty person marks a row whose place stays, so no extra flag is needed. In that branch
    // the text is compared too: the place must come through both steps with neither label nor
    // extent changed, even where a capitalised word such as "Road" follows it.
    if (c.person.empty()) {
      EXPECT_EQ(out.front().label, Label::location) << c.text;
      EXPECT_EQ(textOf(c.text, out.front().range), c.place) << c.text;
    } else {
      EXPECT_EQ(out.front().label, Label::person) << c.text;
      EXPECT_EQ(textOf(c.text, out.front().range), c.person) << c.text;
    }
  }
  // A word another entity holds is not taken for a surname: "by Paris" before a found place.
  const std::string two = "flights by Paris Orly";
  const auto kept = NameWidening::authorsReadAsPlaces(
      calverin::platform::text::toUtf16(two),
      {{Label::location, rangeOf(two, "Paris"), 0.9f}, {Label::location, rangeOf(two, "Orly"), 0.9f}});
  // "Orly" is capitalised and follows "Paris" directly, so by its looks it could pass for a
  // surname; what rules it out is the entity that already covers it, 17 to 21. The entity at the
  // front is "Paris", the first one given.
  EXPECT_EQ(kept.front().label, Label::location);
  // A range outside the text is left as it is.
  const auto outside = NameWidening::authorsReadAsPlaces(calverin::platform::text::toUtf16("by Chris"),
                                                         {{Label::location, TextRange{3, 40}, 0.9f}});
  // The text has 8 units, so 3 to 40 starts on the "C" but ends far outside. The entity must
  // neither be dropped nor turn into a person, although "by" stands before it and a name begins
  // there.
  ASSERT_EQ(outside.size(), 1u);
  EXPECT_EQ(outside.front().label, Label::location);
}

// A place or organisation the model read inside a person's name is part of that name.
TEST(NameWidening, PlacesWithinANameArePartOfIt) {
  const std::string text = "Escrito por Russel Coker en Madrid. -- Henry Ford";
  // The call gets no text, so containment of ranges decides. The first location, 12 to 18, lies
  // within the person 12 to 24 and goes; the organisation, 45 to 49, lies within 39 to 49 and goes
  // too. The last location, 19 to 34, merely overlaps the first person and stays. Both inner
  // ranges are listed before the person around them, so the filter may not rely on having met the
  // name already.
  const auto out = NameWidening::withoutPlacesInNames({{Label::location, rangeOf(text, "Russel"), 0.9f},
                                                       {Label::person, rangeOf(text, "Russel Coker"), 0.9f},
                                                       {Label::location, rangeOf(text, "Madrid"), 0.9f},
                                                       {Label::organization, rangeOf(text, "Ford"), 0.9f},
                                                       {Label::person, rangeOf(text, "Henry Ford"), 0.9f},
                                                       {Label::location, rangeOf(text, "Coker en Madrid"), 0.9f}});
  std::vector<std::string> kept;
  // The survivors keep the order they came in: "Madrid", 28 to 34, stands before the last location
  // although that one starts at 19. "Madrid" also lies inside that location and stays, since a
  // place around it is no person's name.
  for (const auto& e : out) kept.push_back(textOf(text, e.range));
  EXPECT_EQ(kept, (std::vector<std::string>{"Russel Coker", "Madrid", "Henry Ford", "Coker en Madrid"}));
}

// A person found once on a page is found where the page writes the name small or in capitals, in a
// name's place; the same word used as a word elsewhere stays unmarked.
TEST(NameWidening, OtherWrittenFormsOfAFoundName) {
  struct Case {
    std::string text;
    std::string found;               // the model's person
    // Words are added one by one, not as a whole name: the small "fatma yıldırım" of the first
    // row's header gives two entries. The order is that of the text. A name that was not found,
    // like "sanne" on the line above, is not added, because the search starts from the found
    // person's words.
    std::vector<std::string> added;  // other forms marked as people, in order
  };
  const std::vector<Case> cases{
      {"Van: sanne\nAan: fatma yıldırım\nFatma Yıldırım komt dinsdag.\nCC: YILDIRIM, F.",
       "Fatma Yıldırım",
       {"fatma", "yıldırım", "YILDIRIM"}},
      {"hoi fatma,\nkun jij de dienst van fatma overnemen? Fatma Yıldırım zegt ja.",
       "Fatma Yıldırım",
       {"fatma", "fatma"}},
      {"Dear Ms Emre Şahin,\nplease see Dr. E. ŞAHIN and me.\nKopie: ŞAHIN", "Emre Şahin", {"ŞAHIN"}},
      // In running text a capitalised writer's small word is a word, not the name.
      {"Rose Winter wrote that the rose garden is open.", "Rose Winter", {}},
      {"The Green report. A green light was given to GREEN projects.", "Green", {}},
      {"Child Support\nWe pay child support monthly. Child support is due.", "Child Support", {}},
      {"From: oliver grant\nTo: priya sharma; daniel brooks\nhi priya,\ndaniel met Rose Winter. rose will "
       "call Daniel Brooks.\nCC: ROSE WINTER",
       "Daniel Brooks",
       {"daniel", "brooks", "daniel"}},
      // Titles and particles are no name's words.
      {"Dr. Pieter van der Linden\ncc: dr. van der linden", "Pieter van der Linden", {"linden"}},
  };
  for (const auto& c : cases) {
    const icu::UnicodeString text = calverin::platform::text::toUtf16(c.text);
    // One person is given to the search, so what is added can be traced to that name. In the row
    // with "Daniel Brooks" the small "daniel" and "brooks" are added, but "priya" and "ROSE
    // WINTER" are not, though the same page writes them in the same way; they are other people's
    // names.
    const std::vector<GLiNER::Entity> found{{Label::person, rangeOf(c.text, c.found), 0.9f}};
    // Letter case needs care with Turkish names: "YILDIRIM" lower-cased by the default rules
    // becomes "yildirim" with dotted letters, which is not "yıldırım", while the small dotless
    // letter does become a plain "I" in capitals. The first row expects the two to match, so
    // comparing default lower-case forms alone would not pass.
    const auto out = NameWidening::otherWrittenForms(text, found);
    std::vector<std::string> added;
    for (const auto& e : out) {
      EXPECT_EQ(e.label, Label::person) << c.text;
      // The model's own finding is returned along with the additions and is told apart by its
      // range, so the expected lists leave it out. Telling it apart by its text would also hide a
      // second place with the same spelling.
      if (e.range != found[0].range) added.push_back(textOf(c.text, e.range));
    }
    EXPECT_EQ(added, c.added) << c.text;
    // Additions are placed among the findings by position and not appended: in the first row
    // "fatma" and "yıldırım" come before the found name and "YILDIRIM" behind it. Equal starts
    // would pass this comparison.
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), [](const auto& a, const auto& b) {
      return a.range.lower < b.range.lower;
    })) << c.text;
  }
}

// A mail's header names its people in small letters as often as not; only a header block says so.
TEST(NameWidening, NamesInMailHeaders) {
  struct Case {
    // A label and a colon open a header line, and a space before the colon is allowed, as in "De
    // :". Names in one line are parted by commas or semicolons, and an address in angle brackets
    // stays out of the name before it. The text "Add to: sugar and flour" with "van: de bakker"
    // below it gives nobody, though its second line opens like a header.
    std::string text;
    // "From: Oliver Grant" gives nothing for the capitalised name while "To: priya" below it does,
    // since this step adds names in small letters and leaves the others to the model. "all staff"
    // and "room 12" show that standing in a header is not enough; the words must also pass as a
    // name.
    std::vector<std::string> people;
  };
  const std::vector<Case> cases{
      {"Van: sanne de jong\nAan: mark visser; fatma yıldırım\nOnderwerp: rooster",
       {"sanne de jong", "mark visser", "fatma yıldırım"}},
      {"From: oliver grant <oliver.grant@example.org>\nTo: priya sharma, daniel brooks\nSubject: handover",
       {"oliver grant", "priya sharma", "daniel brooks"}},
      {"De : camille martin\nÀ : lucas bernard\nObjet : réunion", {"camille martin", "lucas bernard"}},
      // Addresses, ordinary words, numbers and capitalised names (the model's) are none.
      {"From: info@example.org\nTo: all staff\nCc: room 12\nSubject: the plan", {}},
      {"From: Oliver Grant\nTo: priya\nSubject: x", {"priya"}},
      // Without a header block "to:" is just a word with a colon.
      {"Add to: sugar and flour\nvan: de bakker", {}},
  };
  // The model's part of a name in a header becomes the whole name; its other findings stay.
  {
    const std::string t = "Van: sanne\nAan: fatma yıldırım; Team Zorg\nOnderwerp: rooster";
    // The found "fatma" is 16 to 21 and the header name 16 to 30. The result holds the longer one
    // in its place, not both, so the same person is not marked twice. "Team Zorg" stands in the
    // same header line but is an organisation already and passes through as it is.
    const std::vector<GLiNER::Entity> found{{Label::person, rangeOf(t, "fatma"), 0.7f},
                                            {Label::organization, rangeOf(t, "Team Zorg"), 0.8f}};
    std::vector<std::string> got;
    for (const auto& e : NameWidening::namesInMailHeaders(calverin::platform::text::toUtf16(t), found))
      got.push_back(textOf(t, e.range));
    // "sanne" comes first though it was not among the findings, so new names are put in by their
    // place in the text.
    EXPECT_EQ(got, (std::vector<std::string>{"sanne", "fatma yıldırım", "Team Zorg"}));
  }
  for (const auto& c : cases) {
    const icu::UnicodeString text = calverin::platform::text::toUtf16(c.text);
    std::vector<std::string> people;
    // No findings are given, so the names in the result come from the header alone and the rows
    // show what the step adds by itself.
    for (const auto& e : NameWidening::namesInMailHeaders(text, {})) {
      EXPECT_EQ(e.label, Label::person) << c.text;
      people.push_back(textOf(c.text, e.range));
    }
    EXPECT_EQ(people, c.people) << c.text;
  }
}
