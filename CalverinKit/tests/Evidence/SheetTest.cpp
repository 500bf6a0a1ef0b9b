/*
 * Renders sheets to real PDF files and inspects them with outside tools: qpdf, pdfinfo, pdffonts,
 * pdftotext and Python's pikepdf, which must all be installed. The drawing tests share drawAll,
 * which puts the same content on a sheet and returns the PDF as bytes; they differ in the language
 * and in the fonts passed in. Later tests call the tag pass and the fingerprint helper directly,
 * or set the sheet's vertical position by hand to force page breaks.
 */
#include "EvidenceTestSupport.h"

#include <calverin/kit/Evidence/ReportID.h>
#include <calverin/kit/Evidence/Sheet.h>

#include <gtest/gtest.h>

namespace calverin::kit {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::run;

// Long enough that it cannot fit on one page. The running number lets a test look for the start,
// middle and end separately.
std::string longParagraph() {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "Sentence " + std::to_string(i) + " of a long paragraph that runs on. ";
  return text;
}

// The callback draws while Sheet::render runs.
std::string drawAll(const RedactionReportV3& report, EvidenceContext context, const BrandFonts& fonts) {
  return Sheet::render(
      "Test sheet", report, context, false,
      [&](Sheet& sheet) {
        sheet.title("A title");
        sheet.lede("A lede");
        sheet.summaryBox({"QEV-TEST-01",
                          {{"Redacted", 3}, {"Left visible", 1}},
                          "one.pdf",
                          "Pages: 2",
                          std::nullopt,
                          "Each file's SHA-256 is in the table of files below.",
                          "1 January 2026",
                          "RECEIVED"});
        sheet.heading("A heading");
        sheet.pairs({{"Label", "Value"}, {"Empty", ""}});
        sheet.paragraph(longParagraph());
        sheet.bullet("A bullet");
        std::vector<std::vector<std::string>> rows;
        // Eighty rows make the table break across pages as well; "cell 79" is the last one and
        // proves that none was cut off at the end.
        for (int i = 0; i < 80; ++i) rows.push_back({std::to_string(i), "cell " + std::to_string(i)});
        // The widths are shares of the table's width and add up to 1.
        sheet.table({"No.", "Text"}, rows, {0.2, 0.8});
        sheet.field("Field", "value", true);
      },
      fonts);
}

// GoogleTest builds a new fixture object for each test, so the report and the folder are never
// shared between tests.
class SheetTest : public ::testing::Test {
protected:
  void SetUp() override {
    report_ =
        testing::report({testing::document("d1", {testing::unit(0)}, "sha256:0a1b2c3d4e5f" + std::string(52, '0'))});
  }
  RedactionReportV3 report_;
  testing::TempDir dir_;
};

TEST_F(SheetTest, WritesTaggedPDFWithEmbeddedReportFonts) {
  EvidenceContext context;
  context.language = EvidenceLanguage::nl;
  const fs::path pdf = dir_.path / "sheet.pdf";
  testing::writeFile(pdf, drawAll(report_, context, BrandFonts::shared()));
  ASSERT_TRUE(BrandFonts::shared().registered());

  // qpdf also exits with a non-zero status for mere warnings, so a status of 0 is a strict check.
  const auto check = run("qpdf --check " + quoted(pdf));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
  const auto info = run("pdfinfo " + quoted(pdf));
  // pdfinfo pads its labels to a fixed column, so the run of spaces is part of the match.
  EXPECT_NE(info.output.find("Tagged:          yes"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("595 x 842 pts"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Title:           Test sheet"), std::string::npos) << info.output;
  const auto fonts = run("pdffonts " + quoted(pdf));
  EXPECT_NE(fonts.output.find("SourceSerif4-Regular"), std::string::npos) << fonts.output;
  EXPECT_NE(fonts.output.find("SourceCodePro-Semibold"), std::string::npos) << fonts.output;
  // A "no" in any of pdffonts' yes/no columns fails this, not just the one for embedding.
  EXPECT_EQ(fonts.output.find(" no  "), std::string::npos) << "every font embedded:\n" << fonts.output;

  // Walks the structure tree from its root. Each element must carry the language "nl" itself;
  // entries without /S, such as marked-content numbers, end the recursion. It prints the number of
  // elements, the number with ActualText, and the first such text. The script stands inside double
  // quotes for the shell, so its own strings use single quotes.
  const auto tags =
      run("/usr/bin/python3 -c \"import pikepdf,sys\n"
          "p=pikepdf.open(sys.argv[1]);r=p.Root;assert str(r.Lang)=='nl'\n"
          "n=0;a=[]\n"
          "def walk(k):\n"
          "  global n\n"
          "  if isinstance(k,pikepdf.Array):\n"
          "    [walk(x) for x in k];return\n"
          "  if not isinstance(k,pikepdf.Dictionary) or '/S' not in k: return\n"
          "  assert str(k.Lang)=='nl',k.S;n+=1\n"
          "  if '/ActualText' in k: a.append(str(k.ActualText))\n"
          "  if '/K' in k: walk(k.K)\n"
          "walk(r.StructTreeRoot.K);print(n,len(a));print(a[0])\" " +
          quoted(pdf));
  ASSERT_EQ(tags.status, 0) << tags.output;
  // The leading " 1" is the count of ActualText entries: only the summary box has one. Its text
  // runs from the file name straight to the hash note, without "Pages: 2" in between.
  EXPECT_NE(tags.output.find(" 1\nQEV-TEST-01. Redacted: 3. Left visible: 1. one.pdf. Each file"), std::string::npos)
      << tags.output;
}

TEST_F(SheetTest, LongParagraphFlowsOntoFurtherPagesWhole) {
  const fs::path pdf = dir_.path / "long.pdf";
  testing::writeFile(pdf, drawAll(report_, {}, BrandFonts::shared()));
  const auto text = run("pdftotext -layout " + quoted(pdf) + " -");
  ASSERT_EQ(text.status, 0);
  for (int i : {0, 150, 399}) {
    EXPECT_NE(text.output.find("Sentence " + std::to_string(i) + " of"), std::string::npos) << i;
  }
  // Every table row and the running header with the identifier on each page.
  EXPECT_NE(text.output.find("cell 79"), std::string::npos);
  const auto pages = run("pdfinfo " + quoted(pdf) + " | grep Pages");
  // The number follows the last space in the line, and stoi stops at the newline behind it.
  const int count = std::stoi(pages.output.substr(pages.output.find_last_of(' ') + 1));
  ASSERT_GE(count, 3);
  // The header shows the identifier made from the report, not the "QEV-TEST-01" that drawAll
  // passes to the summary box.
  const std::string id = *ReportID::make(report_);
  for (int p = 1; p <= count; ++p) {
    // The same number for first and last page extracts just that page, so a header missing from
    // one page cannot hide behind another.
    const auto page = run("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " " + quoted(pdf) + " -");
    EXPECT_NE(page.output.find("REPORT " + id + " \u00B7 PAGE " + std::to_string(p)), std::string::npos) << p;
  }
}

TEST_F(SheetTest, WithoutReportFontsFallsBackAndKeepsTags) {
  // Kept for the whole run: the drawing libraries cache faces of a font configuration until exit.
  static const BrandFonts& none = *new BrandFonts(std::nullopt);
  EXPECT_FALSE(none.registered());
  EXPECT_NE(none.font(BrandFonts::serifSemibold, "Helvetica-Bold", 22).postScriptName, "SourceSerif4-Semibold");
  const fs::path pdf = dir_.path / "fallback.pdf";
  testing::writeFile(pdf, drawAll(report_, {}, none));
  const auto fonts = run("pdffonts " + quoted(pdf));
  // Without the report fonts the Helvetica names are used, and these resolve to NimbusSans here.
  EXPECT_NE(fonts.output.find("NimbusSans"), std::string::npos) << fonts.output;
  EXPECT_EQ(fonts.output.find("SourceSerif4"), std::string::npos) << fonts.output;
  const auto info = run("pdfinfo " + quoted(pdf));
  EXPECT_NE(info.output.find("Tagged:          yes"), std::string::npos) << info.output;
  const auto check = run("qpdf --check " + quoted(pdf));
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(SheetTest, RegistersOnlyLowerCaseOtfFiles) {
  testing::TempDir fontsDir;
  // The font itself is valid; only the upper-case extension differs.
  fs::copy_file(fs::path(CALVERIN_RESOURCES_DIR) / "Fonts" / "SourceSerif4-Regular.otf",
                fontsDir.path / "SourceSerif4-Regular.OTF");
  static const BrandFonts& upper = *new BrandFonts(fontsDir.path);
  // True although the one file in the folder was passed over, so registered() does not prove that
  // a given face can be found.
  EXPECT_TRUE(upper.registered());
  EXPECT_NE(upper.font(BrandFonts::serifRegular, "Helvetica", 10).postScriptName, "SourceSerif4-Regular");
  // The shared instance still finds its own faces after another one has been set up.
  EXPECT_EQ(BrandFonts::shared().font(BrandFonts::serifSemibold, "Helvetica-Bold", 22).postScriptName,
            "SourceSerif4-Semibold");
  EXPECT_EQ(BrandFonts::shared().font(BrandFonts::serifSemibold, "Helvetica-Bold", 22).size, 22);
}

TEST_F(SheetTest, TagPassWorksOnFilesOfAnyLayout) {
  // The fast pass needs the drawing library's own layout; a file with object streams takes the
  // general path and ends up the same.
  const fs::path plain = dir_.path / "plain.pdf";
  const fs::path packed = dir_.path / "packed.pdf";
  testing::writeFile(plain, drawAll(report_, {}, BrandFonts::shared()));
  // Packs the objects into compressed streams, which removes the plain layout the fast pass looks
  // for.
  ASSERT_EQ(run("qpdf --object-streams=generate " + quoted(plain) + " " + quoted(packed)).status, 0);
  const fs::path relabelled = dir_.path / "fr.pdf";
  testing::writeFile(relabelled, Sheet::finishTags(testing::readFile(packed), "fr", {"Summary"}));
  EXPECT_EQ(run("qpdf --check " + quoted(relabelled)).status, 0);
  // Collects the structure elements from all objects instead of walking the tree. A single element
  // left in the earlier language would show up as a second entry in the set.
  const auto langs =
      run("/usr/bin/python3 -c \"import pikepdf,sys\np=pikepdf.open(sys.argv[1])\n"
          "s=[o for o in p.objects if isinstance(o,pikepdf.Dictionary) and o.get('/Type')=='/StructElem']\n"
          "print(len(s)>100, sorted(set(str(o.Lang) for o in s)), str(p.Root.Lang))\" " +
          quoted(relabelled));
  EXPECT_EQ(langs.output, "True ['fr'] fr\n") << langs.output;
  EXPECT_THROW(Sheet::finishTags("not a pdf", "en", {}), ReportRenderError);
}

TEST_F(SheetTest, PageBoxesAndFingerprints) {
  EXPECT_EQ(landscapeBox(PaperSize::letter), (PageBox{792, 612}));
  EXPECT_EQ(box(PaperSize::a4), (PageBox{595, 842}));
  const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  // The first 32 digits appear in groups of four, then an ellipsis and the last four.
  EXPECT_EQ(Sheet::fingerprint(hex), "0123 4567 89ab cdef 0123 4567 89ab cdef \u2026 cdef");
  EXPECT_EQ(Sheet::fingerprint("sha256:" + hex), Sheet::fingerprint(hex));
  // With 36 digits the first 32 and the last four already cover everything, so all nine groups
  // appear without an ellipsis.
  EXPECT_EQ(Sheet::fingerprint(hex.substr(0, 36)), "0123 4567 89ab cdef 0123 4567 89ab cdef 0123");
}

TEST_F(SheetTest, ShortTablesMoveWholeAndRowsMustMatchColumns) {
  std::vector<double> widths{0.5, 0.5};
  Sheet::render("t", report_, {}, false, [&](Sheet& sheet) {
    // The position counts down towards the bottom margin at 56, so this leaves 70 points on the
    // page.
    sheet.y = 56 + 70;  // fewer than 74 points left
    sheet.table({"a", "b"}, std::vector<std::vector<std::string>>(5, {"1", "2"}), widths);
    EXPECT_EQ(sheet.page, 2);
    sheet.y = 56 + 70;
    sheet.table({"a", "b"}, std::vector<std::vector<std::string>>(6, {"1", "2"}), widths);
    EXPECT_EQ(sheet.page, 3);  // started where it was and broke inside
    // One cell for two widths is refused instead of being padded.
    EXPECT_THROW(sheet.tableRow({"only one"}, widths, false), std::invalid_argument);
    const double before = sheet.y;
    sheet.paragraph("");
    EXPECT_EQ(sheet.y, before);
    // Unlike an empty paragraph, a pair with an empty value still takes a line of 14 points.
    sheet.pairs({{"Label", ""}});
    EXPECT_EQ(sheet.y, before - 14);
  });
}

}  // namespace
}  // namespace calverin::kit
