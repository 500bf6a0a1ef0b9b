#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ReviewFixtures.h"
#include "calverin/kit/Records/Coding.h"
#include "calverin/kit/Review/ReviewRules.h"

using namespace calverin::kit;
using namespace calverin::kit::testing;
using calverin::detect::DetectionTier;
using calverin::detect::PIICategory;
using Action = ReviewRules::Action;
using Answer = ReviewRules::Answer;

TEST(ReviewRules, NormalisationFoldsCaseAccentsAndSpaces) {
  EXPECT_EQ(ReviewRules::normalised("  JANÉ \t  Doe "), "jane doe");
  EXPECT_EQ(ReviewRules::normalised("J. Doe"), "j. doe");
  EXPECT_NE(ReviewRules::normalised("J.Doe"), ReviewRules::normalised("J. Doe"));
}

TEST(ReviewRules, PrecedenceOfTermsAndCategories) {
  const ReviewRules rules({{"personal_name", Action::redact}, {"email_address", Action::leave}}, {"Jane Doe", "John"},
                          {"jane  doe", "Acme", "a@b.org"});
  struct Case {
    std::string category;
    std::optional<std::string> value;
    std::optional<Answer> expected;
  };
  const std::vector<Case> table{
      // Always-redact beats never-redact for the same value.
      {"personal_name", "JANE DOÉ", Answer{true, DecisionOrigin::termRule}},
      // A never-redact term beats the category action.
      {"organisation_name", "acme", Answer{false, DecisionOrigin::termRule}},
      {"personal_name", "ACME", Answer{false, DecisionOrigin::termRule}},
      // An always-redact term beats the category action leave.
      {"email_address", "john", Answer{true, DecisionOrigin::termRule}},
      // Whole-value comparison only.
      {"organisation_name", "Acme Ltd", std::nullopt},
      {"personal_name", "Jane Doe Smith", Answer{true, DecisionOrigin::categoryRule}},
      {"email_address", "x@y.org", Answer{false, DecisionOrigin::categoryRule}},
      {"email_address", std::nullopt, Answer{false, DecisionOrigin::categoryRule}},
      {"phone_number", "Jane", std::nullopt},
      {"no_such_category", "x", std::nullopt},
  };
  for (std::size_t i = 0; i < table.size(); ++i)
    EXPECT_EQ(rules.decision(table[i].category, table[i].value), table[i].expected) << "case " << i;
}

TEST(ReviewRules, AskEntriesAndEmptiness) {
  ReviewRules rules({{"personal_name", Action::ask}}, {}, {});
  EXPECT_TRUE(rules.categories.empty());
  EXPECT_TRUE(rules.isEmpty());
  rules.setAction(Action::pseudonymise, "personal_name");
  EXPECT_TRUE(rules.pseudonymisesSomeCategory());
  EXPECT_EQ(rules.handling("personal_name"), Handling::pseudonymise);
  EXPECT_FALSE(rules.isEmpty());
  rules.setAction(Action::ask, "personal_name");
  EXPECT_TRUE(rules.isEmpty());
  EXPECT_EQ(rules, ReviewRules::none());

  auto read =
      nlohmann::json::parse(R"({"categories":{"iban":"ask"},"alwaysRedact":[],"neverRedact":[]})").get<ReviewRules>();
  EXPECT_EQ(read.categories.size(), 1u);  // kept as read
  EXPECT_TRUE(read.isEmpty());
  EXPECT_THROW((void)nlohmann::json::parse(R"({"categories":{"iban":"Redact"},"alwaysRedact":[],"neverRedact":[]})")
                   .get<ReviewRules>(),
               DecodingError);
  EXPECT_THROW((void)nlohmann::json::parse(R"({"categories":{},"alwaysRedact":[]})").get<ReviewRules>(), DecodingError);
  const ReviewRules full({{"iban", Action::leave}}, {"a"}, {"b"});
  EXPECT_EQ(nlohmann::json(full).get<ReviewRules>(), full);
}

TEST(ReviewRules, ReapplyingRespectsPeopleAndResetsRuleDecisions) {
  ReviewRules rules({{"personal_name", Action::redact}}, {}, {});
  ReviewRules::Finding byReviewer{"personal_name", "Jane", false, DecisionOrigin::reviewer, true};
  EXPECT_EQ(rules.applied(byReviewer), byReviewer);
  ReviewRules::Finding undecided{"personal_name", "Jane", std::nullopt, std::nullopt, false};
  auto ruled = rules.applied(undecided);
  EXPECT_EQ(ruled.decision, true);
  EXPECT_EQ(ruled.origin, DecisionOrigin::categoryRule);

  rules.setAction(Action::ask, "personal_name");
  auto reset = rules.applied(ruled);
  EXPECT_EQ(reset.decision, std::nullopt);
  EXPECT_EQ(reset.origin, std::nullopt);
  ruled.proposed = true;
  auto proposed = rules.applied(ruled);
  EXPECT_EQ(proposed.decision, true);
  EXPECT_EQ(proposed.origin, DecisionOrigin::preapproved);
  ReviewRules::Finding defaulted{"personal_name", "Jane", true, DecisionOrigin::undecidedDefault, false};
  EXPECT_EQ(rules.applied(defaulted), defaulted);
}

TEST(ReviewRules, MergingMovesTermsBetweenLists) {
  const ReviewRules mine({{"iban", Action::redact}, {"ssn", Action::leave}}, {"Acme", "keep me"}, {"Jane"});
  ReviewRules incoming({{"ssn", Action::pseudonymise}}, {"JANE", "both"}, {"acme", "both"});
  incoming.categories["iban"] = Action::ask;  // as read from a file
  const ReviewRules merged = mine.merging(incoming);
  EXPECT_EQ(merged.categories, (std::map<std::string, Action>{{"ssn", Action::pseudonymise}}));
  EXPECT_EQ(merged.alwaysRedact, (std::vector<std::string>{"keep me", "JANE", "both"}));
  EXPECT_EQ(merged.neverRedact, (std::vector<std::string>{"acme"}));
}

TEST(ReviewRules, StartsApprovedPerExportKind) {
  const ReviewRules none;
  const auto weak = finding(PIICategory::personalName, "Jane", 0.2f);
  const auto possible = finding(PIICategory::personalName, "Jane", 0.4f);
  const auto email = finding(PIICategory::emailAddress, "a@b.org", 0.1f);
  const auto unread = finding(PIICategory::unreadText, std::nullopt, 1.0f, {}, std::nullopt, "X.TextModel.unread_text");
  const auto unreadMarker = finding(PIICategory::unreadText, std::nullopt, 1.0f);
  struct Case {
    const calverin::detect::DetectionResult& detection;
    Decision decision;
    UndecidedPolicy policy;
    ExportCoverage coverage;
    bool expected;
  };
  using P = UndecidedPolicy;
  using K = ExportCoverage;
  const std::vector<Case> table{
      {weak, Decision::undecided, P::handle, K::review, false},
      {weak, Decision::undecided, P::handle, K::batch, true},
      {weak, Decision::undecided, P::leaveVisible, K::batch, false},
      {possible, Decision::undecided, P::handle, K::review, true},
      {possible, Decision::undecided, P::leaveVisible, K::review, false},
      {possible, Decision::undecided, P::handle, K::unattended, false},
      {email, Decision::undecided, P::leaveVisible, K::unattended, true},
      {email, Decision::rejected, P::handle, K::unattended, false},
      {weak, Decision::approved, P::leaveVisible, K::review, true},
      {unread, Decision::approved, P::handle, K::batch, false},
      {unreadMarker, Decision::undecided, P::handle, K::batch, false},
      {unreadMarker, Decision::approved, P::handle, K::batch, true},
  };
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& c = table[i];
    EXPECT_EQ(startsApproved(c.detection, c.decision, none, c.policy, c.coverage), c.expected) << "case " << i;
  }
  const ReviewRules leaveNames({{"personal_name", Action::leave}}, {}, {});
  EXPECT_FALSE(startsApproved(possible, Decision::undecided, leaveNames, P::handle, K::batch));
  const ReviewRules redactNames({{"personal_name", Action::redact}}, {}, {});
  EXPECT_TRUE(startsApproved(weak, Decision::undecided, redactNames, P::leaveVisible, K::unattended));
  const auto deterministicName = finding(PIICategory::personalName, "Jane", 0.1f, {}, DetectionTier::deterministic);
  EXPECT_TRUE(startsApproved(deterministicName, Decision::undecided, none, P::leaveVisible, K::unattended));
}

TEST(ReviewRules, RuleBoxesGrowAndMatchOverlappingBoxesOfTheSameTerm) {
  const auto box = ReviewRules::ruleDetection("Jane Doe", {0.1, 0.2, 0.3, 0.04});
  EXPECT_EQ(box.category(), PIICategory::manualRedaction);
  EXPECT_EQ(box.detectorID(), "Calverin.Rule");
  EXPECT_EQ(box.confidence(), 1.0f);
  EXPECT_NEAR(box.bounds().x, 0.098, 1e-12);
  EXPECT_NEAR(box.bounds().width, 0.304, 1e-12);
  EXPECT_FALSE(box.tierOverride());

  const auto overlapping = ReviewRules::ruleDetection("JANE  DOE", {0.25, 0.2, 0.3, 0.04});  // half of the smaller
  const auto apart = ReviewRules::ruleDetection("Jane Doe", {0.6, 0.2, 0.3, 0.04});
  const auto otherTerm = ReviewRules::ruleDetection("John", {0.1, 0.2, 0.3, 0.04});
  const auto detector = finding(PIICategory::personalName, "Jane Doe", 0.9f, {0.1, 0.2, 0.3, 0.04});
  std::vector<calverin::detect::DetectionResult> page{detector, otherTerm, apart, overlapping};
  const auto* match = ReviewRules::matchingRuleDetection(box, page);
  ASSERT_NE(match, nullptr);
  EXPECT_EQ(match->id(), overlapping.id());
  const auto barely = ReviewRules::ruleDetection("Jane Doe", {0.3, 0.2, 0.3, 0.04});
  EXPECT_EQ(ReviewRules::matchingRuleDetection(barely, {apart}), nullptr);
}
