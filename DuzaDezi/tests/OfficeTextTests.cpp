/*
 * Checks how Export joins visible lines into plain text: documents by part, workbooks by sheet.
 * The last test swaps the shared reader function that Export::text calls, so it has to put the old
 * one back.
 */
#include "ExportTestSupport.h"

using namespace duzadezi;

TEST(OfficeText, DocumentsPutTheBodyFirst) {
  Export::VisibleContent content;
  content.lines = {
      {"header1.xml", {"Header"}}, {"document.xml", {"Body one", "", "Body two"}}, {"footer1.xml", {"Footer"}}};
  // Parts do not keep the order given here: the body leads, and the footer comes before the
  // header.
  EXPECT_EQ(Export::assembleText(content), "Body one\n\nBody two\nFooter\nHeader");
  content.lines = {{"styles.xml", {"s"}}, {"content.xml", {"c"}}};
  EXPECT_EQ(Export::assembleText(content), "c\ns");
  EXPECT_EQ(Export::assembleText({}), "");
}

TEST(OfficeText, WorkbooksGiveOneBlockPerVisibleSheet) {
  Export::VisibleContent content;
  content.sheets = {"Summary", "Empty", "Data"};
  content.lines = {{"sheet:Summary", {"a\tb", "c"}}, {"sheet:Data", {"1"}}, {"sheet:Hidden", {"secret"}}};
  // The sheets list decides what is printed. "Hidden" has lines but is not listed, so it is
  // dropped, while "Empty" still gets its heading.
  EXPECT_EQ(Export::assembleText(content), "# Summary\na\tb\nc\n\n# Empty\n\n\n# Data\n1");
  content.sheets = {"Summary", "Empty"};
  EXPECT_EQ(Export::assembleText(content), "# Summary\na\tb\nc\n\n# Empty\n");
}

TEST(OfficeText, ReaderSeamAndRefusals) {
  const auto bytes = ooxmltest::readFile(exporttest::wordFixture("hidden-content.docx"));
  auto saved = Export::visibleContentReader();
  // The accessor returns a reference, so this assignment affects later callers as well.
  Export::visibleContentReader() = nullptr;
  EXPECT_THROW(Export::text(bytes), std::logic_error);
  Export::visibleContentReader() = [](const OfficePackage& package) {
    Export::VisibleContent c;
    c.lines["document.xml"] = {std::string(rawValue(package.format))};
    return c;
  };
  EXPECT_EQ(Export::text(bytes), "docx");
  EXPECT_THROW(Export::text(Export::Bytes{'n', 'o'}), UnsupportedFormat);
  Export::visibleContentReader() = saved;
}
