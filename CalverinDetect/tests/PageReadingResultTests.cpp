/*
 * Tests how a piece of found text is traced back to a box on the page, and how blocks on one line
 * are joined into text. Boxes are fractions of the page with y running down from the top, whereas
 * RecognizedText reports boxes measured from the bottom left, which is why some inputs are written
 * as 1 - y - height. Hand-made blocks stand in for recognition, so the expected boxes can be
 * worked out by hand. Later cases cover right-to-left lines, re-read crops, keyword matching and
 * label detection.
 */
#include <gtest/gtest.h>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/ColumnGap.h"

using namespace calverin::detect;
using namespace calverin::detect::testing;

namespace {

// All three blocks contain "555". The last two tie at height 0.04, and the earlier of them, at y
// 0.5, wins over the smaller block that comes first. An empty search text finds nothing.
TEST(PageReadingResult, BoundingBoxOfTextPicksTallestThenEarliest) {
  auto ocr = reading({block("call 555 now", {0.1, 0.1, 0.5, 0.02}), block("555 again", {0.1, 0.5, 0.5, 0.04}),
                      block("555 third", {0.1, 0.7, 0.5, 0.04})},
                     false);
  EXPECT_FALSE(ocr.boundingBox("").has_value());
  auto box = ocr.boundingBox("555");
  ASSERT_TRUE(box);
  EXPECT_EQ(*box, (Rect{0.1, 0.5, 0.5, 0.04}));
}

TEST(PageReadingResult, TightBoxThroughResolver) {
  auto ocr = reading({block("abcd1234", {0.0, 0.2, 0.8, 0.05})});
  auto box = ocr.boundingBox("1234");
  ASSERT_TRUE(box);
  // Eight characters share a width of 0.8, so each takes 0.1, and "1234" starts after four of
  // them.
  EXPECT_NEAR(box->x, 0.4, 1e-9);
  EXPECT_NEAR(box->width, 0.4, 1e-9);
  EXPECT_NEAR(box->y, 0.2, 1e-9);
  EXPECT_NEAR(box->height, 0.05, 1e-9);
}

TEST(PageReadingResult, WindowAndCompactedFallbacks) {
  auto ocr = reading({block("IBAN NL91", {0.1, 0.1, 0.3, 0.03}), block("ABNA 0417", {0.45, 0.1, 0.3, 0.03}),
                      block("code AB-1234", {0.1, 0.3, 0.3, 0.03})},
                     false);
  // Split over two blocks: the union of both.
  auto split = ocr.boundingBox("NL91ABNA");
  ASSERT_TRUE(split);
  EXPECT_NEAR(split->x, 0.1, 1e-9);
  // The union runs from 0.1 to 0.45 + 0.3 = 0.75, so it also takes in "IBAN", "0417" and the gap
  // between the blocks.
  EXPECT_NEAR(split->width, 0.65, 1e-9);
  // Searched without the hyphen: the whole block.
  auto compact = ocr.boundingBox("AB1234");
  ASSERT_TRUE(compact);
  EXPECT_EQ(*compact, (Rect{0.1, 0.3, 0.3, 0.03}));
  // Five consecutive blocks are never joined.
  auto five =
      reading({block("a1", {0, 0.1, 0.1, 0.02}), block("b2", {0.1, 0.1, 0.1, 0.02}), block("c3", {0.2, 0.1, 0.1, 0.02}),
               block("d4", {0.3, 0.1, 0.1, 0.02}), block("e5", {0.4, 0.1, 0.1, 0.02})},
              false);
  // Joining four blocks is the most that works: the same row gives a box for a1 to d4 and none
  // once e5 is needed.
  EXPECT_TRUE(five.boundingBox("a1b2c3d4").has_value());
  EXPECT_FALSE(five.boundingBox("a1b2c3d4e5").has_value());
}

TEST(PageReadingResult, RangeOfJoinedTextAcrossBlocks) {
  auto ocr = reading({block("alpha beta", {0.0, 0.1, 0.5, 0.03}), block("gamma delta", {0.0, 0.2, 0.5, 0.03})});
  // "beta\ngamma": end of one block, the separator and the start of the next.
  auto box = ocr.boundingBox(CharRange{6, 16}, ocr.normalisedText, ocr.textBlocks);
  ASSERT_TRUE(box);
  EXPECT_GE(box->minY(), 0.1 - 1e-9);
  EXPECT_LE(box->maxY(), 0.23 + 1e-9);
  // A range in the first block only is tightened to its characters.
  auto first = ocr.boundingBox(CharRange{6, 10}, ocr.normalisedText, ocr.textBlocks);
  ASSERT_TRUE(first);
  // The ten characters of "alpha beta" span 0.5, or 0.05 each, so "beta" starts at 6 times 0.05
  // and is 4 times 0.05 wide.
  EXPECT_NEAR(first->x, 0.3, 1e-9);
  EXPECT_NEAR(first->width, 0.2, 1e-9);
}

TEST(PageReadingResult, RightToLeftWidening) {
  const std::string hebrew = "\u05D8\u05DC\u05E4\u05D5\u05DF +972 50 123 4567";
  // "50" sits at characters 11..13.
  auto widened = SubstringBoundsResolver::widenedForRightToLeft({11, 13}, hebrew);
  // The range grows to the whole number, from the plus sign at 6 to the end at 22, and leaves the
  // Hebrew word out. "phone" in the second string also has five letters, so the positions agree
  // and only the script differs.
  EXPECT_EQ(widened, (CharRange{6, 22}));
  const std::string latin = "phone +972 50 123 4567";
  EXPECT_EQ(SubstringBoundsResolver::widenedForRightToLeft({11, 13}, latin), (CharRange{11, 13}));
  EXPECT_TRUE(SubstringBoundsResolver::containsRightToLeft(hebrew));
  EXPECT_FALSE(SubstringBoundsResolver::containsRightToLeft(latin));
}

// Reports the same box for every range, so a test decides exactly where recognition claims the
// text to be.
class OffsetText final : public RecognizedText {
public:
  explicit OffsetText(Rect boxBottomLeft) : box_(boxBottomLeft) {}
  const std::string& string() const override { return s_; }
  std::optional<Rect> boundingBox(CharRange) const override { return box_; }

private:
  std::string s_ = "abcdef";
  Rect box_;
};

TEST(PageReadingResult, LineCheckAndReplacedBlocks) {
  const Rect line{0.1, 0.5, 0.5, 0.04};
  // A box far below the block's line is rejected.
  auto stray = std::make_shared<OffsetText>(Rect{0.1, 1 - 0.7 - 0.04, 0.1, 0.04});
  SubstringBoundsResolver r1({stray}, {}, {line}, {}, {});
  EXPECT_FALSE(r1.tightBounds({0, 2}, 0).has_value());
  auto onLine = std::make_shared<OffsetText>(Rect{0.1, 1 - 0.51 - 0.04, 0.1, 0.04});
  SubstringBoundsResolver r2({onLine}, {}, {line}, {}, {});
  // Seen from the top this box covers 0.51 to 0.55 and overlaps the line at 0.5 to 0.54, while the
  // stray one started at 0.7.
  EXPECT_TRUE(r2.tightBounds({0, 2}, 0).has_value());
  // Block 0 is marked as replaced but has no re-read, so neither the first nor the second reading
  // may supply a box, even though both lie on the line.
  SubstringBoundsResolver replaced({onLine}, {{0, onLine}}, {line}, {0}, {});
  EXPECT_FALSE(replaced.tightBounds({0, 2}, 0).has_value());
  EXPECT_FALSE(replaced.tightBoundsInSecondary({0, 2}, 0).has_value());
  // A re-read maps its box into the crop.
  auto crop = std::make_shared<OffsetText>(Rect{0.5, 0.0, 0.5, 1.0});
  SubstringBoundsResolver reread({}, {}, {line}, {0}, {{0, {crop, Rect{0.2, 0.4, 0.4, 0.1}}}});
  auto box = reread.tightBounds({0, 1}, 0);
  ASSERT_TRUE(box);
  // The right half of a crop that starts at 0.2 and is 0.4 wide begins at 0.2 + 0.5 * 0.4 = 0.4
  // and is 0.2 wide; its full height maps to the crop's 0.1.
  EXPECT_NEAR(box->x, 0.4, 1e-9);
  EXPECT_NEAR(box->y, 0.4, 1e-9);
  EXPECT_NEAR(box->width, 0.2, 1e-9);
  EXPECT_NEAR(box->height, 0.1, 1e-9);
}

TEST(PageReadingResult, KeywordTest) {
  const std::vector<std::string> holder{"holder"};
  EXPECT_TRUE(OCRResult::containsKeyword("Account holder: Jan", holder));
  EXPECT_FALSE(OCRResult::containsKeyword("Shareholder", holder));
  // A hit inside a longer word must not end the search, since a free-standing one may follow.
  EXPECT_TRUE(OCRResult::containsKeyword("Shareholder and holder", holder));
  EXPECT_TRUE(OCRResult::containsKeyword("holder9", holder));
  EXPECT_TRUE(OCRResult::containsKeyword("xdirecciónx", {"dirección"}));
  // A keyword with a capital finds nothing even in identical text, so keywords have to be passed
  // in lower case.
  EXPECT_FALSE(OCRResult::containsKeyword("Holder", {"Holder"}));
  EXPECT_TRUE(OCRResult::containsKeyword("\u00e9holder", holder));
}

TEST(ColumnGap, JoinsLabelsAndSplitsGutters) {
  // Label far from its value on one line: a space.
  auto a = block("Name:", {0.05, 0.1, 0.1, 0.03});
  auto b = block("Jan Jansen", {0.6, 0.1, 0.2, 0.03});
  // The gap from 0.15 to 0.6 is wide, and the colon ending the left block is what keeps the two
  // together. "Total" and "1234" below have no colon and are split.
  EXPECT_EQ(lineAwareJoin({a, b}, BlockField::text), "Name: Jan Jansen");
  // A word and a far amount: a gutter.
  auto c = block("Total", {0.05, 0.2, 0.1, 0.03});
  auto d = block("1234", {0.9, 0.2, 0.08, 0.03});
  EXPECT_EQ(lineAwareJoin({c, d}, BlockField::text), "Total\n1234");
  // Two average character widths apart: a space.
  const double avg = (0.1 + 0.1) / 10;
  auto e = block("abcde", {0.0, 0.3, 0.1, 0.03});
  auto f = block("fghij", {0.1 + 2 * avg, 0.3, 0.1, 0.03});
  EXPECT_EQ(lineAwareJoin({e, f}, BlockField::text), "abcde fghij");
  // Centres exactly half the smaller height apart: different lines.
  auto g = block("one", {0.0, 0.25, 0.125, 0.0625});
  auto h = block("two", {0.125, 0.28125, 0.125, 0.0625});
  EXPECT_EQ(lineAwareJoin({g, h}, BlockField::text), "one\ntwo");
  // A right-hand label after a wide gap also joins with a space.
  auto i = block("Total", {0.05, 0.5, 0.1, 0.03});
  auto j = block("Date:", {0.9, 0.5, 0.08, 0.03});
  EXPECT_EQ(lineAwareJoin({i, j}, BlockField::text), "Total Date:");
  EXPECT_EQ(lineAwareJoin({a}, BlockField::text), "Name:");
  EXPECT_EQ(lineAwareJoin({}, BlockField::text), "");
  // The normalised field uses the same separators.
  auto k = block("\uFF21\uFF22", {0.05, 0.2, 0.1, 0.03});
  EXPECT_EQ(lineAwareJoin({k, d}, BlockField::normalisedText), "AB\n1234");
}

// A label ends in a colon once trailing blanks are ignored, and the full-width and small colon
// forms count too. A colon in the middle, as in "Time: noon", does not make one.
TEST(ColumnGap, Labels) {
  EXPECT_TRUE(ColumnGap::isLabel("IBAN\uFF1A"));
  EXPECT_TRUE(ColumnGap::isLabel("Name:   "));
  EXPECT_TRUE(ColumnGap::isLabel("Name\uFE55\t"));
  EXPECT_FALSE(ColumnGap::isLabel("Time: noon"));
  EXPECT_FALSE(ColumnGap::isLabel("   "));
  EXPECT_FALSE(ColumnGap::isLabel(""));
}

}  // namespace
