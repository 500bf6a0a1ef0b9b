#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "calverin/detect/TextModel/NameWidening.h"
#include "calverin/platform/Text.h"

using namespace calverin::detect;
using GLiNER::Label;

namespace {

// The UTF-16 range of the first occurrence of `part` in `text`.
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

// The model's entity `marked` in `text`, and whether the junk filter keeps it whole.
struct KeptCase {
  std::string text;
  std::string marked;
  Label label;
  bool kept;
};

void expectKeptOrDropped(std::span<const KeptCase> cases) {
  for (const auto& c : cases) {
    const auto out = NameWidening::withoutJunk(calverin::platform::text::toUtf16(c.text),
                                               {{c.label, rangeOf(c.text, c.marked), 0.99f}});
    if (!c.kept) {
      EXPECT_TRUE(out.empty()) << c.marked << " in " << c.text;
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << c.marked << " in " << c.text;
    EXPECT_EQ(textOf(c.text, out.front().range), c.marked) << c.text;
  }
}

// The person names of `text` after widening the model's name `found`.
std::vector<std::string> widened(const std::string& text, const std::string& found,
                                 const std::vector<std::string>& leaning = {}) {
  std::vector<TextRange> lean;
  for (const auto& l : leaning) lean.push_back(rangeOf(text, l));
  const auto out =
      NameWidening::widen(calverin::platform::text::toUtf16(text), {{Label::person, rangeOf(text, found), 0.9f}}, lean);
  std::vector<std::string> names;
  for (const auto& e : out)
    if (e.label == Label::person) names.push_back(textOf(text, e.range));
  return names;
}

}  // namespace

TEST(NameWidening, TakesInTheNamePartsBesideAFoundName) {
  struct Case {
    const char* text;
    const char* found;
    std::vector<std::string> leaning;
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
    ASSERT_EQ(names.size(), 1u) << c.text;
    EXPECT_EQ(names[0], c.whole) << c.text;
  }
}

TEST(NameWidening, StopsAtOrdinaryWordsTitlesLinesAndColumns) {
  struct Case {
    const char* text;
    const char* found;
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
  const std::vector<GLiNER::Entity> entities = {{Label::person, rangeOf(text, "Okonjo-Hale"), 0.7f},
                                                {Label::person, rangeOf(text, "Priya"), 0.6f},
                                                {Label::location, rangeOf(text, "Millbridge"), 0.8f}};
  const auto out = NameWidening::widen(u, entities, {});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].label, Label::person);
  EXPECT_EQ(textOf(text, out[0].range), "Priya Okonjo-Hale");
  EXPECT_FLOAT_EQ(out[0].score, 0.7f);
  EXPECT_EQ(out[1].label, Label::location);
  EXPECT_EQ(textOf(text, out[1].range), "Millbridge");
  // Without any person there is nothing to widen.
  const std::vector<GLiNER::Entity> places = {{Label::location, rangeOf(text, "Millbridge"), 0.8f}};
  EXPECT_EQ(NameWidening::widen(u, places, {}), places);
}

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

// What the entity model marked on real text that no reader would call a name, place,
// organisation or address: punctuation, numbers, one- and two-character fragments, form labels,
// sentence starts, page references, amounts, and names run over a line end.
TEST(NameWidening, JunkIsNoEntity) {
  const struct {
    std::string text;
    std::string marked;
    Label label;
    std::string kept;  // empty: dropped
  } cases[] = {
      {"the house--with its garden", "--", Label::person, ""},
      {"in the garden (behind the wall)", "(", Label::location, ""},
      {"in the garden (behind the wall)", ")", Label::address, ""},
      {"a - b", "-", Label::location, ""},
      {"I said so.", "I", Label::person, ""},
      {"Oh, it was late.", "Oh", Label::location, ""},
      {"How it ended.", "How", Label::person, ""},
      {"It rained. Well, it stopped.", "Well", Label::location, ""},
      {"But the rain went on.", "But", Label::organization, ""},
      {"Chapter 7 begins", "7", Label::organization, ""},
      {"score 0 to 1", "0", Label::address, ""},
      {"Signed by Ben Graham\nCard holder", "Ben Graham\nCard", Label::person, "Ben Graham"},
      {"IBAN: \u2588\u2588\u2588\u2588 \u2588\u2588\u2588\u2588", "IBAN", Label::organization, ""},
      {"E-mail: \u2588\u2588\u2588\u2588\u2588", "E-mail", Label::person, ""},
      {"Pagina 2 van 3", "van 3", Label::address, ""},
      {"Pagina 2 van 3", "2 van 3", Label::address, ""},
      {"uw burgerservicenummer (BSN) is bekend", "(BSN", Label::address, ""},
      {"Bijlagen 1", "Bijlagen 1", Label::address, ""},
      {"te betalen 1.842,17 euro", "1.842,17", Label::address, ""},
      {"Gronden\nDe aanvraag is afgewezen.", "Gronden", Label::person, ""},
      {"i", "i", Label::person, ""},
      {"in 2016 besloten", "2016", Label::location, ""},
      {"GCLOUD WIDE FLAGS\n       --flatten=[KEY]", "GCLOUD WIDE FLAGS", Label::address, ""},
      {"GCLOUD WIDE FLAGS\n       --flatten=[KEY]", "flatten", Label::person, ""},
      {"POSITIONAL ARGUMENTS", "POSITIONAL ARGUMENTS", Label::person, ""},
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
      // A title alone, or before a label or a function word, is none.
      {"Anrede: Frau", "Frau", Label::person, ""},
      {"Mr Name: \u2588\u2588\u2588", "Mr Name", Label::person, ""},
      {"Dear Ms The", "Ms The", Label::person, ""},
      {"\"Herr Doktor, ich sehe schlecht.\"", "Doktor", Label::person, ""},
      {"Tell me Something", "Something", Label::person, ""},
      {"Anna Smith\nJohn Baker", "Anna Smith\nJohn Baker", Label::person, "Anna Smith"},
  };
  for (const auto& c : cases) {
    const auto out = NameWidening::withoutJunk(calverin::platform::text::toUtf16(c.text),
                                               {{c.label, rangeOf(c.text, c.marked), 0.99f}});
    if (c.kept.empty()) {
      EXPECT_TRUE(out.empty()) << c.marked << " in " << c.text;
      continue;
    }
    ASSERT_FALSE(out.empty()) << c.marked << " in " << c.text;
    EXPECT_EQ(textOf(c.text, out.front().range), c.kept) << c.text;
  }
  // A name on a later line stays when it is a name of its own.
  const std::string two = "Anna Smith\nJohn Baker";
  const auto both =
      NameWidening::withoutJunk(calverin::platform::text::toUtf16(two), {{Label::person, rangeOf(two, two), 0.99f}});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(textOf(two, both[1].range), "John Baker");
  // Other labels pass unchanged.
  const auto date =
      NameWidening::withoutJunk(calverin::platform::text::toUtf16("on 7 May"), {{Label::date, TextRange{3, 8}, 0.9f}});
  EXPECT_EQ(date.size(), 1u);
}

// On held-out prose and manuals the model read sentence openers ("Nothing", "I'm", "Specifies",
// "Zeigt"), manual headings ("BEISPIEL"), channels ("#Debian") and lower-case compounds
// ("Comma-separated") as names and places. Names that look like them stay.
TEST(NameWidening, SentenceOpenersHeadingsAndCompoundsAreNoEntity) {
  const KeptCase cases[] = {
      {"\"Nothing is ever lost.\"", "Nothing", Label::person, false},
      {"I'm not sure.", "I'm", Label::person, false},
      {"It\u2019s late.", "It\u2019s", Label::location, false},
      {"It rained. Something moved.", "Something", Label::organization, false},
      {"Specifies the output file.", "Specifies", Label::person, false},
      {"       Zeigt die Version an.", "Zeigt", Label::location, false},
      {"Afficher l'aide.", "Afficher", Label::organization, false},
      {"\u201eWieso denn?\u201c", "Wieso", Label::person, false},
      {"Er sagte: Nun, das war es.", "Nun", Label::person, false},
      {"BEISPIEL\n  ls -l", "BEISPIEL", Label::person, false},
      {"See also the manual.", "See", Label::person, false},
      {"a Comma-separated list of keys", "Comma-separated", Label::location, false},
      {"Join #Debian on the network", "#Debian", Label::person, false},
      {"see dpkg(1) for details", "dpkg(1", Label::address, false},
      {"LOGIN(1)      User Commands      LOGIN(1)", "Commands      LOGIN(1", Label::address, false},
      {"GPASSWD(1) manual", "GPASSWD(1)", Label::person, false},
      {"a buffer of 16 MiB each", "16 MiB", Label::address, false},
      {"a buffer of 16MiB each", "16MiB", Label::address, false},
      {"about 5,000 feet up", "5,000 feet", Label::address, false},
      {"kostet 35,-- Euro", "35,-- Euro", Label::address, false},
      {"a 32-bit build", "32-bit", Label::address, false},
      {"Da kam ein Mann herein.", "Mann", Label::person, false},
      {"Er sitzt unter dem Baum.", "Baum", Label::person, false},
      {"Er hatte eine Frage.", "Frage", Label::person, false},
      {"Er zag een Boom staan.", "Boom", Label::person, false},
      {"Da kam die Meyer herein.", "Meyer", Label::person, true},
      {"the Smith file was closed", "Smith", Label::person, true},
      {"E' una Williams.", "Williams", Label::person, true},
      {"Jan van der Berg kam.", "Berg", Label::person, true},
      {"Pieter de Vries kwam.", "Vries", Label::person, true},
      {"ein Besuch in einem Hamburg ohne Regen", "Hamburg", Label::location, true},
      {"Enable the API first", "API", Label::location, false},
      {"list the URIs and UUID", "URIs", Label::location, false},
      {"The Hitchhiker's Guide to the Galaxy", "s Guide", Label::location, false},
      {"as O'Neill said", "Neill", Label::person, true},
      {"the IBM manual", "IBM", Label::organization, true},
      // Names stay: a name that is no opener, a verb in the middle of a sentence, hyphened names.
      {"Will said so.", "Will", Label::person, true},
      {"Mark came home.", "Mark", Label::person, true},
      {"Bauer kam sp\u00e4t.", "Bauer", Label::person, true},
      {"\"Frank\", she said.", "Frank", Label::person, true},
      {"We drove to Aix-en-Provence today", "Aix-en-Provence", Label::location, true},
      {"Priya Okonjo-Hale called", "Priya Okonjo-Hale", Label::person, true},
      {"Set by Anna Smith.", "Anna Smith", Label::person, true},
      {"Sally Field won.", "Sally Field", Label::person, true},
      {"They met in Lees. Then they left.", "Lees", Label::location, true},
      {"-- Camilo Jos\u00e9 Cela. (1916-2002)", "Cela", Label::person, true},
      {"-- Due. (1916-2002)", "Due", Label::person, true},
      {"Keizersgracht 12d\n1015 CJ Amsterdam", "Keizersgracht 12d\n1015 CJ Amsterdam", Label::address, true},
      {"at 12 Pound Lane, Ely", "12 Pound Lane, Ely", Label::address, true},
      {"Flat 3(2), 14 Larkspur Row", "Flat 3(2), 14 Larkspur Row", Label::address, true},
      {"Hauptstra\u00dfe 5, 97070 W\u00fcrzburg", "Hauptstra\u00dfe 5, 97070 W\u00fcrzburg", Label::address, true},
      {"Flat 3 (2nd floor), 14 Larkspur Row", "Flat 3 (2nd floor), 14 Larkspur Row", Label::address, true},
  };
  expectKeptOrDropped(cases);
  // Words dropped when alone still join the name beside them.
  EXPECT_EQ(widened("-- Camilo Jos\u00e9 Cela. (1916-2002)", "Cela"),
            std::vector<std::string>{"Camilo Jos\u00e9 Cela"});
}

// On held-out prose and manuals the model read quantities, dates, versions and verses as
// addresses, and common words as places when the page also writes them in lower case or after an
// article. Addresses with a street or a postcode, and names that are no such word, stay.
TEST(NameWidening, AddressesNeedAStreetOrAPostcodeAndCommonWordsAreNoPlaces) {
  const struct {
    std::string text;
    std::string marked;
    Label label;
    bool kept;
  } cases[] = {
      {"Zutaten f\u00fcr 4 Gedecke", "4 Gedecke", Label::address, false},
      {"Pfeffer\n            1 Zwiebel", "Pfeffer\n            1 Zwiebel", Label::address, false},
      {"Daily Union, April 20, 1861", "Daily Union, April 20, 1861", Label::address, false},
      {"on June 16, 1954 he wrote", "June 16, 1954", Label::address, false},
      {"since APT 1.5 the option", "APT 1.5", Label::address, false},
      {"as Proverbs 15 says", "Proverbs 15", Label::address, false},
      {"-- Antonio Gala. (1930-)", "Antonio Gala. (1930", Label::address, false},
      {"-rw-r--r-- 1 root 1024 Jun 17 file", "1024 Jun 17", Label::address, false},
      {"a Boeing 757 landed", "Boeing 757", Label::address, false},
      {"2.38.1     11. Mai 2022       SETSID(1)", "11. Mai 2022       SETSID", Label::address, false},
      {"9.1   September 2022   TEST(1)", "9.1   September 2022   TEST", Label::address, false},
      {"13      07/04/2025      GPASSWD(1)", "13      07/04/2025      GPASSWD", Label::address, false},
      {"59 Temple Place, Suite 330, Boston, MA 02111-1307, USA", "59 Temple Place, Suite 330, Boston, MA 02111-1307",
       Label::address, true},
      {"Keizersgracht 12", "Keizersgracht 12", Label::address, true},
      {"12 Pound Lane, Ely", "12 Pound Lane, Ely", Label::address, true},
      {"Calle Mayor 5, 28013 Madrid", "Calle Mayor 5, 28013 Madrid", Label::address, true},
      {"Elena-Schuchhardt-Allee 7", "Elena-Schuchhardt-Allee 7", Label::address, true},
      {"Hauptstr. 7", "Hauptstr. 7", Label::address, true},
      {"Damrak 1\n1012 LG Amsterdam", "Damrak 1\n1012 LG Amsterdam", Label::address, true},
      {"Damrak 1, 1012LG Amsterdam", "Damrak 1, 1012LG Amsterdam", Label::address, true},
      {"Spui 21, 1060 Wien", "Spui 21, 1060 Wien", Label::address, true},
      {"Zeil 5, 60313 Frankfurt", "Zeil 5, 60313 Frankfurt", Label::address, true},
      {"Gro\u00dfe Bleichen 1, Hamburg 20354", "Gro\u00dfe Bleichen 1, Hamburg 20354", Label::address, true},
      {"4 Canal Walk, Leeds", "4 Canal Walk, Leeds", Label::address, true},
      {"Flat 3, Kings Court", "Flat 3, Kings Court", Label::address, true},
      {"3 Albion Mansions\nLondon\nSW1A 1AA", "3 Albion Mansions\nLondon\nSW1A 1AA", Label::address, true},
      {"5 Grafton Close, Dublin 2, D02 XY45", "5 Grafton Close, Dublin 2, D02 XY45", Label::address, true},
      {"17 Elm, Springfield, IL 62701", "17 Elm, Springfield, IL 62701", Label::address, true},
      {"1200 Ste-Catherine O\nMontr\u00e9al QC H3B 1A7", "1200 Ste-Catherine O\nMontr\u00e9al QC H3B 1A7",
       Label::address, true},
      {"Augusta 27, 1100-048 Lisboa", "Augusta 27, 1100-048 Lisboa", Label::address, true},
      {"8 Le Clos, 75 002 Paris", "8 Le Clos, 75 002 Paris", Label::address, true},
      {"CVP, Box 1320, Westbury", "CVP, Box 1320, Westbury", Label::address, true},
      {"Postbus 20018", "Postbus 20018", Label::address, true},
      // An address the model ended one word short of its street type, or started one word late,
      // takes that word in.
      {"sent to 8 Williams spurs.", "8 Williams", Label::address, true},
      {"sent to Via Roma 3, today", "Roma 3", Label::address, true},
      {"the 8 Williams songs", "8 Williams", Label::address, false},
      {"steer a course 20 degrees east", "course 20 degrees", Label::address, false},
      {"auf Port 8610 oder 8612", "Port 8610", Label::address, false},
      {"runs 05 via NFS", "05 via NFS", Label::address, false},
      {"1 Hart cliff, Lake Debra", "1 Hart cliff, Lake Debra", Label::address, true},
      {"12, place de la Concorde", "12, place de la Concorde", Label::address, true},
      // A place written in lower case elsewhere on the page is a common word; a host name or a
      // path does not count, and people are never judged this way.
      {"Store it in the Cloud. The cloud is cheap.", "Cloud", Label::location, false},
      {"Law of the Sea.\nThe law is clear.", "Law", Label::organization, false},
      {"Ask IBM. See ibm.com or /opt/ibm for more.", "IBM", Label::organization, true},
      {"Ask Google.\n  https://cloud.google.com/sdk", "Google", Label::organization, true},
      {"Brown said so. The brown envelope came.", "Brown", Label::person, true},
      // One word that the page writes after an article that never stands before a name.
      {"Das Salz ist alle. Salz fehlt.", "Salz", Label::person, false},
      {"Ein Mann kam. Mann, war das kalt.", "Mann", Label::location, false},
      {"Ein Arzt kam. Sie sah dem Arzt nach.", "Arzt", Label::organization, false},
      {"Das Saarland ist klein. Im Saarland regnet es.", "Saarland", Label::location, true},
      {"Da kam die Meyer herein. Meyer lachte.", "Meyer", Label::person, true},
      {"Jan van der Berg kam. Berg lachte.", "Berg", Label::person, true},
  };
  for (const auto& c : cases) {
    const auto text = calverin::platform::text::toUtf16(c.text);
    // The finding is the last occurrence of the marked text: the one the page's other words judge.
    const icu::UnicodeString marked = calverin::platform::text::toUtf16(c.marked);
    const int32_t at = text.lastIndexOf(marked);
    ASSERT_GE(at, 0) << c.marked;
    const auto out = NameWidening::withoutJunk(text, {{c.label, TextRange{at, at + marked.length()}, 0.99f}});
    if (!c.kept) {
      EXPECT_TRUE(out.empty()) << c.marked << " in " << c.text;
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << c.marked << " in " << c.text;
    const std::string kept = textOf(c.text, out.front().range);
    if (kept != c.marked) {
      EXPECT_TRUE(kept == "8 Williams spurs" || kept == "Via Roma 3") << kept << " in " << c.text;
      continue;
    }
  }
}

// On held-out prose and manuals the model read the names of laws and sayings, German imperatives
// and the arguments of command-line options as names. People called Law, names after a dash that
// signs a quotation and names that merely follow a command stay.
TEST(NameWidening, LawsImperativesAndOptionArgumentsAreNoNames) {
  const KeptCase cases[] = {
      {"Cole's Law:\n\tThinly sliced cabbage.", "Cole's Law", Label::person, false},
      {"Finagle's Third Law:", "Finagle's Third Law", Label::person, false},
      {"Finagle's Third Law:", "Law", Label::person, false},
      {"Agnes' Law:", "Agnes' Law", Label::person, false},
      {"Cohen's Law:", "Law", Label::person, false},
      {"Chisolm's First Corollary to Murphy's Second Law:", "Chisolm's First Corollary", Label::person, false},
      {"Newton's Little-Known Seventh Law:", "Newton's Little-Known Seventh Law", Label::person, false},
      {"17th Rule of Friendship:", "Rule", Label::person, false},
      {"Second Law of Thermodynamics", "Second Law", Label::person, false},
      {"Melden Sie Fehler in der \u00dcbersetzung an das Team.", "Melden", Label::person, false},
      {"Es geht nicht. Lesen Sie die Anleitung.", "Lesen", Label::location, false},
      {"gzip [-S Endung] [ Name ]", "S Endung", Label::person, false},
      {"-W Datei, --what-if=Datei", "W Datei", Label::person, false},
      {"       -a K\u00fcnstler, --artist K\u00fcnstler", "K\u00fcnstler", Label::person, false},
      {"[ -M Maximale Bitrate ]", "Maximale Bitrate", Label::person, false},
      {"Optionen --mode Gray und --mode Grayscale", "Grayscale", Label::person, false},
      {"Escrito por Kevin Braunsdorf.", "Escrito", Label::person, false},
      {"Written by David MacKenzie.", "Written", Label::person, false},
      {"over de Copyright-voorwaarden. Er is geen", "de Copyright-voorwaarden", Label::person, false},
      {"files stored in Google Cloud Storage", "Google Cloud Storage", Label::person, false},
      {"import data into a Cloud SQL instance", "Cloud SQL", Label::person, false},
      {"a bucket in Amazon S3", "Amazon S3", Label::person, false},
      {"Linux 68k Atari", "Linux 68k Atari", Label::person, false},
      {"Backup resource - The Backup to delete.", "The Backup", Label::person, false},
      {"von: Linux Kernel Archive", "Linux Kernel Archive", Label::person, false},
      {"Ayuda en línea de GNU Coreutils", "GNU", Label::location, false},
      {"Manage Anthos clusters. To manage them, run:", "Manage Anthos", Label::person, false},
      {"list the Cloud\n       Spanner sessions", "Cloud", Label::person, false},
      {"\t\t-- Russisches Sprichwort", "Russisches Sprichwort", Label::person, false},
      {"\t\t-- Sprichwort der Sioux", "Sprichwort der Sioux", Label::person, false},
      {"\t\t-- Chinese Proverb", "Chinese Proverb", Label::person, false},
      {"\t\t-- Anonimo", "Anonimo", Label::person, false},
      {"\t\t-- Anonymous", "Anonymous", Label::person, false},
      {"maximale Zeit (in Sekunden) vor ihrer Erzeugung", "Sekunden", Label::location, false},
      {"zeigt die Speichergr\u00f6\u00dfe in Gibibyte an.", "Gibibyte", Label::location, false},
      {"den Abstand in Byte an", "Byte", Label::location, false},
      {"\t\t-- New York Times, 1974", "New York Times", Label::person, false},
      {"\t\t-- Miami Herald", "Miami Herald", Label::person, false},
      {"       Parcourir les r\u00e9pertoires.", "Parcourir", Label::person, false},
      {"       Zet de optie aan.", "Zet", Label::person, false},
      // Names stay.
      {"\t\t-- Emily Post", "Emily Post", Label::person, true},
      {"\t\t-- Times", "Times", Label::person, true},
      {"\t\t-- Casey Stengel, 1958", "Casey Stengel", Label::person, true},
      {"JOHN SMITH\nCLOUD SERVICES", "JOHN SMITH", Label::person, true},
      {"Fedora von Dan Walsh", "Fedora von Dan Walsh", Label::person, true},
      {"Franz Kafka schrieb", "Franz Kafka", Label::person, true},
      {"Tom Cloud called.", "Tom Cloud", Label::person, true},
      {"Rose Smith of Debian; the rose and the smith", "Rose Smith", Label::person, true},
      {"Dan Walsh of Fedora; dan and walsh", "Dan Walsh", Label::person, true},
      {"Mr Cloud", "Cloud", Label::person, true},
      {"along the Amazon", "Amazon", Label::location, true},
      {"the Google office", "Google", Label::organization, true},
      {"Jude Law starred in it.", "Jude Law", Label::person, true},
      {"as John Law of Lauriston wrote", "John Law", Label::person, true},
      {"Law said nothing.", "Law", Label::person, true},
      {"Andrew Bonar Law", "Bonar Law", Label::person, true},
      {"Dear Mr Law,", "Law", Label::person, true},
      {"Herr Melden, Sie haben gewonnen.", "Melden", Label::person, true},
      {"Ich habe Sie gesehen. Anna kam.", "Anna", Label::person, true},
      {"-- Casey Stengel", "Casey Stengel", Label::person, true},
      {"-Jan Jansen", "Jan Jansen", Label::person, true},
      {"-J. Jansen", "J. Jansen", Label::person, true},
      // A lone option-like dash signs a letter; options count on a page of options or in brackets.
      {"Kind regards,\n-J Smith", "J Smith", Label::person, true},
      {"Thanks for the help -a Smith", "Smith", Label::person, true},
      {"-J Smith\n-v, --verbose", "J Smith", Label::person, false},
      {"-Jan Jansen", "Jansen", Label::person, true},
      {"- Anna Smith, 1990", "Anna Smith", Label::person, true},
      {"$ grep maja tel2\nder Nummer von Maja", "Maja", Label::person, true},
      {"Escrito por Kevin Braunsdorf.", "Kevin Braunsdorf", Label::person, true},
      {"Pieter de Vries-Bakker kwam", "de Vries-Bakker", Label::person, true},
      {"Murphy's Law", "Murphy", Label::person, true},
  };
  expectKeptOrDropped(cases);
}

// What a law is about, an ingredient after its measure, a participle naming a quotation's source and
// the words that open Italian sentences are no names; names beside such words stay.
TEST(NameWidening, LawTopicsIngredientsAndQuotingWordsAreNoNames) {
  const KeptCase cases[] = {
      {"Fourth Law of Thermodynamics:\n\tIf the probability", "Thermodynamics", Label::person, false},
      {"Swipple's Rule of Order:", "Order", Label::person, false},
      {"Harrisberger's Fourth Law of the Lab:", "Lab", Label::person, false},
      {"Juall's Law on Nice Guys:", "Nice Guys", Label::person, false},
      {"Legge di Eagleson:", "Eagleson", Label::person, false},
      {"Principio di Shaw:", "Shaw", Label::person, false},
      {"            125 g Mehl", "Mehl", Label::person, false},
      {"   1 ts  Salz, 1 tb Butter, 1 ts Zucker", "Zucker", Label::organization, false},
      {"   1/8 l Sahne", "Sahne", Label::person, false},
      {"   50g    Butter", "Butter", Label::person, false},
      {" Tomatenmark und 1/2 Tl Salz verr\u00fchren", "Tl Salz", Label::person, false},
      {"   3 EL Petersilie", "Petersilie", Label::location, false},
      {"   2 tbsp Butter, melted", "Butter", Label::person, false},
      {"Salz, Pfeffer\n            1 ts Salz", "Salz", Label::person, false},
      {"\t\t-- Tratto dal `man fvwm', autore Robert Nation", "Tratto", Label::person, false},
      {"\t\t-- Attribuita a B.G., Gill Bates", "Attribuita", Label::person, false},
      {"\t\t-- Tradotto da /usr/src/linux/arch/i386/mm/fault.c", "Tradotto", Label::person, false},
      {"\t\t-- Translated from the Russian", "Translated", Label::person, false},
      {"\t\t-- Walter Waldi\n\nEra cosi' povero che", "Era", Label::person, false},
      {"39C\tDisk Error - Sebbene il tuo dischetto", "Sebbene", Label::person, false},
      {"-- Amurri\n\nIeri ho salvato una ragazza", "Ieri", Label::person, false},
      {"- Beh, credere e' una parola grossa.", "Beh", Label::person, false},
      {"           APT::Get::Assume-Yes bijvoorbeeld", "Assume-Yes", Label::person, false},
      {"       Debug::NoLocking", "Debug", Label::person, false},
      {"kan gekozen worden door DPkg::Tools::options", "DPkg", Label::location, false},
      {"ping werkt zowel met IPv4 als IPv6.", "IPv6", Label::location, false},
      {"le syst\u00e8me de fichiers Reiser4", "Reiser4", Label::location, false},
      {"im Dateimanager von Win3.10 das Datum", "Win3", Label::location, false},
      {"\t\t-- Esquire, May 1977", "May", Label::person, false},
      {"                August 2002", "August 2002", Label::person, false},
      {"kbd      8 de Noviembre de 1994", "Noviembre de 1994", Label::person, false},
      {"\t\t-- Chinese proverb", "Chinese", Label::person, false},
      {"Old Japanese proverb:\n\tThere are two kinds of fools.", "Old", Label::person, false},
      {"\t\t-- Jack Handey, The New Mexican, 1988.", "New Mexican", Label::person, false},
      {"Marxist Law of Distribution of Wealth:", "Law", Label::person, false},
      {"\t\t-- Motto of the Federal Civil Service", "Motto", Label::person, false},
      // Names stay.
      {"Mr Law of Lauriston", "Law", Label::person, true},
      {"Jude Law, of course, smiled", "Jude Law", Label::person, true},
      {"My grandmother Anna's proverb:", "Anna's", Label::person, true},
      {"Anna's proverb:", "Anna's", Label::person, true},
      {"I heard Anna quote a proverb", "Anna", Label::person, true},
      {"\t\t-- Jack Handey, 1988.", "Jack Handey", Label::person, true},
      {"Dear Ms Smith, The Anna Fund thanks you", "Anna Fund", Label::person, true},
      {"April Smith 1990", "April Smith", Label::person, true},
      {"Dear April, 1990 was", "April", Label::person, true},
      {"August said 2002 times", "August", Label::person, true},
      {"along the M25 to London", "M25", Label::location, true},
      {"<Joey0815> thx!", "Joey0815", Label::person, true},
      {"Anna: see the notes", "Anna", Label::person, true},
      {"during the rule of Napoleon", "Napoleon", Label::person, true},
      {"the law of Smith and Jones", "Smith", Label::person, true},
      {"Observation of Peter M\u00fcller:\n\tslept well", "Peter M\u00fcller", Label::person, true},
      {"Rules for John Smith", "John Smith", Label::person, true},
      {"Addendum for Anna Meier", "Anna Meier", Label::person, true},
      {"Fourth Rule of Order", "Order", Label::person, false},
      {"under the Laws of England", "England", Label::location, true},
      {"il Principe di Galles", "Galles", Label::location, true},
      {"Flat 5 G. Smith", "G. Smith", Label::person, true},
      {"Calle 5 El Prado", "El Prado", Label::location, true},
      {"En 2014 el Papa Francisco", "Papa Francisco", Label::person, true},
      {"Room 12 L Smith", "L Smith", Label::person, true},
      {"1 ts Salz\nAnna sagt", "Anna", Label::person, true},
      {"50 g Zucker. Anna Zucker kam", "Anna Zucker", Label::person, true},
      {"Frau Salz kam, mit 1 ts Salz", "Salz", Label::person, true},
      {"\t\t-- Citato Rossi, 1990", "Citato Rossi", Label::person, true},
      {"\t\t-- Translated Smith", "Translated Smith", Label::person, true},
      {"Durante disse di no.", "Durante", Label::person, true},
      {"Grande sang.", "Grande", Label::person, true},
  };
  expectKeptOrDropped(cases);
}

// A people or a language is no place, and God or a feast of the calendar neither a person nor a place;
// names spelled like them stay.
TEST(NameWidening, PeoplesLanguagesGodAndFeastsAreNoNames) {
  const KeptCase cases[] = {
      {"Any cook who swears in French.", "French", Label::location, false},
      {"in Eastern languages the same phrases are slanted", "Eastern", Label::location, false},
      {"La documentazione e' in Giapponese.", "Giapponese", Label::location, false},
      {"Die Anleitung gibt es nur auf Englisch.", "Englisch", Label::location, false},
      {"In God we trust; all else we check.", "God", Label::person, false},
      {"Grazie a Dio possiamo scegliere gli amici.", "Dio", Label::location, false},
      {"Wie Gott in Frankreich leben.", "Gott", Label::person, false},
      {"Give your child mental blocks for Christmas.", "Christmas", Label::location, false},
      {"If you throw a New Year's party, invite us.", "New Year", Label::location, false},
      {"Zu Weihnachten fahren wir weg.", "Weihnachten", Label::person, false},
      // Names stay.
      {"Dawn French read the letter.", "Dawn French", Label::person, true},
      {"Friedrich Engels wrote to Marx.", "Friedrich Engels", Label::person, true},
      {"Carmen Russo va in India.", "Russo", Label::location, true},
      {"Karel Gott sang.", "Karel Gott", Label::person, true},
      {"He moved to Chino last May.", "Chino", Label::location, true},
      {"Noël Coward wrote plays.", "Noël Coward", Label::person, true},
      {"They sailed to Easter Island.", "Easter Island", Label::location, true},
      {"Die Reise ging nach Italien.", "Italien", Label::location, true},
      {"Dear Mr English, thank you", "English", Label::person, true},
      {"in Western Australia", "Western Australia", Label::location, true},
  };
  expectKeptOrDropped(cases);
}

// A greeting before a name is left out of it; words that are also names are not.
TEST(NameWidening, GreetingsAreNoPartOfTheName) {
  const struct {
    std::string text, marked, kept;
  } cases[] = {
      {"Hallo Anna!", "Hallo Anna", "Anna"},
      {"Hallo K\u00f6rneresser!", "Hallo K\u00f6rneresser", "K\u00f6rneresser"},
      {"Dear John Smith,", "Dear John Smith", "John Smith"},
      {"Hey Joe, come here", "Hey Joe", "Joe"},
      {"Hallo Frau M\u00fcller,", "Hallo Frau M\u00fcller", "Frau M\u00fcller"},
      {"Cara Delevingne smiled", "Cara Delevingne", "Cara Delevingne"},
      {"Cher Lloyd sang", "Cher Lloyd", "Cher Lloyd"},
      {"Gentile Rossi scrisse", "Gentile Rossi", "Gentile Rossi"},
  };
  for (const auto& c : cases) {
    const auto out = NameWidening::withoutJunk(calverin::platform::text::toUtf16(c.text),
                                               {{Label::person, rangeOf(c.text, c.marked), 0.9f}});
    ASSERT_EQ(out.size(), 1u) << c.text;
    EXPECT_EQ(textOf(c.text, out.front().range), c.kept) << c.text;
  }
  // A lone greeting is no name at all.
  EXPECT_TRUE(NameWidening::withoutJunk(calverin::platform::text::toUtf16("Hallo!\nWie geht's?"),
                                        {{Label::person, TextRange{0, 5}, 0.9f}})
                  .empty());
}

// The model read the given name of a manual's author or translator as a place and left the surname
// out; the name is a person's, widened over the surname. Places after "von", "by" and "por" stay.
TEST(NameWidening, AuthorsReadAsPlacesArePeople) {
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
    const auto relabelled =
        NameWidening::authorsReadAsPlaces(text, {{Label::location, rangeOf(c.text, c.place), 0.9f}});
    const auto out = NameWidening::widen(text, relabelled, {});
    ASSERT_EQ(out.size(), 1u) << c.text;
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
  EXPECT_EQ(kept.front().label, Label::location);
  // A range outside the text is left as it is.
  const auto outside = NameWidening::authorsReadAsPlaces(calverin::platform::text::toUtf16("by Chris"),
                                                         {{Label::location, TextRange{3, 40}, 0.9f}});
  ASSERT_EQ(outside.size(), 1u);
  EXPECT_EQ(outside.front().label, Label::location);
}

// A place or organisation the model read inside a person's name is part of that name.
TEST(NameWidening, PlacesWithinANameArePartOfIt) {
  const std::string text = "Escrito por Russel Coker en Madrid. -- Henry Ford";
  const auto out = NameWidening::withoutPlacesInNames({{Label::location, rangeOf(text, "Russel"), 0.9f},
                                                       {Label::person, rangeOf(text, "Russel Coker"), 0.9f},
                                                       {Label::location, rangeOf(text, "Madrid"), 0.9f},
                                                       {Label::organization, rangeOf(text, "Ford"), 0.9f},
                                                       {Label::person, rangeOf(text, "Henry Ford"), 0.9f},
                                                       {Label::location, rangeOf(text, "Coker en Madrid"), 0.9f}});
  std::vector<std::string> kept;
  for (const auto& e : out) kept.push_back(textOf(text, e.range));
  EXPECT_EQ(kept, (std::vector<std::string>{"Russel Coker", "Madrid", "Henry Ford", "Coker en Madrid"}));
}

// A person found once on a page is found where the page writes the name small or in capitals, in a
// name's place; the same word used as a word elsewhere stays unmarked.
TEST(NameWidening, OtherWrittenFormsOfAFoundName) {
  struct Case {
    std::string text;
    std::string found;               // the model's person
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
    const std::vector<GLiNER::Entity> found{{Label::person, rangeOf(c.text, c.found), 0.9f}};
    const auto out = NameWidening::otherWrittenForms(text, found);
    std::vector<std::string> added;
    for (const auto& e : out) {
      EXPECT_EQ(e.label, Label::person) << c.text;
      if (e.range != found[0].range) added.push_back(textOf(c.text, e.range));
    }
    EXPECT_EQ(added, c.added) << c.text;
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), [](const auto& a, const auto& b) {
      return a.range.lower < b.range.lower;
    })) << c.text;
  }
}

// A mail's header names its people in small letters as often as not; only a header block says so.
TEST(NameWidening, NamesInMailHeaders) {
  struct Case {
    std::string text;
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
    const std::vector<GLiNER::Entity> found{{Label::person, rangeOf(t, "fatma"), 0.7f},
                                            {Label::organization, rangeOf(t, "Team Zorg"), 0.8f}};
    std::vector<std::string> got;
    for (const auto& e : NameWidening::namesInMailHeaders(calverin::platform::text::toUtf16(t), found))
      got.push_back(textOf(t, e.range));
    EXPECT_EQ(got, (std::vector<std::string>{"sanne", "fatma yıldırım", "Team Zorg"}));
  }
  for (const auto& c : cases) {
    const icu::UnicodeString text = calverin::platform::text::toUtf16(c.text);
    std::vector<std::string> people;
    for (const auto& e : NameWidening::namesInMailHeaders(text, {})) {
      EXPECT_EQ(e.label, Label::person) << c.text;
      people.push_back(textOf(c.text, e.range));
    }
    EXPECT_EQ(people, c.people) << c.text;
  }
}
