/*
 * Builds small workbooks from XML strings in memory and checks how the Excel reader interprets
 * them. A Book is filled in, built into a zip and opened as a Workspace; from there the tests take
 * the workbook's description, its shared strings, its cells, and its hidden or invisible parts.
 * Later steps need earlier results: displayed values need the shared strings, and the invisibility
 * of a cell needs the set of styles worked out first. Much of the input is malformed or borderline
 * on purpose, to pin down where a reading stops being accepted.
 */
#include "ExcelTestSupport.h"

#include "duzadezi/Formats/Excel/Excel.h"
#include "duzadezi/Package/CleanError.h"

#include <gtest/gtest.h>

using namespace duzadezi;
using namespace exceltest;

namespace {

[[maybe_unused]] XMLElement firstCell(Workspace& w, const std::string& part = "xl/worksheets/sheet1.xml") {
  return Excel::sheetCells(*w.xml(part)->rootElement()).front();
}

}  // namespace

// Four sheets cover the ways an entry can be incomplete. A and B share one relationship and so
// resolve to the same part. C names a relationship that isn't defined, and the fourth has no name
// and points at a part that isn't in the package. A sheet without a part stays in the list, so
// positions are not shifted.
TEST(ExcelWorkbook, SheetsStatesPartsAndSharedStrings) {
  exceltest::Book b;
  b.workbookBody =
      "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/>"
      "<sheet name=\"B\" sheetId=\"2\" state=\"veryHidden\" r:id=\"rId1\"/>"
      "<sheet name=\"C\" sheetId=\"3\" state=\"Hidden\" r:id=\"rId9\"/>"
      "<sheet sheetId=\"4\" state=\"hidden\" r:id=\"rIdOut\"/></sheets>";
  b.workbookRels = {{"rIdOut", std::string(rt) + "worksheet", "worksheets/missing.xml"},
                    {"rIdS0", std::string(rt) + "sharedStrings", "http://example.org/strings.xml"},
                    {"rIdS1", std::string(rt) + "sharedStrings", "sharedStrings.xml"}};
  // The second relationship's part really exists here, so a reader that skipped the outside target
  // and tried the next one would find a part and fail the last check.
  b.extra = {{"xl/sharedStrings.xml", std::string("<sst xmlns=\"") + mainNS + "\"><si><t>x</t></si></sst>"}};
  Workspace w(package(b.build()));
  const auto book = Excel::book(w);
  EXPECT_EQ(book.part, "xl/workbook.xml");
  ASSERT_EQ(book.sheets.size(), 4u);
  EXPECT_EQ(book.sheets[0].state, "visible");
  EXPECT_FALSE(book.sheets[0].hidden());
  EXPECT_TRUE(book.sheets[1].hidden());
  EXPECT_FALSE(book.sheets[2].hidden());  // "Hidden" is not "hidden"
  EXPECT_TRUE(book.sheets[3].hidden());
  EXPECT_EQ(book.sheets[0].part, "xl/worksheets/sheet1.xml");
  EXPECT_EQ(book.sheets[1].part, "xl/worksheets/sheet1.xml");
  EXPECT_EQ(book.sheets[2].part, std::nullopt);
  EXPECT_EQ(book.sheets[3].part, std::nullopt);
  EXPECT_EQ(book.sheets[3].name, "");
  // The first shared-strings relationship decides, even when it leads outside.
  EXPECT_EQ(book.sharedStringsPart, std::nullopt);
}

// The content types and the root relationships both promise a workbook that the zip does not hold.
// Either the package reader or Excel::book may refuse it, so both calls stand inside the try.
TEST(ExcelWorkbook, NoWorkbookPartIsAnInternalInconsistency) {
  const Bytes data =
      zip({{"[Content_Types].xml",
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"},
           {"_rels/.rels", rels({{"rId1", std::string(rt) + "officeDocument", "xl/workbook.xml"}})},
           {"xl/other.xml", "<x/>"}});
  try {
    Workspace w(package(data));
    (void)Excel::book(w);
    FAIL() << "no error";
  } catch (const CleanError& e) {
    // This handler comes first, so a CleanError must be exactly this one; the looser handler below
    // is for other exception types.
    EXPECT_EQ(e.kind(), CleanError::Case::internalInconsistency);
    EXPECT_EQ(e.text(), "no workbook part");
  } catch (const std::exception&) {
    // Refused earlier by the package reader: also a clear error.
  }
}

// Covers the ways a cell can store its value. Index "+1" is read as 1 and gives the second string,
// while " 1" with its leading space and 2, past the end of a two-string table, find none. Numbers
// and booleans come out as stored, so "1.50" keeps its zero. Type "S" is not the shared type "s",
// so I1 shows its raw 0.
TEST(ExcelWorkbook, DisplayedValues) {
  exceltest::Book b;
  b.sharedStrings =
      "<si><r><t>Rich</t></r><r><t xml:space=\"preserve\"> text</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>PHONETIC</t></rPh></si><si><t>second</t></si>";
  b.sheets = {
      "<sheetData><row r=\"1\">"
      "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>+1</v></c><c r=\"C1\" t=\"s\"><v> 1</v></c>"
      "<c r=\"D1\" t=\"s\"><v>2</v></c><c r=\"E1\"><v>1.50</v></c><c r=\"F1\" t=\"b\"><v>1</v></c>"
      "<c r=\"G1\" t=\"inlineStr\"><is><t>inline</t></is></c><c r=\"H1\" t=\"inlineStr\"/>"
      "<c r=\"I1\" t=\"S\"><v>0</v></c></row></sheetData>"};
  Workspace w(package(b.build()));
  const auto book = Excel::book(w);
  const auto strings = Excel::sharedStrings(w, book);
  // The runs of a rich string are joined, spaces included, and its phonetic reading is left out.
  // The test stops here on a mismatch, because the cells below are looked up in this list.
  ASSERT_EQ(strings, (std::vector<std::string>{"Rich text", "second"}));
  std::vector<std::string> shown;
  for (const auto& c : Excel::sheetCells(*w.xml("xl/worksheets/sheet1.xml")->rootElement()))
    shown.push_back(Excel::displayValue(c, strings));
  EXPECT_EQ(shown, (std::vector<std::string>{"Rich text", "second", "", "", "1.50", "1", "inline", "", "0"}));
}

// A run of printable bytes needs enough length to count: the zero byte splits the data into "abc",
// which is dropped at three characters, and "defg", which is kept at four. The second half writes
// each letter followed by a zero byte, as in little-endian UTF-16, and the letters must come back
// as one string.
TEST(ExcelWorkbook, PrintableStrings) {
  Bytes mixed = bytesOf("abc");
  mixed.push_back(0);
  for (char c : std::string("defg")) mixed.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(Strings::printable(mixed), (std::vector<std::string>{"defg"}));
  Bytes wide;
  for (char c : std::string("Hello")) {
    wide.push_back(static_cast<std::uint8_t>(c));
    wide.push_back(0);
  }
  EXPECT_EQ(Strings::printable(wide), (std::vector<std::string>{"Hello"}));
}

TEST(ExcelHidden, RowsAndColumns) {
  exceltest::Book b;
  b.sheets = {
      "<cols><col min=\"3\" max=\"5\" width=\"0\"/><col min=\"0\" max=\"2\" hidden=\"1\"/>"
      "<col min=\"16380\" max=\"20000\" hidden=\"true\"/><col min=\"20000\" max=\"20001\" hidden=\"1\"/>"
      "<col min=\"-5\" max=\"-2\" hidden=\"1\"/><col min=\"9\" max=\"7\" hidden=\"1\"/>"
      "<col min=\"-9223372036854775808\" max=\"9223372036854775807\" hidden=\"1\"/></cols>"
      "<sheetData><row r=\"5\" hidden=\"true\"/><row r=\"6\" customHeight=\"1\" ht=\"0\"/>"
      "<row r=\"7\" ht=\"0\"/><row hidden=\"1\"/><row r=\"8\" customHeight=\"true\" ht=\"0\"/>"
      "<row r=\"9\" customHeight=\"1\" ht=\"abc\"/></sheetData>"};
  Workspace w(package(b.build()));
  const auto hidden = Excel::hidden(*w.xml("xl/worksheets/sheet1.xml")->rootElement());
  // Row 5 is hidden outright and row 6 through a custom height of zero. Row 7 lacks customHeight,
  // row 8 spells it "true", which is not accepted there although hidden="true" is, and row 9 has a
  // height that is no number. The row without a number can't be recorded.
  EXPECT_EQ(hidden.rows, (std::set<std::int64_t>{5, 6}));
  // The extreme range is clamped to the sheet's columns: no overflow.
  EXPECT_EQ(hidden.columns.ranges, (std::vector<IntRange>{{1, 16385}}));
  // Columns 3 to 5 are hidden here: the end, 6, is outside. A column number far beyond 32 bits
  // must simply not be found.
  Excel::Hidden some;
  some.columns = Runs({{3, 6}});
  EXPECT_TRUE(some.contains(1, 3));
  EXPECT_FALSE(some.contains(1, 6));
  EXPECT_FALSE(some.contains(1, std::int64_t{1} << 41));
}

// A style's position in cellXfs is its number, which the s attribute of a cell refers to. A style
// is invisible when its number format shows nothing or when its font and fill have the same
// colour.
TEST(ExcelHidden, InvisibleFormats) {
  exceltest::Book b;
  b.styles =
      "<numFmts count=\"4\"><numFmt numFmtId=\"164\" formatCode=\";;;\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\" ; \xC2\xA0;\t\"/><numFmt numFmtId=\"166\" formatCode=\"0;;\"/>"
      "<numFmt numFmtId=\"167\" formatCode=\";;;@\"/></numFmts>"
      "<fonts><font><color rgb=\"FFFFFFFF\"/></font><font><color theme=\"0\"/></font>"
      "<font><color rgb=\"AA20A0C0\"/></font><font><color rgb=\"ff000000\"/></font></fonts>"
      "<fills><fill/><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF20A0C0\"/></patternFill></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
      "<cellXfs>"
      "<xf numFmtId=\"164\" fontId=\"3\" fillId=\"1\"/>"  // 0: three semicolons
      "<xf numFmtId=\"165\" fontId=\"3\"/>"               // 1: blank sections
      "<xf numFmtId=\"166\" fontId=\"3\" fillId=\"0\"/>"  // 2: 0;; with black on white
      "<xf numFmtId=\"167\" fontId=\"3\"/>"               // 3: text placeholder shows
      "<xf fontId=\"0\" fillId=\"0\"/>"                   // 4: white on no pattern
      "<xf fontId=\"0\" fillId=\"9\"/>"                   // 5: fill out of range
      "<xf fontId=\"1\" fillId=\"0\"/>"                   // 6: theme colour
      "<xf fontId=\"2\" fillId=\"1\"/>"                   // 7: alpha ignored
      "<xf fontId=\"0\"/>"                                // 8: no fillId: white
      "<xf fontId=\"0\" fillId=\"2\"/>"                   // 9: pattern without colour
      "</cellXfs>";
  b.sheets = {
      "<sheetData><row r=\"1\"><c r=\"A1\" s=\"4\"><v>1</v></c><c r=\"B1\" s=\"4\"/>"
      "<c r=\"C1\" s=\"\"><v>1</v></c></row></sheetData>"};
  Workspace w(package(b.build()));
  const auto book = Excel::book(w);
  const auto styles = Excel::invisibleStyles(w, book);
  // Styles 0 and 1 hide through their format; white space between the semicolons, even a no-break
  // space, makes no difference. Style 2 still shows positive numbers and style 3 shows text. Style
  // 7 matches because AA20A0C0 and FF20A0C0 differ in alpha alone. A missing fill counts as white,
  // so 4 and 8 hide a white font, but a fill number out of range, a theme colour or a pattern
  // without a colour leaves the style out.
  EXPECT_EQ(styles, (std::set<std::int64_t>{0, 1, 4, 7, 8}));
  const auto cells = Excel::sheetCells(*w.xml("xl/worksheets/sheet1.xml")->rootElement());
  // A1 and B1 share style 4; only the one with a value counts as invisible.
  EXPECT_TRUE(Excel::invisible(cells[0], styles));
  EXPECT_FALSE(Excel::invisible(cells[1], styles));  // no content
  EXPECT_FALSE(Excel::invisible(cells[2], styles));
}
