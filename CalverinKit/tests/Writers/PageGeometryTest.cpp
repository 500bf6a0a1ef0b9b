#include "calverin/kit/Writers/PageGeometry.h"

// Both headers in one translation unit: the rasteriser's page facts and the viewer's geometry are
// two types with two names, never two meanings of one name.
#include "calverin/kit/Intake/PDFRasteriser.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace calverin::kit {
namespace {

TEST(PageGeometry, OneTypeOfThatName) {
  static_assert(!std::is_same_v<PageGeometry, PDFPageFacts>);
  static_assert(!std::is_default_constructible_v<PageGeometry>);  // the viewer's, built from a view
  const PDFPageFacts facts{612, 792, 90, 2550};
  EXPECT_EQ(PDFRasteriser::nativeResolution(facts), 300.0);
  EXPECT_EQ(PageGeometry(1, {facts.cropWidth, facts.cropHeight}, {612, 792}, 0).pageFrame, (UnitRect{0, 0, 612, 792}));
}

TEST(PageGeometry, FitsCentresAndZooms) {
  EXPECT_EQ(PageGeometry(1, {600, 800}, {1000, 1000}, 0).pageFrame, (UnitRect{125, 0, 750, 1000}));
  EXPECT_EQ(PageGeometry(1, {600, 800}, {1000, 1000}, 100).pageFrame, (UnitRect{200, 100, 600, 800}));
  EXPECT_EQ(PageGeometry(0, {600, 800}, {1000, 1000}, 100), PageGeometry(-3, {600, 800}, {1000, 1000}, 100));
  EXPECT_DOUBLE_EQ(PageGeometry(0, {600, 800}, {1000, 1000}, 100).pageFrame.width, 6);
  EXPECT_DOUBLE_EQ(PageGeometry(1, {0, 0}, {0, 0}, 5).pageFrame.width, 0);  // page side 0 acts as 1, view as 1 point
  EXPECT_DOUBLE_EQ(PageGeometry(1, {2, 2}, {0, 0}, 5).pageFrame.width, 1);
}

TEST(PageGeometry, ConvertsAndClampsToThePage) {
  const PageGeometry g(1, {600, 800}, {1000, 1000}, 100);
  EXPECT_EQ(g.viewRect({0, 0, 1, 1}), g.pageFrame);
  EXPECT_EQ(g.normalisedRect(g.pageFrame), (UnitRect{0, 0, 1, 1}));
  EXPECT_EQ(g.normalisedPoint({0, 0}), (PageGeometry::Point{0, 0}));
  EXPECT_EQ(g.normalisedPoint({5000, 5000}), (PageGeometry::Point{1, 1}));
  const auto cut = g.normalisedRect({500, 500, 1000, 10});
  EXPECT_DOUBLE_EQ(cut.x + cut.width, 1);
  const auto past = g.normalisedRect({900, 500, 50, 10});
  EXPECT_EQ(past.x, 1);
  EXPECT_EQ(past.width, 0);
  PageGeometry tiny(1, {1, 1}, {1, 1}, 0);
  tiny.pageFrame = {10, 10, 0.5, 0.5};
  EXPECT_EQ(tiny.normalisedPoint({10.25, 10}), (PageGeometry::Point{0.25, 0}));
}

}  // namespace
}  // namespace calverin::kit
