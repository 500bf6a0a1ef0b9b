/*
 * Tests inspection and cleaning of whole packages, using small packages built in memory and Word
 * fixtures read from disk. Inspection turns a package into an inventory of findings, evidence and
 * required choices; cleaning takes the package, the answers and optionally that inventory, and
 * returns new bytes. The cleaning tests reopen the result where its contents matter.
 */
#include "ExportTestSupport.h"

#include "duzadezi/Clean.h"
#include "duzadezi/Formats/ODF/OpenDocumentRules.h"
#include "duzadezi/Detect.h"
#include "duzadezi/Package/CleanError.h"

namespace inspector_tests {

using namespace duzadezi;
using namespace ooxmltest;

namespace {

using TC = CleanChoices::TrackedChanges;

// Builds a small Word package with one stray comment, placed in the document part. The caller
// supplies the settings part and may fill word/extra.xml, which no relationship or content type
// override here mentions.
OfficePackage strayPackage(const std::string& settings, const std::string& extra = "") {
  return packageOf({
      {"[Content_Types].xml",
       types(override("word/document.xml", mainType) + override("word/settings.xml", wmlType("settings")))},
      {"word/extra.xml", extra.empty() ? "<x/>" : extra},
      {"_rels/.rels", rels(officeDocumentRel())},
      {"word/document.xml",
       "<?xml version=\"1.0\"?>" + document("<!--DMS-COMMENT--><w:p><w:r><w:t>Hi</w:t></w:r></w:p>")},
      {"word/_rels/document.xml.rels", rels(rel("rId1", "settings", "settings.xml"))},
      {"word/settings.xml", settings},
  });
}

}  // namespace

TEST(Inspector, MarkupScanCountsStraysInEveryXMLPart) {
  // Adds a second stray, a processing instruction this time, in another part.
  auto package = strayPackage(std::string("<w:settings ") + wordNamespaces +
                              "><?dms-tag doc=42?><w:zoom w:percent=\"100\"/></w:settings>");
  auto inventory = Inspector::inspect(package, std::nullopt);
  const Finding* f = inventory.finding("PKG-8");
  ASSERT_NE(f, nullptr);
  // One comment plus one instruction. The XML declaration at the head of the document part looks
  // similar but must not be counted.
  EXPECT_EQ(f->count, 2);
  EXPECT_EQ(f->parts, (std::vector<std::string>{"word/document.xml", "word/settings.xml"}));
  EXPECT_EQ(f->risk, Risk::medium);
  EXPECT_EQ(f->title, "Markup from other software (add-ins, document systems)");
  // Evidence holds the bare text without its delimiters, and for an instruction the target
  // followed by its data.
  EXPECT_EQ(inventory.evidence["PKG-8"], (std::vector<std::string>{"DMS-COMMENT", "dms-tag doc=42"}));
  EXPECT_EQ(inventory.format, DocumentFormat::docx);

  // A part with a document type is skipped, never an error.
  auto withDTD = strayPackage(std::string("<w:settings ") + wordNamespaces + "/>",
                              "<!DOCTYPE x [<!ENTITY e \"v\">]><x><!--c--></x>");
  // The extra part also holds a comment, so its absence from the parts below shows that the whole
  // part was passed over.
  auto again = Inspector::inspect(withDTD, std::nullopt);
  ASSERT_NE(again.finding("PKG-8"), nullptr);
  EXPECT_EQ(again.finding("PKG-8")->parts, std::vector<std::string>{"word/document.xml"});
}

TEST(Inspector, FindingsComeBackInRiskThenIdOrder) {
  std::vector<Finding> findings = {{"A-1", "", Risk::low, 1, {}},    {"W-2", "", Risk::high, 1, {}},
                                   {"B-1", "", Risk::medium, 1, {}}, {"W-10", "", Risk::high, 1, {}},
                                   {"PKG-8", "", Risk::info, 1, {}}, {"W-1", "", Risk::info, 1, {}}};
  Inspector::sortFindings(findings);
  std::vector<std::string> ids;
  for (const auto& f : findings) ids.push_back(f.id);
  // Highest risk comes first, and ids within a risk compare as plain text: W-10 precedes W-2
  // because 1 sorts before 2.
  EXPECT_EQ(ids, (std::vector<std::string>{"W-10", "W-2", "B-1", "A-1", "PKG-8", "W-1"}));

  // A real file: the order holds on what the rules recorded.
  auto inventory = Inspector::inspect(exporttest::wordFixture("hidden-content.docx"));
  for (std::size_t i = 1; i < inventory.findings.size(); ++i) {
    const auto& a = inventory.findings[i - 1];
    const auto& b = inventory.findings[i];
    // The strict comparison of ids also means that no two findings may share both risk and id.
    EXPECT_TRUE(a.risk > b.risk || (a.risk == b.risk && a.id < b.id)) << a.id << " " << b.id;
  }
  // A file that can't be read surfaces as a system error, not as an empty inventory.
  EXPECT_THROW(Inspector::inspect(exporttest::wordFixture("missing.docx")), std::system_error);
}

TEST(Cleaner, RefusesOpenChoicesInTheInventorysOrder) {
  auto package = openPackage(readFile(exporttest::wordFixture("hidden-content.docx")));
  Inventory inventory;
  // Required in this order on purpose, because the error has to list the open choices in the same
  // order.
  inventory.require(Choice::invisibleContent);
  inventory.require(Choice::trackedChanges);
  try {
    Cleaner::clean(package, CleanChoices{}, inventory);
    // Reached only if cleaning went ahead without the answers, which has to fail the test.
    ADD_FAILURE();
  } catch (const CleanError& e) {
    EXPECT_EQ(e.choices(), (std::vector<Choice>{Choice::invisibleContent, Choice::trackedChanges}));
  }
  // Nothing required: any answers, even none, clean.
  auto plain = packageOf({{"[Content_Types].xml", types(override("word/document.xml", mainType))},
                          {"_rels/.rels", rels(officeDocumentRel())},
                          {"word/document.xml", document("<w:p><w:r><w:t>Hi</w:t></w:r></w:p>")}});
  EXPECT_NO_THROW(Cleaner::clean(plain, CleanChoices{}));

  // The contents are still those of a Word file; the format field alone decides the refusal.
  OfficePackage iwork = package;
  iwork.format = DocumentFormat::iwork;
  try {
    Cleaner::clean(iwork, CleanChoices{});
    ADD_FAILURE();
  } catch (const UnsupportedFormat& e) {
    EXPECT_EQ(e.kind(), UnsupportedFormat::Case::iWork);
  }
}

TEST(Cleaner, WithoutAnInventoryItInspectsItself) {
  auto package = openPackage(readFile(exporttest::wordFixture("hidden-content.docx")));
  auto choices = CleanChoices::sendingToTheOtherSide(TC::acceptAll);
  auto own = Cleaner::clean(package, choices);
  auto given = Cleaner::clean(package, choices, Inspector::inspect(package, std::nullopt));
  // Comparing bytes also demands that two runs give identical output, so anything in the saved
  // package that varied by time or chance would break this.
  EXPECT_EQ(own.data, given.data);
  EXPECT_EQ(own.format, DocumentFormat::docx);
  EXPECT_TRUE(own.convertedFormulas.empty());
}

TEST(Cleaner, MacroEnabledWordBecomesAPlainDocument) {
  auto package = openPackage(readFile(exporttest::wordFixture("macro.docm")));
  // Without this guard the later check for a cleared flag would pass on a fixture that never had
  // macros.
  ASSERT_TRUE(package.macroEnabled);
  auto result = Cleaner::clean(package, CleanChoices::sendingToTheOtherSide(TC::acceptAll));
  auto cleaned = openPackage(result.data);
  EXPECT_FALSE(cleaned.macroEnabled);
  EXPECT_EQ(result.format, DocumentFormat::docx);
  // The declared content type has to change along with the flag: the main part takes the plain
  // Word type, and no macro-enabled type may remain anywhere in the list.
  auto types = text(cleaned.data("[Content_Types].xml").value());
  EXPECT_NE(types.find(Cleaner::wordMainType), std::string::npos);
  EXPECT_EQ(types.find("macroEnabled"), std::string::npos);
}

TEST(Cleaner, OpenDocumentGoesThroughItsOwnRulesOnly) {
  auto package = openPackage(readFile(exporttest::wordFixture("hidden-content.docx")));
  package.format = DocumentFormat::odt;
  // The installed rules are shared by the whole process, so they are copied here and put back
  // after the call. The replacement refers to the local counter and must not outlive this test.
  auto saved = OpenDocumentRules::installed();
  int calls = 0;
  OpenDocumentRules::installed().clean = [&](Workspace&, const CleanChoices&) {
    ++calls;
    return std::vector<std::string>{"Sheet1!A1"};
  };
  // An empty inventory requires no choices, so the default answers are enough to get past the
  // check for open ones.
  auto result = Cleaner::clean(package, CleanChoices{}, Inventory{});
  OpenDocumentRules::installed() = saved;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(result.format, DocumentFormat::odt);
  // Whatever the installed clean function returns is handed on to the caller as the list of
  // converted formulas.
  EXPECT_EQ(result.convertedFormulas, std::vector<std::string>{"Sheet1!A1"});
  // The OOXML property rules did not run: the core properties are untouched.
  auto cleaned = openPackage(result.data);
  // The package still has its Word parts under the changed format, so the author marker in this
  // one shows whether the Word rules touched it.
  auto core = cleaned.data("docProps/core.xml");
  ASSERT_TRUE(core);
  EXPECT_NE(text(*core).find("CORE-AUTHOR-SECRET"), std::string::npos);
}

}  // namespace inspector_tests
