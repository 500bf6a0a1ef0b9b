/*
 * Tests Excel::clean and the steps it is built from: removing sheets, clearing or unhiding cells,
 * freezing formulas, making comments anonymous and rebuilding shared strings. A test builds a
 * workbook in memory or reads a fixture, opens it as a Workspace, runs one operation and looks for
 * substrings in the resulting parts. clean returns the cells whose formulas became values, as
 * "Sheet!Cell", and the tests compare that list exactly. Since the checks run on serialised XML,
 * attribute order and spacing matter in the expected strings.
 */
#include "ExcelTestSupport.h"

#include "duzadezi/Formats/Excel/Excel.h"

#include <gtest/gtest.h>

namespace excel_cleaning_tests {

using namespace duzadezi;
using namespace exceltest;

namespace {

// A nullopt leaves that choice unset, which isn't the same as choosing keep. Members not listed
// here keep their defaults.
CleanChoices choices(std::optional<CleanChoices::HiddenSheets> sheets, std::optional<CleanChoices::HiddenCells> cells,
                     std::optional<CleanChoices::Invisible> invisible, bool keepComments = false) {
  CleanChoices c;
  c.hiddenSheets = sheets;
  c.hiddenRowsAndColumns = cells;
  c.invisibleContent = invisible;
  c.keepComments = keepComments;
  return c;
}

const auto removeSheets = CleanChoices::HiddenSheets::remove;
const auto keepSheets = CleanChoices::HiddenSheets::keep;
const auto clearCells = CleanChoices::HiddenCells::clear;
const auto unhideCells = CleanChoices::HiddenCells::unhide;
const auto keepCells = CleanChoices::HiddenCells::keep;
const auto removeInvisible = CleanChoices::Invisible::remove;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(ExcelCleaning, RemovedSheetRenumbersNamesAndViews) {
  exceltest::Book b;
  // Tab positions and localSheetId count from 0 in sheet order. Removing B, at index 1, moves C
  // from 2 to 1, so localSheetId and firstSheet must follow. activeTab points at B itself and has
  // to fall back to a sheet that remains. The name ViaB reaches B only by way of OnB.
  b.workbookBody =
      "<bookViews><workbookView activeTab=\"1\" firstSheet=\"2\"/></bookViews>"
      "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/>"
      "<sheet name=\"B\" sheetId=\"2\" state=\"hidden\" r:id=\"rId2\"/>"
      "<sheet name=\"C\" sheetId=\"3\" r:id=\"rId3\"/></sheets>"
      "<definedNames><definedName name=\"Local\" localSheetId=\"2\">C!$A$1</definedName>"
      "<definedName name=\"OnB\">B!$A$1</definedName><definedName name=\"ViaB\">OnB*2</definedName>"
      "</definedNames>";
  // Sheet A refers to B from formulas, a conditional format, a validation and a hyperlink, with a
  // reference to C or a constant beside most of them to show what must survive.
  b.sheets = {
      "<sheetData><row r=\"1\"><c r=\"A1\"><f>ViaB+1</f><v>7</v></c><c r=\"B1\"><f>SUM(B!A:A)</f><v>3</v></c>"
      "<c r=\"C1\"><f>C!A1</f><v>1</v></c></row></sheetData>"
      "<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\"><formula>B!$A$1&gt;1</formula></cfRule>"
      "</conditionalFormatting>"
      "<dataValidations count=\"3\"><dataValidation><formula1>B!$A$1:$A$3</formula1></dataValidation>"
      "<dataValidation><formula1>1</formula1></dataValidation><dataValidation><formula1>2</formula1></dataValidation>"
      "</dataValidations>"
      "<hyperlinks><hyperlink ref=\"A1\" location=\"'B'!A1\"/><hyperlink ref=\"A2\" location=\"C!A1\"/></hyperlinks>",
      "<sheetData><row r=\"1\"><c r=\"A1\"><v>5</v></c></row></sheetData>", "<sheetData/>"};
  Workspace w(package(b.build()));
  const auto converted = Excel::clean(w, choices(removeSheets, keepCells, std::nullopt, true));
  // A1 never mentions sheet B: it is frozen because ViaB leads to OnB and OnB to B. B1 refers to B
  // directly. C1 reads only C and stays a formula.
  EXPECT_EQ(converted, (std::vector<std::string>{"A!A1", "A!B1"}));
  const std::string book = partText(w, "xl/workbook.xml");
  EXPECT_FALSE(contains(book, "name=\"B\""));
  EXPECT_TRUE(contains(book, "localSheetId=\"1\""));
  EXPECT_TRUE(contains(book, "activeTab=\"0\""));
  EXPECT_TRUE(contains(book, "firstSheet=\"1\""));
  // Both names go, the second because it depends on the first. Left in place they would refer to
  // nothing.
  EXPECT_FALSE(contains(book, "OnB"));
  EXPECT_FALSE(contains(book, "ViaB"));
  EXPECT_FALSE(w.package.contains("xl/worksheets/sheet2.xml"));
  EXPECT_FALSE(contains(partText(w, "xl/_rels/workbook.xml.rels"), "sheet2.xml"));
  const std::string sheet = partText(w, "xl/worksheets/sheet1.xml");
  EXPECT_FALSE(contains(sheet, "ViaB"));
  EXPECT_FALSE(contains(sheet, "B!A:A"));
  EXPECT_TRUE(contains(sheet, "<f>C!A1</f>"));
  // The only rule read B, so its container goes as well. Of the three validations one read B, and
  // the count attribute must drop from 3 to 2 with it.
  EXPECT_FALSE(contains(sheet, "conditionalFormatting"));
  EXPECT_TRUE(contains(sheet, "dataValidations count=\"2\""));
  EXPECT_FALSE(contains(sheet, "'B'!A1"));
  EXPECT_TRUE(contains(sheet, "location=\"C!A1\""));
}

TEST(ExcelCleaning, HiddenRowsClearedUnhiddenOrKept) {
  // Columns B and D are hidden, B with width 0 and D with width 3, and so is row 5 with height 0.
  // E1 sums a range that includes A5, while F1 sums rows 11 to 20, which hidden cells don't touch.
  // Both blocks below start from a fresh copy because clean changes the workspace.
  auto build = [] {
    exceltest::Book b;
    b.workbookBody = "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
    b.sheets = {
        "<cols><col min=\"2\" max=\"2\" width=\"0\" hidden=\"1\"/><col min=\"4\" max=\"4\" width=\"3\" "
        "hidden=\"1\"/></cols>"
        "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c>"
        "<c r=\"E1\"><f>SUM(A1:A10)</f><v>10</v></c><c r=\"F1\"><f>SUM(A11:A20)</f><v>0</v></c>"
        "<c r=\"G1\"><f>SUM(C:C)</f><v>0</v></c></row>"
        "<row r=\"5\" hidden=\"1\" ht=\"0\" customHeight=\"1\"><c r=\"A5\"><v>9</v></c></row></sheetData>"};
    return b.build();
  };
  {
    Workspace w(package(build()));
    const auto converted = Excel::clean(w, choices(keepSheets, clearCells, std::nullopt));
    // A whole-column reference to column C meets hidden row 5.
    EXPECT_EQ(converted, (std::vector<std::string>{"Data!E1", "Data!G1"}));
    const std::string sheet = partText(w, "xl/worksheets/sheet1.xml");
    // The cells in the hidden row and in hidden column B are gone, but the row element stays and
    // is still hidden.
    EXPECT_FALSE(contains(sheet, "r=\"A5\""));
    EXPECT_FALSE(contains(sheet, "r=\"B1\""));
    EXPECT_TRUE(contains(sheet, "<row r=\"5\" hidden=\"1\""));
    EXPECT_TRUE(contains(sheet, "SUM(A11:A20)"));
  }
  {
    Workspace w(package(build()));
    // Unhiding removes no values, so no formula needs freezing.
    EXPECT_TRUE(Excel::clean(w, choices(keepSheets, unhideCells, std::nullopt)).empty());
    const std::string sheet = partText(w, "xl/worksheets/sheet1.xml");
    // The zero height has to go along with the hidden flag, or the row would still not show. For
    // the same reason column B gets a usable width in place of 0, while column D keeps its 3.
    EXPECT_TRUE(contains(sheet, "<row r=\"5\"><c r=\"A5\">"));
    EXPECT_TRUE(contains(sheet, "<col min=\"2\" max=\"2\" width=\"9.140625\"/>"));
    EXPECT_TRUE(contains(sheet, "<col min=\"4\" max=\"4\" width=\"3\"/>"));
  }
}

TEST(ExcelCleaning, InvisibleCellsOnVisibleSheetsOnly) {
  exceltest::Book b;
  b.workbookBody =
      "<sheets><sheet name=\"V\" sheetId=\"1\" r:id=\"rId1\"/>"
      "<sheet name=\"H\" sheetId=\"2\" state=\"hidden\" r:id=\"rId2\"/></sheets>";
  // Cell style 1 pairs a white font with an empty fill, so its text can't be seen on the sheet's
  // white background. Style 0 is plain.
  b.styles =
      "<fonts><font><color rgb=\"FFFFFFFF\"/></font></fonts><fills><fill/></fills>"
      "<cellXfs><xf/><xf fontId=\"0\" fillId=\"0\"/></cellXfs>";
  const std::string cells =
      "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\" t=\"str\"><f>\"x\"</f><v>secret </v></c>"
      "<c r=\"B1\"><f>A1&amp;\"!\"</f><v>secret !</v></c></row></sheetData>";
  // Both sheets have the same cells, so any difference in the result comes from the sheet's state
  // alone.
  b.sheets = {cells, cells};
  Workspace w(package(b.build()));
  const auto converted = Excel::clean(w, choices(keepSheets, keepCells, removeInvisible));
  // V!A1 had a formula too but is removed outright, so it isn't reported. B1 reads A1 and must be
  // frozen to its cached value before that source disappears.
  EXPECT_EQ(converted, (std::vector<std::string>{"V!B1"}));
  const std::string visible = partText(w, "xl/worksheets/sheet1.xml");
  EXPECT_FALSE(contains(visible, "r=\"A1\""));
  EXPECT_TRUE(contains(visible, "<c r=\"B1\"><v>secret !</v></c>"));
  // On the hidden sheet, which is kept, the same cell stays.
  EXPECT_TRUE(contains(partText(w, "xl/worksheets/sheet2.xml"), "r=\"A1\""));
}

TEST(ExcelCleaning, SharedFormulaGroupsFreezeTogether) {
  exceltest::Book b;
  b.workbookBody = "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
  // B2 holds the formula text for the whole group; the other members carry only the group index.
  std::string rows =
      "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><f t=\"shared\" ref=\"B2:B100\" "
      "si=\"0\">A2*2</f><v>2</v></c></row>";
  // Only row 50 is hidden. Shifted down 48 rows, A2*2 reads A50 there, so a single member touches
  // a hidden row.
  for (int r = 3; r <= 100; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"" + (r == 50 ? " hidden=\"1\"" : "") + "><c r=\"B" + n +
            "\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>";
  }
  b.sheets = {"<sheetData>" + rows + "</sheetData>"};
  Workspace w(package(b.build()));
  const auto converted = Excel::clean(w, choices(keepSheets, clearCells, std::nullopt));
  // B2 to B100 makes 100 - 2 + 1 = 99 formula cells. One affected member freezes them all, since
  // the others can't be kept without the group's text, and B50 is counted although its own row is
  // cleared.
  EXPECT_EQ(converted.size(), 99u);
  EXPECT_EQ(converted.front(), "S!B2");
  EXPECT_FALSE(contains(partText(w, "xl/worksheets/sheet1.xml"), "<f"));
}

TEST(ExcelCleaning, FormulaToValue) {
  // The cached text ends in a space. An XML reader may drop it unless the new element carries
  // xml:space="preserve".
  const auto doc = SafeXML::parse(
      bytesOf(std::string("<c xmlns=\"") + mainNS + "\" r=\"A1\" t=\"str\"><f>T(1)</f><v>a b </v></c>"), "c.xml");
  Excel::toValue(*doc.rootElement());
  const auto out = textOf(SafeXML::serialise(doc));
  EXPECT_TRUE(contains(out, "t=\"inlineStr\"")) << out;
  EXPECT_TRUE(contains(out, "<is><t xml:space=\"preserve\">a b </t></is>")) << out;
  EXPECT_FALSE(contains(out, "<f>"));
  // An error result isn't text, so it stays in a v element and doesn't become an inline string.
  const auto number =
      SafeXML::parse(bytesOf(std::string("<c xmlns=\"") + mainNS + "\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"), "c.xml");
  Excel::toValue(*number.rootElement());
  EXPECT_TRUE(contains(textOf(SafeXML::serialise(number)), "<v>#DIV/0!</v>"));
}

TEST(ExcelCleaning, EveryRunRemovesCarriersAndExternalFormulas) {
  Workspace w(package(readFile(fixturePath("carriers.xlsx"))));
  // No option is chosen and comments aren't kept, so whatever disappears here goes in every run,
  // whatever the user picks.
  const auto converted = Excel::clean(w, choices(std::nullopt, std::nullopt, std::nullopt, false));
  EXPECT_EQ(converted, (std::vector<std::string>{"Report!C2"}));
  // The list covers links to other files, cached pivot data, connections, custom XML, printer
  // settings and threaded comments with their authors. The checks on the workbook part make sure
  // that no elements pointing at some of these stay behind.
  for (const char* gone :
       {"xl/externalLinks/externalLink1.xml", "xl/pivotCache/pivotCacheDefinition1.xml", "xl/connections.xml",
        "customXml/item1.xml", "customXml/itemProps1.xml", "xl/printerSettings/printerSettings1.bin",
        "xl/threadedComments/threadedComment1.xml", "xl/persons/person.xml"})
    EXPECT_FALSE(w.package.contains(gone)) << gone;
  const std::string book = partText(w, "xl/workbook.xml");
  EXPECT_FALSE(contains(book, "Jan Jansen"));
  EXPECT_FALSE(contains(book, "customWorkbookViews"));
  EXPECT_FALSE(contains(book, "externalReferences"));
  EXPECT_FALSE(contains(book, "pivotCaches"));
}

TEST(ExcelCleaning, KeptCommentsAreAnonymised) {
  Workspace w(package(readFile(fixturePath("carriers.xlsx"))));
  // The same fixture as above, now with comments kept: the part must survive, but without the
  // details that identify its authors.
  Excel::clean(w, choices(std::nullopt, std::nullopt, std::nullopt, true));
  const std::string thread = partText(w, "xl/threadedComments/threadedComment1.xml");
  // The time stamps go, while the comment's text is left as written, even where it addresses
  // someone by name.
  EXPECT_FALSE(contains(thread, "dT="));
  EXPECT_TRUE(contains(thread, "Is this right, Piet?"));
  const std::string persons = partText(w, "xl/persons/person.xml");
  // The display name is replaced by a numbered one, and the account details are dropped.
  EXPECT_TRUE(contains(persons, "displayName=\"Author 1\""));
  EXPECT_FALSE(contains(persons, "piet@example.org"));
  EXPECT_FALSE(contains(persons, "providerId"));
}

TEST(ExcelComments, NeutralNamesAcrossSheetsAndNoteShapes) {
  exceltest::Book b;
  b.workbookBody =
      "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"B\" sheetId=\"2\" r:id=\"rId2\"/></sheets>";
  b.sheets = {"<sheetData/>", "<sheetData/>"};
  // Builds a comments part with one author and one comment on A1; authorId 0 points at that
  // author.
  auto comments = [](const std::string& author, const std::string& text) {
    return std::string("<comments xmlns=\"") + mainNS + "\"><authors><author>" + author +
           "</author></authors><commentList><comment ref=\"A1\" authorId=\"0\"><text><r><t>" + text +
           "</t></r></text></comment></commentList></comments>";
  };
  const std::string vmlHead =
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">";
  // The same author appears in three spellings, in two comments parts and in the list of persons,
  // differing in case and outer spaces. The second person has no display name. The drawings mix
  // note shapes with a button and with a lower-case "note".
  b.extra = {
      {"xl/worksheets/_rels/sheet1.xml.rels", rels({{"c1", std::string(rt) + "comments", "../comments1.xml"},
                                                    {"d1", std::string(rt) + "vmlDrawing", "../drawings/vml1.vml"}})},
      {"xl/worksheets/_rels/sheet2.xml.rels", rels({{"c2", std::string(rt) + "comments", "../comments2.xml"},
                                                    {"d2", std::string(rt) + "vmlDrawing", "../drawings/vml2.vml"}})},
      {"xl/comments1.xml", comments("Jane Roe", "Jane Roe:\nsee the totals")},
      {"xl/comments2.xml", comments("  jane roe ", "Ask Jane Roe: later")},
      {"xl/drawings/vml1.vml", vmlHead + "<v:shape><x:ClientData ObjectType=\"Note\"/></v:shape>"
                                         "<v:shape><x:ClientData ObjectType=\"Note\"/></v:shape>"
                                         "<v:shape><x:ClientData ObjectType=\"Button\"/></v:shape></xml>"},
      {"xl/drawings/vml2.vml", vmlHead + "<v:shape><x:ClientData ObjectType=\"Note\"/></v:shape>"
                                         "<v:shape><x:ClientData ObjectType=\"note\"/></v:shape></xml>"},
      {"xl/persons/person.xml",
       "<personList xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\">"
       "<person displayName=\"JANE ROE\" userId=\"j@x\" providerId=\"AD\" id=\"1\"/>"
       "<person id=\"2\"/></personList>"},
      {"xl/drawings/vml3.vml", vmlHead + "<v:shape><x:ClientData ObjectType=\"Note\"/></v:shape></xml>"}};
  b.workbookRels = {{"p1", "http://schemas.microsoft.com/office/2017/10/relationships/person", "persons/person.xml"}};
  b.overrides = {"/xl/comments1.xml|application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml"};
  Workspace w(package(b.build()));
  const auto book = Excel::book(w);
  Excel::anonymiseComments(w, book);
  // Numbering is shared across sheets and parts: all three spellings must map to Author 1, or one
  // person would look like several.
  EXPECT_TRUE(contains(partText(w, "xl/comments1.xml"), "<author>Author 1</author>"));
  // The author's name is replaced at the start of the text, where it stands as a prefix with a
  // colon. In the second part it comes in the middle of a sentence and stays.
  EXPECT_TRUE(contains(partText(w, "xl/comments1.xml"), "<t>Author 1:\nsee the totals</t>"));
  EXPECT_TRUE(contains(partText(w, "xl/comments2.xml"), "<author>Author 1</author>"));
  EXPECT_TRUE(contains(partText(w, "xl/comments2.xml"), "Ask Jane Roe: later"));
  const std::string persons = partText(w, "xl/persons/person.xml");
  EXPECT_TRUE(contains(persons, "displayName=\"Author 1\""));
  // The person without a display name still gets a number of their own.
  EXPECT_TRUE(contains(persons, "displayName=\"Author 2\""));
  EXPECT_FALSE(contains(persons, "userId"));

  // Only the shapes of the given sheet's drawing are treated. The button keeps the first drawing
  // alive after its notes are gone.
  Excel::removeNoteShapes(w, "xl/worksheets/sheet1.xml");
  const std::string vml1 = partText(w, "xl/drawings/vml1.vml");
  EXPECT_FALSE(contains(vml1, "\"Note\""));
  EXPECT_TRUE(contains(vml1, "Button"));
  Excel::removeNoteShapes(w, "xl/worksheets/sheet2.xml");
  // The object type is compared with its case, so "note" isn't taken for a note shape.
  EXPECT_TRUE(contains(partText(w, "xl/drawings/vml2.vml"), "\"note\""));
}

TEST(ExcelComments, DrawingOfOnlyNotesIsRemovedWithItsReferences) {
  exceltest::Book b;
  b.sheets = {"<sheetData/><legacyDrawing r:id=\"d1\"/>"};
  b.extra = {
      {"xl/worksheets/_rels/sheet1.xml.rels", rels({{"d1", std::string(rt) + "vmlDrawing", "../drawings/vml1.vml"}})},
      {"xl/drawings/vml1.vml",
       "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
       "<v:shape><x:ClientData ObjectType=\"Note\"/></v:shape></xml>"}};
  Workspace w(package(b.build()));
  // Nothing but a note is in this drawing, so the whole part goes, and with it the relationship
  // that would otherwise lead nowhere.
  Excel::removeNoteShapes(w, "xl/worksheets/sheet1.xml");
  EXPECT_FALSE(w.package.contains("xl/drawings/vml1.vml"));
  EXPECT_FALSE(contains(partText(w, "xl/worksheets/_rels/sheet1.xml.rels"), "vml1"));
}

TEST(SharedStrings, RebuiltInOrderOfUse) {
  exceltest::Book b;
  b.workbookBody = "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
  // Four entries with indexes 0 to 3: A, B, C and D, the third as a rich text run.
  b.sharedStrings = "<si><t>A</t></si><si><t>B</t></si><si><r><t>C</t></r></si><si><t>D</t></si>";
  // A1 and C1 use D and B1 uses B. D1 asks for index 4, past the end. E1 is a literal string, so
  // its 0 isn't an index. In F1 the index has a leading space.
  b.sheets = {
      "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
      "<c r=\"C1\" t=\"s\"><v>3</v></c><c r=\"D1\" t=\"s\"><v>4</v></c><c r=\"E1\" t=\"str\"><v>0</v></c>"
      "<c r=\"F1\" t=\"s\"><v> 2</v></c></row></sheetData>"};
  Workspace w(package(b.build()));
  Excel::rebuildSharedStrings(w);
  const std::string table = partText(w, "xl/sharedStrings.xml");
  // count is the number of cells that use the table, here A1, B1 and C1, while uniqueCount is the
  // number of entries left.
  EXPECT_TRUE(contains(table, "count=\"3\"")) << table;
  EXPECT_TRUE(contains(table, "uniqueCount=\"2\""));
  // New indexes follow first use: D is met first and becomes 0, then B becomes 1. A is never used,
  // and the " 2" in F1 doesn't count as a use of C, so both are dropped.
  EXPECT_TRUE(contains(table, "<si><t>D</t></si><si><t>B</t></si>"));
  EXPECT_FALSE(contains(table, ">A<"));
  EXPECT_FALSE(contains(table, ">C<"));
  const std::string sheet = partText(w, "xl/worksheets/sheet1.xml");
  // A1 and C1 move from 3 to 0. B1 happens to keep 1, the invalid 4 in D1 is left alone, and the
  // literal in E1 isn't renumbered.
  EXPECT_TRUE(
      contains(sheet,
               "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>0</v></c>"
               "<c r=\"D1\" t=\"s\"><v>4</v></c><c r=\"E1\" t=\"str\"><v>0</v></c>"));
}

TEST(SharedStrings, EmptiedWhenNoTextCellRemains) {
  exceltest::Book b;
  b.sharedStrings = "<si><t>gone</t></si>";
  Workspace w(package(b.build()));
  Excel::rebuildSharedStrings(w);
  // The part itself stays in the package as an empty table.
  const std::string table = partText(w, "xl/sharedStrings.xml");
  EXPECT_TRUE(contains(table, "count=\"0\""));
  EXPECT_TRUE(contains(table, "uniqueCount=\"0\""));
  EXPECT_FALSE(contains(table, "gone"));
}

// Positions and counts read from the file are bounded before any arithmetic:
// extreme values are handled without overflow (the sanitisers watch).
TEST(ExcelCleaning, ExtremeNumbersFromTheFile) {
  exceltest::Book b;
  // The active tab is the smallest 64-bit integer, the first sheet is too large for 64 bits, and
  // the name's sheet index is the largest 64-bit integer.
  b.workbookBody =
      "<bookViews><workbookView activeTab=\"-9223372036854775808\" firstSheet=\"99999999999999999999\"/></bookViews>"
      "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"H\" state=\"hidden\" "
      "r:id=\"rId2\"/></sheets>"
      "<definedNames><definedName name=\"N\" localSheetId=\"9223372036854775807\">S!$A$1:$XFD$1048576</definedName>"
      "</definedNames>";
  // Styles 1 and 2 have a fill or font index that matches no entry. Style 3 is valid and white,
  // and is used by the cell in the far corner.
  b.styles =
      "<fonts><font><color rgb=\"FFFFFFFF\"/></font></fonts><fills><fill/></fills>"
      "<cellXfs><xf/><xf fontId=\"0\" fillId=\"-1\"/><xf fontId=\"9223372036854775807\"/><xf fontId=\"0\"/></cellXfs>";
  // XFD1048576 is the last cell of the grid. Hidden rows and columns reach past it and below zero,
  // and the shared formula claims the whole sheet.
  b.sheets = {
      "<cols><col min=\"1\" max=\"9223372036854775807\" hidden=\"1\"/><col min=\"-9223372036854775808\" max=\"0\" "
      "width=\"0\"/></cols>"
      "<sheetData><row r=\"9223372036854775807\" hidden=\"1\"><c r=\"XFD1048576\" s=\"3\"><v>1</v></c></row>"
      "<row r=\"-9223372036854775808\" hidden=\"1\"/><row r=\"1048576\" hidden=\"1\"/>"
      "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"0\" ref=\"A1:XFD1048576\">SUM(1:1048576)+N</f><v>0</v></c>"
      "<c r=\"B1\"><f t=\"shared\" si=\"0\"/><v>0</v></c><c r=\"C1\"><f>SUM(XFD:A)+H!A1</f><v>0</v></c>"
      "<c r=\"D1\" s=\"9223372036854775807\"><v>1</v></c></row></sheetData>",
      "<sheetData/>"};
  Workspace w(package(b.build()));
  Inventory inventory;
  // inspect runs first so that it meets the extreme numbers before clean changes the workbook.
  Excel::inspect(w, inventory);
  const auto converted = Excel::clean(w, choices(removeSheets, clearCells, removeInvisible));
  // Only the shared pair is reported. C1 holds a formula as well, but it isn't in the list.
  EXPECT_EQ(converted, (std::vector<std::string>{"S!A1", "S!B1"}));
  EXPECT_TRUE(contains(partText(w, "xl/workbook.xml"), "activeTab=\"0\""));
}

TEST(ExcelCleaning, FormulaConversionRules) {
  // Row 3 of Data is hidden. Band covers rows 1 to 10 and so includes it, while Safe points at row
  // 20 and doesn't.
  auto build = [] {
    exceltest::Book b;
    b.workbookBody =
        "<sheets><sheet name=\"Main\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Data\" sheetId=\"2\" "
        "r:id=\"rId2\"/></sheets>"
        "<definedNames><definedName name=\"Band\">Data!$A$1:$A$10</definedName>"
        "<definedName name=\"Safe\">Data!$A$20</definedName></definedNames>";
    b.sheets = {
        "<sheetData><row r=\"1\">"
        "<c r=\"A1\"><f>SUM(Band)</f><v>1</v></c>"              // tainted name
        "<c r=\"B1\"><f>Safe*2</f><v>2</v></c>"                 // untouched name
        "<c r=\"C1\"><f>INDIRECT(\"Data!A1\")</f><v>3</v></c>"  // uncertain
        "<c r=\"D1\"><f>SUM(Main:Nowhere!A1)</f><v>4</v></c>"   // span to a missing sheet
        "<c><f>[3]Rates!A1</f><v>5</v></c>"                     // external, no position
        "<c r=\"F1\"><f>Data!A20+1</f><v>6</v></c>"
        "</row></sheetData>",
        "<sheetData><row r=\"3\" hidden=\"1\"><c r=\"A3\"><v>9</v></c></row></sheetData>"};
    return b.build();
  };
  {
    // Rows are cleared: the name over the hidden row is tainted and stays.
    Workspace w(package(build()));
    const auto converted = Excel::clean(w, choices(keepSheets, clearCells, std::nullopt));
    // B1 and F1 stay formulas, since both read only Data!A20. The cell without an r attribute has
    // no address to report and appears as "?".
    EXPECT_EQ(converted, (std::vector<std::string>{"Main!A1", "Main!C1", "Main!D1", "Main!?"}));
    // Its sheet still exists, so the name remains valid; a name goes only when the sheet it needs
    // is removed.
    EXPECT_TRUE(contains(partText(w, "xl/workbook.xml"), "name=\"Band\""));
  }
  {
    // Nothing is cleared: only what breaks in every run is frozen.
    Workspace w(package(build()));
    const auto converted = Excel::clean(w, choices(keepSheets, unhideCells, std::nullopt));
    // INDIRECT is no longer frozen: its target can't be told from the formula's references, but
    // with nothing cleared it can't lose its source. The broken span and the external reference
    // are frozen all the same.
    EXPECT_EQ(converted, (std::vector<std::string>{"Main!D1", "Main!?"}));
  }
}

TEST(ExcelCleaning, QueryTablesCustomXmlAndKeptNotes) {
  exceltest::Book b;
  b.workbookRels = {{"x1", std::string(rt) + "customXml", "../customXml/item1.xml"}};
  b.sheets = {"<sheetData/><legacyDrawing r:id=\"d1\"/>"};
  // The custom XML properties are reachable only through the relationships of item1.xml, so
  // removing the item must take them along. The table is tied to its query by attributes on both
  // the table and its column.
  b.extra = {
      {"xl/tables/table1.xml",
       std::string("<table xmlns=\"") + mainNS +
           "\" tableType=\"queryTable\" connectionId=\"1\" "
           "name=\"Q\"><tableColumns><tableColumn id=\"1\" queryTableFieldId=\"1\" uniqueName=\"u\" "
           "name=\"c\"/></tableColumns></table>"},
      {"customXml/item1.xml", "<owner>Jan</owner>"},
      {"customXml/itemProps1.xml", "<p/>"},
      {"customXml/_rels/item1.xml.rels", rels({{"p", std::string(rt) + "customXmlProps", "itemProps1.xml"}})},
      {"xl/worksheets/_rels/sheet1.xml.rels", rels({{"d1", std::string(rt) + "vmlDrawing", "../drawings/vml1.vml"}})},
      {"xl/drawings/vml1.vml",
       "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
       "<v:shape><x:ClientData ObjectType=\"Note\"/></v:shape></xml>"}};
  Workspace w(package(b.build()));
  Excel::clean(w, choices(std::nullopt, std::nullopt, std::nullopt, true));
  // The table is kept as an ordinary one: only the attributes that tie it to the query and its
  // connection are removed.
  const std::string table = partText(w, "xl/tables/table1.xml");
  EXPECT_FALSE(contains(table, "tableType"));
  EXPECT_FALSE(contains(table, "connectionId"));
  EXPECT_FALSE(contains(table, "queryTableFieldId"));
  EXPECT_FALSE(contains(table, "uniqueName"));
  EXPECT_FALSE(w.package.contains("customXml/item1.xml"));
  EXPECT_FALSE(w.package.contains("customXml/itemProps1.xml"));
  EXPECT_TRUE(w.package.contains("xl/drawings/vml1.vml"));  // notes stay when comments are kept
}

}  // namespace excel_cleaning_tests
