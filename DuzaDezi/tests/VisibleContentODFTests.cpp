// What a reader sees of OpenDocument text documents and spreadsheets, and the
// clean-output verification of real cleaned odt and ods files.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ExportTestSupport.h"
#include "ODFTestSupport.h"
#include "duzadezi/Clean.h"
#include "duzadezi/Detect.h"
#include "duzadezi/Export.h"
#include "duzadezi/Verify.h"
#include "CalverinTestCorpora.h"

namespace visible_content_odf_tests {

using namespace duzadezi;
using namespace odftest;
using Lines = std::vector<std::string>;
using R = VisibleContent::Resolution;
using TC = CleanChoices::TrackedChanges;

namespace {

// Used on spans and, in some cases below, directly on paragraphs; the reading is expected to leave
// out both.
const std::string hiddenStyle =
    "<style:style style:name=\"Hid\" style:family=\"text\"><style:text-properties "
    "text:display=\"none\"/></style:style>";

// The deletion record itself stores the removed words, while the body holds just a point that
// refers to ct2. The words are therefore still in the file although a reader doesn't see them.
// This string must stay above the ones built from it, since globals in a file are initialised in
// order of definition.
const std::string trackedChanges =
    "<text:tracked-changes>"
    "<text:changed-region text:id=\"ct1\"><text:insertion><office:change-info><dc:creator>Alice Smith</dc:creator>"
    "<dc:date>2024-01-01T00:00:00</dc:date></office:change-info></text:insertion></text:changed-region>"
    "<text:changed-region text:id=\"ct2\"><text:deletion><office:change-info><dc:creator>Bob Jones</dc:creator>"
    "<dc:date>2024-01-02T00:00:00</dc:date></office:change-info><text:p>secret words</text:p></text:deletion>"
    "</text:changed-region>"
    "</text:tracked-changes>";

// Gives "Hello inserted world." as stored or accepted. Rejected, it gives "Hello  worldsecret
// words.": the blanks on both sides of the insertion remain, and the deleted words return right
// after "world", where no blank stands.
const std::string changedParagraph =
    "<text:p>Hello <text:change-start text:change-id=\"ct1\"/>inserted<text:change-end text:change-id=\"ct1\"/>"
    " world<text:change text:change-id=\"ct2\"/>.</text:p>";

// A letter with every kind of hidden text material beside its visible lines.
const std::string letterBody =
    "<office:text>" + trackedChanges + changedParagraph +
    "<text:p>Visible<office:annotation><dc:creator>Carol Danvers</dc:creator><dc:date>2024-02-01</dc:date>"
    "<text:p>note text</text:p></office:annotation> end</text:p>"
    "<text:p><text:hidden-paragraph text:condition=\"ooow:1\" text:is-hidden=\"true\"/>Hidden paragraph text</text:p>"
    "<text:p><text:span text:style-name=\"Hid\">invisible span</text:span> shown</text:p>"
    "<text:section text:name=\"S\" text:display=\"none\"><text:p>hidden section</text:p></text:section>"
    "<text:h text:outline-level=\"1\">Heading<text:s text:c=\"3\"/>one<text:tab/>two<text:line-break/>three</text:h>"
    "<text:p>Framed<draw:frame draw:name=\"f\"><draw:text-box><text:p>in a frame</text:p></draw:text-box></draw:frame>"
    " after</text:p>"
    "<foreign:box xmlns:foreign=\"urn:example:foreign\"><text:p>foreign paragraph</text:p></foreign:box>"
    "<text:p/>"
    "</office:text>";

// Builds the same letter on each call, so a test can take it as the original and as the input of a
// clean without sharing bytes.
Bytes letter() { return package(odtType, {{"content.xml", content(letterBody, hiddenStyle)}}); }

// Uses at(), so a reading without an entry for content.xml throws and is not mistaken for a
// document without lines. The test for missing content calls odfText directly for that reason.
Lines odtLines(const Bytes& data, R resolution) {
  return VisibleContent::odfText(open(data), resolution).lines.at("content.xml");
}

// Wraps a bare body, with the style Hid at hand, so that a case need spell out only the paragraphs
// it is about.
Lines odtLinesOf(const std::string& body, R resolution) {
  return odtLines(package(odtType, {{"content.xml", content("<office:text>" + body + "</office:text>", hiddenStyle)}}),
                  resolution);
}

// Two ways of being unseen: taHidden switches off a whole table, ceWhite leaves a cell in place
// but with white text.
const std::string sheetStyles =
    "<style:style style:name=\"taHidden\" style:family=\"table\"><style:table-properties "
    "table:display=\"false\"/></style:style>"
    "<style:style style:name=\"ceWhite\" style:family=\"table-cell\"><style:text-properties "
    "fo:color=\"#FFFFFF\"/></style:style>"
    "<style:style style:name=\"coHidden\" style:family=\"table-column\"/>";

// The attributes are pasted right behind a closing quote, so a value passed in must begin with a
// space. The same goes for row and table below. The text is inserted as it is and must already be
// valid XML.
std::string cell(const std::string& text, const std::string& attributes = "") {
  return "<table:table-cell office:value-type=\"string\"" + attributes + "><text:p>" + text +
         "</text:p></table:table-cell>";
}
// Takes up a column without giving a line, which moves the following cell one column to the right.
const std::string emptyCell = "<table:table-cell/>";
std::string row(const std::string& cells, const std::string& attributes = "") {
  return "<table:table-row" + attributes + ">" + cells + "</table:table-row>";
}
std::string table(const std::string& name, const std::string& inner, const std::string& attributes = "") {
  return "<table:table table:name=\"" + name + "\"" + attributes + ">" + inner + "</table:table>";
}

// With unhidden set, the reading also takes in hidden rows and columns; tables that are hidden as
// a whole stay out.
VisibleContent sheetsOf(const std::string& tables, bool unhidden = false) {
  return VisibleContent::odfSheets(
      open(package(odsType,
                   {{"content.xml", content("<office:spreadsheet>" + tables + "</office:spreadsheet>", sheetStyles)}})),
      unhidden);
}

// Columns A to E with C hidden.
const std::string columnsCHidden =
    "<table:table-column table:number-columns-repeated=\"2\"/>"
    "<table:table-column table:visibility=\"collapse\"/>"
    "<table:table-column table:number-columns-repeated=\"2\"/>";

}  // namespace

TEST(VisibleContentODFText, HiddenMaterialIsLeftOutAndEachParagraphIsALine) {
  // The hidden paragraph, the hidden section and the foreign box give no line at all, whereas the
  // empty paragraph gives an empty one. " shown" keeps its blank because just the span before it
  // is dropped. The counted space element gives one blank, and the text in the frame is left out
  // of its paragraph.
  const Lines expected{"Hello inserted world.", "Visible end", " shown", "Heading one\ttwo\nthree", "Framed after", ""};
  EXPECT_EQ(odtLines(letter(), R::none), expected);
  // Same lines as above: inserted text already stands in the body and deleted words stand only in
  // the record, so accepting has nothing to change.
  EXPECT_EQ(odtLines(letter(), R::acceptAll), expected);
  const VisibleContent content = VisibleContent::odfText(open(letter()), R::none);
  EXPECT_TRUE(content.sheets.empty());
  EXPECT_EQ(content.lines.size(), 1u);

  // A hidden-paragraph field counts only with exactly "true"; a hidden section hides a nested paragraph.
  EXPECT_EQ(odtLinesOf("<text:p><text:hidden-paragraph text:is-hidden=\"TRUE\"/>shown</text:p>"
                       "<text:section text:display=\"none\"><text:list><text:list-item><text:p>gone</text:p>"
                       "</text:list-item></text:list></text:section>"
                       "<text:p text:style-name=\"Hid\">hidden style</text:p><text:p>a<!-- c --><?pi x?>b</text:p>",
                       R::none),
            (Lines{"shown", "ab"}));
}

TEST(VisibleContentODFText, TrackedChangesUnderEachResolution) {
  // Rejecting drops the inserted text and puts the deleted words back at the deletion point.
  EXPECT_EQ(odtLines(letter(), R::rejectAll).front(), "Hello  worldsecret words.");
  EXPECT_EQ(odtLines(letter(), R::none).front(), "Hello inserted world.");

  // An insertion spanning paragraphs silences everything inside it when rejecting.
  const std::string spanning = trackedChanges +
                               "<text:p>one <text:change-start text:change-id=\"ct1\"/>two</text:p>"
                               "<text:p>three<text:change-end text:change-id=\"ct1\"/> four</text:p>";
  // The insertion runs from the middle of one paragraph to the middle of the next. Both remain as
  // lines of their own with what lies outside it; the paragraph break is not rejected along with
  // the text.
  EXPECT_EQ(odtLinesOf(spanning, R::rejectAll), (Lines{"one ", " four"}));
  EXPECT_EQ(odtLinesOf(spanning, R::acceptAll), (Lines{"one two", "three four"}));
  // A deletion point whose region is not a deletion, or is missing, restores nothing.
  EXPECT_EQ(odtLinesOf(trackedChanges + "<text:p>x<text:change text:change-id=\"ct1\"/><text:change "
                                        "text:change-id=\"nope\"/>y</text:p>",
                       R::rejectAll),
            Lines{"xy"});
}

TEST(VisibleContentODFText, MissingContentGivesEmptyContentAndBrokenContentThrows) {
  // A package without content.xml has nothing to read, which is an empty result and no error. A
  // content.xml that can't be parsed must throw instead, as the next checks require, so that
  // damage is not taken for an empty document.
  const VisibleContent none = VisibleContent::odfText(open(package(odtType, {{"styles.xml", content("")}})), R::none);
  EXPECT_TRUE(none.lines.empty());
  EXPECT_TRUE(none.sheets.empty());
  EXPECT_THROW(VisibleContent::odfText(open(package(odtType, {{"content.xml", "<office:document-content"}})), R::none),
               std::exception);
  EXPECT_THROW(VisibleContent::odfSheets(open(package(odsType, {{"content.xml", "<a><b></a>"}})), false),
               std::exception);
  EXPECT_TRUE(VisibleContent::odfSheets(open(package(odsType, {{"styles.xml", content("")}})), false).lines.empty());
}

// A run joins neighbouring cells of a row with equal text into one line such as "B3:D3=x". The
// cases fix what continues a run, what breaks it, and how repeated and hidden cells are counted.
TEST(VisibleContentODFSheets, RunsOfEqualNeighbouringCells) {
  struct Case {
    const char* what;
    std::string rows;
    // Column declarations placed before the rows. When empty, no column is declared and all are
    // visible.
    std::string columns;
    Lines expected;
  };
  // A hidden column doesn't break a run: x in B, y in hidden C and x in D read as B3:D3=x. An
  // empty visible column does, giving B1 and D1 separately. A repeated row is read once but keeps
  // its extent, so the row after 100 copies is number 101. A cell repeated over C to E with C
  // hidden starts its run at D.
  const std::vector<Case> cases = {
      {"three equal neighbours",
       row(emptyCell) + row(emptyCell) + row(emptyCell + cell("x") + cell("x") + cell("x")),
       "",
       {"B3:D3=x"}},
      {"hidden column between",
       row(emptyCell) + row(emptyCell) + row(emptyCell + cell("x") + cell("y") + cell("x")),
       columnsCHidden,
       {"B3:D3=x"}},
      {"empty visible column between", row(emptyCell + cell("x") + emptyCell + cell("x")), "", {"B1=x", "D1=x"}},
      {"repeated cell", row(cell("x", " table:number-columns-repeated=\"3\"")), "", {"A1:C1=x"}},
      {"repeated row read once",
       row(cell("r"), " table:number-rows-repeated=\"100\"") + row(cell("after")),
       "",
       {"A1=r", "A101=after"}},
      {"different texts", row(cell("a") + cell("b") + cell("b")), "", {"A1=a", "B1:C1=b"}},
      {"cell starting in a hidden column",
       row(emptyCell + emptyCell + cell("x", " table:number-columns-repeated=\"3\"")),
       columnsCHidden,
       {"D1:E1=x"}},
      {"cell wholly in hidden columns", row(emptyCell + emptyCell + cell("x")), columnsCHidden, {}},
      {"hidden row", row(cell("gone"), " table:visibility=\"collapse\"") + row(cell("kept")), "", {"A2=kept"}},
      {"invisible style and paragraphs",
       row(cell("white", " table:style-name=\"ceWhite\"") +
           "<table:table-cell><text:p>one</text:p><text:p>two</text:p></table:table-cell>"),
       "",
       {"B1=one\ntwo"}},
      {"column letters past Z",
       row("<table:table-cell table:number-columns-repeated=\"26\"/>" + cell("z")),
       "",
       {"AA1=z"}},
  };
  for (const Case& c : cases) {
    VisibleContent content = sheetsOf(table("T", c.columns + c.rows));
    // The sheet is listed in each case, also when no cell in it can be seen.
    EXPECT_EQ(content.sheets, Lines{"T"}) << c.what;
    EXPECT_EQ(content.lines["sheet:T"], c.expected) << c.what;
  }
}

TEST(VisibleContentODFSheets, HiddenTablesRowsAndColumnsAndTheUnhiddenReading) {
  // Covers the three levels of hiding: column C, a row filtered out instead of collapsed, and a
  // whole table. The table Empty is visible but has no text.
  const std::string tables = table("Shown", columnsCHidden + row(cell("a") + cell("b") + cell("c")) +
                                                row(cell("secret"), " table:visibility=\"filter\"")) +
                             table("Empty", row(emptyCell)) +
                             table("Hidden", row(cell("hidden sheet")), " table:style-name=\"taHidden\"");
  VisibleContent content = sheetsOf(tables);
  EXPECT_EQ(content.sheets, (Lines{"Shown", "Empty"}));
  EXPECT_EQ(content.lines["sheet:Shown"], (Lines{"A1=a", "B1=b"}));
  // A visible sheet without text is still named in content.sheets, with no lines of its own.
  EXPECT_EQ(content.lines["sheet:Empty"], Lines{});
  // Asks with count because the index operator would create the entry whose absence is being
  // checked.
  EXPECT_EQ(content.lines.count("sheet:Hidden"), 0u);
  // The cell lines come first and the sheet names after them, so an empty sheet contributes its
  // name alone.
  EXPECT_EQ(content.allText(), "A1=a\nB1=b\nShown\nEmpty");

  VisibleContent unhidden = sheetsOf(tables, true);
  EXPECT_EQ(unhidden.sheets, (Lines{"Shown", "Empty"}));
  // Column C and the filtered row now appear, while the hidden table stays out of both lists.
  EXPECT_EQ(unhidden.lines["sheet:Shown"], (Lines{"A1=a", "B1=b", "C1=c", "A2=secret"}));
}

// --- verification of real cleaned files ---

namespace {

// Read as a reader sees it, row 1 gives A1=Name and the run B1:D1=Total, which passes over hidden
// column C. Row 2 is collapsed. Row 3 gives A3 and D3, because its second cell is white and its
// third is empty. The second table is hidden altogether, so each secret is hidden in a different
// way.
const std::string spreadsheetBody =
    "<office:spreadsheet>" +
    table("Summary",
          columnsCHidden + row(cell("Name") + cell("Total") + cell("hidden column secret") + cell("Total")) +
              row(cell("hidden row secret"), " table:visibility=\"collapse\"") +
              row(cell("Ann") + cell("white secret", " table:style-name=\"ceWhite\"") + emptyCell + cell("12"))) +
    table("Data 2", row(cell("hidden sheet secret")), " table:style-name=\"taHidden\"") + "</office:spreadsheet>";

Bytes workbook() { return package(odsType, {{"content.xml", content(spreadsheetBody, sheetStyles)}}); }

// Keeps the temporary folder together with the outcome, whose url points to a file inside it. The
// output stays empty when the export delivered no file.
struct Delivered {
  exporttest::TempDir dir;
  Export::Outcome outcome;
  Bytes output;
};

// Cleans through the export with the real verification, as the command-line tool does.
std::unique_ptr<Delivered> exported(const std::string& name, const Bytes& original, const CleanChoices& choices) {
  auto d = std::make_unique<Delivered>();
  // The input lies in "in" and the result goes to "out", so the two can bear the same name without
  // one replacing the other.
  const auto input = d->dir.path / "in" / name;
  std::filesystem::create_directories(input.parent_path());
  ooxmltest::writeFile(input, original);
  d->outcome = Export::clean(input, d->dir.path / "out", choices, std::nullopt, false, false, Verifier::cleanVerify());
  // An export that delivers nothing leaves url empty. Callers that read the output therefore
  // assert on url first.
  if (d->outcome.url) d->output = ooxmltest::readFile(*d->outcome.url);
  return d;
}

// Cleans without export and without verification, so a test can alter the result or verify it
// under other choices. The findings handed to the cleaner come from the same package that is then
// cleaned.
Bytes cleanedWith(const Bytes& original, const CleanChoices& choices) {
  OfficePackage package = open(original);
  return Cleaner::clean(package, choices, Inspector::inspect(package, std::nullopt)).data;
}

// Returns null if no check has that id. The pointer leads into the verification passed in, so it
// is good only until that object is destroyed or assigned again; the tests fetch it anew after
// each verification.
const Verification::Check* checkOf(const Verification& v, const std::string& id) {
  for (const auto& c : v.checks)
    if (c.id == id) return &c;
  return nullptr;
}

// One line for each check, printed with a failed expectation so that the check at fault can be
// seen without running the test again.
std::string describe(const Verification& v) {
  std::string out;
  for (const auto& c : v.checks) out += c.id + " " + c.result + ": " + c.detail + "\n";
  return out;
}

CleanChoices everything(TC tracked) { return CleanChoices::sendingToTheOtherSide(tracked); }

}  // namespace

TEST(VisibleContentODFVerification, CleanedTextDocumentPassesThroughTheExport) {
  for (TC tracked : {TC::acceptAll, TC::rejectAll}) {
    // Rejecting needs changes that can be rejected within their paragraph.
    auto d = exported("Letter.odt", letter(), everything(tracked));
    // Fatal, because the expectations below read the output and would work on empty bytes without
    // it.
    ASSERT_TRUE(d->outcome.url) << describe(d->outcome.verification);
    EXPECT_EQ(d->outcome.verification.result, Verification::Result::passed) << describe(d->outcome.verification);
    const auto* v4 = checkOf(d->outcome.verification, "V-4");
    ASSERT_NE(v4, nullptr);
    EXPECT_EQ(v4->detail, "visible content matches the original after the chosen resolution");
    // The cleaned file must read as the original did under the chosen resolution. Only the first
    // line depends on the choice.
    const Lines expected = tracked == TC::acceptAll ? Lines{"Hello inserted world.",   "Visible end",  " shown",
                                                            "Heading one\ttwo\nthree", "Framed after", ""}
                                                    : Lines{"Hello  worldsecret words.", "Visible end",  " shown",
                                                            "Heading one\ttwo\nthree",   "Framed after", ""};
    // Read without any resolution: the choice must already be carried out in the text itself and
    // not left to the reader.
    EXPECT_EQ(odtLines(d->output, R::none), expected);
    EXPECT_EQ(d->outcome.report.verification.result, Verification::Result::passed);
  }
}

// Cleans the same workbook twice, once clearing the hidden cells and once unhiding them, and reads
// both results as a reader would.
TEST(VisibleContentODFVerification, CleanedSpreadsheetPassesThroughTheExport) {
  struct Case {
    CleanChoices::HiddenCells cells;
    Lines summary;
  };
  // Clearing keeps the grid as it was: "Ann" stays in A3 and the run B1:D1 still passes over
  // column C. Unhiding puts a visible C1 between the two totals, so the run falls apart into B1
  // and D1.
  for (const Case& c :
       std::vector<Case>{{CleanChoices::HiddenCells::clear, {"A1=Name", "B1:D1=Total", "A3=Ann", "D3=12"}},
                         // Unhiding shows what was hidden: the sheet may gain lines.
                         {CleanChoices::HiddenCells::unhide,
                          {"A1=Name", "B1=Total", "C1=hidden column secret", "D1=Total", "A2=hidden row secret",
                           "A3=Ann", "D3=12"}}}) {
    CleanChoices choices = everything(TC::acceptAll);
    choices.hiddenRowsAndColumns = c.cells;
    auto d = exported("Book.ods", workbook(), choices);
    ASSERT_TRUE(d->outcome.url) << describe(d->outcome.verification);
    // Asks only that the verification has not failed; the check of the visible content must pass
    // by itself in the next line.
    EXPECT_NE(d->outcome.verification.result, Verification::Result::failed) << describe(d->outcome.verification);
    EXPECT_EQ(checkOf(d->outcome.verification, "V-4")->result, "passed") << describe(d->outcome.verification);
    // Hidden parts are left out of this reading, so the unhidden row and column appear here only
    // if the clean has really made them visible.
    VisibleContent out = VisibleContent::odfSheets(open(d->output), false);
    // The hidden table is gone under both choices, since hiddenRowsAndColumns concerns rows and
    // columns alone.
    EXPECT_EQ(out.sheets, Lines{"Summary"});
    EXPECT_EQ(out.lines["sheet:Summary"], c.summary) << rawValue(c.cells);
  }
}

TEST(VisibleContentODFVerification, LeftoversAreCaughtByTheirChecks) {
  // A real cleaned output into which the material was put back, verified against the original.
  const CleanChoices strict = everything(TC::acceptAll);
  auto reinserted = [](const Bytes& cleaned, const std::string& before, const std::string& added) {
    OfficePackage package = open(cleaned);
    const auto& bytes = package.parts.at("content.xml");
    std::string xml(bytes.begin(), bytes.end());
    // The text goes in before the first occurrence of the marker. If the marker is missing, the
    // expectation names it before insert throws on npos.
    const auto at = xml.find(before);
    EXPECT_NE(at, std::string::npos) << before;
    xml.insert(at, added);
    package.set("content.xml", Bytes(xml.begin(), xml.end()));
    return package.write();
  };
  const Bytes cleanLetter = cleanedWith(letter(), strict);
  // The untouched output must pass first. Only then can a failure further down be put down to what
  // was added.
  ASSERT_EQ(Verifier::verifyClean(cleanLetter, letter(), strict).result, Verification::Result::passed);

  // A hidden paragraph left behind: hidden, so what a reader sees is unchanged.
  Verification v = Verifier::verifyClean(
      reinserted(cleanLetter, "</office:text>",
                 "<text:p><text:hidden-paragraph text:is-hidden=\"true\"/>Hidden paragraph text</text:p>"),
      letter(), strict);
  EXPECT_EQ(v.result, Verification::Result::failed);
  EXPECT_EQ(checkOf(v, "V-2")->detail, "still present: O-5 \u00d71 in content.xml") << describe(v);
  EXPECT_EQ(checkOf(v, "V-3")->detail, "removed values found in O-5 in content.xml") << describe(v);
  // The three checks are independent: V-2 names the finding and V-3 the values still in the file,
  // while V-4 compares what can be seen. A hidden paragraph adds no visible line, so V-4 passes
  // although the whole result is a failure.
  EXPECT_EQ(checkOf(v, "V-4")->result, "passed") << describe(v);

  // The tracked changes left: accepted, the text reads the same, but the record is found again
  // and the deleted words are still in the file.
  const std::string marks = "<text:change text:change-id=\"ct2\"/>";
  Bytes withChanges = reinserted(reinserted(cleanLetter, "<text:p", trackedChanges), "</text:p>", marks);
  v = Verifier::verifyClean(withChanges, letter(), strict);
  EXPECT_EQ(v.result, Verification::Result::failed);
  EXPECT_EQ(checkOf(v, "V-2")->detail, "still present: O-2 \u00d72 in content.xml") << describe(v);
  EXPECT_EQ(checkOf(v, "V-3")->detail, "removed values found in O-2 in content.xml") << describe(v);
  EXPECT_EQ(checkOf(v, "V-4")->result, "passed") << describe(v);
  // Rejected instead: the output still reads as accepted, which a reader would see.
  const CleanChoices rejecting = everything(TC::rejectAll);
  const Bytes cleanRejected = cleanedWith(letter(), rejecting);
  ASSERT_EQ(Verifier::verifyClean(cleanRejected, letter(), rejecting).result, Verification::Result::passed);
  // The output cleaned by accepting is verified as if rejecting had been chosen. No leftover is
  // involved here; the text itself is the wrong one.
  v = Verifier::verifyClean(cleanLetter, letter(), rejecting);
  EXPECT_EQ(v.result, Verification::Result::failed);
  // One line, because the letter has a single paragraph with tracked changes: "Hello inserted
  // world." stands where "Hello  worldsecret words." is due. The other five lines agree.
  EXPECT_EQ(checkOf(v, "V-4")->detail, "differs in content.xml (1 line)") << describe(v);

  // A hidden table left behind.
  CleanChoices keepSheets = strict;
  // The clean is told to keep hidden sheets while the verification below uses the strict choices,
  // so the hidden table counts as left behind. It was not visible in the original either, which is
  // why V-4 still passes.
  keepSheets.hiddenSheets = CleanChoices::HiddenSheets::keep;
  v = Verifier::verifyClean(cleanedWith(workbook(), keepSheets), workbook(), strict);
  EXPECT_EQ(v.result, Verification::Result::failed);
  EXPECT_EQ(checkOf(v, "V-2")->detail, "still present: S-1 \u00d71 in content.xml") << describe(v);
  EXPECT_EQ(checkOf(v, "V-3")->detail, "removed values found in S-1 in content.xml") << describe(v);
  EXPECT_EQ(checkOf(v, "V-4")->result, "passed") << describe(v);
  // A visible cell lost by the clean changes its sheet.
  const Bytes cleanBook = cleanedWith(workbook(), strict);
  OfficePackage lost = open(cleanBook);
  const auto& bytes = lost.parts.at("content.xml");
  std::string xml(bytes.begin(), bytes.end());
  // The angle brackets are part of the search, so just the text of the cell is matched, and an
  // empty but well-formed paragraph remains. With A3=Ann gone, D3=12 moves up from fourth to third
  // place, so the third and fourth places both differ from the original.
  xml.replace(xml.find(">Ann<"), 5, "><");
  lost.set("content.xml", Bytes(xml.begin(), xml.end()));
  v = Verifier::verifyClean(lost.write(), workbook(), strict);
  EXPECT_EQ(checkOf(v, "V-4")->detail, "differs in sheet:Summary (2 lines)") << describe(v);
}

TEST(VisibleContentODFVerification, RejectedParagraphDeletionIsReadWhereItIsPutBack) {
  // A deletion point between paragraphs (a whole paragraph deleted): rejecting it puts the
  // paragraph back there, so the source read under rejection must show it there too.
  const std::string body =
      "<office:text><text:tracked-changes><text:changed-region text:id=\"d1\"><text:deletion>"
      "<office:change-info><dc:creator>Bob</dc:creator><dc:date>2024-01-02T00:00:00</dc:date>"
      "</office:change-info><text:p>a whole <text:span text:style-name=\"Hid\">x</text:span>"
      "deleted paragraph</text:p><text:p text:style-name=\"Hid\">hidden</text:p></text:deletion>"
      "</text:changed-region></text:tracked-changes>"
      "<text:p>before</text:p><text:change text:change-id=\"d1\"/><text:p>after</text:p></office:text>";
  const Bytes original = package(odtType, {{"content.xml", content(body, hiddenStyle)}});
  // Rejecting restores the paragraph as a line of its own between its neighbours. Hiding still
  // applies inside the restored text: the span with x is dropped, and the second deleted
  // paragraph, hidden as a whole, gives no line.
  EXPECT_EQ(odtLines(original, R::rejectAll), (Lines{"before", "a whole deleted paragraph", "after"}));
  EXPECT_EQ(odtLines(original, R::acceptAll), (Lines{"before", "after"}));
  // A deletion point between paragraphs must not leave an empty line behind when nothing is
  // restored.
  EXPECT_EQ(odtLines(original, R::none), (Lines{"before", "after"}));
  // Sends the file through the full export under both choices. Under rejection the verification
  // can pass only if the original is read with the paragraph at the very place where the clean
  // puts it back.
  for (TC tracked : {TC::acceptAll, TC::rejectAll}) {
    auto d = exported("Deleted.odt", original, everything(tracked));
    EXPECT_EQ(d->outcome.verification.result, Verification::Result::passed) << describe(d->outcome.verification);
  }
}

// Runs files from the corpora through the same path as the built ones, for structures that the
// short bodies above don't have.
TEST(VisibleContentODFVerification, CorpusDocumentsCleanedAndVerified) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  struct Case {
    const char* name;
    TC tracked;
  };
  // revision.odt holds an insertion across paragraphs, which rejecting refuses before any output.
  for (const Case& c : std::vector<Case>{{"dirty.odt", TC::acceptAll},
                                         {"dirty.odt", TC::rejectAll},
                                         {"revision.odt", TC::acceptAll},
                                         {"embedded.odt", TC::acceptAll},
                                         {"embedded.odt", TC::rejectAll}}) {
    const Bytes original = ooxmltest::readFile(std::filesystem::path(CALVERIN_CORPORA_DIR) / "office-mat2" / c.name);
    auto d = exported(c.name, original, everything(c.tracked));
    // Stops at the first file without a result and names it, since the reading below needs its
    // output.
    ASSERT_TRUE(d->outcome.url) << c.name << "\n" << describe(d->outcome.verification);
    EXPECT_EQ(d->outcome.verification.result, Verification::Result::passed) << c.name << "\n"
                                                                            << describe(d->outcome.verification);
    // Guards against a hollow pass: an output without lines would fail here, and one without
    // content.xml would make at() throw.
    EXPECT_FALSE(VisibleContent::odfText(open(d->output), R::none).lines.at("content.xml").empty()) << c.name;
  }
}

}  // namespace visible_content_odf_tests
