#include <calverin/kit/Intake/PDFRasteriser.h>
#include <calverin/kit/Intake/TextLayer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

TEST(ScriptCoverage, LanguagesCoverTheirScripts) {
  const std::vector<std::string> texts{"안녕", "Ωmega", "12-34!", "漢字", "かな", "plain"};
  EXPECT_EQ(ScriptCoverage::uncoveredCount(texts, {"en-US", "nl"}), 4u);
  EXPECT_EQ(ScriptCoverage::uncoveredCount(texts, {"en-US", "ko"}), 2u);
  EXPECT_EQ(ScriptCoverage::uncoveredCount(texts, {"ja"}), 2u);
  EXPECT_TRUE(ScriptCoverage::coveredScripts({"zh-TW"}).count("Hani"));
}

}  // namespace pdf_rasteriser_tests
