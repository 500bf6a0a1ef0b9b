#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Intake/PDFRasteriser.h>
#include <calverin/kit/Intake/TextLayer.h>

#include <gtest/gtest.h>

#include "../Support/PdfObjects.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace pdf_rasteriser_tests {

using namespace calverin::kit;

namespace {
const PDFRasteriser rasteriser{300, {200, 600}, 80'000'000};
PDFPageFacts page(double w, double h, int rotation = 0, std::optional<std::int64_t> image = std::nullopt) {
  return PDFPageFacts{w, h, rotation, image};
}
}  // namespace

TEST(PDFRasteriser, ResolutionFromTheWidestImageWhenPlausible) {
  struct Case {
    std::optional<std::int64_t> imageWidth;
    double dpi;
  };
  for (const Case& c : std::vector<Case>{{2550, 300},
                                         {2125, 250},
                                         {1275, 300},
                                         {7650, 300},
                                         {1700, 200},
                                         {5100, 600},
                                         {std::nullopt, 300},
                                         {0, 300}}) {
    EXPECT_DOUBLE_EQ(rasteriser.plan(page(612, 792, 0, c.imageWidth)).dpi, c.dpi) << c.imageWidth.value_or(-1);
  }
}

TEST(PDFRasteriser, SizesRotationAndBudget) {
  const auto a4 = rasteriser.plan(page(595.28, 841.89));
  EXPECT_EQ(a4.width, 2480);
  EXPECT_EQ(a4.height, 3508);
  for (int rotation : {90, -270, 270}) {
    const auto turned = rasteriser.plan(page(595.28, 841.89, rotation));
    EXPECT_EQ(turned.width, 3508) << rotation;
    EXPECT_EQ(turned.height, 2480) << rotation;
  }
  PDFRasteriser tight = rasteriser;
  tight.maximumPixelsPerUnit = 2480 * 3508;
  EXPECT_NO_THROW(tight.plan(page(595.28, 841.89)));
  tight.maximumPixelsPerUnit -= 1;
  try {
    tight.plan(page(595.28, 841.89));
    FAIL();
  } catch (const RasteriserError& e) {
    EXPECT_EQ(e.kind(), RasteriserError::Case::unitTooLarge);
    EXPECT_EQ(e.pixels(), 2480 * 3508);
    EXPECT_EQ(e.limit(), 2480 * 3508 - 1);
  }
  EXPECT_EQ(rasteriser.plan(page(0, 792)).width, 0);
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan(""), 1e300}) {
    EXPECT_THROW(rasteriser.plan(page(bad, 792)), RasteriserError);
  }
}

TEST(TextLayer, RotationTableTakesBoxesToTheDisplayedPage) {
  // A word at the bottom left of an unrotated 100 × 200 page.
  const auto r0 = TextLayer::normaliseUnrotated(0, 0, 10, 20, 0, 0, 100, 200, 0);
  EXPECT_DOUBLE_EQ(r0.y, 0.9);
  const auto r90 = TextLayer::normaliseUnrotated(0, 0, 10, 20, 0, 0, 100, 200, 90);
  EXPECT_NEAR(r90.x, 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(r90.y, 0.0);
  EXPECT_DOUBLE_EQ(r90.width, 0.1);
  EXPECT_DOUBLE_EQ(r90.height, 0.1);
  const auto r180 = TextLayer::normaliseUnrotated(0, 0, 10, 20, 0, 0, 100, 200, -180);
  EXPECT_DOUBLE_EQ(r180.x, 0.9);
  EXPECT_NEAR(r180.y, 0.0, 1e-12);
}

namespace {
// A one-page PDF of `lines`, each of the same words, in `font` at 10 points with `leading`
// between baselines, the page shown turned by `rotation`.
std::vector<std::uint8_t> paragraphPDF(const std::string& font, double leading, int rotation, int lines) {
  std::string content = "BT /F1 10 Tf 72 760 Td " + std::to_string(leading) + " TL";
  for (int i = 0; i < lines; ++i) content += " (Paying Margaret Okonkwo by giro) Tj T*";
  content += " ET";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /" + font + " >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Rotate " + std::to_string(rotation) +
          " /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  const std::string out = testpdf::pdfOf(objects);
  return {out.begin(), out.end()};
}
}  // namespace

// A word's box takes its whole line, but where lines are set close it stops at the next line's
// glyphs, so that boxes of one line never reach into the descenders above it or the letters below,
// whichever way the page is shown.
TEST(TextLayer, BoxesTakeTheirLineButNotTheNext) {
  struct Case {
    const char* font;
    double leading;
    bool stopped;  // the lines stand closer than whole-line boxes are thick
  };
  const Case cases[] = {{"Times-Roman", 11.5, true}, {"Helvetica", 11.0, true}, {"Helvetica", 18, false}};
  for (const Case& c : cases) {
    for (const int rotation : {0, 90, 180, 270}) {
      SCOPED_TRACE(std::string(c.font) + " leading " + std::to_string(c.leading) + " turned " +
                   std::to_string(rotation));
      const LoadedDocument document =
          LoadedDocument::load(paragraphPDF(c.font, c.leading, rotation, 4), "p.pdf",
                               LoadedDocument::declaredType("pdf"), rasteriser, std::nullopt, 10);
      const auto words = document.words(0);
      ASSERT_EQ(words.size(), 20u);
      const bool turned = rotation % 180 != 0;
      const double width = turned ? 842 : 595, height = turned ? 595 : 842;
      // A box's thickness across its line, in points.
      const auto across = [&](const TextLayerWord& w) {
        return turned ? w.bounds.width * width : w.bounds.height * height;
      };
      // The first line has no line above it to stop at: it shows the whole line's thickness.
      const double whole = across(words[0]);
      EXPECT_GT(whole, 12.0);
      for (std::size_t i = 0; i < words.size(); ++i) {
        const auto& w = words[i];
        EXPECT_EQ(w.quarterTurns, rotation / 90) << w.text;
        // Never thinner than the glyphs, a 10-point font's 9 points at the least.
        EXPECT_GE(across(w), 8.9) << w.text;
        if (!c.stopped) {
          EXPECT_NEAR(across(w), whole, 0.01) << w.text;
        }
        // Set solid, the lines' boxes take a line spacing each, from the glyphs of the line above
        // down to the glyphs of their own line.
        if (c.stopped && i >= 5 && i < 15) {
          EXPECT_NEAR(across(w), c.leading, 0.05) << w.text;
        }
        // The same word on the next line stands right across from this one.
        if (i + 5 >= words.size()) continue;
        const auto& next = words[i + 5];
        ASSERT_EQ(next.text, w.text);
        const double overlapX =
            std::min(w.bounds.maxX(), next.bounds.maxX()) - std::max(w.bounds.minX(), next.bounds.minX());
        const double overlapY =
            std::min(w.bounds.maxY(), next.bounds.maxY()) - std::max(w.bounds.minY(), next.bounds.minY());
        EXPECT_FALSE(overlapX > 1e-9 && overlapY > 1e-9) << w.text;
      }
    }
  }
}

TEST(ScriptCoverage, LanguagesCoverTheirScripts) {
  const std::vector<std::string> texts{"안녕", "Ωmega", "12-34!", "漢字", "かな", "plain"};
  EXPECT_EQ(ScriptCoverage::uncoveredCount(texts, {"en-US", "nl"}), 4u);
  EXPECT_EQ(ScriptCoverage::uncoveredCount(texts, {"en-US", "ko"}), 2u);
  EXPECT_EQ(ScriptCoverage::uncoveredCount(texts, {"ja"}), 2u);
  EXPECT_TRUE(ScriptCoverage::coveredScripts({"zh-TW"}).count("Hani"));
}

}  // namespace pdf_rasteriser_tests
