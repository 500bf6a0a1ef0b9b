/*
 * Checks how pages are arranged in rows for viewing and how points and rectangles are mapped back
 * to pages. The expected numbers come from a margin of 24 around the layout and a gap of 16
 * between pages and between rows. Frames are looked up by page index, while rows keep the order in
 * which pages were given.
 */
#include "calverin/kit/Writers/ViewerLayout.h"

#include <gtest/gtest.h>

namespace calverin::kit {
namespace {

const std::vector<ViewSize> kThreePortrait{{600, 800}, {600, 800}, {600, 800}};

TEST(ViewerLayout, EmptyLayouts) {
  // The last case names only pages that do not exist, which leaves the same layout as naming none:
  // just the two margins, 24 + 24 = 48.
  for (const ViewerLayout& layout : {ViewerLayout(), ViewerLayout({}, {}, 1), ViewerLayout(kThreePortrait, {}, 3),
                                     ViewerLayout(kThreePortrait, {-1, 3, 9}, 2)}) {
    EXPECT_TRUE(layout.frames.empty());
    EXPECT_TRUE(layout.rows.empty());
    EXPECT_EQ(layout.size.width, 48);
    EXPECT_EQ(layout.size.height, 48);
    EXPECT_EQ(layout.widestRow, 0);
    EXPECT_EQ(layout.tallestRow, 0);
    EXPECT_EQ(layout.nearestIndex({100, 100}), std::nullopt);
    EXPECT_TRUE(layout.indices({0, 0, 1e6, 1e6}).empty());
    EXPECT_EQ(layout, ViewerLayout());
  }
}

TEST(ViewerLayout, TwoColumnsCentreTheShorterRow) {
  const ViewerLayout layout(kThreePortrait, {0, 1, 2}, 2);
  EXPECT_EQ(layout.rows, (std::vector<std::vector<int>>{{0, 1}, {2}}));
  // Two pages and a gap: 600 + 16 + 600. The single page below starts at 24 + (1216 - 600) / 2 =
  // 332.
  EXPECT_EQ(layout.widestRow, 1216);
  EXPECT_EQ(layout.frames.at(0), (UnitRect{24, 24, 600, 800}));
  EXPECT_EQ(layout.frames.at(1), (UnitRect{640, 24, 600, 800}));
  EXPECT_EQ(layout.frames.at(2), (UnitRect{332, 840, 600, 800}));
  EXPECT_EQ(layout.size.width, 1264);
  EXPECT_EQ(layout.size.height, 1664);
  EXPECT_EQ(layout.tallestRow, 800);
  EXPECT_NE(layout, ViewerLayout(kThreePortrait, {0, 1, 2}, 3));
  EXPECT_EQ(layout, ViewerLayout(kThreePortrait, {0, 1, 2}, 2));
}

TEST(ViewerLayout, ColumnsBelowOneAndOutOfRangeIndices) {
  const std::vector<ViewSize> sizes{{600, 800}, {300, 400}};
  for (int columns : {0, -4, 1}) {
    // Column counts below one act as one, and indices 5 and -1 are dropped without leaving a
    // space.
    const ViewerLayout layout(sizes, {5, 0, -1, 1}, columns);
    EXPECT_EQ(layout.rows, (std::vector<std::vector<int>>{{0}, {1}}));
    EXPECT_EQ(layout.frames.at(0), (UnitRect{24, 24, 600, 800}));
    EXPECT_EQ(layout.frames.at(1), (UnitRect{174, 840, 300, 400}));  // centred: (648 - 300) / 2
    EXPECT_EQ(layout.size.height, 24 + 800 + 16 + 400 + 24);
  }
}

TEST(ViewerLayout, LandscapePageAndRepeatedIndex) {
  const std::vector<ViewSize> sizes{{600, 800}, {800, 600}, {600, 900}};
  const ViewerLayout mixed(sizes, {0, 1}, 2);
  EXPECT_EQ(mixed.tallestRow, 800);  // the shorter landscape page leaves space below it
  EXPECT_EQ(mixed.frames.at(1).y, 24);
  EXPECT_EQ(ViewerLayout(sizes, {1, 2}, 2).tallestRow, 900);

  const ViewerLayout repeated(sizes, {0, 1, 0}, 2);
  EXPECT_EQ(repeated.rows, (std::vector<std::vector<int>>{{0, 1}, {0}}));
  // Page 0 stands in both rows but has one frame, since frames are keyed by page.
  EXPECT_EQ(repeated.frames.size(), 2U);
  EXPECT_EQ(repeated.frames.at(0).y, 24 + 800 + 16);  // the later place wins
}

TEST(ViewerLayout, PagesInARectangle) {
  const ViewerLayout layout(kThreePortrait, {0, 1, 2}, 2);
  EXPECT_EQ(layout.indices({0, 0, 2000, 3000}), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(layout.indices({0, 826, 2000, 12}).empty());  // in the gap between the rows
  EXPECT_EQ(layout.indices({630, 500, 100, 10}), (std::vector<int>{1}));
  // Spans x 500 to 700 and y 800 to 900, touching both upper pages, which end at 824, and the
  // lower one, which starts at 840.
  EXPECT_EQ(layout.indices({500, 800, 200, 100}), (std::vector<int>{0, 1, 2}));
  const ViewerLayout reversed(kThreePortrait, {2, 1, 0}, 1);
  // The result is in page order, not in the order shown.
  EXPECT_EQ(reversed.indices({0, 0, 2000, 5000}), (std::vector<int>{0, 1, 2}));
}

TEST(ViewerLayout, NearestPage) {
  const ViewerLayout layout(kThreePortrait, {0, 1, 2}, 2);
  EXPECT_EQ(layout.nearestIndex({100, 100}), 0);   // inside
  // The gap runs from 624 to 640, so 627 is 3 from the left page and 13 from the right.
  EXPECT_EQ(layout.nearestIndex({627, 400}), 0);   // gap, nearer the left page
  EXPECT_EQ(layout.nearestIndex({637, 400}), 1);   // gap, nearer the right page
  EXPECT_EQ(layout.nearestIndex({632, 5000}), 2);  // far below
  EXPECT_EQ(layout.nearestIndex({-100, -100}), 0);
}

}  // namespace
}  // namespace calverin::kit
