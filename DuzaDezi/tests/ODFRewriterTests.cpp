// The OpenDocument rewriter: paragraphs across spans, headings, annotations,
// links, titles, headers in the styles part; for spreadsheets renamed tables
// with every formula, named range and view setting citing them, string values
// and numeric identifiers. LibreOffice reads the written files.

#include "ODFTestSupport.h"

#include "duzadezi/Pseudonymize.h"
#include "Pseudonymize/MappingScan.h"
#include "Pseudonymize/Pseudonymizer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.h"

namespace odf_rewriter_tests {

using namespace duzadezi;
using namespace odftest;

namespace {

// Declared on the frame itself in textBody, since only that element uses the svg prefix there.
const std::string svgNS = " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\"";
const std::string calcextNS =
    " xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\""
    " xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\"";

// Both forms of the person share one entry and so one tag, (PERSON-1). The longer form contains
// the shorter one, so it has to win where both match; otherwise the first name would be left
// standing in front of the tag.
Mapping people() {
  Mapping mapping;
  mapping.add("PERSON", {"John Smith", "Smith"});
  mapping.add("EMAIL", {"jane@example.org"});
  mapping.add("ID", {"12345"});
  return mapping;
}

// Gives the tag that a numeric cell receives when its stored value is this identifier. Tests that
// call odf directly pass it themselves, whereas pseudonymize is called with the mapping alone.
Pseudonymizer::NumericIDs ids() { return {{"12345", "(ID-1)"}}; }

// Wraps the header in the single master page of a styles part. The text goes in unescaped, so it
// has to be valid XML content already.
std::string styles(const std::string& header) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles" + ns +
         "><office:master-styles><style:master-page style:name=\"Standard\"><style:header><text:p>" + header +
         "</text:p></style:header></style:master-page></office:master-styles></office:document-styles>";
}

// Writes the table name in the two forms that view settings use: as the text of the ActiveTable
// item and as the name attribute of an entry in the Tables map. A rename has to reach both, or the
// settings would point to a table that no longer exists.
std::string settings(const std::string& table) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-settings" + ns +
         "><office:settings><config:config-item-set config:name=\"ooo:view-settings\">"
         "<config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-entry>"
         "<config:config-item config:name=\"ActiveTable\" config:type=\"string\">" +
         table +
         "</config:config-item>"
         "<config:config-item-map-named config:name=\"Tables\"><config:config-item-map-entry config:name=\"" +
         table +
         "\"><config:config-item config:name=\"CursorPositionX\" config:type=\"int\">0</config:config-item>"
         "</config:config-item-map-entry></config:config-item-map-named></config:config-item-map-entry>"
         "</config:config-item-map-indexed></config:config-item-set></office:settings></office:document-settings>";
}

// Holds a mapped value in three separate properties, one of them user-defined, which makes three
// of the replacements expected from the whole package.
std::string meta() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-meta" + ns +
         "><office:meta><meta:initial-creator>John Smith</meta:initial-creator><dc:creator>Smith</dc:creator>"
         "<meta:user-defined meta:name=\"Client\">Client "
         "Smith</meta:user-defined></office:meta></office:document-meta>";
}

// Holds seven values to replace. In the second paragraph the name starts inside a span and ends
// outside it, directly before an annotation with a paragraph of its own. The annotation therefore
// has to be matched separately from the text around it. The link carries the address twice, as
// target and as text, and the frame has a title attribute as well as a description element.
const std::string textBody =
    "<office:text><text:h text:outline-level=\"1\">Report on Smith</text:h>"
    "<text:p>Dear <text:span>John Sm</text:span>ith,<office:annotation><dc:creator>Ann</dc:creator>"
    "<text:p>Ask Smith</text:p></office:annotation></text:p>"
    "<text:p><text:a xlink:href=\"mailto:jane@example.org\">jane@example.org</text:a></text:p>"
    "<text:p><draw:frame" +
    svgNS +
    " draw:name=\"Frame1\" svg:title=\"Smith\"><svg:desc>Photo of Smith</svg:desc>"
    "<draw:image xlink:href=\"Pictures/x.png\"/></draw:frame></text:p></office:text>";

// The first table has a name split by a span in A1, the identifier as a plain number in B1 and 7
// in C1. The second table refers to C1 of the first and stores 0 as the result, although 7 * 2 is
// 14, so a reader that shows 14 must have resolved the reference and recalculated. Its last two
// cells hold the identifier's digits as 12345.0 and as a currency amount, which must not turn into
// text cells.
const std::string sheetBody =
    "<office:spreadsheet><table:table table:name=\"Smith\"><table:table-column/>"
    "<table:table-row><table:table-cell office:value-type=\"string\" calcext:value-type=\"string\"><text:p>John "
    "<text:span>Sm</text:span>ith</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"float\" office:value=\"12345\" calcext:value-type=\"float\" "
    "table:style-name=\"ce1\"><text:p>12345</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"float\" office:value=\"7\" calcext:value-type=\"float\"><text:p>7</text:p>"
    "</table:table-cell></table:table-row></table:table>"
    "<table:table table:name=\"Totals\"><table:table-column/><table:table-row>"
    "<table:table-cell table:formula=\"of:=[$Smith.C1]*2\" office:value-type=\"float\" office:value=\"0\" "
    "calcext:value-type=\"float\"><text:p>0</text:p></table:table-cell>"
    "<table:table-cell table:formula=\"of:=IF(1;&quot;Dear Smith&quot;;&quot;&quot;)\" office:value-type=\"string\" "
    "office:string-value=\"Dear Smith\" calcext:value-type=\"string\"><text:p>Dear Smith</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"float\" office:value=\"12345.0\"><text:p>12345.0</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"currency\" office:currency=\"EUR\" office:value=\"12345\"><text:p>12345 EUR"
    "</text:p></table:table-cell></table:table-row></table:table>"
    "<table:named-expressions><table:named-range table:name=\"Area\" table:base-cell-address=\"$Smith.$A$1\" "
    "table:cell-range-address=\"$Smith.$A$1:.$B$4\"/><table:named-expression table:name=\"Who\" "
    "table:base-cell-address=\"$Totals.$A$1\" table:expression=\"of:=&quot;Smith&quot;\"/></table:named-expressions>"
    "</office:spreadsheet>";

// Adds the two namespaces to the root element by inserting them before its version attribute. The
// content must have that attribute: without it, find returns npos and insert throws
// std::out_of_range.
std::string contentWith(const std::string& body) {
  std::string c = content(body);
  const auto at = c.find(" office:version");
  return c.insert(at, calcextNS);
}

// An absent part reads as an empty string, so a check that expects some text fails with a message
// instead of dereferencing an empty optional.
std::string partOf(Workspace& workspace, const std::string& part) {
  const auto data = workspace.data(part);
  return data ? std::string(data->begin(), data->end()) : std::string();
}

}  // namespace

// Covers the places in a text document that can carry a value, in the content part and in the
// styles part, and counts each replacement once.
TEST(ODFRewriter, TextDocumentParagraphsHeadingsAnnotationsLinksTitlesAndHeaders) {
  auto w = workspace(package(odtType, {{"content.xml", contentWith(textBody)},
                                       {"styles.xml", styles("Prepared for John Smith")},
                                       {"settings.xml", settings("Smith")}}));
  const Replacer replacer(people());
  const auto counts = Pseudonymizer::odf(*w, replacer, ids());
  // heading 1, paragraph across spans 1, annotation 1, link text 1, link target 1, frame title 1,
  // frame description 1, header 1
  EXPECT_EQ(counts.replacements, 8);
  // The settings part names the mapped table, but a text document has no tables to rename, so the
  // count stays 0 and that part is not among the workspace's documents afterwards.
  EXPECT_EQ(counts.renamedSheets, 0);
  EXPECT_EQ(w->documents.count("settings.xml"), 0u);
  const std::string c = partOf(*w, "content.xml");
  EXPECT_NE(c.find("Report on (PERSON-1)</text:h>"), std::string::npos) << c;
  // The tag goes where the match begins, inside the span. The three letters that followed the span
  // are removed with it, and the comma after them stays.
  EXPECT_NE(c.find("Dear <text:span>(PERSON-1)</text:span>,"), std::string::npos) << c;
  EXPECT_NE(c.find("<text:p>Ask (PERSON-1)</text:p>"), std::string::npos) << c;
  // Only the address within the target is replaced; the mailto: scheme in front of it survives, so
  // the link keeps its form.
  EXPECT_NE(c.find("xlink:href=\"mailto:(EMAIL-1)\">(EMAIL-1)</text:a>"), std::string::npos) << c;
  EXPECT_NE(c.find("svg:title=\"(PERSON-1)\""), std::string::npos) << c;
  EXPECT_NE(c.find("<svg:desc>Photo of (PERSON-1)</svg:desc>"), std::string::npos) << c;
  // A sweep over the whole part catches a value left in a place that no check above names.
  EXPECT_EQ(c.find("Smith"), std::string::npos) << c;
  EXPECT_NE(partOf(*w, "styles.xml").find("Prepared for (PERSON-1)"), std::string::npos);
  // Both parts must be marked as changed, besides holding the new text.
  EXPECT_TRUE(w->isChanged("content.xml"));
  EXPECT_TRUE(w->isChanged("styles.xml"));
}

// Renaming a table touches much more than its name: formulas, named ranges and view settings cite
// it and have to follow in the same run.
TEST(ODFRewriter, SpreadsheetTablesFormulasRangesSettingsAndNumbers) {
  auto w = workspace(package(odsType, {{"content.xml", contentWith(sheetBody)},
                                       {"styles.xml", styles("Page 1")},
                                       {"settings.xml", settings("Smith")}}));
  const Replacer replacer(people());
  const auto counts = Pseudonymizer::odf(*w, replacer, ids());
  // Only the first table has a mapped name; Totals keeps its own.
  EXPECT_EQ(counts.renamedSheets, 1);
  // table name 1, cell text 1, formula result text 1, its string value 1, the identifier written
  // in three cell texts 3, numeric ID 1
  EXPECT_EQ(counts.replacements, 8);
  const std::string c = partOf(*w, "content.xml");
  // The name attribute holds the bare name, without the quotes that a reference needs.
  EXPECT_NE(c.find("table:name=\"(PERSON-1)\""), std::string::npos) << c;
  // The new name contains parentheses and a hyphen, so a reference has to put it in apostrophes,
  // though the old name stood there without them. Left bare, the formula would no longer parse as
  // a reference to the table.
  EXPECT_NE(c.find("table:formula=\"of:=[$'(PERSON-1)'.C1]*2\""), std::string::npos) << c;
  // A value inside a string literal of a formula is replaced too. It does not show up in the
  // replacement count above, which covers names, texts, string values and numeric cells.
  EXPECT_NE(c.find("table:formula=\"of:=IF(1;&quot;Dear (PERSON-1)&quot;;&quot;&quot;)\""), std::string::npos) << c;
  // The cached result is kept in an attribute beside the visible text, so the two have to be
  // rewritten alike.
  EXPECT_NE(c.find("office:string-value=\"Dear (PERSON-1)\""), std::string::npos) << c;
  // Only the first corner of the range cites the table; the second starts with a bare dot and
  // stays as it was.
  EXPECT_NE(c.find("table:cell-range-address=\"$'(PERSON-1)'.$A$1:.$B$4\""), std::string::npos) << c;
  EXPECT_NE(c.find("table:base-cell-address=\"$'(PERSON-1)'.$A$1\""), std::string::npos) << c;
  // A value quoted in a named expression is rewritten as well.
  EXPECT_NE(c.find("table:expression=\"of:=&quot;(PERSON-1)&quot;\""), std::string::npos) << c;
  // The numeric identifier became text; its style stays; 12345.0 and a currency stay numbers.
  EXPECT_NE(c.find("<table:table-cell office:value-type=\"string\" calcext:value-type=\"string\" "
                   "table:style-name=\"ce1\"><text:p>(ID-1)</text:p></table:table-cell>"),
            std::string::npos)
      << c;
  // Here the number attributes stay as they were while the visible texts are rewritten, and those
  // texts are two of the three counted for the identifier.
  EXPECT_NE(c.find("office:value=\"12345.0\""), std::string::npos) << c;
  EXPECT_NE(c.find("office:currency=\"EUR\" office:value=\"12345\""), std::string::npos) << c;
  EXPECT_EQ(c.find("Smith"), std::string::npos) << c;
  // The settings take the bare new name, unquoted, both in the item's text and in the entry's
  // attribute.
  const std::string s = partOf(*w, "settings.xml");
  EXPECT_NE(s.find("config:name=\"ActiveTable\" config:type=\"string\">(PERSON-1)<"), std::string::npos) << s;
  EXPECT_NE(s.find("<config:config-item-map-entry config:name=\"(PERSON-1)\">"), std::string::npos) << s;
  EXPECT_TRUE(w->isChanged("settings.xml"));
}

// A user field keeps its value in the declaration's attribute and shows it again as text where the
// field is used. Both count, which gives 2; replacing only the visible text would leave the value
// in the file.
TEST(ODFRewriter, FieldValuesKeptInAttributesAreRewritten) {
  const std::string body =
      "<office:text><text:variable-decls/><text:user-field-decls><text:user-field-decl "
      "office:value-type=\"string\" office:string-value=\"John Smith\" text:name=\"Client\"/>"
      "</text:user-field-decls><text:p><text:user-field-get text:name=\"Client\">John Smith"
      "</text:user-field-get></text:p></office:text>";
  auto w = workspace(package(odtType, {{"content.xml", content(body)}}));
  const Replacer replacer(people());
  EXPECT_EQ(Pseudonymizer::odf(*w, replacer, {}).replacements, 2);
  EXPECT_EQ(partOf(*w, "content.xml").find("Smith"), std::string::npos);
}

// The tag for the first table is already the name of the second. Table names must be unique within
// a document, so the renamed table gets a suffix.
TEST(ODFRewriter, TablesNamedAlikeStayDistinct) {
  const std::string body =
      "<office:spreadsheet><table:table table:name=\"Smith\"/>"
      "<table:table table:name=\"(PERSON-1)\"/></office:spreadsheet>";
  auto w = workspace(package(odsType, {{"content.xml", contentWith(body)}}));
  const Replacer replacer(people());
  // The table that already had the tag as its name is not counted as renamed.
  EXPECT_EQ(Pseudonymizer::odf(*w, replacer, {}).renamedSheets, 1);
  const auto tables = ODF::tables(root(*w, "content.xml"));
  ASSERT_EQ(tables.size(), 2u);
  // Names that come later in the document have to be taken into account as well: the clash is with
  // the second table, yet it is the first that gives way.
  EXPECT_EQ(tables[0].name, "(PERSON-1) 2");
  EXPECT_EQ(tables[1].name, "(PERSON-1)");
}

// A package without a content part must not end the run early, since the header in the styles part
// still holds a value.
TEST(ODFRewriter, StylesAreRewrittenEvenWithoutContent) {
  auto pkg = open(package(odtType, {{"content.xml", content("")}, {"styles.xml", styles("Smith")}}));
  // The part has to go before the workspace takes over the package.
  pkg.remove("content.xml");
  Workspace w(std::move(pkg));
  const Replacer replacer(people());
  const auto counts = Pseudonymizer::odf(w, replacer, {});
  EXPECT_EQ(counts.replacements, 1);
  EXPECT_EQ(partOf(w, "styles.xml").find("Smith"), std::string::npos);
}

// Runs the complete path, from an opened package to written bytes, and lets an independent reader
// judge the result. The test is skipped where soffice is not on the path.
TEST(ODFRewriterTools, LibreOfficeReadsNoOriginalValue) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice missing";
  const auto text = Pseudonymizer::pseudonymize(open(package(odtType, {{"content.xml", contentWith(textBody)},
                                                                       {"styles.xml", styles("John Smith")},
                                                                       {"meta.xml", meta()}})),
                                                people());
  // content 7, header 1, creator, initial creator and custom property 3
  EXPECT_EQ(text.replacements, 11);
  // The scan reopens the written bytes and lists the parts that still hold a mapped value, so an
  // empty list covers parts that the converted text would never show.
  EXPECT_EQ(MappingScan(people()).parts(open(text.data)), std::vector<std::string>{});
  // No numeric identifiers are handed over here, so the (ID-1) looked for further down can come
  // only from the mapping.
  const auto sheet = Pseudonymizer::pseudonymize(
      open(package(odsType, {{"content.xml", contentWith(sheetBody)}, {"settings.xml", settings("Smith")}})), people());
  EXPECT_EQ(sheet.renamedSheets, 1);

  const calverin::platform::testing::TempFolder scratch;
  const std::filesystem::path dir = scratch.path();
  // The stream closes when the lambda returns, so each file is complete on disk before soffice
  // opens it.
  auto write = [&](const std::string& name, const Bytes& data) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  };
  write("letter.odt", text.data);
  write("book.ods", sheet.data);
  // A profile of its own keeps the run independent of the user's settings and of an instance that
  // is already running, which would hold the lock on the default profile.
  const std::string profile = "-env:UserInstallation=file://" + (dir / "profile").string();
  // The time limit turns a hanging conversion into a non-zero exit status, which the assertion
  // below reports.
  const std::string txt = "cd '" + dir.string() + "' && timeout 180 soffice " + profile +
                          " --headless --norestore --convert-to txt:Text letter.odt >/dev/null 2>&1";
  ASSERT_EQ(std::system(txt.c_str()), 0);
  const std::string csv =
      "cd '" + dir.string() + "' && timeout 180 soffice " + profile +
      " --headless --norestore --convert-to csv:\"Text - txt - csv (StarCalc)\":44,34,76,1,,0,false,true,false,"
      "false,false,-1 book.ods >/dev/null 2>&1";
  ASSERT_EQ(std::system(csv.c_str()), 0);
  // The output is gathered by extension, so the test depends neither on the names nor on the
  // number of csv files that the export writes.
  std::string letter, book;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // The profile is a directory and is skipped; the iterator does not descend into it.
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (entry.path().extension() == ".txt") letter += read;
    if (entry.path().extension() == ".csv") book += read;
  }
  EXPECT_NE(letter.find("Dear (PERSON-1),"), std::string::npos) << letter;
  EXPECT_NE(letter.find("(EMAIL-1)"), std::string::npos) << letter;
  EXPECT_NE(book.find("(ID-1)"), std::string::npos) << book;
  EXPECT_NE(book.find("Dear (PERSON-1)"), std::string::npos) << book;
  // The formula on the other table still reads the renamed one (its stored result is 0).
  EXPECT_NE(book.find("14"), std::string::npos) << book;
  // Fragments are searched for rather than full values, so half of a name left behind by a match
  // across spans is found as well.
  for (const char* value : {"Smith", "John", "jane@"}) {
    EXPECT_EQ(letter.find(value), std::string::npos) << value << "\n" << letter;
    EXPECT_EQ(book.find(value), std::string::npos) << value << "\n" << book;
  }
}

// Starts from a file that LibreOffice itself wrote, so the rewriter meets real markup instead of
// the handmade content above.
TEST(ODFRewriterTools, SpreadsheetWrittenByLibreOfficeRoundTrips) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice missing";
  const calverin::platform::testing::TempFolder scratch;
  const std::filesystem::path dir = scratch.path();
  {
    // The inner block closes the stream and so flushes the file before soffice reads it. The file
    // name matters: LibreOffice names the sheet after it, which provides the table that has to be
    // renamed.
    std::ofstream csv(dir / "Smith.csv");
    csv << "Name,Number\nJohn Smith,12345\nOther,7\n";
  }
  const std::string profile = "-env:UserInstallation=file://" + (dir / "profile").string();
  const std::string make = "cd '" + dir.string() + "' && timeout 180 soffice " + profile +
                           " --headless --norestore --convert-to ods Smith.csv >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::ifstream in(dir / "Smith.ods", std::ios::binary);
  const Bytes original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An empty file would mean that the conversion gave no output although the command returned 0.
  ASSERT_FALSE(original.empty());

  const auto result = Pseudonymizer::pseudonymize(open(original), people());
  // One rename proves that the sheet took its name from the csv file.
  EXPECT_EQ(result.renamedSheets, 1);
  // table name, cell text, numeric identifier (its text is replaced along the way)
  EXPECT_GE(result.replacements, 3);
  EXPECT_EQ(MappingScan(people()).parts(open(result.data)), std::vector<std::string>{});
  {
    // This block too closes the file before the next command reads it.
    std::ofstream out(dir / "out.ods", std::ios::binary);
    out.write(reinterpret_cast<const char*>(result.data.data()), static_cast<std::streamsize>(result.data.size()));
  }
  // The result goes into a folder of its own, apart from the csv file that the test started with.
  const std::string back = "cd '" + dir.string() + "' && timeout 180 soffice " + profile +
                           " --headless --norestore --convert-to csv --outdir back out.ods >/dev/null 2>&1";
  ASSERT_EQ(std::system(back.c_str()), 0);
  std::ifstream csvIn(dir / "back" / "out.csv");
  const std::string csv((std::istreambuf_iterator<char>(csvIn)), std::istreambuf_iterator<char>());
  // The row with the name and the number comes back as two tags side by side, so the numeric cell
  // was turned into text that LibreOffice displays.
  EXPECT_NE(csv.find("(PERSON-1),(ID-1)"), std::string::npos) << csv;
  // A row without mapped values passes through unchanged, its number included.
  EXPECT_NE(csv.find("Other,7"), std::string::npos) << csv;
  EXPECT_EQ(csv.find("Smith"), std::string::npos) << csv;
}

}  // namespace odf_rewriter_tests
