/*
 * Runs Excel::inspect over whole packages, three read from fixture files and one built in memory,
 * and checks the Inventory it fills. The checks look at counts per rule id, the evidence texts
 * kept under that id, the parts a finding names and the choices the user is required to make. The
 * last test calls the lower-level helpers directly on small XML snippets, to pin down which
 * attributes and texts they pick up.
 */
#include "ExcelTestSupport.h"

#include "duzadezi/Formats/Excel/Excel.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace duzadezi;
using namespace exceltest;

namespace {

// The inventory is returned by value, as the workspace it was filled from ends with this function.
// A fixture that can't be opened gives empty bytes from readFile, so the trouble shows only once
// the package is read.
Inventory inspectFixture(const std::string& name) {
  Workspace w(package(readFile(fixturePath(name))));
  Inventory inventory;
  Excel::inspect(w, inventory);
  return inventory;
}

// Matches a whole entry, not part of one: "3.5" has to be an evidence text of its own.
bool has(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

TEST(ExcelInspection, HiddenSheetsCellsNotesAndNames) {
  const Inventory inv = inspectFixture("hidden.xlsx");
  const Finding* sheets = inv.finding("X-4");
  // ASSERT rather than EXPECT, since the next lines dereference the pointer and the test must stop
  // here if it is null.
  ASSERT_NE(sheets, nullptr);
  EXPECT_EQ(sheets->count, 2);
  EXPECT_EQ(sheets->title, "Hidden sheets");  // the first hidden sheet is not very hidden
  EXPECT_TRUE(has(inv.evidence.at("X-4"), "Secret"));
  EXPECT_TRUE(has(inv.evidence.at("X-4"), "91000"));
  EXPECT_TRUE(has(inv.evidence.at("X-4"), "Password: hunter2"));

  EXPECT_EQ(inv.count("X-5"), 4);  // row 5 (two cells) and column D (two cells)
  EXPECT_TRUE(has(inv.evidence.at("X-5"), "Only in hidden row"));
  EXPECT_TRUE(has(inv.evidence.at("X-5"), "Hidden column note"));
  // Cells in hidden rows fall under X-6 instead of X-5 when the sheet has a filter, as the filter
  // test below shows. None are expected here.
  EXPECT_EQ(inv.count("X-6"), 0);
  EXPECT_EQ(inv.count("X-7"), 2);
  EXPECT_TRUE(has(inv.evidence.at("X-7"), "Invisible secret"));
  EXPECT_TRUE(has(inv.evidence.at("X-7"), "123456"));

  EXPECT_EQ(inv.count("X-2"), 2);
  // Author names sit under their own key with the "/authors" suffix, apart from the comment texts
  // under the plain id.
  EXPECT_TRUE(has(inv.evidence.at("X-2/authors"), "Jane Roe"));
  EXPECT_EQ(inv.count("X-10"), 1);
  EXPECT_TRUE(has(inv.evidence.at("X-10"), "HiddenName"));
  // In the order met: Summary's invisible cells, Data's hidden rows, then the hidden sheets.
  EXPECT_EQ(inv.required,
            (std::vector<Choice>{Choice::invisibleContent, Choice::hiddenRowsAndColumns, Choice::hiddenSheets}));
}

TEST(ExcelInspection, HiddenCarriers) {
  const Inventory inv = inspectFixture("carriers.xlsx");
  EXPECT_EQ(inv.count("X-3"), 1);
  const Finding* threaded = inv.finding("X-3");
  ASSERT_NE(threaded, nullptr);
  EXPECT_EQ(threaded->parts,
            (std::vector<std::string>{"xl/threadedComments/threadedComment1.xml", "xl/persons/person.xml"}));
  EXPECT_TRUE(has(inv.evidence.at("X-3/authors"), "piet@example.org"));
  EXPECT_TRUE(has(inv.evidence.at("X-3"), "Is this right, Piet?"));
  EXPECT_EQ(inv.count("X-9"), 1);
  EXPECT_TRUE(has(inv.evidence.at("X-9"), "file:///C:/Users/jdoe/Finance/prices.xlsx"));
  EXPECT_TRUE(has(inv.evidence.at("X-9"), "3.5"));
  EXPECT_EQ(inv.count("X-8"), 1);
  EXPECT_TRUE(has(inv.evidence.at("X-8"), "Deleted customer Klaas"));
  EXPECT_EQ(inv.count("X-11"), 1);
  EXPECT_TRUE(has(inv.evidence.at("X-11"), "DSN=hr;UID=jdoe;PWD=secret"));
  EXPECT_TRUE(has(inv.evidence.at("X-11"), "SELECT * FROM staff"));
  EXPECT_EQ(inv.count("W-18"), 1);
  EXPECT_TRUE(has(inv.evidence.at("W-18"), "Jan Jansen"));
  EXPECT_EQ(inv.count("X-18"), 1);
  EXPECT_TRUE(has(inv.evidence.at("X-18"), "\\\\PRINTSRV01\\Finance-3F"));
  EXPECT_EQ(inv.count("X-17"), 1);
  EXPECT_TRUE(has(inv.evidence.at("X-17"), "Jan - personal view"));
  EXPECT_EQ(inv.count("X-20"), 1);
  EXPECT_EQ(inv.count("X-1"), 1);
  // None of the findings above forces a choice, unlike the hidden content in the previous test.
  EXPECT_TRUE(inv.required.empty());
}

TEST(ExcelInspection, ChartsAndPictures) {
  const Inventory inv = inspectFixture("chart_picture.xlsx");
  EXPECT_EQ(inv.count("W-14"), 1);
  EXPECT_EQ(inv.count("W-16"), 1);
  EXPECT_EQ(inv.count("W-15"), 2);  // the PNG's text chunk and the JPEG's EXIF
}

TEST(ExcelInspection, FilterProtectionViewsAndUnusedStrings) {
  exceltest::Book b;
  // This replaces the default body whole, so the sheets element has to be repeated, with rId1 as
  // the id that build() gives the first sheet.
  b.workbookBody =
      "<workbookProtection lockStructure=\"1\"/>"
      "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
      "<definedNames><definedName name=\"_xlnm._FilterDatabase\" hidden=\"1\">S!$A$1:$A$3</definedName>"
      "<definedName name=\"_XLNM.Print_Area\" hidden=\"true\">[2]S!$A$1</definedName>"
      "<definedName name=\"Lookup\" hidden=\"true\">S!$B$1</definedName></definedNames>";
  // Cells refer to these by position, from 0 for "zero" to 4 for "four".
  b.sharedStrings =
      "<si><t>zero</t></si><si><t>one</t></si><si><t>two</t></si><si><t>three</t></si><si><t>four</t></si>";
  // The second xf, picked by s="1", pairs a white font with an empty fill, which makes the text
  // invisible. A cell without s uses the first.
  b.styles =
      "<fonts><font><color rgb=\"FFFFFFFF\"/></font></fonts><fills><fill/></fills>"
      "<cellXfs><xf/><xf fontId=\"0\" fillId=\"0\"/></cellXfs>";
  b.sheets = {
      "<sheetProtection algorithmName=\"SHA-512\" hashValue=\"AAAA\" saltValue=\"BB\" spinCount=\"1\"/>"
      "<customSheetViews/>"
      "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
      "<row r=\"2\" hidden=\"1\"><c r=\"A2\" t=\"s\" s=\"1\"><v>3</v></c><c r=\"B2\"/></row>"
      "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>9</v></c></row></sheetData>"
      "<autoFilter ref=\"A1:A3\"/>"};
  Workspace w(package(b.build()));
  Inventory inv;
  Excel::inspect(w, inv);
  // Row 2 is hidden on a sheet with an autoFilter, so A2 goes to X-6 and X-5 stays at 0. B2 has no
  // value and isn't counted.
  EXPECT_EQ(inv.count("X-6"), 1);  // hidden and invisible counts once, as hidden
  EXPECT_EQ(inv.count("X-5"), 0);
  // Only A3 is left for this rule: it has the white style too, but its row is visible.
  EXPECT_EQ(inv.count("X-7"), 1);
  EXPECT_EQ(inv.count("X-20"), 1);  // the sheet's hash; the structure lock alone has none
  EXPECT_EQ(inv.finding("X-20")->parts, (std::vector<std::string>{"xl/worksheets/sheet1.xml"}));
  // An empty customSheetViews element holds no view, so it gives no finding.
  EXPECT_EQ(inv.count("X-17"), 0);
  // Two of the three hidden names count. Just one is written hidden="1", so the spelling "true"
  // has to be recognised for this to pass.
  EXPECT_EQ(inv.count("X-10"), 2);
  // A1 uses string 0 and A2 string 3, which leaves 1, 2 and 4 unused. The 9 in A3 is a plain
  // number, as the cell has no t="s", and isn't taken as an index.
  EXPECT_EQ(inv.count("X-13"), 3);
  EXPECT_EQ(inv.evidence.at("X-13"), (std::vector<std::string>{"one", "two", "four"}));
}

TEST(ExcelInspection, ProtectionHashesAndWrittenTexts) {
  exceltest::Book b;
  b.workbookBody =
      "<workbookProtection workbookPassword=\"CAFE\" revisionsHashValue=\"x\" workbookSaltValue=\"s\" "
      "hashValue=\"\"/><sheets/>";
  Workspace w(package(b.build()));
  const auto book = Excel::book(w);
  // Hashes come back in the order shown, the old-style password hash among them. The salt is not a
  // hash and the empty hashValue is dropped.
  EXPECT_EQ(Excel::protectionHashes(*book.root.child(Excel::mainNS, "workbookProtection")),
            (std::vector<std::string>{"CAFE", "x"}));
  const auto doc = SafeXML::parse(bytesOf("<q xmlns:x=\"urn:x\"><s v=\"Staff\" x:v=\"ns\"/><t v=\"no\">text</t>"
                                          "<w name=\"N\" sourceFile=\"\\\\srv\\a.mdb\"/></q>"),
                                  "q.xml");
  // An attribute counts by its element as well as its name: v is taken from s, with or without a
  // prefix, but not from t. Results follow document order, with element text in between.
  EXPECT_EQ(Excel::written(doc, Excel::connectionAttributes()),
            (std::vector<std::string>{"Staff", "ns", "text", "N", "\\\\srv\\a.mdb"}));
  // With no attributes listed, element text is still returned.
  EXPECT_EQ(Excel::written(doc, {}), (std::vector<std::string>{"text"}));
}
