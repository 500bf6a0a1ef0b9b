/*
 * Tests how chart parts are found, stripped of embedded workbooks and cut loose from cell
 * references. The tests write small chart parts into a package in memory, run a Charts function on
 * the Workspace and read the parts back as text. The checks look for substrings, so they depend on
 * how the XML is serialised.
 */
#include "ExcelTestSupport.h"

#include "duzadezi/Formats/OOXML/Charts.h"
#include "duzadezi/Formats/Excel/FormulaReferences.h"
#include "duzadezi/Model/Inventory.h"

#include <gtest/gtest.h>

using namespace duzadezi;
using namespace exceltest;

namespace {

constexpr const char* chartType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";

// Wraps body in the chart and relationship namespaces, so the tests can use the c: and r: prefixes
// freely.
std::string chart(const std::string& body) {
  return std::string(
             "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
             "xmlns:r=\"") +
         relNS + "\"><c:chart>" + body + "</c:chart></c:chartSpace>";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(Charts, EmbeddedWorkbooksReportedAndRemoved) {
  exceltest::Book b;
  // Entries pair a part name with its content type, separated by "|".
  b.overrides = {std::string("/xl/charts/chart1.xml|") + chartType, std::string("/xl/charts/chart2.xml|") + chartType,
                 "/xl/embeddings/book1.xlsx|application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"};
  // The three references differ: e1 leads to a part in the package, e2 to an outside address, and
  // e3 has no relationship at all.
  b.extra = {
      {"xl/charts/chart1.xml",
       chart("<c:externalData r:id=\"e1\"/><c:numCache><c:pt><c:v>4</c:v></c:pt></c:numCache>")},
      {"xl/charts/chart2.xml", chart("<c:externalData r:id=\"e2\"/><c:externalData r:id=\"e3\"/>")},
      {"xl/charts/_rels/chart1.xml.rels", rels({{"e1", std::string(rt) + "package", "../embeddings/book1.xlsx"}})},
      {"xl/charts/_rels/chart2.xml.rels", rels({{"e2", std::string(rt) + "package", "http://example.org/b.xlsx"}})},
      {"xl/embeddings/book1.xlsx", "not really a workbook"},
      {"xl/embeddings/_rels/book1.xlsx.rels", rels({})}};
  Workspace w(package(b.build()));
  EXPECT_EQ(Charts::chartParts(w), (std::vector<std::string>{"xl/charts/chart1.xml", "xl/charts/chart2.xml"}));
  Inventory inv;
  Charts::inspectEmbeddings(w, "W-14", inv);
  ASSERT_NE(inv.finding("W-14"), nullptr);
  // The count is of externalData elements, 1 in the first chart and 2 in the second, while parts
  // lists the two charts. The dangling e3 counts too.
  EXPECT_EQ(inv.finding("W-14")->count, 3);
  EXPECT_EQ(inv.finding("W-14")->parts.size(), 2u);

  Charts::removeEmbeddings(w);
  // The embedded workbook must go together with its own relationships part and its content type
  // entry, or the package would still refer to a part it no longer has.
  EXPECT_FALSE(w.package.contains("xl/embeddings/book1.xlsx"));
  EXPECT_FALSE(w.package.contains("xl/embeddings/_rels/book1.xlsx.rels"));
  EXPECT_FALSE(contains(partText(w, "[Content_Types].xml"), "book1.xlsx"));
  const std::string one = partText(w, "xl/charts/chart1.xml");
  EXPECT_FALSE(contains(one, "externalData"));
  // The cached values stay, so the chart can still be drawn without its workbook.
  EXPECT_TRUE(contains(one, "<c:v>4</c:v>"));
  EXPECT_FALSE(contains(partText(w, "xl/charts/_rels/chart1.xml.rels"), "e1"));
  // An external target keeps its relationship; the element goes.
  EXPECT_FALSE(contains(partText(w, "xl/charts/chart2.xml"), "externalData"));
  EXPECT_TRUE(contains(partText(w, "xl/charts/_rels/chart2.xml.rels"), "e2"));
}

TEST(Charts, LiteralisedReferences) {
  exceltest::Book b;
  b.overrides = {std::string("/xl/charts/chart1.xml|") + chartType, std::string("/xl/charts/chart2.xml|") + chartType};
  // The first chart has two references to the sheet Gone, a string and a numeric one, and one to
  // Kept. The second refers only to Kept.
  b.extra = {
      {"xl/charts/chart1.xml",
       chart(
           "<c:ser><c:tx><c:strRef><c:f>Gone!$B$1</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt "
           "idx=\"0\"><c:v>Sales</c:v>"
           "</c:pt></c:strCache></c:strRef></c:tx><c:val><c:numRef><c:f>Gone!$B$2:$B$3</c:f><c:numCache>"
           "<c:formatCode>General</c:formatCode><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt>"
           "<c:pt idx=\"1\"><c:v>2</c:v></c:pt><c:extLst><c:ext uri=\"x\"/></c:extLst></c:numCache></c:numRef></c:val>"
           "<c:cat><c:numRef><c:f>Kept!$A$2:$A$3</c:f></c:numRef></c:cat></c:ser>")},
      {"xl/charts/chart2.xml", chart("<c:val><c:numRef><c:f>Kept!A1</c:f></c:numRef></c:val>")}};
  Workspace w(package(b.build()));
  // The callback gets the formula text and decides whether that reference is replaced. The sheet
  // is looked up as "gone" although the formulas write "Gone", so FormulaReferences holds sheet
  // names in lower case.
  const auto n =
      Charts::literalise(w, [](const std::string& f) { return FormulaReferences(f).sheets.count("gone") != 0; });
  EXPECT_EQ(n, 2);
  const std::string one = partText(w, "xl/charts/chart1.xml");
  // A series title becomes a plain value, while numbers become a numLit that takes over the format
  // code and points of the cache. The extension list isn't carried over.
  EXPECT_TRUE(contains(one, "<c:tx><c:v>Sales</c:v></c:tx>")) << one;
  EXPECT_TRUE(contains(one, "<c:val><c:numLit><c:formatCode>General</c:formatCode><c:ptCount val=\"2\"/>")) << one;
  EXPECT_FALSE(contains(one, "extLst"));
  EXPECT_TRUE(contains(one, "Kept!$A$2:$A$3"));
  EXPECT_TRUE(w.isChanged("xl/charts/chart1.xml"));
  // A chart without a matching reference must not be marked as changed.
  EXPECT_FALSE(w.isChanged("xl/charts/chart2.xml"));
}

TEST(Charts, NoContentTypesNoCharts) {
  // The archive has no [Content_Types].xml, so the folder and file name alone must not make the
  // part count as a chart.
  const Bytes data = zip({{"_rels/.rels", rels({})}, {"xl/charts/chart1.xml", chart("<c:externalData r:id=\"e\"/>")}});
  try {
    Workspace w(package(data));
    EXPECT_TRUE(Charts::chartParts(w).empty());
  } catch (const std::exception&) {
    // The package reader may refuse a package without content types: also sound.
  }
}
