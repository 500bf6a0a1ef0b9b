// The direction of a line told from its glyph boxes, and whether the ink of a line that could not
// be read is text: printed and handwritten lines are, rules, signatures and logos are not.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "calverin/detect/Coverage/LineDirection.h"

using namespace calverin::detect;

namespace {

// Glyph boxes (pixels, y downwards) of a line of `count` letters rising at `degrees` anticlockwise:
// each letter's box is the upright box that holds a 20 × 30 letter turned with the line.
std::vector<Rect> line(int count, double degrees, double x0 = 300, double y0 = 400) {
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  const double w = std::abs(20 * c) + std::abs(30 * s), h = std::abs(20 * s) + std::abs(30 * c);
  std::vector<Rect> out;
  for (int i = 0; i < count; ++i) {
    const double cx = x0 + i * 24 * c, cy = y0 - i * 24 * s;
    out.push_back({cx - w / 2, cy - h / 2, w, h});
  }
  return out;
}

std::vector<LineDirection::Glyph> inked(const std::vector<Rect>& boxes, double ink = 0.35) {
  std::vector<LineDirection::Glyph> out;
  for (const auto& b : boxes) out.push_back({b, ink});
  return out;
}

}  // namespace

TEST(LineDirection, AngleOfALineComesFromItsGlyphBoxes) {
  struct Case {
    int letters;
    double degrees;
  };
  for (const auto& c : std::vector<Case>{
           {20, 0}, {20, 3}, {20, -3}, {24, 30}, {24, -30}, {18, 22}, {18, -35}, {16, 90}, {16, -60}, {6, 25}}) {
    const auto angle = LineDirection::angleOf(line(c.letters, c.degrees));
    ASSERT_TRUE(angle) << c.degrees;
    // The same direction up to a half turn, within a degree and a half.
    double off = std::fmod(std::abs(*angle - c.degrees), 180.0);
    off = std::min(off, 180 - off);
    EXPECT_LT(off, 1.5) << c.letters << " letters at " << c.degrees << "° read as " << *angle;
  }
}

TEST(LineDirection, TwoGlyphsHaveNoDirection) {
  EXPECT_FALSE(LineDirection::angleOf(line(2, 30)));
  EXPECT_FALSE(LineDirection::angleOf({}));
}

TEST(LineDirection, TextIsToldFromSignaturesLogosAndRules) {
  auto signature = std::vector<LineDirection::Glyph>{
      {{100, 100, 260, 70}, 0.12}, {{380, 110, 180, 55}, 0.10}, {{250, 120, 12, 12}, 0.5}};
  auto handwriting = inked({{100, 100, 22, 34},
                            {126, 104, 30, 28},
                            {160, 98, 18, 40},
                            {182, 106, 26, 26},
                            {222, 100, 34, 36},
                            {262, 108, 20, 24}},
                           0.22);
  struct Case {
    const char* what;
    std::vector<LineDirection::Glyph> glyphs;
    bool text;
  };
  const std::vector<Case> cases{
      {"a printed line", inked(line(20, 0)), true},
      {"a stamp line at 30 degrees", inked(line(24, 30), 0.4), true},
      {"a line upside down", inked(line(20, 180)), true},
      {"handwritten words", handwriting, true},
      {"a short printed word", inked(line(3, 0)), true},
      {"a rule", {{{100, 500, 900, 4}, 0.95}}, false},
      {"a rule in two pieces with a speck",
       {{{100, 500, 400, 4}, 0.9}, {{520, 500, 420, 4}, 0.9}, {{90, 490, 5, 5}, 0.6}},
       false},
      {"a signature of joined strokes", signature, false},
      {"a solid logo", {{{100, 100, 80, 80}, 0.95}, {{190, 100, 80, 80}, 0.93}, {{280, 100, 80, 80}, 0.97}}, false},
      {"two letters", inked(line(2, 0)), false},
      {"a hairline frame", {{{100, 100, 30, 30}, 0.03}, {{140, 100, 30, 30}, 0.04}, {{180, 100, 30, 30}, 0.02}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(LineDirection::looksLikeText(c.glyphs), c.text) << c.what;
}
