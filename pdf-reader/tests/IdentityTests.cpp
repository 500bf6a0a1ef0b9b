/*
 * Checks that the identity types work as hash keys and keep a fixed JSON form, since a changed
 * field name or layout would no longer match these literals.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "calverin/pdfreader/Identity/PageID.h"

using namespace calverin::pdfreader;

TEST(PageIDTests, EqualityAndHashFollowRaw) {
  EXPECT_EQ(PageID{0}, PageID{0});
  EXPECT_EQ(std::hash<PageID>{}(PageID{0}), std::hash<PageID>{}(PageID{0}));
  EXPECT_NE(PageID{0}, PageID{1});
  // The repeated 3 collapses into one element, leaving 3 and 4.
  std::unordered_set<PageID> set{PageID{3}, PageID{3}, PageID{4}};
  EXPECT_EQ(set.size(), 2u);
}

TEST(PageIDTests, JsonRoundTripUsesRawKey) {
  nlohmann::json json = PageID{7};
  EXPECT_EQ(json.dump(), R"({"raw":7})");
  EXPECT_EQ(json.get<PageID>(), PageID{7});
  // A missing "raw" key must throw rather than yield a default page.
  EXPECT_THROW(nlohmann::json::parse(R"({"id":7})").get<PageID>(), nlohmann::json::exception);
}

TEST(ContentKeyTests, EqualityComparesLengthAndBytes) {
  ContentKey a{std::vector<std::uint8_t>(16, 0)};
  ContentKey b{std::vector<std::uint8_t>(16, 0)};
  // All bytes are zero in the three keys, so only the length, 15 against 16, can tell this one
  // apart.
  ContentKey c{std::vector<std::uint8_t>(15, 0)};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<ContentKey>{}(a), std::hash<ContentKey>{}(b));
  EXPECT_NE(a, c);
  EXPECT_NE(std::hash<ContentKey>{}(a), std::hash<ContentKey>{}(c));
}

TEST(ContentKeyTests, EncodesDigestAsNumberArray) {
  nlohmann::json json = ContentKey{{1, 2, 3}};
  EXPECT_EQ(json.dump(), R"({"digest":[1,2,3]})");
  EXPECT_EQ(EngineInfo::format, 1);
}
