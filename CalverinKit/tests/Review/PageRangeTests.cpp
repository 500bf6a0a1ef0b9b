#include <gtest/gtest.h>

#include "ReviewFixtures.h"
#include "calverin/kit/Review/PageRange.h"
#include "calverin/kit/Review/PageReviewState.h"

using namespace calverin::kit;

namespace {

struct Case {
  std::string typed;
  std::int64_t pageCount;
  std::vector<std::int64_t> pages;  // when no problem
  std::string problem;              // empty when it parses
};

std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> out;
  for (auto i = from; i <= to; ++i) out.push_back(i);
  return out;
}

const std::string kNothing = "Type the pages to mark, such as 4\u20139, 12.";

}  // namespace

TEST(PageRange, ParsesTypedPagesOrSaysWhy) {
  const std::vector<Case> table{
      {"4-9, 12", 10, {}, "Page 12 is past the end. This document has 10 pages."},
      {"4\u20139; 2", 10, {1, 3, 4, 5, 6, 7, 8}, ""},
      {"9-4", 10, {}, "\u201C9-4\u201D runs backwards. Write it as 4\u20139."},
      {"0", 10, {}, "Pages start at 1."},
      {"4 9", 10, {}, "\u201C4 9\u201D is not a page or a range of pages."},
      {"3-3, 3", 10, {2}, ""},
      {"", 10, {}, kNothing},
      {"   \n ", 10, {}, kNothing},
      {" ,; , ", 10, {}, kNothing},
      {"ALL", 5, range(0, 4), ""},
      {"  All ", 5, range(0, 4), ""},
      {"TOUTES", 5, range(0, 4), ""},
      {"alle", 5, range(0, 4), ""},
      {"all pages", 5, {}, "\u201Call pages\u201D is not a page or a range of pages."},
      {"4 \u2013 9", 10, range(3, 8), ""},
      {"4\u20149", 10, range(3, 8), ""},
      {"9 \u2013 4", 10, {}, "\u201C9 \u2013 4\u201D runs backwards. Write it as 4\u20139."},
      {"-5", 10, {}, "\u201C-5\u201D is not a page or a range of pages."},
      {"5-", 10, {}, "\u201C5-\u201D is not a page or a range of pages."},
      {"5-6-7", 10, {}, "\u201C5-6-7\u201D is not a page or a range of pages."},
      {"+5", 10, {4}, ""},
      {"12", 1, {}, "Page 12 is past the end. This document has 1 page."},
      {"2, 0, 99", 10, {}, "Pages start at 1."},
      {"1234567890123456789012345", 10, {}, "\u201C1234567890123456789012345\u201D is not a page or a range of pages."},
      {"all", 0, {}, ""},
      {"\u0665", 10, {}, "\u201C\u0665\u201D is not a page or a range of pages."},
      {"\t2\u00A0", 10, {1}, ""},
  };
  for (const auto& c : table) {
    try {
      const auto pages = PageRange::parse(c.typed, c.pageCount);
      EXPECT_TRUE(c.problem.empty()) << c.typed << " parsed";
      EXPECT_EQ(pages, c.pages) << c.typed;
    } catch (const PageRange::Problem& problem) {
      EXPECT_EQ(problem.description(), c.problem) << c.typed;
    }
  }
}

TEST(PageRange, FormatsRunsAndReadsThemBack) {
  EXPECT_EQ(PageRange::format({0, 1, 2, 4}), "1\u20133, 5");
  EXPECT_EQ(PageRange::format({0}), "1");
  EXPECT_EQ(PageRange::format({}), "");
  const std::vector<std::int64_t> pages{11, 3, 4, 5, 6, 7, 8};
  const std::string text = PageRange::format(pages);
  EXPECT_EQ(text, "4\u20139, 12");
  EXPECT_EQ(PageRange::parse(text, 12), (std::vector<std::int64_t>{3, 4, 5, 6, 7, 8, 11}));
}

TEST(PageReviewState, OrderOfBoxesMatters) {
  auto a = calverin::kit::testing::name("A"), b = calverin::kit::testing::name("B");
  PageReviewState one{{a, b}, {{a.id(), Decision::approved}}, {}, {{a.id(), DecisionOrigin::reviewer}}};
  PageReviewState two{{b, a}, {{a.id(), Decision::approved}}, {}, {{a.id(), DecisionOrigin::reviewer}}};
  EXPECT_NE(one, two);
  two.detections = {a, b};
  EXPECT_EQ(one, two);
  EXPECT_TRUE(ReviewDetectorIDs::isReviewBox("Calverin.Batch"));
  EXPECT_FALSE(ReviewDetectorIDs::isReviewBox("Calverin.Manual2"));
}
