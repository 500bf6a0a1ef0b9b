#include <gtest/gtest.h>

#include "calverin/detect/Coverage/CoverageMap.h"

using namespace calverin::detect;

namespace {

std::vector<Rect> glyphRow(int count, double y = 0.5, double x0 = 0.1, double w = 0.01, double gap = 0.002) {
  std::vector<Rect> out;
  for (int i = 0; i < count; ++i) out.push_back({x0 + i * (w + gap), y, w, 0.02});
  return out;
}

TEST(CoverageMap, CoveredLinesYieldNothing) {
  auto line = glyphRow(10);
  CoverageMap::Reading r{{0.1, 0.5, 0.12, 0.02}, true, 10};
  EXPECT_TRUE(CoverageMap::unreadLines({line}, {r}, {1000, 1000}).empty());
  // Untrusted readings never cover.
  r.trusted = false;
  auto lines = CoverageMap::unreadLines({line}, {r}, {1000, 1000});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].runs.size(), 1u);
}

TEST(CoverageMap, ReadingMustAccountForGlyphs) {
  // 3 characters over 10 glyphs: not covered; over 5: covered; over 6: not.
  for (auto [glyphs, covered] : std::vector<std::pair<int, bool>>{{10, false}, {5, true}, {6, false}}) {
    auto line = glyphRow(glyphs);
    const double width = glyphs * 0.012;
    CoverageMap::Reading r{{0.1, 0.5, width, 0.02}, true, 3};
    EXPECT_EQ(CoverageMap::unreadLines({line}, {r}, {1000, 1000}).empty(), covered) << glyphs;
  }
}

TEST(CoverageMap, RunsNeedTwoGlyphs) {
  // Covered reading over the first 4 glyphs, a lone uncovered glyph, then covered again.
  std::vector<Rect> line = glyphRow(4, 0.5, 0.1);
  line.push_back({0.3, 0.5, 0.01, 0.02});
  for (auto& g : glyphRow(4, 0.5, 0.5)) line.push_back(g);
  std::vector<CoverageMap::Reading> readings{{{0.1, 0.5, 0.048, 0.02}, true, 4}, {{0.5, 0.5, 0.048, 0.02}, true, 4}};
  EXPECT_TRUE(CoverageMap::unreadLines({line}, readings, {1000, 1000}).empty());
  line.push_back({0.312, 0.5, 0.01, 0.02});
  auto lines = CoverageMap::unreadLines({line}, readings, {1000, 1000});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].runs.size(), 1u);
}

// A page grouped as it stands and again turned shows each glyph twice: two upright rows are also
// ten columns of two, and a line running up the page is also a pile of single glyphs. Each glyph
// is counted once, in the line it runs along: read, nothing is unread; the line on end unread,
// it alone is.
TEST(CoverageMap, GlyphsGroupedTwiceAreCountedOnce) {
  const auto top = glyphRow(10, 0.5), second = glyphRow(10, 0.53);
  std::vector<Rect> onEnd;
  for (int i = 0; i < 12; ++i) onEnd.push_back({0.8, 0.2 + i * 0.012, 0.02, 0.01});
  std::vector<std::vector<Rect>> upright{top, second}, turned{onEnd};
  for (const auto& g : onEnd) upright.push_back({g});
  for (std::size_t i = 0; i < top.size(); ++i) {
    // Found again in the turned page, a hair off.
    const auto nudged = [](Rect r) { return Rect{r.x + 0.0004, r.y - 0.0003, r.width, r.height}; };
    turned.push_back({nudged(top[i]), nudged(second[i])});
  }
  auto both = upright;
  both.insert(both.end(), turned.begin(), turned.end());
  const auto each = CoverageMap::oneLineEach(both);
  ASSERT_EQ(each.size(), 3u);
  EXPECT_EQ(each[0], top);
  EXPECT_EQ(each[1], second);
  EXPECT_EQ(each[2], onEnd);

  const std::vector<CoverageMap::Reading> rows{{{0.1, 0.5, 0.12, 0.02}, true, 10}, {{0.1, 0.53, 0.12, 0.02}, true, 10}};
  auto all = rows;
  all.push_back({{0.8, 0.2, 0.02, 0.144}, true, 12, 1});
  EXPECT_TRUE(CoverageMap::unreadLines(each, all, {1000, 1000}).empty());
  // Counted twice, every reading would seem to hold twice its glyphs and leave them unread.
  EXPECT_FALSE(CoverageMap::unreadLines(both, all, {1000, 1000}).empty());
  const auto unread = CoverageMap::unreadLines(each, rows, {1000, 1000});
  ASSERT_EQ(unread.size(), 1u);
  EXPECT_NEAR(unread[0].runs[0].x, 0.8, 1e-9);
}

// A line on end is grown by its thickness, not its length: upright text beside it is not taken
// for glyphs it should account for.
TEST(CoverageMap, ALineOnEndIsGrownByItsThickness) {
  std::vector<Rect> onEnd;
  for (int i = 0; i < 12; ++i) onEnd.push_back({0.5, 0.2 + i * 0.012, 0.02, 0.01});
  // A column of upright words a little to its left, one glyph per row.
  std::vector<std::vector<Rect>> lines{onEnd};
  std::vector<CoverageMap::Reading> readings{{{0.5, 0.2, 0.02, 0.144}, true, 12, 1}};
  for (int i = 0; i < 12; ++i) {
    const double y = 0.2 + i * 0.012;
    lines.push_back({{0.44, y, 0.01, 0.01}, {0.452, y, 0.01, 0.01}, {0.464, y, 0.01, 0.01}});
    readings.push_back({{0.44, 0.2 + i * 0.012, 0.034, 0.01}, true, 3});
  }
  EXPECT_TRUE(CoverageMap::unreadLines(lines, readings, {1000, 1000}).empty());
}

TEST(CoverageMap, WordsAndMargins) {
  // Unsorted boxes are sorted; a gap equal to the threshold does not split.
  const double xPerY = 1.0;
  const double threshold = 0.03125;  // median height 0.09375 / 3, exact in binary
  std::vector<Rect> run{{0.5, 0.5, 0.0625, 0.09375}, {0.125, 0.5, 0.0625, 0.09375}, {0.21875, 0.5, 0.0625, 0.09375}};
  std::sort(run.begin(), run.end(), [](const Rect& a, const Rect& b) { return a.x < b.x; });
  auto words = CoverageMap::words(run, xPerY);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].maxX(), 0.1875 + threshold + 0.0625);
  auto lines = CoverageMap::unreadLines({{{0.2, 0.5, 0.01, 0.02}, {0.1, 0.5, 0.01, 0.02}}}, {}, {100, 100});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0].runs[0].x, 0.1, 1e-9);
}

TEST(CoverageMap, ScriptTests) {
  EXPECT_EQ(CoverageMap::expectedGlyphs("ab c"), 3);
  EXPECT_EQ(CoverageMap::expectedGlyphs("\u4E2D\u6587"), 4);
  EXPECT_EQ(CoverageMap::expectedGlyphs("e\u0301"), 2);
  EXPECT_FALSE(CoverageMap::mixesAlphabets("C\u043Ede"));
  EXPECT_FALSE(CoverageMap::mixesAlphabets("\u0421ode"));
  EXPECT_TRUE(CoverageMap::mixesAlphabets("\u0416x"));
  EXPECT_FALSE(CoverageMap::mixesAlphabets("123 !"));
  EXPECT_TRUE(CoverageMap::passesAgree("12 34", std::string("1234")));
  EXPECT_FALSE(CoverageMap::passesAgree("1234", std::string("1284")));
  EXPECT_TRUE(CoverageMap::passesAgree("x", std::nullopt));
  EXPECT_EQ(CoverageMap::scripts({"ja-JP"}), (std::set<std::string>{"Hani", "Hira", "Kana"}));
  EXPECT_EQ(CoverageMap::scripts({"en"}), (std::set<std::string>{"Latn"}));
  EXPECT_EQ(CoverageMap::scripts({"ko"}), (std::set<std::string>{"Hang", "Hani"}));
  EXPECT_EQ(CoverageMap::scripts({"zh-TW"}), (std::set<std::string>{"Hani"}));
  EXPECT_TRUE(CoverageMap::scripts({}).empty());
  EXPECT_TRUE(CoverageMap::contains("Cyrl", "abc \u0430"));
  auto foreign = CoverageMap::foreignLetters({"Latn"});
  ASSERT_TRUE(foreign);
  EXPECT_TRUE(foreign->search(icu::UnicodeString::fromUTF8("abc \u0430\u0431\u0432")));
  EXPECT_FALSE(foreign->search(icu::UnicodeString::fromUTF8("abc 123")));
  EXPECT_EQ(CoverageMap::foreignLetters({}), nullptr);
}

}  // namespace
