// OpenDocument spreadsheets: readers (repeats never expanded), inspection of
// hidden sheets, rows, columns and invisible values, and cleaning with
// formula conversion; the cleaned file is opened again by LibreOffice.

#include <gtest/gtest.h>

#include "ODFTestSupport.h"
#include "duzadezi/Package/UnsupportedFormat.h"
#include "duzadezi/XML/Namespaces.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TempFolder.h"

using namespace duzadezi;
using namespace odftest;

namespace {

// One style hides a whole table and two colour the text white. The second white is written as a
// colour name, which the inspection does not treat as invisible, so that cell serves as the
// counterexample.
const std::string styles =
    "<style:style style:name=\"taHidden\" style:family=\"table\"><style:table-properties "
    "table:display=\"false\"/></style:style>"
    "<style:style style:name=\"ceWhite\" style:family=\"table-cell\"><style:text-properties "
    "fo:color=\"#FFFFFF\"/></style:style>"
    "<style:style style:name=\"ceNamed\" style:family=\"table-cell\"><style:text-properties "
    "fo:color=\"white\"/></style:style>";

// In the visible table, B1 sums A1:A3, that is 1 + 2 + 3 = 6, where the 2 lies in a collapsed row,
// and C1 reads the hidden table. Clearing the row or removing the table therefore takes away the
// input of a visible formula. One named range points to another file and one to the hidden table.
const std::string sheetBody =
    "<office:spreadsheet>"
    "<table:table table:name=\"Summary\">"
    "<table:table-column table:number-columns-repeated=\"3\"/>"
    "<table:table-row><table:table-cell office:value-type=\"float\" "
    "office:value=\"1\"><text:p>1</text:p></table:table-cell>"
    "<table:table-cell table:formula=\"of:=SUM([.A1:.A3])\" office:value-type=\"float\" "
    "office:value=\"6\"><text:p>6</text:p></table:table-cell>"
    "<table:table-cell table:formula=\"of:=['Data 2'.A1]\" office:value-type=\"string\" office:string-value=\"hidden "
    "sheet text\"><text:p>hidden sheet text</text:p></table:table-cell></table:table-row>"
    "<table:table-row table:visibility=\"collapse\"><table:table-cell office:value-type=\"float\" "
    "office:value=\"2\"><text:p>2</text:p></table:table-cell></table:table-row>"
    "<table:table-row><table:table-cell office:value-type=\"float\" "
    "office:value=\"3\"><text:p>3</text:p></table:table-cell>"
    "<table:table-cell table:style-name=\"ceWhite\" office:value-type=\"string\"><text:p>white "
    "secret</text:p></table:table-cell>"
    "<table:table-cell table:style-name=\"ceNamed\" office:value-type=\"string\"><text:p>named "
    "white</text:p></table:table-cell></table:table-row>"
    "</table:table>"
    "<table:table table:name=\"Data 2\" table:style-name=\"taHidden\"><table:table-row><table:table-cell "
    "office:value-type=\"string\"><text:p>hidden sheet text</text:p></table:table-cell></table:table-row></table:table>"
    "<table:named-expressions><table:named-range table:name=\"Outside\" "
    "table:cell-range-address=\"'file:///x.ods'#$Sheet1.A1\"/>"
    "<table:named-range table:name=\"OnHidden\" table:cell-range-address=\"$'Data 2'.$A$1\"/></table:named-expressions>"
    "<table:data-pilot-tables><table:data-pilot-table table:name=\"P\"/></table:data-pilot-tables>"
    "</office:spreadsheet>";

Bytes spreadsheet() { return package(odsType, {{"content.xml", content(sheetBody, styles)}}); }

// Requires that the workspace holds a content part, as all packages built here do.
std::string contentOf(Workspace& w) {
  auto b = *w.data("content.xml");
  return std::string(b.begin(), b.end());
}

[[maybe_unused]] bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

// Repeat counts come from the file and may be huge, so the readers report them as numbers and
// limit them instead of creating that many rows or cells.
TEST(ODFSpreadsheetReaders, RepeatsAreReadNotExpanded) {
  const std::string body =
      "<office:spreadsheet><table:table table:name=\"T\">"
      "<table:table-column table:number-columns-repeated=\"20000\" table:visibility=\"collapse\"/>"
      "<table:table-row table:number-rows-repeated=\"2000000\"><table:table-cell table:number-columns-repeated=\"3\"/>"
      "<text:soft-page-break/><table:covered-table-cell/></table:table-row>"
      "<table:table-row table:number-rows-repeated=\" +7x\" table:visibility=\"Visible\"/>"
      "<table:table-row table:number-rows-repeated=\"3000000000\"/>"
      "<table:table-row><table:table-cell><table:table "
      "table:name=\"inner\"><table:table-row/></table:table></table:table-cell></table:table-row>"
      "</table:table></office:spreadsheet>";
  auto w = workspace(package(odsType, {{"content.xml", content(body)}}));
  auto r = root(*w, "content.xml");
  auto t = ODF::tables(r);
  // The table nested inside a cell is not listed as a sheet, and its row is not among the four
  // rows below.
  ASSERT_EQ(t.size(), 1u);
  auto rs = ODF::rows(t[0].element);
  ASSERT_EQ(rs.size(), 4u);
  // The 2000000 repeats are cut to 1048576, so the next row starts at 1048577, counting from 1.
  EXPECT_EQ(rs[0].repeated, 1048576);
  EXPECT_EQ(rs[1].index, 1048577);
  // Reading is lenient: leading space, a plus sign and trailing letters still give 7.
  EXPECT_EQ(rs[1].repeated, 7);
  // A count of 3000000000 reads as a single row and not as the limit.
  EXPECT_EQ(rs[2].repeated, 1);
  auto cs = ODF::cells(rs[0].element);
  // The soft page break is no cell, but the covered cell is one and takes up a position: after
  // three repeats it stands in column 4.
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(cs[1].column, 4);
  // The end of a range is exclusive, and 20000 columns are limited to 16384, which gives 1 up to
  // 16385.
  EXPECT_EQ(ODF::hiddenColumns(t[0].element).ranges, (std::vector<IntRange>{{1, 16385}}));
  // The capitalised Visible is not the exact keyword, so those 7 rows count as hidden: 1048577 + 7
  // = 1048584, the exclusive end.
  EXPECT_EQ(ODF::hiddenRows(t[0].element).ranges, (std::vector<IntRange>{{1048577, 1048584}}));
  // With the largest 64-bit value as the second operand a plain addition would overflow; the
  // result has to stop at the cap.
  EXPECT_EQ(ODF::capped(ODF::positionCap - 1, std::numeric_limits<std::int64_t>::max()), ODF::positionCap);
}

// A style hides its value if text and background have the same colour or if its number format
// prints nothing visible. N0 holds just a blank as literal text, while N1 has a number element and
// so shows the value.
TEST(ODFSpreadsheetReaders, InvisibleStylesByColourAndEmptyFormat) {
  const std::string automatic =
      "<number:number-style style:name=\"N0\"><number:text> </number:text></number:number-style>"
      "<number:number-style style:name=\"N1\"><number:number/></number:number-style>"
      "<style:style style:name=\"cBlack\" style:family=\"table-cell\"><style:table-cell-properties "
      "fo:background-color=\"#000000\"/>"
      "<style:text-properties fo:color=\"#000000\"/></style:style>"
      "<style:style style:name=\"cChild\" style:family=\"table-cell\" style:parent-style-name=\"cBlack\"/>"
      "<style:style style:name=\"cTransparent\" style:family=\"table-cell\"><style:table-cell-properties "
      "fo:background-color=\"transparent\"/>"
      "<style:text-properties fo:color=\"#ffffff\"/></style:style>"
      "<style:style style:name=\"cEmpty\" style:family=\"table-cell\" style:data-style-name=\"N0\"/>"
      "<style:style style:name=\"cNumber\" style:family=\"table-cell\" style:data-style-name=\"N1\"/>"
      "<style:style style:name=\"cLoopA\" style:family=\"table-cell\" style:parent-style-name=\"cLoopB\"/>"
      "<style:style style:name=\"cLoopB\" style:family=\"table-cell\" style:parent-style-name=\"cLoopA\"/>";
  auto w = workspace(package(odsType, {{"content.xml", content("<office:spreadsheet/>", automatic)}}));
  // The child inherits both colours from its parent, and white on a transparent background counts
  // as white on white. The two styles that name each other as parent are not in the set, and the
  // lookup has to end in spite of the cycle.
  EXPECT_EQ(ODF::invisibleCellStyles(*w), (std::set<std::string>{"cBlack", "cChild", "cTransparent", "cEmpty"}));
}

// Checks the findings together with their evidence, the strings shown for each of them. For the
// hidden sheet that is its name followed by its cell text.
TEST(ODFSpreadsheetInspection, HiddenSheetsRowsAndInvisibleValues) {
  auto w = workspace(spreadsheet());
  Inventory inv;
  // The format is set before the inspection, which gets the inventory to fill in.
  inv.format = DocumentFormat::ods;
  ODF::inspect(*w, inv);
  EXPECT_EQ(inv.count("S-1"), 1);
  EXPECT_EQ(inv.evidence["S-1"], (std::vector<std::string>{"Data 2", "hidden sheet text"}));
  EXPECT_EQ(inv.count("S-2"), 1);
  EXPECT_EQ(inv.evidence["S-2"], std::vector<std::string>{"2"});
  EXPECT_EQ(inv.count("S-7"), 1);
  // The cell whose colour is written as a name is not part of the evidence.
  EXPECT_EQ(inv.evidence["S-7"], std::vector<std::string>{"white secret"});
  EXPECT_EQ(inv.count("S-3"), 1);
  EXPECT_EQ(inv.count("S-5"), 1);
  // Compared as a vector, so the order of the required choices is checked too.
  EXPECT_EQ(inv.required,
            (std::vector<Choice>{Choice::hiddenRowsAndColumns, Choice::invisibleContent, Choice::hiddenSheets}));
}

// When hidden data goes, formulas that read it are replaced by their stored results, and their
// addresses are returned. Left as a formula, B1 would recalculate to 1 + 3 = 4 once the collapsed
// row is empty.
TEST(ODFSpreadsheetCleaning, RemovesHiddenContentAndConvertsFormulasThatReadIt) {
  auto w = workspace(spreadsheet());
  CleanChoices choices;
  choices.hiddenSheets = CleanChoices::HiddenSheets::remove;
  choices.hiddenRowsAndColumns = CleanChoices::HiddenCells::clear;
  choices.invisibleContent = CleanChoices::Invisible::remove;
  auto converted = ODF::clean(*w, choices);
  // B1 is listed because its range covers the cleared row, C1 because it reads the removed sheet.
  EXPECT_EQ(converted, (std::vector<std::string>{"Summary!B1", "Summary!C1"}));
  const std::string c = contentOf(*w);
  // The enclosing element of the named ranges has to go as well, since neither of its two names
  // survives.
  for (const char* gone : {"Data 2", "white secret", "<text:p>2</text:p>", "Outside", "OnHidden", "data-pilot",
                           "named-expressions", "table:formula"})
    EXPECT_EQ(c.find(gone), std::string::npos) << gone;
  EXPECT_NE(c.find("named white"), std::string::npos);
  // The converted cell keeps 6, the result from before the cleaning.
  EXPECT_NE(c.find("office:value=\"6\""), std::string::npos);

  Inventory again;
  again.format = DocumentFormat::ods;
  // The cleaned package is written and opened afresh, so the second inspection judges the file and
  // not the state in memory.
  auto w2 = workspace(w->finish().write());
  ODF::inspect(*w2, again);
  for (const char* id : {"S-1", "S-2", "S-3", "S-5", "S-7"}) EXPECT_EQ(again.count(id), 0) << id;
}

// The counterpart: with the sheet kept and the row made visible, both formulas still have their
// input and must stay formulas.
TEST(ODFSpreadsheetCleaning, KeepingLeavesFormulasOfVisibleData) {
  auto w = workspace(spreadsheet());
  CleanChoices choices;
  choices.hiddenSheets = CleanChoices::HiddenSheets::keep;
  choices.hiddenRowsAndColumns = CleanChoices::HiddenCells::unhide;
  choices.invisibleContent = CleanChoices::Invisible::keep;
  auto converted = ODF::clean(*w, choices);
  // Only the external name was removed; no formula reads it or is uncertain.
  EXPECT_TRUE(converted.empty());
  const std::string c = contentOf(*w);
  // Unhiding drops the visibility attribute altogether.
  EXPECT_EQ(c.find("table:visibility"), std::string::npos);
  EXPECT_NE(c.find("Data 2"), std::string::npos);
}

// A single cell element stands for columns 1 to 10, of which 4 to 6 are hidden. It has to be
// divided into runs of 3, 3 and 4 so that the middle one can be cleared without touching its
// neighbours.
TEST(ODFSpreadsheetCleaning, SplitsRepeatedCellsAtHiddenColumns) {
  const std::string body =
      "<office:spreadsheet><table:table table:name=\"T\">"
      "<table:table-column table:number-columns-repeated=\"3\"/>"
      "<table:table-column table:number-columns-repeated=\"3\" table:visibility=\"collapse\"/>"
      "<table:table-column table:number-columns-repeated=\"4\"/>"
      "<table:table-row><table:table-cell table:number-columns-repeated=\"10\" office:value-type=\"float\" "
      "office:value=\"5\">"
      "<text:p>5</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>";
  auto w = workspace(package(odsType, {{"content.xml", content(body)}}));
  CleanChoices choices;
  choices.hiddenRowsAndColumns = CleanChoices::HiddenCells::clear;
  ODF::cleanSpreadsheet(root(*w, "content.xml"), choices, {});
  auto t = ODF::tables(root(*w, "content.xml"));
  auto cs = ODF::cells(ODF::rows(t[0].element)[0].element);
  ASSERT_EQ(cs.size(), 3u);
  EXPECT_EQ(cs[0].repeated, 3);
  EXPECT_EQ(cs[1].repeated, 3);
  EXPECT_EQ(cs[2].repeated, 4);
  EXPECT_EQ(ODF::cellText(cs[0].element), "5");
  // The cleared run stays as an empty cell with its repeat count; without it, the last four
  // columns would move to the left.
  EXPECT_FALSE(ODF::hasContent(cs[1].element));
  EXPECT_EQ(ODF::cellText(cs[2].element), "5");

  // The split budget is a hard stop.
  auto w2 = workspace(package(odsType, {{"content.xml", content(body)}}));
  auto cell = ODF::cells(ODF::rows(ODF::tables(root(*w2, "content.xml"))[0].element)[0].element)[0];
  // Cutting out columns 4 to 6, written with the exclusive end 7, leaves three pieces, which a
  // budget of 2 does not cover.
  std::int64_t budget = 2;
  EXPECT_THROW(ODF::split(cell.element, cell.span(), Runs({{4, 7}}), budget), UnsupportedFormat);
}

// A reference that starts with a dot belongs to the formula's own sheet and so carries no sheet
// name. Sheet names come back in lower case, so that they can be compared regardless of case.
TEST(ODFSpreadsheetReferences, BracketedReferencesAndQuotedSheets) {
  auto r = ODF::references("of:=SUM([.A1:.B3])+['Q 1'.C2]");
  EXPECT_EQ(r.sheets, std::set<std::string>{"q 1"});
  ASSERT_EQ(r.areas.size(), 2u);
  EXPECT_FALSE(r.areas[0].sheet);
  EXPECT_EQ(r.areas[1].sheet, std::optional<std::string>("q 1"));
  // A doubled apostrophe inside a quoted name stands for one apostrophe and must not end the name.
  auto q = ODF::references("of:=['Bob''s Data'.A1]");
  EXPECT_EQ(q.sheets, std::set<std::string>{"bob's data"});
  EXPECT_FALSE(q.uncertain);
}

// Shows that the cleaned file still opens in another program and that the values there are the
// stored ones, with nothing recalculated.
TEST(ODFOracles, LibreOfficeOpensTheCleanedSpreadsheet) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice missing";
  auto w = workspace(spreadsheet());
  CleanChoices choices;
  choices.hiddenSheets = CleanChoices::HiddenSheets::remove;
  choices.hiddenRowsAndColumns = CleanChoices::HiddenCells::clear;
  choices.invisibleContent = CleanChoices::Invisible::remove;
  ODF::clean(*w, choices);
  Bytes out = w->finish().write();
  const calverin::platform::testing::TempFolder scratch;
  const auto dir = scratch.path();
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // the command below reads it.
  std::ofstream(dir / "clean.ods", std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // After 120 seconds the process is asked to stop, and 10 seconds later it is killed, so a
  // hanging soffice cannot block the test run.
  const std::string cmd = "cd " + dir.string() + " && timeout -k 10 120 soffice -env:UserInstallation=file://" +
                          (dir / "p").string() + " --headless --convert-to csv clean.ods >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir / "clean.csv");
  std::string csv((std::istreambuf_iterator<char>(in)), {});
  // The first row has 6 in its second field; a formula that had survived would give 4 here.
  EXPECT_NE(csv.find("1,6,hidden sheet text"), std::string::npos) << csv;  // stored values kept
  EXPECT_EQ(csv.find("white secret"), std::string::npos) << csv;
  EXPECT_NE(csv.find("named white"), std::string::npos) << csv;
}
