// The spreadsheet rewriter: sheet names and every formula citing them, shared
// and inline strings, numeric identifiers, headers and footers, table columns,
// charts and drawings; the written workbook read back by openpyxl and
// LibreOffice.

#include "ExcelTestSupport.h"

#include "duzadezi/Pseudonymize.h"
#include "Pseudonymize/MappingScan.h"
#include "Pseudonymize/Pseudonymizer.h"
#include "duzadezi/XML/SafeXML.h"

#include <gtest/gtest.h>

namespace spreadsheet_rewriter_tests {

using namespace duzadezi;
using namespace exceltest;

namespace {

const std::string chartType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
const std::string drawingType = "application/vnd.openxmlformats-officedocument.drawing+xml";
const std::string tableType = "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";

// John Smith and Smith are two spellings of one person and share the placeholder (PERSON-1); 12345
// becomes (ID-1). Expected strings and counts in the tests below rest on these values.
Mapping people() {
  Mapping mapping;
  mapping.add("PERSON", {"John Smith", "Smith"});
  mapping.add("ID", {"12345"});
  return mapping;
}

// Sheet and relationship numbers both start at 1, so the second name gets sheetId 2 and rId2.
// Names are put into the attribute unescaped, so they must hold no double quote, & or <.
std::string sheetsOf(const std::vector<std::string>& names) {
  std::string s = "<sheets>";
  for (std::size_t i = 0; i < names.size(); ++i)
    s += "<sheet name=\"" + names[i] + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"rId" +
         std::to_string(i + 1) + "\"/>";
  return s + "</sheets>";
}

struct Run {
  std::unique_ptr<Workspace> workspace;
  Pseudonymizer::Counts counts;
};

// Runs just the spreadsheet step on a freshly built book, without writing a package. Tests that
// need the whole path, through to the output bytes, call Pseudonymizer::pseudonymize instead.
Run rewrite(const Book& book, const Mapping& mapping = people()) {
  Run run;
  run.workspace = std::make_unique<Workspace>(package(book.build()));
  const Replacer replacer(mapping);
  Pseudonymizer::NumericIDs ids;
  // Numeric cells are matched through this separate table, keyed by the digits as text. A mapping
  // without 12345, such as longType below, leaves it empty.
  for (const auto& pair : mapping.pairs())
    if (pair.value == "12345") ids.emplace(pair.value, pair.placeholder);
  run.counts = Pseudonymizer::excel(*run.workspace, replacer, ids);
  return run;
}

// Lists the names in workbook order. The name attribute is dereferenced without a test, so every
// sheet element in the book must carry one.
std::vector<std::string> sheetNames(Workspace& workspace) {
  std::vector<std::string> names;
  const auto root = *workspace.xml("xl/workbook.xml")->rootElement();
  for (const auto& sheet : root.descendants(mainNS, "sheet")) names.push_back(*sheet.value(std::nullopt, "name"));
  return names;
}

}  // namespace

TEST(SpreadsheetRewriter, RenamedSheetIsFollowedByEveryFormula) {
  Book book;
  // Brackets are not allowed in sheet names, so Smith [2023] turns into (PERSON-1) -2023-. The
  // first defined name cites the sheet and must follow it; the second holds a string literal,
  // which is replaced as text.
  book.workbookBody = sheetsOf({"Smith [2023]", "Summary"}) +
                      "<definedNames><definedName name=\"Total\">'Smith [2023]'!$B$9</definedName>"
                      "<definedName name=\"Who\">\"Smith\"</definedName></definedNames>";
  // The second sheet has the name in several places that must change: a cell formula, a string
  // literal with its cached result, a validation list and a link location. Summary!A1 is there to
  // show that other references stay.
  book.sheets = {
      "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>",
      "<sheetData><row r=\"1\"><c r=\"A1\"><f>SUM('Smith [2023]'!B2:B9)</f><v>3</v></c>"
      "<c r=\"B1\" t=\"str\"><f>IF(A1&gt;2,\"John Smith\",\"\")</f><v>John Smith</v></c>"
      "<c r=\"C1\"><f>Summary!A1*2</f><v>6</v></c></row></sheetData>"
      "<dataValidations count=\"1\"><dataValidation type=\"list\" sqref=\"D1\"><formula1>\"Smith,Jones\"</formula1>"
      "</dataValidation></dataValidations>"
      "<hyperlinks><hyperlink ref=\"E1\" location=\"'Smith [2023]'!A1\" display=\"Smith\" "
      "tooltip=\"Smith\"/></hyperlinks>",
  };
  book.extra = {{"xl/charts/chart1.xml",
                 "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                 "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:plotArea><c:barChart>"
                 "<c:ser><c:tx><c:strRef><c:f>'Smith [2023]'!$B$1</c:f><c:strCache><c:pt idx=\"0\"><c:v>Smith</c:v>"
                 "</c:pt></c:strCache></c:strRef></c:tx></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>"}};
  book.overrides = {"/xl/charts/chart1.xml|" + chartType};
  auto run = rewrite(book);
  EXPECT_EQ(run.counts.renamedSheets, 1);
  // sheet name 1, formula result string 1, chart cached value 1; formulas are not counted
  EXPECT_EQ(run.counts.replacements, 3);
  EXPECT_EQ(sheetNames(*run.workspace), (std::vector<std::string>{"(PERSON-1) -2023-", "Summary"}));

  const std::string workbook = partText(*run.workspace, "xl/workbook.xml");
  EXPECT_NE(workbook.find(">'(PERSON-1) -2023-'!$B$9<"), std::string::npos) << workbook;
  EXPECT_NE(workbook.find(">\"(PERSON-1)\"<"), std::string::npos) << workbook;
  const std::string sheet = partText(*run.workspace, "xl/worksheets/sheet2.xml");
  EXPECT_NE(sheet.find("<f>SUM('(PERSON-1) -2023-'!B2:B9)</f>"), std::string::npos) << sheet;
  // The literal inside the formula and the cached result beside it have to change together;
  // otherwise one of the two would still show the name.
  EXPECT_NE(sheet.find("\"(PERSON-1)\",\"\")</f><v>(PERSON-1)</v>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<f>Summary!A1*2</f>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<formula1>\"(PERSON-1),Jones\"</formula1>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("location=\"'(PERSON-1) -2023-'!A1\""), std::string::npos) << sheet;
  // Display text and tooltip of a hyperlink are not rewritten here.
  EXPECT_NE(sheet.find("display=\"Smith\""), std::string::npos) << sheet;
  // The chart holds the sheet name in its reference and the person in its cached label. If the
  // reference kept the old name, the series would point at a sheet that no longer exists.
  const std::string chart = partText(*run.workspace, "xl/charts/chart1.xml");
  EXPECT_NE(chart.find("<c:f>'(PERSON-1) -2023-'!$B$1</c:f>"), std::string::npos) << chart;
  EXPECT_NE(chart.find("<c:v>(PERSON-1)</c:v>"), std::string::npos) << chart;
}

TEST(SpreadsheetRewriter, NewSheetNamesAreUniqueAndShort) {
  Book taken;
  // The placeholder is already the name of the second sheet, which comes later in the list. The
  // first sheet therefore has to give way and takes the suffix 2, while the sheet that needed no
  // change keeps its name.
  taken.workbookBody = sheetsOf({"Smith", "(PERSON-1)"});
  taken.sheets = {"<sheetData/>", "<sheetData/>"};
  auto run = rewrite(taken);
  EXPECT_EQ(sheetNames(*run.workspace), (std::vector<std::string>{"(PERSON-1) 2", "(PERSON-1)"}));

  Mapping longType;
  longType.add("CLIENTREFERENCEWITHAVERYLONGTYPE", {"Smith"});
  // The placeholder has 36 characters, and sheet names may have 31. Smith becomes its first 31;
  // Smith x gives the same 31 after cutting, so that name is cut to 29 to make room for a space
  // and the 2.
  const std::string placeholder = "(CLIENTREFERENCEWITHAVERYLONGTYPE-1)";
  Book longNames;
  longNames.workbookBody = sheetsOf({"Smith", "Smith x"});
  longNames.sheets = {"<sheetData/>", "<sheetData/>"};
  auto cut = rewrite(longNames, longType);
  EXPECT_EQ(sheetNames(*cut.workspace),
            (std::vector<std::string>{placeholder.substr(0, 31), placeholder.substr(0, 29) + " 2"}));

  // Forbidden characters of a restored value become "-".
  Mapping slashes;
  slashes.add("ORG", {"Smith"});
  Book plain;
  plain.workbookBody = sheetsOf({"Smith: a/b?"});
  auto safe = rewrite(plain, slashes);
  EXPECT_EQ(sheetNames(*safe.workspace), (std::vector<std::string>{"(ORG-1)- a-b-"}));
}

TEST(SpreadsheetRewriter, StringsNumbersHeadersTablesAndDrawings) {
  Book book;
  book.workbookBody = sheetsOf({"Data"});
  // The name is split over two runs, Jo and hn Smith, so a search within single t elements would
  // find just Smith. The runs have to be read as one text for John Smith to match.
  book.sharedStrings =
      "<si><r><t>Jo</t></r><r><t>hn Smith</t></r><rPh sb=\"0\" eb=\"1\"><t>Smith</t></rPh></si>"
      "<si><t>Name</t></si>";
  // B1 has the type s, so its 12345 is an index into the shared strings and must not be taken for
  // the identifier. C2 holds the real number. D2 and E2 have the same value in other notations,
  // and as matching goes by the stored text, they stay.
  book.sheets = {
      "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>12345</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c>"
      "<c r=\"B2\" t=\"inlineStr\"><is><r><t>Mr Smith</t></r><rPh><t xml:space=\"preserve\"> Smith</t></rPh></is></c>"
      "<c r=\"C2\" s=\"3\"><f>12000+345</f><v>12345</v></c><c r=\"D2\" t=\"n\"><v>12345.0</v></c>"
      "<c r=\"E2\"><v>1.2345E4</v></c></row></sheetData>"
      "<headerFooter><oddHeader>&amp;LPrepared by Smith&amp;RPage &amp;P</oddHeader></headerFooter>",
  };
  // drawing1 holds nothing to replace and serves as the control for the changed marks. drawing2
  // has three hits: the picture's name, its description, and Call John Smith, which is spread over
  // two text runs.
  book.extra = {
      {"xl/worksheets/_rels/sheet1.xml.rels", rels({{"rId1", std::string(rt) + "table", "../tables/table1.xml"}})},
      {"xl/tables/table1.xml",
       std::string("<table xmlns=\"") + mainNS +
           "\" id=\"1\" name=\"Smith\" displayName=\"Smith\" ref=\"A1:B2\">"
           "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"Name\"/><tableColumn id=\"2\" name=\"Smith\"/>"
           "</tableColumns></table>"},
      {"xl/drawings/drawing1.xml",
       "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
       "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:twoCellAnchor><xdr:sp><xdr:nvSpPr>"
       "<xdr:cNvPr id=\"2\" name=\"Box\"/></xdr:nvSpPr><xdr:txBody><a:p><a:r><a:t>Hello</a:t></a:r></a:p>"
       "</xdr:txBody></xdr:sp></xdr:twoCellAnchor></xdr:wsDr>"},
      {"xl/drawings/drawing2.xml",
       "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
       "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:twoCellAnchor><xdr:pic><xdr:nvPicPr>"
       "<xdr:cNvPr id=\"3\" name=\"Photo of Smith\" descr=\"John Smith at work\"/></xdr:nvPicPr></xdr:pic>"
       "<xdr:sp><xdr:txBody><a:p><a:r><a:t>Call John </a:t></a:r><a:r><a:t>Smith</a:t></a:r></a:p></xdr:txBody>"
       "</xdr:sp></xdr:twoCellAnchor></xdr:wsDr>"},
  };
  book.overrides = {"/xl/tables/table1.xml|" + tableType, "/xl/drawings/drawing1.xml|" + drawingType,
                    "/xl/drawings/drawing2.xml|" + drawingType};
  auto run = rewrite(book);
  // shared string 1, inline string with its phonetic run 2, numeric ID 1, header 1, table column 1, drawing 3
  EXPECT_EQ(run.counts.replacements, 9);
  EXPECT_EQ(run.counts.renamedSheets, 0);

  const std::string strings = partText(*run.workspace, "xl/sharedStrings.xml");
  EXPECT_NE(strings.find("<r><t>(PERSON-1)</t></r>"), std::string::npos) << strings;
  EXPECT_EQ(strings.find("hn Smith"), std::string::npos) << strings;
  EXPECT_NE(strings.find("<rPh sb=\"0\" eb=\"1\"><t>Smith</t></rPh>"), std::string::npos) << strings;
  const std::string sheet = partText(*run.workspace, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<c r=\"B1\" t=\"s\"><v>12345</v></c>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<is><r><t>Mr (PERSON-1)</t></r><rPh><t xml:space=\"preserve\"> (PERSON-1)</t></rPh></is>"),
            std::string::npos)
      << sheet;
  // A number cell cannot hold a placeholder, so the cell becomes an inline string. Its formula
  // goes, since 12000+345 would compute the identifier again, while the style s=3 stays.
  EXPECT_NE(sheet.find("<c r=\"C2\" s=\"3\" t=\"inlineStr\"><is><t>(ID-1)</t></is></c>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<v>12345.0</v>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<v>1.2345E4</v>"), std::string::npos) << sheet;
  // &L, &R and &P are layout codes of the header. The L stands directly before Prepared, so the
  // text has to be replaced without disturbing the codes.
  EXPECT_NE(sheet.find("&amp;LPrepared by (PERSON-1)&amp;RPage &amp;P"), std::string::npos) << sheet;
  const std::string table = partText(*run.workspace, "xl/tables/table1.xml");
  EXPECT_NE(table.find("<tableColumn id=\"2\" name=\"(PERSON-1)\"/>"), std::string::npos) << table;
  EXPECT_NE(table.find("name=\"Smith\" displayName=\"Smith\""), std::string::npos) << table;
  EXPECT_TRUE(run.workspace->isChanged("xl/tables/table1.xml"));
  EXPECT_FALSE(run.workspace->isChanged("xl/drawings/drawing1.xml"));
  EXPECT_TRUE(run.workspace->isChanged("xl/drawings/drawing2.xml"));
  const std::string drawing = partText(*run.workspace, "xl/drawings/drawing2.xml");
  EXPECT_EQ(drawing.find("Smith"), std::string::npos) << drawing;
}

TEST(SpreadsheetRewriter, StructuredReferencesFollowRenamedColumns) {
  Book book;
  // D1 has a plain column and a column after the item [#This Row]. D2 has the @ form, the same
  // text inside a string literal, a reference to workbook [1] and the item [#Headers], of which
  // the last two stay. D3 starts with a quoted sheet name whose doubled apostrophe must not end
  // the quotation early.
  book.sheets = {
      "<sheetData><row r=\"1\"><c r=\"D1\"><f>SUM(Staff[Smith])+Staff[[#This Row],[John Smith]]</f><v>1</v></c>"
      "<c r=\"D2\"><f>Staff[@Smith]&amp;\"Staff[Smith]\"&amp;[1]Other!A1&amp;Staff[#Headers]</f><v>1</v></c>"
      "<c r=\"D3\"><f>'O''Smith'!A1+Staff[Name]+Staff[@[Smith]]+Staff[O'#Smith]</f><v>1</v></c></row></sheetData>"};
  book.workbookBody =
      sheetsOf({"Data"}) + "<definedNames><definedName name=\"Col\">Staff[Smith]</definedName></definedNames>";
  auto run = rewrite(book);
  const std::string sheet = partText(*run.workspace, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<f>SUM(Staff[(PERSON-1)])+Staff[[#This Row],[(PERSON-1)]]</f>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<f>Staff[@(PERSON-1)]&amp;\"Staff[(PERSON-1)]\"&amp;[1]Other!A1&amp;Staff[#Headers]</f>"),
            std::string::npos)
      << sheet;
  // A quoted sheet name is no column; a tick escapes the next character of a column name.
  EXPECT_NE(sheet.find("<f>'O''Smith'!A1+Staff[Name]+Staff[@[(PERSON-1)]]+Staff[O'#(PERSON-1)]</f>"), std::string::npos)
      << sheet;
  EXPECT_NE(partText(*run.workspace, "xl/workbook.xml").find(">Staff[(PERSON-1)]<"), std::string::npos);
  // Formulas are not counted.
  EXPECT_EQ(run.counts.replacements, 0);
}

TEST(SpreadsheetRewriter, RunsLeftWithEdgeSpacesKeepThem) {
  Book book;
  // The match covers Jo and the start of the next run. The placeholder goes into the run where the
  // match begins, and the second run keeps the rest, said with a space before it. That space needs
  // xml:space, or a reader may drop it.
  book.sharedStrings = "<si><r><t>Jo</t></r><r><t>hn Smith said</t></r></si>";
  auto run = rewrite(book);
  EXPECT_EQ(run.counts.replacements, 1);
  const std::string strings = partText(*run.workspace, "xl/sharedStrings.xml");
  EXPECT_NE(strings.find("<r><t>(PERSON-1)</t></r><r><t xml:space=\"preserve\"> said</t></r>"), std::string::npos)
      << strings;
}

TEST(SpreadsheetRewriter, SharedFormulaLosingItsFirstCellLeavesValues) {
  Book book;
  // A1 defines shared formula 0 for A1:A3, and A2 merely refers to it. Replacing 12345 in A1
  // removes the definition, so A2 would be left with a reference to nothing; it keeps its last
  // value 5 without a formula. Shared formula 1, defined in C2, is not affected.
  book.sheets = {
      "<sheetData><row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">B1*1</f><v>12345</v></c>"
      "<c r=\"B1\"><v>12345</v></c></row><row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>5</v></c>"
      "<c r=\"B2\"><v>5</v></c><c r=\"C2\"><f t=\"shared\" ref=\"C2:C3\" si=\"1\">B2+1</f><v>6</v></c>"
      "</row><row r=\"3\"><c r=\"C3\"><f t=\"shared\" si=\"1\"/><v>1</v></c></row></sheetData>"};
  auto run = rewrite(book);
  EXPECT_EQ(run.counts.replacements, 2);
  const std::string sheet = partText(*run.workspace, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<c r=\"A1\" t=\"inlineStr\"><is><t>(ID-1)</t></is></c>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<c r=\"A2\"><v>5</v></c>"), std::string::npos) << sheet;
  // Another shared formula keeps its cells.
  EXPECT_NE(sheet.find("<c r=\"C3\"><f t=\"shared\" si=\"1\"/><v>1</v></c>"), std::string::npos) << sheet;
}

TEST(SpreadsheetRewriter, CellNotesAndThreadedCommentsAreRewritten) {
  Book book;
  // The note in comments1 splits John Smith over two runs and counts once; the threaded comment
  // gives the second replacement. comments2 has no mapped value and must not be marked as changed.
  book.extra = {
      {"xl/comments1.xml", std::string("<comments xmlns=\"") + mainNS +
                               "\"><authors><author>Ann</author></authors>"
                               "<commentList><comment ref=\"A1\" authorId=\"0\"><text><r><t>Call John </t></r>"
                               "<r><t>Smith</t></r></text></comment></commentList></comments>"},
      {"xl/threadedComments/threadedComment1.xml",
       "<ThreadedComments xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\">"
       "<threadedComment ref=\"A1\" id=\"{1}\"><text>Smith agreed</text></threadedComment></ThreadedComments>"},
      {"xl/comments2.xml", std::string("<comments xmlns=\"") + mainNS +
                               "\"><commentList><comment ref=\"A1\">"
                               "<text><t>Nothing</t></text></comment></commentList></comments>"},
  };
  book.overrides = {"/xl/comments1.xml|application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml",
                    "/xl/comments2.xml|application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml",
                    "/xl/threadedComments/threadedComment1.xml|application/vnd.ms-excel.threadedcomments+xml"};
  auto run = rewrite(book);
  EXPECT_EQ(run.counts.replacements, 2);
  EXPECT_EQ(partText(*run.workspace, "xl/comments1.xml").find("Smith"), std::string::npos);
  EXPECT_NE(partText(*run.workspace, "xl/threadedComments/threadedComment1.xml").find("<text>(PERSON-1) agreed</text>"),
            std::string::npos);
  EXPECT_FALSE(run.workspace->isChanged("xl/comments2.xml"));
}

TEST(SpreadsheetRewriter, UnchangedWorksheetIsStillMarkedAndDeclarationsFail) {
  Book plain;
  auto run = rewrite(plain);
  EXPECT_EQ(run.counts.replacements, 0);
  // The worksheet and the workbook part are marked although nothing was replaced, so for them the
  // mark does not show that a value was found. A drawing or a note without a hit stays unmarked in
  // the tests above.
  EXPECT_TRUE(run.workspace->isChanged("xl/worksheets/sheet1.xml"));
  EXPECT_TRUE(run.workspace->isChanged("xl/workbook.xml"));

  Book hostile;
  hostile.sheets = {"<sheetData/>", "<sheetData/>"};
  hostile.workbookBody = sheetsOf({"One", "Two"});
  auto bytes = hostile.build();
  auto pkg = package(bytes);
  // The declaration is put into the second sheet after the book is built, so the refusal has to
  // come from reading that sheet, and the failure must name this part.
  pkg.set("xl/worksheets/sheet2.xml",
          bytesOf(std::string("<!DOCTYPE worksheet><worksheet xmlns=\"") + mainNS + "\"><sheetData/></worksheet>"));
  try {
    Pseudonymizer::pseudonymize(pkg, people());
    FAIL() << "expected a refusal";
  } catch (const SafeXML::Failure& failure) {
    EXPECT_EQ(failure.kind(), SafeXML::Failure::Case::documentTypeDeclaration);
    EXPECT_EQ(failure.part(), "xl/worksheets/sheet2.xml");
  }
}

TEST(SpreadsheetRewriterTools, OpenpyxlAndLibreOfficeReadNoOriginalValue) {
  Book book;
  book.workbookBody = sheetsOf({"Smith", "Totals"});
  book.sharedStrings = "<si><t>Client</t></si><si><r><t>John </t></r><r><t>Smith</t></r></si>";
  // Two formulas of the second sheet are stored without results, so a reader has to calculate
  // them. B2 is 7, which makes Smith!B2*2 come to 14 and the sum over the column John Smith, times
  // 3, come to 21. The header text in B1 is split over two runs and has to end up equal to the
  // name of the table's second column.
  book.sheets = {
      "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>12345</v></c><c r=\"B2\"><v>7</v></c></row></sheetData>"
      "<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>",
      "<sheetData><row r=\"1\"><c r=\"A1\"><f>Smith!B2*2</f></c>"
      "<c r=\"B1\" t=\"str\"><f>\"Dear \"&amp;\"Smith\"</f><v>Dear Smith</v></c>"
      "<c r=\"C1\"><f>SUM(Staff[John Smith])*3</f></c></row></sheetData>",
  };
  book.extra = {
      {"xl/worksheets/_rels/sheet1.xml.rels", rels({{"rId1", std::string(rt) + "table", "../tables/table1.xml"}})},
      {"xl/tables/table1.xml",
       std::string("<table xmlns=\"") + mainNS +
           "\" id=\"1\" name=\"Staff\" displayName=\"Staff\" ref=\"A1:B2\">"
           "<autoFilter ref=\"A1:B2\"/><tableColumns count=\"2\"><tableColumn id=\"1\" name=\"Client\"/>"
           "<tableColumn id=\"2\" name=\"John Smith\"/></tableColumns><tableStyleInfo name=\"TableStyleMedium9\" "
           "showFirstColumn=\"0\" showLastColumn=\"0\" showRowStripes=\"1\" showColumnStripes=\"0\"/></table>"}};
  book.overrides = {
      "/xl/sharedStrings.xml|application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml",
      "/xl/tables/table1.xml|" + tableType};
  const auto result = Pseudonymizer::pseudonymize(package(book.build()), people());
  EXPECT_EQ(result.renamedSheets, 1);
  EXPECT_EQ(MappingScan(people()).parts(package(result.data)), std::vector<std::string>{});
  const TempFolder scratch;
  const auto dir = scratch.path();
  writeFile((dir / "out.xlsx").string(), result.data);

  const auto [read, status] =
      run("/usr/bin/python3 -c \"import sys, openpyxl; b = openpyxl.load_workbook(sys.argv[1]); "
          "print(b.sheetnames); [print(ws.title, c.coordinate, repr(c.value)) for ws in b for r in ws.iter_rows() "
          "for c in r]\" '" +
          (dir / "out.xlsx").string() + "' 2>&1");
  ASSERT_EQ(status, 0) << read;
  EXPECT_NE(read.find("['(PERSON-1)', 'Totals']"), std::string::npos) << read;
  EXPECT_NE(read.find("(PERSON-1) B1 '(PERSON-1)'"), std::string::npos) << read;
  // Values are printed with repr, so the quotes show that A2 is now text and no longer a number.
  EXPECT_NE(read.find("(PERSON-1) A2 '(ID-1)'"), std::string::npos) << read;
  // Python's repr picks its quotes by the content: a formula with apostrophes is shown in double
  // quotes and one with double quotes in single ones, hence the two styles here.
  EXPECT_NE(read.find("Totals A1 \"='(PERSON-1)'!B2*2\""), std::string::npos) << read;
  EXPECT_NE(read.find("Totals B1 '=\"Dear \"&\"(PERSON-1)\"'"), std::string::npos) << read;
  EXPECT_NE(read.find("Totals C1 '=SUM(Staff[(PERSON-1)])*3'"), std::string::npos) << read;
  for (const char* value : {"Smith", "John", "12345"}) EXPECT_EQ(read.find(value), std::string::npos) << value;

  if (run("command -v soffice >/dev/null 2>&1").second == 0) {
    // The profile lies in the scratch folder, so the run neither needs nor changes the user's own
    // settings, and the timeout ends a conversion that hangs.
    const auto [log, converted] =
        run("cd '" + dir.string() + "' && timeout 180 soffice -env:UserInstallation=file://" + dir.string() +
            "/profile --headless --norestore --convert-to csv:\"Text - txt - csv (StarCalc)\":44,34,76,1,,0,false,"
            "true,false,false,false,-1 out.xlsx 2>&1");
    EXPECT_EQ(converted, 0) << log;
    std::string csv;
    // Gathers every CSV file that the conversion left. The order of the directory is unspecified,
    // so the checks below search for text and do not rely on its position.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".csv") csv += textOf(readFile(entry.path().string()));
    // Both sheets, with the formulas (stored without results) calculated against the renamed
    // sheet and column.
    EXPECT_NE(csv.find("(PERSON-1)"), std::string::npos) << csv << log;
    EXPECT_NE(csv.find("(ID-1)"), std::string::npos) << csv;
    EXPECT_NE(csv.find("14"), std::string::npos) << csv;
    EXPECT_NE(csv.find("Dear (PERSON-1)"), std::string::npos) << csv;
    // The structured reference still names the renamed column.
    EXPECT_NE(csv.find("21"), std::string::npos) << csv;
    for (const char* value : {"Smith", "John", "12345"}) EXPECT_EQ(csv.find(value), std::string::npos) << csv;
  }
}

TEST(SpreadsheetRewriterTools, WorkbookWrittenByOpenpyxlLeavesNoValue) {
  const TempFolder scratch;
  const auto dir = scratch.path();
  // The shell gets the script in double quotes, so double quotes and dollar signs meant for Python
  // carry an extra backslash; without it, $A and $2 would be expanded by the shell and the defined
  // name would be ruined. The script places the name in the sheet title, a cell, a note and its
  // author, the header, a validation list, formulas, a defined name and the creator property.
  const auto [made, status] =
      run("/usr/bin/python3 -c \"import sys, openpyxl\n"
          "from openpyxl.comments import Comment\n"
          "from openpyxl.worksheet.table import Table\n"
          "from openpyxl.worksheet.datavalidation import DataValidation\n"
          "from openpyxl.workbook.defined_name import DefinedName\n"
          "b = openpyxl.Workbook(); s = b.active; s.title = 'Smith'\n"
          "s.append(['Name', 'Number']); s.append(['John Smith', 12345]); s.append(['Other', 7])\n"
          "s['A2'].comment = Comment('Checked by Smith', 'Smith')\n"
          "s.add_table(Table(displayName='People', ref='A1:B3'))\n"
          "s.oddHeader.left.text = 'Prepared for Smith'\n"
          "dv = DataValidation(type='list', formula1='\\\"Smith,Other\\\"'); s.add_data_validation(dv); dv.add('C1')\n"
          "t = b.create_sheet('Totals'); t['A1'] = '=Smith!B3*2'; t['A2'] = '=IF(A1>0,\\\"Smith\\\",\\\"\\\")'\n"
          "b.defined_names.append(DefinedName('Who', attr_text='Smith!\\$A\\$2'))\n"
          "b.properties.creator = 'John Smith'\n"
          "b.save(sys.argv[1])\" '" +
          (dir / "made.xlsx").string() + "' 2>&1");
  ASSERT_EQ(status, 0) << made;

  const auto result = Pseudonymizer::pseudonymize(package(readFile((dir / "made.xlsx").string())), people());
  EXPECT_EQ(result.renamedSheets, 1);
  EXPECT_EQ(MappingScan(people()).parts(package(result.data)), std::vector<std::string>{});
  writeFile((dir / "out.xlsx").string(), result.data);
  const auto [read, readStatus] =
      run("/usr/bin/python3 -c \"import sys, openpyxl; b = openpyxl.load_workbook(sys.argv[1]); "
          "print(b.sheetnames, b.properties.creator, b.defined_names.get('Who').attr_text); "
          "[print(ws.title, c.coordinate, repr(c.value), c.comment.text if c.comment else '') for ws in b "
          "for r in ws.iter_rows() for c in r]\" '" +
          (dir / "out.xlsx").string() + "' 2>&1");
  ASSERT_EQ(readStatus, 0) << read;
  // One line of output covers three places: the list of sheet names, the creator, and the defined
  // name, whose reference needs quotes now because the new sheet name contains parentheses and a
  // dash.
  EXPECT_NE(read.find("['(PERSON-1)', 'Totals'] (PERSON-1) '(PERSON-1)'!$A$2"), std::string::npos) << read;
  EXPECT_NE(read.find("(PERSON-1) A2 '(PERSON-1)' Checked by (PERSON-1)"), std::string::npos) << read;
  EXPECT_NE(read.find("(PERSON-1) B2 '(ID-1)'"), std::string::npos) << read;
  EXPECT_NE(read.find("Totals A1 \"='(PERSON-1)'!B3*2\""), std::string::npos) << read;
  EXPECT_EQ(read.find("Smith"), std::string::npos) << read;
}

}  // namespace spreadsheet_rewriter_tests
