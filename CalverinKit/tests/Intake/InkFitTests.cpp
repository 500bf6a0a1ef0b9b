// Moving a box's top and bottom onto the ink of its line: which ink runs make the line, where the
// search stops, what a fit may cut off and how close it may come to a neighbouring line.
#include <calverin/kit/Intake/InkFit.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace calverin::kit {
namespace {

using detect::Rect;
using platform::Image;

// A 200 × 200 white page with black ink over columns 40 to 159 in the given row ranges (both
// rows included). The line box used with it runs from row 40 to row 90 over the same columns: a
// line 50 rows high, searched from row 20 to row 110.
constexpr int side = 200;
const Rect line{0.2, 0.2, 0.6, 0.25};

Image page(const std::vector<std::pair<int, int>>& inkRows) {
  Image image(side, side, Image::Format::gray8);
  image.fill(255, 255, 255);
  for (const auto& [first, last] : inkRows) image.fillRect(40, first, 120, last - first + 1, 0, 0, 0);
  return image;
}

std::optional<InkFit::Ink> inkOf(const std::vector<std::pair<int, int>>& inkRows) {
  const auto ink = InkFit::measure(page(inkRows));
  EXPECT_TRUE(ink);
  const auto rows = ink->rows({line});
  EXPECT_EQ(rows.size(), 1u);
  return rows.at(0).ink;
}

struct InkCase {
  std::string name;
  std::vector<std::pair<int, int>> inkRows;
  std::optional<std::pair<double, double>> extent;  // in rows, margin included
};

// Runs join across a gap of up to 0.12 of the line height (6 rows here), not one more; the core
// run is the one through the line's middle; ink reaching the first or last searched row is no
// measurement; the margin towards a neighbouring run that did not join is a third of the gap.
TEST(InkFit, LineInkFromItsRuns) {
  const std::vector<InkCase> cases{
      // One run: 0.05 of its height (21 rows) above and below.
      {"single", {{50, 70}}, std::pair{50 - 1.05, 71 + 1.05}},
      // A gap of 6 joins (rows 71 to 75 blank), a gap of 7 does not; the run left out then limits
      // the margin below to a third of its gap when that is less.
      {"gap 6 joins", {{50, 70}, {76, 80}}, std::pair{50 - 1.55, 81 + 1.55}},
      {"gap 7 stays apart", {{50, 70}, {77, 80}}, std::pair{50 - 1.05, 71 + 1.05}},
      // Neighbours beyond the line's own rows never join; close ones take the margin to a third of
      // their gap (3 rows: 1 row) on each side.
      {"close neighbours", {{30, 47}, {50, 84}, {87, 95}}, std::pair{50 - 1.0, 85 + 1.0}},
      {"far neighbours", {{22, 30}, {50, 84}, {100, 105}}, std::pair{50 - 1.75, 85 + 1.75}},
      // The search runs from row 20 to row 110; ink that reaches either end belongs to something
      // taller than the line.
      {"top edge reached", {{20, 84}}, std::nullopt},
      {"just below the top edge", {{21, 84}}, std::pair{21 - 3.2, 85 + 3.2}},
      {"bottom edge reached", {{50, 110}}, std::nullopt},
      {"just above the bottom edge", {{50, 109}}, std::pair{50 - 3.0, 110 + 3.0}},
      // Nothing through the middle of the line, or ink too short or too tall for it.
      {"no core", {{22, 40}, {95, 105}}, std::nullopt},
      {"too short", {{60, 76}}, std::nullopt},
      {"tall enough", {{60, 77}}, std::pair{60 - 0.9, 78 + 0.9}},
  };
  for (const auto& c : cases) {
    const auto ink = inkOf(c.inkRows);
    ASSERT_EQ(ink.has_value(), c.extent.has_value()) << c.name;
    if (!ink) continue;
    EXPECT_NEAR(ink->minY * side, c.extent->first, 1e-9) << c.name;
    EXPECT_NEAR(ink->maxY * side, c.extent->second, 1e-9) << c.name;
  }
}

// A fit moves only the top and bottom; it shrinks a box only where what it gives up is blank
// (every pixel 230 or lighter within the box's columns), and it may always grow a box.
TEST(InkFit, FitKeepsTheSidesAndCutsOffOnlyBlankStrips) {
  const std::vector<std::pair<int, int>> ink{{50, 84}};  // fitted extent: rows 48.25 to 86.75
  struct FitCase {
    std::string name;
    Rect box;
    int greyRow;     // a pixel of `grey` (never ink) at this row, -1 for none
    int greyColumn;  // ... and column
    std::uint8_t grey;
    bool fitted;
  };
  const Rect tall{0.25, 0.2, 0.5, 0.25};    // rows 40 to 90: strips 40..47 and 87..89 are cut off
  const Rect short_{0.3, 0.3, 0.2, 0.1};    // rows 60 to 80, centre inside the ink: grows
  const Rect offInk{0.3, 0.44, 0.2, 0.02};  // centre at row 90, below the ink: unchanged
  const std::vector<FitCase> cases{
      {"blank strips", tall, -1, 0, 255, true},          {"light grey below", tall, 88, 100, 230, true},
      {"grey below", tall, 88, 100, 229, false},         {"grey above", tall, 44, 100, 229, false},
      {"grey left of the box", tall, 44, 45, 200, true}, {"grows", short_, -1, 0, 255, true},
      {"grows past grey", short_, 88, 100, 200, true},   {"centre off the ink", offInk, -1, 0, 255, false},
  };
  for (const auto& c : cases) {
    Image image = page(ink);
    if (c.greyRow >= 0) image.fillRect(c.greyColumn, c.greyRow, 1, 1, c.grey, c.grey, c.grey);
    const auto measured = InkFit::measure(image);
    ASSERT_TRUE(measured);
    const auto rows = measured->rows({line});
    const Rect out = measured->fit(c.box, rows);
    EXPECT_EQ(out.x, c.box.x) << c.name;
    EXPECT_EQ(out.width, c.box.width) << c.name;
    if (c.fitted) {
      EXPECT_NEAR(out.minY() * side, 48.25, 1e-9) << c.name;
      EXPECT_NEAR(out.maxY() * side, 86.75, 1e-9) << c.name;
    } else {
      EXPECT_EQ(out, c.box) << c.name;
    }
  }
}

// A box more than 1.5 times as tall as its row is left alone, and without rows nothing moves.
TEST(InkFit, TallBoxesAndNoRowsStayAsTheyAre) {
  const auto measured = InkFit::measure(page({{50, 84}}));
  ASSERT_TRUE(measured);
  const auto rows = measured->rows({line});
  const Rect tooTall{0.3, 0.1, 0.2, 0.38};  // 76 rows against a row of 50
  EXPECT_EQ(measured->fit(tooTall, rows), tooTall);
  const Rect tallEnough{0.3, 0.1, 0.2, 0.37};
  EXPECT_NE(measured->fit(tallEnough, rows), tallEnough);
  EXPECT_EQ(measured->fit(line, {}), line);
}

// A row that took in two lines (a box as tall as both, or a rule under the text) measures their
// ink as one band. A box on one of them grows over blank rows and its own ink, and stops in the
// middle of the gap before the other: a box reaching half into the next line covers half a word
// that was never found.
TEST(InkFit, AFitNeverGrowsABoxOntoTheNextLine) {
  const Rect onTheFirst{0.3, 0.3, 0.2, 0.1};  // rows 60 to 80, on ink rows 50 to 84
  const Rect rowBox{0.2, 0.2, 0.6, 0.4};      // rows 40 to 120
  const auto measured = InkFit::measure(page({{50, 84}, {92, 110}}));
  ASSERT_TRUE(measured);
  const auto rows = measured->rows({rowBox});
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(rows[0].ink);
  ASSERT_GT(rows[0].ink->maxY * side, 110);  // one band over both lines
  const Rect fitted = measured->fit(onTheFirst, rows);
  EXPECT_EQ(fitted.x, onTheFirst.x);
  EXPECT_EQ(fitted.width, onTheFirst.width);
  EXPECT_NEAR(fitted.minY() * side, rows[0].ink->minY * side, 1e-9);  // nothing above: the band's top
  EXPECT_NEAR(fitted.maxY() * side, 88, 1e-9);                        // the gap is rows 85 to 91
  // Over one line alone the same box grows to its line's ink and margin.
  const auto alone = InkFit::measure(page({{50, 84}}));
  const Rect grown = alone->fit(onTheFirst, alone->rows({rowBox}));
  EXPECT_LT(grown.minY() * side, 50);
  EXPECT_GT(grown.maxY() * side, 85);
}

// Rows are joined on their centres, but a row stays one line: boxes a little taller than the
// line spacing do not chain a paragraph into one row.
TEST(InkFit, BoxesTallerThanTheirLinesDoNotChainIntoOneRow) {
  const auto measured = InkFit::measure(page({{20, 34}, {44, 58}, {68, 82}, {92, 106}, {116, 130}}));
  ASSERT_TRUE(measured);
  std::vector<Rect> boxes;
  for (int k = 0; k < 5; ++k) boxes.push_back(Rect{0.2, (2.0 + 24.0 * k) / side, 0.6, 50.0 / side});
  const auto rows = measured->rows(boxes);
  EXPECT_GE(rows.size(), 3u);
  for (const auto& row : rows) EXPECT_LE(row.bounds.height * side, 75 + 1e-9);
}

}  // namespace
}  // namespace calverin::kit
