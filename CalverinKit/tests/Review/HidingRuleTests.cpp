// Whose decision a hidden finding's box reports, and which decisions hide a value wherever it is
// read: one rule for the review, the batch and the unattended run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calverin/kit/Records/ReviewDetectorIDs.h"
#include "calverin/kit/Review/HidingRule.h"

using namespace calverin::kit;
using Answer = ReviewRules::Answer;

// The table fixes an order of precedence. A box drawn by a rule reports the term rule whatever
// else is known; next comes a person's decision; then a rule that says yes, which also replaces a
// pre-approval. The kind of export matters only when nothing has been decided and no rule says
// yes: a review reports the undecided default, an unattended run a pre-approval.
TEST(HidingRule, TheOriginABoxReportsInEveryKindOfExport) {
  const std::string rule(ReviewDetectorIDs::rule);
  struct Case {
    const char* what;
    std::string detector;
    std::optional<DecisionOrigin> decided;
    std::optional<Answer> answer;
    ExportCoverage kind;
    DecisionOrigin expected;
  };
  const Answer yes{true, DecisionOrigin::categoryRule};
  const Answer term{true, DecisionOrigin::termRule};
  // Carries an origin as well, so the cases that use it show that a rule's refusal is never
  // reported as the reason for hiding.
  const Answer no{false, DecisionOrigin::termRule};
  const std::vector<Case> cases{
      {"a rule's box, whoever decided it", rule, DecisionOrigin::reviewer, std::nullopt, ExportCoverage::review,
       DecisionOrigin::termRule},
      {"a person's decision", "Engine", DecisionOrigin::value, yes, ExportCoverage::batch, DecisionOrigin::value},
      {"a reviewer's decision without an origin kept", "Engine", DecisionOrigin::reviewer, std::nullopt,
       ExportCoverage::review, DecisionOrigin::reviewer},
      {"a pre-approval a rule confirms", "Engine", DecisionOrigin::preapproved, term, ExportCoverage::batch,
       DecisionOrigin::termRule},
      {"a pre-approval no rule confirms", "Engine", DecisionOrigin::preapproved, no, ExportCoverage::batch,
       DecisionOrigin::preapproved},
      {"undecided, a rule says yes", "Engine", std::nullopt, yes, ExportCoverage::batch, DecisionOrigin::categoryRule},
      {"undecided, a rule says no", "Engine", std::nullopt, no, ExportCoverage::review,
       DecisionOrigin::undecidedDefault},
      {"undecided in a review", "Engine", std::nullopt, std::nullopt, ExportCoverage::review,
       DecisionOrigin::undecidedDefault},
      {"undecided in an unattended run", "Engine", std::nullopt, std::nullopt, ExportCoverage::unattended,
       DecisionOrigin::preapproved},
      {"an unattended run's term rule", "Engine", std::nullopt, term, ExportCoverage::unattended,
       DecisionOrigin::termRule},
  };
  // The description is printed on failure, as the loop would otherwise not tell which case broke.
  for (const auto& c : cases) EXPECT_EQ(hidingOrigin(c.detector, c.decided, c.answer, c.kind), c.expected) << c.what;
}

TEST(HidingRule, OnlyABoxDecidedAloneKeepsItsValueToItself) {
  // Walks the full list of origins, so one added to it later is expected to decide every
  // occurrence unless it is named here.
  for (const auto origin : allDecisionOrigins) {
    const bool alone = origin == DecisionOrigin::reviewer || origin == DecisionOrigin::pageRange;
    EXPECT_EQ(decidesEveryOccurrence(origin), !alone) << rawValue(origin);
  }
  // A decision without a recorded origin applies to the whole value, not just to one box.
  EXPECT_TRUE(decidesEveryOccurrence(std::nullopt));
}
