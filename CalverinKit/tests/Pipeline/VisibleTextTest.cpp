/*
 * Paints small synthetic pages and checks what is left of a word box once dark fills are taken out
 * of it. Most tests draw on a Page, then hand visibleParts the word box, the claimed fill boxes
 * and the raster, so a claimed box cuts the word only where the pixels bear it out. The remaining
 * tests cover the conversion from boxes to pixel spans and from images to rasters.
 */
#include <calverin/kit/Pipeline/VisibleText.h>

#include <gtest/gtest.h>

namespace calverin::kit {
// A namespace of its own: compiled as one with files that take the detection engine's Rect into
// the kit's unnamed namespace.
namespace visible_text_tests {

using namespace VisibleText;
using Rect = VisibleText::Rect;

// A 200 × 100 page: white paper, a word box from x 40 to 160 and y 40 to 60 (pixels).
struct Page {
  platform::Image image{200, 100, platform::Image::Format::rgbx8};
  explicit Page(std::uint8_t paper = 255) { image.fill(paper, paper, paper); }
  void black(int x, int y, int w, int h) { image.fillRect(x, y, w, h, 0, 0, 0); }
  // The dereference relies on the image having pixels; an empty image yields no raster, as
  // EmptyImageHasNoRaster shows.
  Raster raster() const { return *VisibleText::raster(image); }
};

// Turns pixels into fractions of the page, so 200 and 100 must match the size of Page's image.
// kWord becomes x 0.2, y 0.4, width 0.6, height 0.2.
Rect px(double x, double y, double w, double h) { return {x / 200, y / 100, w / 200, h / 100}; }
const Rect kWord = px(40, 40, 120, 20);

TEST(VisibleTextTest, WordWhollyUnderAFillBecomesOneEmptyBox) {
  Page page;
  page.black(30, 30, 140, 40);
  const auto parts = visibleParts(kWord, {px(30, 30, 140, 40)}, page.raster());
  // A fully hidden word still gives one entry, not an empty list.
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_TRUE(parts[0].isEmpty());
}

TEST(VisibleTextTest, FillOverTheLeftThirdLeavesTheRest) {
  Page page;
  page.black(30, 30, 50, 40);
  const auto parts = visibleParts(kWord, {px(30, 30, 50, 40)}, page.raster());
  ASSERT_EQ(parts.size(), 1u);
  // The fill spans x 30 to 80 and the word starts at 40, so 80 to 160 remains.
  EXPECT_NEAR(parts[0].x, 80.0 / 200, 1e-9);
  EXPECT_NEAR(parts[0].maxX(), 160.0 / 200, 1e-9);
}

TEST(VisibleTextTest, FillInTheMiddleSplitsTheWord) {
  Page page;
  page.black(90, 35, 20, 30);
  const auto parts = visibleParts(kWord, {px(90, 35, 20, 30)}, page.raster());
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_NEAR(parts[0].maxX(), 90.0 / 200, 1e-9);
  EXPECT_NEAR(parts[1].x, 110.0 / 200, 1e-9);
}

TEST(VisibleTextTest, NothingIsCutWithoutProof) {
  {
    Page dark(120);  // paper too dark to judge
    dark.black(90, 35, 20, 30);
    EXPECT_EQ(visibleParts(kWord, {px(90, 35, 20, 30)}, dark.raster()).size(), 1u);
  }
  {
    Page half;
    half.black(90, 35, 20, 15);  // covers the upper half only
    // The fill ends at y 50 and the word at 60, so the box must come back unchanged.
    EXPECT_EQ(visibleParts(kWord, {px(90, 35, 20, 15)}, half.raster()).front(), kWord);
  }
  {
    Page frame;  // an outline, not a fill
    frame.black(90, 35, 20, 2);
    frame.black(90, 63, 20, 2);
    frame.black(90, 35, 2, 30);
    frame.black(108, 35, 2, 30);
    EXPECT_EQ(visibleParts(kWord, {px(90, 35, 20, 30)}, frame.raster()).size(), 1u);
  }
  {
    Page ink;  // text printed right beside the fill
    ink.black(90, 35, 20, 30);
    // Two pixels to the right of the fill, which ends at x 110.
    ink.black(112, 45, 2, 5);
    EXPECT_EQ(visibleParts(kWord, {px(90, 35, 20, 30)}, ink.raster()).size(), 1u);
  }
}

TEST(VisibleTextTest, EmptyImageHasNoRaster) { EXPECT_FALSE(raster(platform::Image()).has_value()); }

TEST(VisibleTextTest, PixelSpansSnapNearWholeNumbers) {
  const auto span = pixelSpan({0.1004, 0.2, 0.3, 0.4}, 100, 10);
  EXPECT_EQ(span.firstColumn, 10);
  EXPECT_EQ(span.endColumn, 41);
  EXPECT_EQ(span.firstRow, 2);
  // In doubles 0.2 + 0.4 lands just above 0.6, so plain rounding up would give row 7. The column
  // end, 40.04, is far enough from 40 to round up to 41.
  EXPECT_EQ(span.endRow, 6);
}

TEST(VisibleTextTest, EveryFormatGivesTheColoursAsDrawnOverWhite) {
  platform::Image rgbx(3, 2, platform::Image::Format::rgbx8), rgba(3, 2, platform::Image::Format::rgba8),
      grey(3, 2, platform::Image::Format::gray8);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const auto v = static_cast<std::uint8_t>(40 * (3 * y + x));
      const std::uint8_t colour[4] = {v, static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v + 2), 255};
      std::copy_n(colour, 4, rgbx.row(y) + 4 * x);
      std::copy_n(colour, 4, rgba.row(y) + 4 * x);
      grey.row(y)[x] = v;
    }
  }
  rgba.row(1)[4 * 2 + 3] = 0;  // transparent: reads as paper
  const auto a = raster(rgbx), b = raster(rgba), g = raster(grey);
  ASSERT_TRUE(a && b && g);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const auto v = 40 * (3 * y + x);
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(a->at(x, y)[c], v + c);
        // The pixel at x 2, y 1 still stores 200, 201, 202, but with alpha 0 each channel must
        // read 255.
        EXPECT_EQ(b->at(x, y)[c], y == 1 && x == 2 ? 255 : v + c);
        EXPECT_EQ(g->at(x, y)[c], v);
      }
    }
  }
}

}  // namespace visible_text_tests
}  // namespace calverin::kit
