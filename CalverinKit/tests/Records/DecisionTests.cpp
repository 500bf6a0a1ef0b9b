/*
 * Pins down three things that stored records and review figures depend on: the exact texts of
 * decision origins, the tier a finding gets from its confidence, and the counts per category with
 * the number of uncovered findings. The tests build findings and regions in memory and share no
 * state. Expected values are written out as literals, so a changed text, threshold or matching
 * rule shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "../Review/ReviewFixtures.h"
#include "calverin/kit/Records/Coding.h"
#include "calverin/kit/Review/Confidence.h"
#include "calverin/kit/Records/Decision.h"
#include "calverin/kit/Review/DetectionCounts.h"

using namespace calverin::kit;
using namespace calverin::kit::testing;
using calverin::detect::DetectionTier;
using calverin::detect::PIICategory;
using calverin::detect::Rect;

TEST(DecisionOrigin, StoredTextsRoundTripExactly) {
  // Rows stand in the order of allDecisionOrigins, because the loop compares the two by index. A
  // new origin needs a row at the same position.
  const std::vector<std::pair<DecisionOrigin, std::string>> table{
      {DecisionOrigin::preapproved, "pre-approved"},
      {DecisionOrigin::reviewer, "reviewer"},
      {DecisionOrigin::value, "value"},
      {DecisionOrigin::find, "find"},
      {DecisionOrigin::categoryRule, "category-rule"},
      {DecisionOrigin::termRule, "term-rule"},
      {DecisionOrigin::pageRange, "page-range"},
      {DecisionOrigin::undecidedDefault, "undecided-default"}};
  // Stops the test on a size mismatch, before the loop could index past the end of
  // allDecisionOrigins.
  ASSERT_EQ(allDecisionOrigins.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(allDecisionOrigins[i], table[i].first);
    EXPECT_EQ(rawValue(table[i].first), table[i].second);
    EXPECT_EQ(decisionOriginFromRaw(table[i].second), table[i].first);
    EXPECT_EQ(nlohmann::json(table[i].first).dump(), "\"" + table[i].second + "\"");
    EXPECT_EQ(nlohmann::json::parse("\"" + table[i].second + "\"").get<DecisionOrigin>(), table[i].first);
  }
  // Reading is exact: other capitals, the C++ enumerator names and an empty text yield no origin.
  for (const char* bad : {"Pre-approved", "undecidedDefault", "categoryRule", ""})
    EXPECT_FALSE(decisionOriginFromRaw(bad)) << bad;
  EXPECT_THROW((void)nlohmann::json::parse("\"undecidedDefault\"").get<DecisionOrigin>(), DecodingError);
  // A number in place of a text must also surface as DecodingError, so callers can catch one type
  // for both kinds of bad input.
  EXPECT_THROW((void)nlohmann::json::parse("3").get<DecisionOrigin>(), DecodingError);
  // Undecided has no answer, which differs from the false of a rejection.
  EXPECT_EQ(answer(Decision::undecided), std::nullopt);
  EXPECT_EQ(answer(Decision::approved), true);
  EXPECT_EQ(answer(Decision::rejected), false);
}

TEST(Confidence, TierBoundariesAreSinglePrecision) {
  // 0.3f widened to double is slightly above 0.3. Comparing against a double 0.3 would therefore
  // move the boundary.
  EXPECT_EQ(static_cast<double>(Confidence::possibleThreshold), 0.30000001192092896);
  EXPECT_EQ(Confidence::needsDecisionThreshold, 0.5f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    PIICategory category;
    std::optional<DetectionTier> tierOverride;
    float confidence;
    Confidence::Tier expected;
  };
  // Both boundaries are inclusive: 0.5f needs a decision, while the next float below it is only
  // possible. NaN falls below the floor for a personal name, but a deterministic tier ignores the
  // confidence, so even NaN or 0.05 needs a decision there. An override replaces the category's
  // own tier: an e-mail address marked fuzzy at 0.05 drops below the floor.
  const std::vector<Case> table{
      {PIICategory::personalName, std::nullopt, 0.5f, Confidence::Tier::needsDecision},
      {PIICategory::personalName, std::nullopt, std::nextafter(0.5f, 0.0f), Confidence::Tier::possible},
      {PIICategory::personalName, std::nullopt, 0.3f, Confidence::Tier::possible},
      {PIICategory::personalName, std::nullopt, std::nextafter(0.3f, 0.0f), Confidence::Tier::belowFloor},
      {PIICategory::personalName, std::nullopt, 0.2999f, Confidence::Tier::belowFloor},
      {PIICategory::personalName, std::nullopt, nan, Confidence::Tier::belowFloor},
      {PIICategory::emailAddress, std::nullopt, 0.05f, Confidence::Tier::needsDecision},
      {PIICategory::emailAddress, std::nullopt, nan, Confidence::Tier::needsDecision},
      {PIICategory::emailAddress, DetectionTier::fuzzy, 0.05f, Confidence::Tier::belowFloor},
      {PIICategory::personalName, DetectionTier::deterministic, 0.0f, Confidence::Tier::needsDecision},
      {PIICategory::personalName, DetectionTier::informational, 0.31f, Confidence::Tier::possible},
  };
  // Rows without an override rely on these default tiers. If a default changed, the test stops
  // here rather than failing in the table.
  ASSERT_EQ(calverin::detect::tier(PIICategory::emailAddress), DetectionTier::deterministic);
  ASSERT_NE(calverin::detect::tier(PIICategory::personalName), DetectionTier::deterministic);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& c = table[i];
    EXPECT_EQ(Confidence::tier(finding(c.category, "x", c.confidence, {}, c.tierOverride)), c.expected) << "case " << i;
  }
}

namespace {
// Leaves reason code, expected label, deciding origin and value unset, so matching can rest on id,
// category and bounds.
ApprovedRegion region(std::string id, std::string category, Rect bounds) {
  return ApprovedRegion(std::move(id), std::move(category), bounds, std::nullopt, RegionSource::detector, std::nullopt,
                        std::nullopt, std::nullopt);
}
}  // namespace

TEST(DetectionCounts, CountsFindingsAndRegionsNoFindingMatches) {
  // The region with a's id lies far from a's bounds, yet it counts as covering a: the shared id is
  // enough. The unread finding gets no count of its own and does not absorb the region lying
  // exactly on it, which is why manual_redaction comes to 2.
  auto a = finding(PIICategory::personalName, "Jane", 0.9f, {0.1, 0.1, 0.2, 0.1});
  auto b = finding(PIICategory::emailAddress, "j@x.org", 0.9f, {0.5, 0.5, 0.2, 0.1});
  auto unread = finding(PIICategory::unreadText, std::nullopt, 1, {0.7, 0.7, 0.1, 0.1}, std::nullopt,
                        "Calverin.TextModel.unread_text");
  // Same id as a: counted once. Manual box elsewhere: counted under its own category.
  auto counts =
      detectionCountsByCategory({a, b, unread}, {region(a.id().toString(), "personal_name", {0.0, 0.0, 0.01, 0.01}),
                                                 region("manual-1", "manual_redaction", {0.9, 0.9, 0.05, 0.05}),
                                                 region("over-unread", "manual_redaction", {0.7, 0.7, 0.1, 0.1})});
  EXPECT_EQ(counts.byCategory,
            (std::map<std::string, int>{{"personal_name", 1}, {"email_address", 1}, {"manual_redaction", 2}}));
  EXPECT_EQ(counts.uncovered, 1);  // b only

  // 95 % covered is covered; 50 % is not, even when the finding covers the whole region.
  auto c = finding(PIICategory::personalName, "C", 0.9f, {0.0, 0.0, 1.0, 0.1});
  // The region covers 0.95 of the finding's width at full height, so 95 % of its area.
  EXPECT_EQ(detectionCountsByCategory({c}, {region("r", "personal_name", {0.05, 0.0, 0.95, 0.1})}).uncovered, 0);
  // Coverage and matching are separate questions. This region covers half of the finding, which
  // stays uncovered, but lies wholly inside it and so adds no second personal_name.
  auto half = detectionCountsByCategory({c}, {region("r", "personal_name", {0.0, 0.0, 0.5, 0.1})});
  EXPECT_EQ(half.uncovered, 1);
  EXPECT_EQ(half.byCategory.at("personal_name"), 1);  // the region matched the finding by its own area

  auto none = detectionCountsByCategory({}, {region("r", "manual_redaction", {0, 0, 0.1, 0.1})});
  EXPECT_EQ(none.byCategory, (std::map<std::string, int>{{"manual_redaction", 1}}));
  // Uncovered counts findings, not regions, so a lone region leaves it at 0.
  EXPECT_EQ(none.uncovered, 0);
}
