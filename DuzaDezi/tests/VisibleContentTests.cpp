// What a reader sees of Word and Excel files, and how two such views are compared.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PackageTestSupport.h"
#include "duzadezi/Verify.h"

namespace visible_content_tests {

using namespace packagetest;
using duzadezi::VisibleContent;
using Lines = std::vector<std::string>;
using R = VisibleContent::Resolution;

namespace {

const std::string wNS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Swaps the body into the third entry that wordParts() returns, so it relies on that entry being
// the main document. The body is pasted in as it stands: it must be well-formed XML and may use
// the prefixes w, mc and foreign, which the root declares here.
duzadezi::OfficePackage word(const std::string& body) {
  Parts parts = wordParts();
  parts[2].second = "<w:document xmlns:w=\"" + wNS +
                    "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                    "xmlns:foreign=\"urn:example:foreign\"><w:body>" +
                    body + "</w:body></w:document>";
  return duzadezi::OfficePackage::read(zipOf(parts), duzadezi::ZipArchive::Limits{});
}

// Paragraph properties go ahead of the runs because WordprocessingML wants them as the paragraph's
// first child.
std::string p(const std::string& inner, const std::string& pPr = "") { return "<w:p>" + pPr + inner + "</w:p>"; }
// The text is not escaped, so it must hold no markup characters. xml:space marks outer blanks as
// significant, which "Keep " needs below to give "Keep newmoved".
std::string r(const std::string& text, const std::string& rPr = "") {
  return "<w:r>" + rPr + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}
// A w:del inside the paragraph mark's run properties marks the mark itself as deleted, not the
// text. Accepting it merges the paragraph with the one that follows.
const std::string deletedMark = "<w:pPr><w:rPr><w:del w:id=\"1\" w:author=\"A\"/></w:rPr></w:pPr>";

// at() throws when the view has no entry for the document, so a missing part fails the test
// instead of passing for an empty one.
Lines linesOf(const std::string& body, R resolution) {
  return VisibleContent::word(word(body), resolution).lines.at("document.xml");
}

}  // namespace

TEST(VisibleContentWord, TrackedChangesUnderEachResolution) {
  const std::string joined = p(r("Alpha"), deletedMark) + p(r("Beta"));
  // Accepting removes the mark after Alpha, so Beta runs on in the same line. The other two
  // resolutions keep the mark and therefore two lines.
  EXPECT_EQ(linesOf(joined, R::acceptAll), Lines{"AlphaBeta"});
  EXPECT_EQ(linesOf(joined, R::none), (Lines{"Alpha", "Beta"}));
  EXPECT_EQ(linesOf(joined, R::rejectAll), (Lines{"Alpha", "Beta"}));
  // Something between the paragraphs prevents the join.
  EXPECT_EQ(
      linesOf(p(r("Alpha"), deletedMark) + "<w:bookmarkStart w:id=\"0\" w:name=\"x\"/>" + p(r("Beta")), R::acceptAll),
      (Lines{"Alpha", "Beta"}));
  // The range markers of a move go with the resolution, and the resolved
  // document's paragraphs join across them: so does the reading.
  const std::string moved = p(r("Alpha"), deletedMark) + "<w:moveFromRangeEnd w:id=\"8\"/>" + p(r("Beta"));
  EXPECT_EQ(linesOf(moved, R::acceptAll), Lines{"AlphaBeta"});
  EXPECT_EQ(linesOf(moved, R::rejectAll), (Lines{"Alpha", "Beta"}));

  // One paragraph holds plain text, a deletion, an insertion and the source of a move, so each
  // resolution gives a different line.
  const std::string changes =
      p(r("Keep ") + "<w:del w:id=\"2\" w:author=\"A\"><w:r><w:delText>gone</w:delText></w:r></w:del>" +
        "<w:ins w:id=\"3\" w:author=\"A\">" + r("new") + "</w:ins>" + "<w:moveFrom w:id=\"4\" w:author=\"A\">" +
        r("moved") + "</w:moveFrom>");
  // Unresolved reading skips w:delText but shows inserted and moved-away text: "Keep " + "new" +
  // "moved".
  EXPECT_EQ(linesOf(changes, R::none), Lines{"Keep newmoved"});
  // Accepting drops the deletion and also the move's source, whose text now belongs elsewhere.
  EXPECT_EQ(linesOf(changes, R::acceptAll), Lines{"Keep new"});
  // Rejecting is the reverse: "gone" and "moved" come back in document order and "new" drops out.
  EXPECT_EQ(linesOf(changes, R::rejectAll), Lines{"Keep gonemoved"});
}

TEST(VisibleContentWord, HiddenAndForeignMaterialIsLeftOut) {
  const std::string body =
      p(r("seen") + r("vanished", "<w:rPr><w:vanish/></w:rPr>") +
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>AUTHOR</w:instrText></w:r>" +
        "<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/></w:r>") +
      "<foreign:box>" + p(r("foreign")) + "</foreign:box>" +
      p("<mc:AlternateContent><mc:Choice Requires=\"foreign\">" + r("choice") + "</mc:Choice><mc:Fallback>" +
        r("fallback") + "</mc:Fallback></mc:AlternateContent>");
  // One paragraph gives one entry even with a break in it: the tab becomes \t and the break \n.
  // The field is begun but never ended, yet the later "a" and "b" still count, while its
  // instruction does not. The paragraph in the foreign element gives no entry at all, and the
  // choice that requires that namespace yields to the fallback.
  EXPECT_EQ(linesOf(body, R::none), (Lines{"seena\tb\n", "fallback"}));
}

TEST(VisibleContentExcel, VisibleSheetsAndCells) {
  const std::string sheetNS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string relNS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string wsType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
  const std::string ssType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
  // The extra markup stands before sheetData, where the schema expects cols.
  auto sheet = [&](const std::string& rows, const std::string& extra = "") {
    return "<worksheet xmlns=\"" + sheetNS + "\">" + extra + "<sheetData>" + rows + "</sheetData></worksheet>";
  };
  Parts parts = {
      {"[Content_Types].xml",
       types(override("xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml") +
             override("xl/worksheets/sheet1.xml",
                      "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml") +
             override("xl/worksheets/sheet2.xml",
                      "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml") +
             override("xl/worksheets/sheet3.xml",
                      "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml") +
             override("xl/sharedStrings.xml",
                      "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"))},
      {"_rels/.rels", rels(rel("rId1", officeDocument, "xl/workbook.xml"))},
      {"xl/workbook.xml", "<workbook xmlns=\"" + sheetNS + "\" xmlns:r=\"" + relNS +
                              "\"><sheets><sheet name=\"Budget\" sheetId=\"1\" r:id=\"rId1\"/>"
                              "<sheet name=\"Secret\" sheetId=\"2\" state=\"hidden\" r:id=\"rId2\"/>"
                              "<sheet name=\"Odd\" sheetId=\"3\" state=\"Hidden\" r:id=\"rId3\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       rels(rel("rId1", wsType, "worksheets/sheet1.xml") + rel("rId2", wsType, "worksheets/sheet2.xml") +
            rel("rId3", wsType, "worksheets/sheet3.xml") + rel("rId4", ssType, "sharedStrings.xml"))},
      {"xl/sharedStrings.xml", "<sst xmlns=\"" + sheetNS + "\"><si><t>Total</t></si></sst>"},
      {"xl/worksheets/sheet1.xml",
       sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>7</v></c><c r=\"C1\"><v>12</v></c>"
             "<c><v>3</v></c></row><row r=\"2\" hidden=\"1\"><c r=\"A2\"><v>99</v></c></row>"
             "<row r=\"3\"><c r=\"B3\"><v>5</v></c><c r=\"D3\"><v>6</v></c></row>",
             "<cols><col min=\"4\" max=\"4\" hidden=\"1\"/></cols>")},
      {"xl/worksheets/sheet2.xml", sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")},
      {"xl/worksheets/sheet3.xml", sheet("")},
  };
  VisibleContent content =
      VisibleContent::excel(duzadezi::OfficePackage::read(zipOf(parts), duzadezi::ZipArchive::Limits{}));
  // The state is matched by exact letter case: "hidden" hides a sheet, "Hidden" does not, so Odd
  // is listed.
  EXPECT_EQ(content.sheets, (Lines{"Budget", "Odd"}));
  // A1 looks up shared string 0, "Total". B1 asks for string 7 of a table with one entry and gives
  // no line. The cell without a reference keeps its value behind an empty address, "=3". Row 2 is
  // hidden, and D3 lies in column 4, which cols hides.
  EXPECT_EQ(content.lines.at("sheet:Budget"), (Lines{"A1=Total", "C1=12", "=3", "B3=5"}));
  // A visible sheet without cells still has an entry, only an empty one; a hidden sheet has no
  // key.
  EXPECT_EQ(content.lines.at("sheet:Odd"), Lines{});
  EXPECT_EQ(content.lines.count("sheet:Secret"), 0u);
  // Cell lines come first, then the sheet names, with no newline at the end and no blank line for
  // the empty sheet.
  EXPECT_EQ(content.allText(), "A1=Total\nC1=12\n=3\nB3=5\nBudget\nOdd");
}

TEST(VisibleContentComparison, Differences) {
  using duzadezi::Verifier::compare;
  // Builds a view directly, without a package, so the comparison is tested apart from the reading.
  auto make = [](std::map<std::string, Lines> lines, Lines sheets = {}) {
    VisibleContent c;
    c.lines = std::move(lines);
    c.sheets = std::move(sheets);
    return c;
  };
  EXPECT_EQ(compare(make({}), make({}), false), Lines{});
  // One dropped line counts as two, which fits a count by position: B meets C, then C meets
  // nothing.
  EXPECT_EQ(compare(make({{"document.xml", {"A", "B", "C"}}}), make({{"document.xml", {"A", "C"}}}), false),
            Lines{"document.xml (2 lines)"});
  // Parts that only one side has count with all their lines, and the result is in name order.
  EXPECT_EQ(compare(make({}), make({{"header1.xml", {"x", "y"}}, {"document.xml", {"z"}}}), false),
            (Lines{"document.xml (1 line)", "header1.xml (2 lines)"}));
  // Canonically equivalent text is equal.
  EXPECT_EQ(compare(make({{"document.xml", {"Jos\u00e9"}}}), make({{"document.xml", {"Jose\u0301"}}}), false), Lines{});
  // The order of the sheets matters: the same two names swapped are a difference, reported once
  // and without a count.
  EXPECT_EQ(compare(make({{"sheet:A", {}}, {"sheet:B", {}}}, {"A", "B"}),
                    make({{"sheet:A", {}}, {"sheet:B", {}}}, {"B", "A"}), false),
            Lines{"the list of visible sheets"});
  // Unhidden rows may add lines to sheets, never to documents.
  EXPECT_EQ(compare(make({{"sheet:Budget", {"A1=x"}}}), make({{"sheet:Budget", {"A1=x", "A2=y"}}}), true), Lines{});
  // The allowance covers added lines only. A1 changed from x to z, so the sheet is reported, and
  // the added A2 then counts too: 2 lines.
  EXPECT_EQ(compare(make({{"sheet:Budget", {"A1=x"}}}), make({{"sheet:Budget", {"A1=z", "A2=y"}}}), true),
            Lines{"sheet:Budget (2 lines)"});
  EXPECT_EQ(compare(make({{"document.xml", {"a"}}}), make({{"document.xml", {"a", "b"}}}), true),
            Lines{"document.xml (1 line)"});
}

}  // namespace visible_content_tests
