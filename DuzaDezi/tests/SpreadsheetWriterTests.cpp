/*
 * Builds workbooks in memory and checks them at three depths: the name, cell reference, number and
 * escaping helpers alone, then the XML and entry order inside the package, then what openpyxl
 * reads from a file on disk. The layout and read-back tests reopen the finished bytes through
 * entry() and search one entry's text with contains(). The read-back test also needs
 * /usr/bin/python3 with openpyxl, because it runs a script and compares its whole printed output.
 */
#include "ExcelTestSupport.h"

#include "duzadezi/Formats/Excel/SpreadsheetWriter.h"
#include "duzadezi/Zip/ZipArchive.h"

#include <gtest/gtest.h>

using namespace duzadezi;
using namespace exceltest;
namespace SW = duzadezi::SpreadsheetWriter;

namespace {

// A name that is not in the archive gives an empty string, so a positive contains() check also
// proves that the entry exists.
std::string entry(const Bytes& archive, const std::string& name) {
  ZipArchive zipArchive(archive);
  for (const auto& e : zipArchive.entries())
    if (e.name == name) return textOf(zipArchive.contents(e));
  return {};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(SpreadsheetWriter, NamesReferencesNumbersAndEscaping) {
  // Forbidden characters are dropped, not replaced; the next case shows that the double space left
  // by a dropped slash shrinks to one.
  EXPECT_EQ(SW::safeName("Q1/Q2: [draft]", 0), "Q1Q2 draft");
  EXPECT_EQ(SW::safeName("a / b", 0), "a b");
  // When nothing usable remains, the name comes from the zero-based sheet index plus one, so index
  // 2 gives Sheet3.
  EXPECT_EQ(SW::safeName("'''", 2), "Sheet3");
  EXPECT_EQ(SW::safeName("   ", 0), "Sheet1");
  EXPECT_EQ(SW::safeName("*?/\\", 4), "Sheet5");
  // Excel allows 31 characters in a sheet name. Cutting there leaves spaces or an apostrophe after
  // the 29 x's, so trimming has to happen after the cut too.
  EXPECT_EQ(SW::safeName(std::string(29, 'x') + "  'abcdefghij", 0), std::string(29, 'x'));
  EXPECT_EQ(SW::safeName("Cafe\xCC\x81s", 0), "Cafe\xCC\x81s");
  // Columns count from 0 and rows from 1. One and two letters cover 26 + 676 = 702 columns, so 701
  // is ZZ and 702 is the first with three letters.
  EXPECT_EQ(SW::reference(0, 1), "A1");
  EXPECT_EQ(SW::reference(25, 3), "Z3");
  EXPECT_EQ(SW::reference(26, 1), "AA1");
  EXPECT_EQ(SW::reference(701, 9), "ZZ9");
  EXPECT_EQ(SW::reference(702, 9), "AAA9");
  EXPECT_EQ(SW::number(10), "10");
  EXPECT_EQ(SW::number(10.5), "10.5");
  EXPECT_EQ(SW::number(-3.0), "-3");
  EXPECT_EQ(SW::number(8.43), "8.43");
  EXPECT_EQ(SW::number(1e-05), "1e-05");
  // XML 1.0 cannot hold the control character 0x07 even escaped, so it is dropped, while the
  // newline and the apostrophe pass through.
  EXPECT_EQ(SW::escape("a<b & \"c\"\x07\n'"), "a&lt;b &amp; &quot;c&quot;\n'");
  EXPECT_EQ(SW::escape("x\xEF\xBF\xBEy"), "xy");
}

TEST(SpreadsheetWriter, PackageLayout) {
  // Sheets take the relationship ids from rId1 up and styles takes the next one: rId1 with no
  // sheets, rId4 with three.
  const Bytes empty = SW::workbook({});
  EXPECT_TRUE(contains(entry(empty, "xl/workbook.xml"), "<sheets></sheets>"));
  EXPECT_TRUE(
      contains(entry(empty, "xl/_rels/workbook.xml.rels"),
               "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\""));
  EXPECT_FALSE(contains(entry(empty, "[Content_Types].xml"), "worksheet"));

  const Bytes three = SW::workbook({{"A", {}, {}}, {"B", {}, {}}, {"C", {}, {}}});
  const std::string rels = entry(three, "xl/_rels/workbook.xml.rels");
  EXPECT_TRUE(
      contains(rels,
               "Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
               "Target=\"worksheets/sheet3.xml\""));
  EXPECT_TRUE(contains(
      rels, "Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\""));
  ZipArchive archive(three);
  std::vector<std::string> names;
  for (const auto& e : archive.entries()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                             "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/worksheets/sheet1.xml",
                                             "xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml"}));
  // Same input, same bytes.
  EXPECT_EQ(SW::workbook({{"A", {}, {}}, {"B", {}, {}}, {"C", {}, {}}}), three);

  // Without columns the header is still written as an empty row 1, and the filter covers column A
  // down to row 3, the header plus two rows. The value "b" lies beyond the columns and gets no
  // cell.
  const Bytes noColumns = SW::workbook({{"N", {}, {{"a", "b"}, {"c"}}}});
  const std::string sheet = entry(noColumns, "xl/worksheets/sheet1.xml");
  EXPECT_FALSE(contains(sheet, "<cols>"));
  EXPECT_TRUE(contains(sheet, "<row r=\"1\"/>"));
  EXPECT_TRUE(contains(sheet, "<autoFilter ref=\"A1:A3\"/>"));
  EXPECT_FALSE(contains(sheet, "B2"));
}

// What the evidence writers produce must read back in openpyxl exactly.
TEST(SpreadsheetWriter, ReadBackByOpenpyxl) {
  // Two named columns plus 25 generated ones make 27, so the last is AA with the header c24, which
  // exercises two-letter references.
  std::vector<SW::Column> columns{{"Id", true, 10}, {"Name & note", false, 12.5}};
  for (int i = 0; i < 25; ++i) columns.push_back({"c" + std::to_string(i), false, 8.43});
  // The Id column is flagged numeric, yet only an optional sign followed by digits becomes a
  // number there. "4.5", "1e3", " 5", a lone "+" and the 20-digit value must stay text.
  SW::Sheet sheet{
      "Log: 2024/05",
      columns,
      {{"42", "<b>\"x\""},
       {"-7", "line\nbreak"},
       {"+7", ""},
       {"007", "tab\tx"},
       {"4.5", " lead"},
       {"1e3"},
       {" 5"},
       {"+"},
       {"99999999999999999999"},
       {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "AA"}}};
  const Bytes data = SW::workbook({sheet, {"Second", {{"T", false, 5}}, {}}});
  const TempFolder scratch;
  const auto dir = scratch.path();
  writeFile((dir / "out.xlsx").string(), data);
  const std::string script =
      "import openpyxl,sys\n"
      "wb=openpyxl.load_workbook(sys.argv[1])\n"
      "ws=wb.worksheets[0]\n"
      "print(wb.sheetnames)\n"
      "print(ws.freeze_panes, ws.auto_filter.ref)\n"
      "for r in ws.iter_rows(min_row=1,max_row=11,max_col=2):\n"
      "  print([(c.value, c.data_type) for c in r])\n"
      "print(repr(ws['AA11'].value), repr(ws['AA1'].value), ws['A1'].font.b, ws.column_dimensions['B'].width)\n";
  writeFile((dir / "read.py").string(), bytesOf(script));
  auto [out, status] =
      run("/usr/bin/python3 '" + (dir / "read.py").string() + "' '" + (dir / "out.xlsx").string() + "' 2>&1");
  ASSERT_EQ(status, 0) << out;
  const std::string expected =
      "['Log 202405', 'Second']\n"
      "A2 A1:AA11\n"
      "[('Id', 's'), ('Name & note', 's')]\n"
      "[(42, 'n'), ('<b>\"x\"', 's')]\n"
      "[(-7, 'n'), ('line\\nbreak', 's')]\n"
      "[(7, 'n'), (None, 'n')]\n"
      "[(7, 'n'), ('tab\\tx', 's')]\n"
      "[('4.5', 's'), (' lead', 's')]\n"
      "[('1e3', 's'), (None, 'n')]\n"
      "[(' 5', 's'), (None, 'n')]\n"
      "[('+', 's'), (None, 'n')]\n"
      "[('99999999999999999999', 's'), (None, 'n')]\n"
      "[(None, 'n'), (None, 'n')]\n"
      "'AA' 'c24' True 12.5\n";
  EXPECT_EQ(out, expected);
  // openpyxl reads both +7 and 007 as 7, so only the raw XML can show that the digits were written
  // unchanged.
  const std::string xml = entry(data, "xl/worksheets/sheet1.xml");
  EXPECT_TRUE(contains(xml, "<c r=\"A4\"><v>+7</v></c>"));
  EXPECT_TRUE(contains(xml, "<c r=\"A5\"><v>007</v></c>"));
}
