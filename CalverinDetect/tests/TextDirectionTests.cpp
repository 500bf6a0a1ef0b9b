#include <calverin/detect/Detectors/ColumnGap.h>
#include <calverin/detect/Models/TextBlock.h>
#include <calverin/detect/Models/TextDirection.h>

#include <gtest/gtest.h>

namespace calverin::detect {
namespace {

void expectNear(const Rect& a, const Rect& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-12) << what;
  EXPECT_NEAR(a.y, b.y, 1e-12) << what;
  EXPECT_NEAR(a.width, b.width, 1e-12) << what;
  EXPECT_NEAR(a.height, b.height, 1e-12) << what;
}

// Three words of one line, laid out the way text turned by each direction runs on the page: the
// reading frame stands them upright, left to right on one line, and turns their boxes back.
TEST(TextDirection, ReadingFrameStandsEveryDirectionUpright) {
  struct Case {
    int turns;
    Rect first, second;  // on the page, in reading order
  };
  const std::vector<Case> cases{
      {0, {0.1, 0.2, 0.2, 0.02}, {0.35, 0.2, 0.2, 0.02}},  // left to right
      {1, {0.8, 0.1, 0.02, 0.2}, {0.8, 0.35, 0.02, 0.2}},  // top to bottom
      {2, {0.6, 0.8, 0.2, 0.02}, {0.35, 0.8, 0.2, 0.02}},  // upside down, right to left
      {3, {0.2, 0.7, 0.02, 0.2}, {0.2, 0.45, 0.02, 0.2}},  // bottom to top
  };
  for (const auto& c : cases) {
    const Rect a = TextDirection::toReading(c.first, c.turns), b = TextDirection::toReading(c.second, c.turns);
    EXPECT_LT(a.maxX(), b.minX()) << c.turns;            // the second word follows to the right
    EXPECT_NEAR(a.midY(), b.midY(), 1e-12) << c.turns;   // on the same line
    EXPECT_NEAR(a.height, 0.02, 1e-12) << c.turns;        // as thick as the text
    expectNear(TextDirection::fromReading(a, c.turns), c.first, "round trip");
  }
  EXPECT_EQ(TextDirection::normalised(-1), 3);
  EXPECT_EQ(TextDirection::normalised(6), 2);
  // In pixels the reading frame of a quarter turn is the image turned back: W × H becomes H × W.
  const Rect px{100, 20, 30, 400};  // on a 1000 × 2000 image
  const Rect upright = TextDirection::toReadingPixels(px, 1, 1000, 2000);
  EXPECT_EQ(upright, (Rect{20, 870, 400, 30}));
  EXPECT_EQ(TextDirection::fromReadingPixels(upright, 1, 1000, 2000), px);
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(TextDirection::fromReadingPixels(TextDirection::toReadingPixels(px, t, 1000, 2000), t, 1000, 2000), px);
}

// Blocks of text that runs down the page join into one line where they follow one another, and
// never share a line with upright text beside them.
TEST(TextDirection, TurnedBlocksJoinAlongTheirOwnLines) {
  auto block = [](std::string text, Rect r, int turns) {
    return TextBlock(text, text, {}, false, {}, r, 0.9f, turns);
  };
  const std::vector<TextBlock> down{block("IBAN", {0.8, 0.10, 0.02, 0.06}, 1),
                                    block("DE89 3704", {0.8, 0.17, 0.02, 0.12}, 1),
                                    block("Total", {0.82, 0.17, 0.05, 0.02}, 0)};
  EXPECT_EQ(lineAwareJoin(down, BlockField::text), "IBAN DE89 3704\nTotal");
  EXPECT_EQ(down[0].quarterTurns(), 1);
  EXPECT_EQ(block("x", {0, 0, 0.1, 0.1}, -1).quarterTurns(), 3);
}

}  // namespace
}  // namespace calverin::detect
