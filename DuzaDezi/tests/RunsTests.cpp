/*
 * Pins the arithmetic behind masking spreadsheet cells. Runs brings half-open integer ranges into
 * one normal form, and its queries are checked against lists in that form. MaskedCells pairs a
 * half-open band of rows with the column runs masked in it, and keeps the union of those columns
 * as well. Its touches takes closed ranges, with nullopt for no limit on that axis, and answers
 * from the union or by walking the bands.
 */
#include "duzadezi/Formats/Excel/Runs.h"

#include <gtest/gtest.h>

using namespace duzadezi;

namespace {
// Positions from this value up count as outside: a run written as 0 to two40 + 5 holds two40 - 1
// but not two40.
constexpr std::int64_t two40 = std::int64_t{1} << 40;
}

TEST(Runs, NormalFormSortsDropsEmptyAndMergesTouching) {
  // Input order and overlap do not matter: {1, 3} and {3, 4} touch and join to {1, 4}, {5, 7} and
  // {6, 9} overlap and give {5, 9}, and the empty {2, 2} vanishes.
  Runs r({{5, 7}, {1, 3}, {3, 4}, {6, 9}, {2, 2}});
  EXPECT_EQ(r.ranges, (std::vector<IntRange>{{1, 4}, {5, 9}}));
  EXPECT_EQ(Runs(std::vector<IntRange>{}).ranges.size(), 0u);
  EXPECT_EQ(Runs({{1, 3}, {1, 3}}), Runs({{1, 3}}));
}

TEST(Runs, ContainsOverlapsAndFirst) {
  Runs r({{1, 4}});
  EXPECT_TRUE(r.contains(1));
  EXPECT_TRUE(r.contains(3));
  EXPECT_FALSE(r.contains(4));
  EXPECT_FALSE(r.contains(0));
  EXPECT_FALSE(Runs({{0, two40 + 5}}).contains(two40));
  EXPECT_TRUE(Runs({{0, two40 + 5}}).contains(two40 - 1));
  EXPECT_TRUE(r.overlaps({3, 10}));
  EXPECT_FALSE(r.overlaps({4, 10}));
  EXPECT_FALSE(r.overlaps({2, 2}));
  EXPECT_FALSE(Runs().overlaps({0, 100}));

  Runs two({{1, 4}, {6, 8}});
  EXPECT_EQ(two.first(0), 0u);
  EXPECT_EQ(two.first(3), 0u);
  // first gives the index of the first run that ends after the position. Ends are exclusive, so 4
  // already leads to the run at index 1, though that one starts at 6.
  EXPECT_EQ(two.first(4), 1u);
  EXPECT_EQ(two.first(7), 1u);
  EXPECT_EQ(two.first(8), std::nullopt);
}

TEST(Runs, PiecesAlternateAndCoverTheSpan) {
  Runs r({{2, 4}, {6, 8}});
  using P = Runs::Piece;
  EXPECT_EQ(r.pieces({0, 10}),
            (std::vector<P>{{{0, 2}, false}, {{2, 4}, true}, {{4, 6}, false}, {{6, 8}, true}, {{8, 10}, false}}));
  EXPECT_EQ(r.pieces({3, 7}), (std::vector<P>{{{3, 4}, true}, {{4, 6}, false}, {{6, 7}, true}}));
  EXPECT_TRUE(r.pieces({5, 5}).empty());
  EXPECT_EQ(Runs().pieces({1, 3}), (std::vector<P>{{{1, 3}, false}}));
}

TEST(Runs, RepeatCounts) {
  struct Case {
    std::optional<std::string_view> text;
    std::int64_t limit;
    std::int64_t expected;
  };
  // Leading blanks, a plus sign and trailing letters are tolerated; text without a positive
  // number, or with one above 2147483647, counts as 1. The limit caps a number that was read, so 5
  // under limit 0 gives 0, while the fallback for -5 stays 1.
  const Case cases[] = {
      {"3", 100, 3},
      {" 12abc", 100, 12},
      {"0", 100, 1},
      {"-5", 100, 1},
      {"abc", 100, 1},
      {"", 100, 1},
      {"99999999999", 100, 1},
      {"5000", 1024, 1024},
      {std::nullopt, 100, 1},
      {"+7", 100, 7},
      {"\t\n 4", 100, 4},
      {"2147483647", 1LL << 40, 2147483647},
      {"2147483648", 1LL << 40, 1},
      {"5", 0, 0},
      {"-5", 0, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Runs::count(c.text, c.limit), c.expected) << (c.text ? std::string(*c.text) : "nil");
}

TEST(MaskedCells, ContainsAndTouches) {
  MaskedCells m({{{1, 3}, Runs({{2, 4}})}, {{10, 12}, Runs({{7, 8}})}});
  EXPECT_TRUE(m.contains(1, 2));
  EXPECT_TRUE(m.contains(11, 7));
  EXPECT_FALSE(m.contains(5, 2));  // between two bands
  EXPECT_FALSE(m.contains(1, 7));
  EXPECT_EQ(m.columns.ranges, (std::vector<IntRange>{{2, 4}, {7, 8}}));

  EXPECT_TRUE(MaskedCells().touches(std::nullopt, std::nullopt));  // whole sheet
  EXPECT_TRUE(m.touches(std::nullopt, ClosedIntRange{7, 7}));      // whole column, union decides
  EXPECT_FALSE(m.touches(std::nullopt, ClosedIntRange{5, 6}));
  EXPECT_TRUE(m.touches(ClosedIntRange{0, 1}, ClosedIntRange{3, 9}));
  EXPECT_FALSE(m.touches(ClosedIntRange{4, 9}, std::nullopt));
  EXPECT_TRUE(m.touches(ClosedIntRange{4, 10}, std::nullopt));
  EXPECT_FALSE(m.touches(ClosedIntRange{0, 20}, ClosedIntRange{5, 6}));
  EXPECT_FALSE(m.touches(ClosedIntRange{0, 20}, ClosedIntRange{two40, two40 + 3}));
  // The closed end INT64_MAX has no successor, so turning it into a half-open end by adding 1
  // would overflow.
  EXPECT_TRUE(MaskedCells({{{0, 1}, Runs({{two40 - 1, two40}})}})
                  .touches(ClosedIntRange{0, 0}, ClosedIntRange{two40 - 1, INT64_MAX}));
}

TEST(MaskedCells, PastSixtyFourBandsTheColumnUnionAnswers) {
  std::vector<MaskedCells::Group> bands;
  // 70 one-row bands; band k masks column k only.
  for (std::int64_t k = 0; k < 70; ++k) bands.push_back({{k, k + 1}, Runs({{k, k + 1}})});
  MaskedCells m(std::move(bands));
  // Column 69 is masked only in row 69, outside the area's first 64 bands: the
  // exact walk would say no only after 70 bands, the capped walk says yes.
  EXPECT_TRUE(m.touches(ClosedIntRange{0, 69}, ClosedIntRange{69, 69}));
  // Within the cap the walk is exact.
  EXPECT_FALSE(m.touches(ClosedIntRange{0, 10}, ClosedIntRange{69, 69}));
  EXPECT_TRUE(m.touches(ClosedIntRange{0, 10}, ClosedIntRange{5, 5}));
}
