// A project that an export has grown: a street name taken for a person beside
// the whole address, and the address again with its sentence's full stop. The
// rewrite keeps the whole address under one placeholder, and the verification
// refuses a file in which a value was replaced only in part.
#include "ExportTestSupport.h"

#include "duzadezi/Pseudonymize.h"
#include "duzadezi/Verify.h"
#include "duzadezi/Export.h"
#include "Pseudonymize/PartialValues.h"

namespace project_overlap_tests {

using namespace duzadezi;
using namespace exporttest;
using ooxmltest::run;

namespace {

const std::string address = "Kerkstraat 12, 1234 AB Utrecht";

// The project as the Office window first made it, then grown by a PDF export.
Mapping grown() {
  Mapping m;
  m.add("PERSON", {"Johanna de Vries"});
  m.add("ADDRESS", {address});
  m.add("PERSON", {"Pieter Bakker"});
  m.add("PERSON", {"Anna Smit"});
  m.add("PERSON", {"Kerkstraat"});
  m.add("ADDRESS", {address + "."});
  return m;
}

std::string utf8(const Rewritten& r) { return r.text; }

std::string paragraph(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }
std::string textRun(const std::string& text) { return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>"; }

Bytes wordFile(const std::string& body) {
  using namespace ooxmltest;
  return zipOf({{"[Content_Types].xml", types(override("word/document.xml", mainType))},
                {"_rels/.rels", rels(officeDocumentRel())},
                {"word/document.xml", document(body)}});
}

CleanChoices everything() { return CleanChoices::sendingToTheOtherSide(CleanChoices::TrackedChanges::acceptAll); }

}  // namespace

TEST(ProjectOverlap, TheWholeAddressWinsOverTheStreetInItAndAFullStopMakesNoSecondValue) {
  const Mapping m = grown();
  ASSERT_EQ(m.entities.size(), 6u);
  const Replacer replacer(m);
  struct Case {
    std::string text, expected;
  };
  const std::vector<Case> cases = {
      {address, "(ADDRESS-1)"},
      {"Zij woont aan de " + address + ".", "Zij woont aan de (ADDRESS-1)."},
      {"Kerkstraat 12,\t1234  AB\nUtrecht, zei ze", "(ADDRESS-1), zei ze"},
      {"De Kerkstraat is lang.", "De (PERSON-4) is lang."},
      {"Johanna de Vries.", "(PERSON-1)."},
      // The street and number on their own say where she lives: the address's placeholder.
      {"Zij woont nog aan de Kerkstraat 12.", "Zij woont nog aan de (ADDRESS-1)."},
      {"Kerkstraat 120 is een ander huis.", "(PERSON-4) 120 is een ander huis."},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8(replacer.replace(c.text)), c.expected) << c.text;
}

TEST(ProjectOverlap, TheAddressAcrossRunsAndALineBreakIsReplacedWhole) {
  const Mapping m = grown();
  const Bytes input =
      wordFile(paragraph(textRun("Mevrouw Johanna de Vries")) +
               paragraph(textRun("Kerk") + textRun("straat 12,") + "<w:r><w:br/></w:r>" + textRun("1234 AB Utrecht.")) +
               paragraph(textRun("De Kerkstraat ligt in ") + textRun("Utrecht.")));
  const auto result = Pseudonymizer::pseudonymize(OfficePackage::read(input, ZipArchive::Limits{}), m);
  const auto package = OfficePackage::read(result.data, ZipArchive::Limits{});
  const std::string xml(package.find("word/document.xml")->begin(), package.find("word/document.xml")->end());
  EXPECT_NE(xml.find("(ADDRESS-1)"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("1234"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("Vries"), std::string::npos) << xml;
  const Verification v = Verifier::verifyPseudonymized(result.data, m, everything());
  EXPECT_EQ(v.result, Verification::Result::passed);
}

TEST(ProjectOverlap, AValueReplacedOnlyInPartIsFound) {
  const PartialValues partial(grown());
  struct Case {
    std::string text;
    bool found;
  };
  const std::vector<Case> cases = {
      {"(PERSON-4) 12, 1234 AB Utrecht", true},
      {"Brief aan (PERSON-4) 12, 1234 ab utrecht.", true},
      {"Johanna (PERSON-9)", false},  // not a placeholder of the project
      {"Johanna (PERSON-3)", true},
      {"(PERSON-1) de Vries", true},            // the first name went, the surname stands
      {"(ADDRESS-1) en (PERSON-4) 12", false},  // a house number alone
      {"(ADDRESS-1)", false},
      {"Kerkstraat 12 zonder plaatshouder", false},
  };
  for (const auto& c : cases) EXPECT_EQ(partial.found(std::string_view(c.text)), c.found) << c.text;
}

TEST(ProjectOverlap, AFileWithAValueReplacedOnlyInPartFailsVerification) {
  // What the rewrite wrote before the overlap was resolved: the street under the person's
  // placeholder and the rest of the address readable.
  const Bytes output = wordFile(paragraph(textRun("Mevrouw (PERSON-1)")) +
                                paragraph(textRun("(PERSON-4)") + textRun(" 12, 1234 AB Utrecht")));
  const Verification v = Verifier::verifyPseudonymized(output, grown(), everything());
  EXPECT_EQ(v.result, Verification::Result::failed);
  ASSERT_EQ(v.checks.size(), 4u);
  EXPECT_EQ(v.checks[2].id, "V-7");
  EXPECT_EQ(v.checks[2].result, "failed");
  EXPECT_EQ(v.checks[2].detail, "values from the mapping remain in part, beside a placeholder, in word/document.xml");

  const Bytes whole = wordFile(paragraph(textRun("Mevrouw (PERSON-1)")) + paragraph(textRun("(ADDRESS-1)")));
  EXPECT_EQ(Verifier::verifyPseudonymized(whole, grown(), everything()).result, Verification::Result::passed);
}

// A project grown by a PDF export with a street and its article taken for a person: the value that
// starts earlier overlaps the whole address without holding it. The longer value wins where it
// stands whole, the article left beside its placeholder shows nothing, and a first name left
// beside the placeholder of a company that took the surname still fails.
Mapping streetAsPerson() {
  Mapping m;
  m.add("PERSON", {"Willemijn van den Broek"});
  m.add("ADDRESS", {"Oudegracht 231, 3511 NK Utrecht"});
  m.add("PERSON", {"de Oudegracht"});
  m.add("PERSON", {"Jan de Vries"});
  m.add("ORG", {"de Vries & Co"});
  return m;
}

TEST(ProjectOverlap, AValueThatBeginsEarlierGivesWayToALongerOneStandingWhole) {
  const Replacer replacer(streetAsPerson());
  struct Case {
    std::string text, expected;
  };
  const std::vector<Case> cases = {
      {"Wij schreven u aan de Oudegracht 231, 3511 NK Utrecht.", "Wij schreven u aan de (ADDRESS-1)."},
      {"De Oudegracht is lang.", "(PERSON-2) is lang."},
      {"de Oudegracht 231, 3511 NK Utrecht en de Oudegracht", "de (ADDRESS-1) en (PERSON-2)"},
      {"Mevrouw Willemijn van den Broek, de Oudegracht 231, 3511 NK Utrecht", "Mevrouw (PERSON-1), de (ADDRESS-1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8(replacer.replace(c.text)), c.expected) << c.text;

  const PartialValues partial(streetAsPerson());
  EXPECT_FALSE(partial.found(std::string_view("aan de (ADDRESS-1).")));
  EXPECT_TRUE(partial.found(std::string_view("Jan (ORG-1)"))) << "the first name of Jan de Vries stands";
  EXPECT_TRUE(partial.found(std::string_view("(PERSON-2) 231, 3511 NK Utrecht")));
}

// A letter written by python-docx, pseudonymised and verified by the export, then read back by
// python-docx: no word of the address or the names is left.
TEST(ProjectOverlap, ARealLetterKeepsNoPartOfAnAddressOrName) {
  if (run("/usr/bin/python3 -c 'import docx' 2>/dev/null").first != 0) GTEST_SKIP() << "python-docx missing";
  TempDir dir;
  const fs::path input = dir.path / "originals" / "Brief.docx";
  fs::create_directories(input.parent_path());
  const std::string make =
      "import docx,sys\n"
      "d=docx.Document()\n"
      "d.add_paragraph('Mevrouw Johanna de Vries')\n"
      "p=d.add_paragraph(); p.add_run('Kerkstraat'); p.add_run(' 12, '); p.add_run().add_break(); "
      "p.add_run('1234 AB Utrecht')\n"
      "d.add_paragraph('Geachte mevrouw De Vries, u woont aan de Kerkstraat 12, 1234 AB Utrecht.')\n"
      "d.add_paragraph('Met vriendelijke groet, Pieter Bakker')\n"
      "d.save(sys.argv[1])\n";
  const fs::path script = dir.path / "make.py";
  ooxmltest::writeFile(script, Bytes(make.begin(), make.end()));
  auto [made, madeOut] = run("/usr/bin/python3 '" + script.string() + "' '" + input.string() + "' 2>&1");
  ASSERT_EQ(made, 0) << madeOut;

  Export::visibleContentReader() = Verifier::exportVisibleContentReader();
  const fs::path out = dir.path / "out";
  const auto outcomes =
      Export::pseudonymize({input}, out, grown(), everything(), std::string("Dossier"), std::nullopt, std::nullopt,
                           false, [](const fs::path& o, const Mapping& m, const CleanChoices& c) {
                             return Verifier::verifyPseudonymized(o, m, c);
                           });
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes[0].url.has_value());
  EXPECT_EQ(outcomes[0].verification.result, Verification::Result::passed);

  const std::string read =
      "import docx,sys\n"
      "for p in docx.Document(sys.argv[1]).paragraphs: print(p.text)\n";
  const fs::path reader = dir.path / "read.py";
  ooxmltest::writeFile(reader, Bytes(read.begin(), read.end()));
  auto [status, text] = run("/usr/bin/python3 '" + reader.string() + "' '" + outcomes[0].url->string() + "' 2>&1");
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("(ADDRESS-1)"), std::string::npos) << text;
  for (const char* word : {"Kerkstraat", "1234", "Utrecht", "Johanna", "Bakker"})
    EXPECT_EQ(text.find(word), std::string::npos) << word << " in:\n" << text;
}

}  // namespace project_overlap_tests
