/*
 * Checks which findings the index turns into regions to hide, and what each region reports: whose
 * decision it was, how it is handled and what its box should say. Each test fills an index,
 * applies decisions or rules, and asks for the regions of the document "doc", grouped by unit.
 * Some tests also look at pseudonymInputs, which has to follow the same decisions as the regions.
 * The helpers fix the document and the default reason code, so that a test names only what it
 * varies.
 */
#include <gtest/gtest.h>

#include "ReviewFixtures.h"
#include "calverin/kit/Review/Pseudonyms.h"
#include "calverin/kit/Review/EntityIndex.h"

using namespace calverin::kit;
using namespace calverin::kit::testing;
using calverin::detect::DetectionResult;
using calverin::detect::PIICategory;
using Action = ReviewRules::Action;

namespace {

// Flattens the lists of all units into one map keyed by finding, for tests that do not care about
// the page. A finding missing from the map is one that stays visible.
std::map<std::string, std::optional<DecisionOrigin>> decidedBy(
    const std::map<int, std::vector<ApprovedRegion>>& regions) {
  std::map<std::string, std::optional<DecisionOrigin>> out;
  for (const auto& [unit, list] : regions)
    for (const auto& r : list) out[r.id] = r.decidedBy;
  return out;
}

// By default undecided findings are hidden, no value has a pseudonym, and "Art. 5" is the reason
// code for values without one of their own in codes.
auto regions(const EntityIndex& index, UndecidedPolicy policy = UndecidedPolicy::handle,
             const Pseudonyms* pseudonyms = nullptr, std::map<std::string, std::string> codes = {}) {
  return index.approvedRegions("doc", "Art. 5", codes, pseudonyms, policy);
}

}  // namespace

TEST(HiddenRegions, DecidedByTermAndCategoryRulesPerOccurrence) {
  EntityIndex index;
  auto spaced = name("J. Doe"), plain = name("J.Doe");
  index.add({{0, spaced}, {1, plain}}, "doc", "doc");
  index.setRules(ReviewRules({{"personal_name", Action::redact}}, {"J. Doe"}, {}));
  // The value reports the term rule as its origin, but its second finding is spelled differently
  // and is hidden by the category rule. That is why the regions are compared finding by finding.
  ASSERT_EQ(index.entities[0].origin, DecisionOrigin::termRule);
  const auto by = decidedBy(regions(index));
  EXPECT_EQ(by.at(spaced.id().toString()), DecisionOrigin::termRule);
  EXPECT_EQ(by.at(plain.id().toString()), DecisionOrigin::categoryRule);
}

TEST(HiddenRegions, BulkLeaveYieldsToTermRules) {
  EntityIndex index;
  auto spaced = name("J. Doe"), plain = name("J.Doe");
  index.add({{0, spaced}, {0, plain}}, "doc", "doc");
  index.setRules(ReviewRules({}, {"J. Doe"}, {}));
  // The count 2 matches the value's findings, so the bulk decision takes effect. It leaves "J.Doe"
  // visible, but the term rule still hides "J. Doe".
  index.decideRemaining(false, {{index.entities[0].id, 2}});
  const auto by = decidedBy(regions(index));
  EXPECT_EQ(by.size(), 1u);
  EXPECT_EQ(by.at(spaced.id().toString()), DecisionOrigin::termRule);
  // One hidden finding is enough for the value to be listed, and it is listed as approved despite
  // the bulk decision to leave it.
  EXPECT_EQ(index.pseudonymInputs().size(), 1u);
  EXPECT_EQ(index.pseudonymInputs()[0].approved, true);
}

TEST(HiddenRegions, DecidedByTable) {
  EntityIndex index;
  auto person = name("Jane");
  auto undecided = name("Bob");
  auto ruleBox = ReviewRules::ruleDetection("Acme", {0.1, 0.1, 0.1, 0.1});
  auto unread = finding(PIICategory::unreadText, std::nullopt, 1, {}, std::nullopt, "X.TextModel.unread_text");
  // The same value in another document: the approval below covers it too, but its region belongs
  // to the other document and must not turn up here.
  auto other = name("Jane");
  index.add({{0, person}, {0, undecided}, {2, ruleBox}}, "doc", "doc");
  index.add({{0, other}}, "other-doc", "other");
  index.setApproved(true, "personal_name|jane");
  index.setApproved(true, "manual_redaction|acme");
  const auto handled = regions(index, UndecidedPolicy::handle);
  auto by = decidedBy(handled);
  EXPECT_EQ(by.at(person.id().toString()), DecisionOrigin::value);
  EXPECT_EQ(by.at(undecided.id().toString()), DecisionOrigin::undecidedDefault);
  // This value was approved by hand like Jane's, yet the box reports the term rule, because the
  // rule drew it.
  EXPECT_EQ(by.at(ruleBox.id().toString()), DecisionOrigin::termRule);
  EXPECT_FALSE(by.contains(other.id().toString()));
  EXPECT_EQ(handled.at(2)[0].source, RegionSource::manual);
  EXPECT_EQ(handled.at(0)[0].source, RegionSource::detector);
  EXPECT_EQ(handled.at(0)[0].value, "jane");
  // Bob has no decision and no rule, so the policy alone settles whether he is hidden.
  EXPECT_FALSE(decidedBy(regions(index, UndecidedPolicy::leaveVisible)).contains(undecided.id().toString()));

  EntityIndex notRead;
  notRead.add({{0, person}}, "doc", "doc");
  // A finding the text model did not read is never hidden, even when its value is approved.
  notRead.findings.insert_or_assign(person.id(), unread);
  notRead.setApproved(true, "personal_name|jane");
  EXPECT_TRUE(regions(notRead).empty());
}

TEST(HiddenRegions, PseudonymsAndReasonCodes) {
  EntityIndex index;
  auto jane = name("Jane"), bob = name("Bob");
  index.add({{0, jane}, {1, bob}}, "doc", "doc");
  index.setApproved(true, "personal_name|jane");
  index.setApproved(true, "personal_name|bob");
  Pseudonyms pseudonyms;
  // Only Jane gets a pseudonym. Bob is approved as well, but without one he is redacted.
  pseudonyms.assign(*index.entity("personal_name|jane"));
  const auto result = regions(index, UndecidedPolicy::handle, &pseudonyms, {{"personal_name|bob", "Art. 9"}});
  const auto& janeRegion = result.at(0)[0];
  EXPECT_EQ(janeRegion.handling, Handling::pseudonymise);
  EXPECT_EQ(janeRegion.placeholder, "(PERSON-1)");
  // The box shows the placeholder when there is one and the reason code otherwise; the reason code
  // is still kept alongside the placeholder.
  EXPECT_EQ(janeRegion.expectedLabel, "(PERSON-1)");
  EXPECT_EQ(janeRegion.reasonCode, "Art. 5");
  const auto& bobRegion = result.at(1)[0];
  EXPECT_EQ(bobRegion.handling, Handling::redact);
  EXPECT_EQ(bobRegion.placeholder, std::nullopt);
  // The code stored under Bob's identifier takes the place of the default "Art. 5".
  EXPECT_EQ(bobRegion.expectedLabel, "Art. 9");
  EXPECT_EQ(bobRegion.reasonCode, "Art. 9");
  EXPECT_EQ(bobRegion.id, bob.id().toString());
}

TEST(HiddenRegions, PreapprovedIndexOfAnUnattendedRun) {
  auto email = finding(PIICategory::emailAddress, "a@b.org", 0.1f);
  auto name1 = name("Jane");
  EntityIndex index({{"doc", "doc", {{0, email}, {0, name1}}}},
                    ReviewRules({{"personal_name", Action::redact}}, {}, {}));
  // Both findings are hidden without a reviewer, but for different reasons: the email address is
  // approved in advance, while the name is there only because of the category rule.
  const auto by = decidedBy(regions(index));
  EXPECT_EQ(by.at(email.id().toString()), DecisionOrigin::preapproved);
  EXPECT_EQ(by.at(name1.id().toString()), DecisionOrigin::categoryRule);
}

TEST(HiddenRegions, PersonLeftVisibleIsNotPseudonymisedByRules) {
  EntityIndex index;
  index.add({{0, name("Jane")}, {0, name("Bob")}}, "doc", "doc");
  index.setApproved(false, "personal_name|jane");
  // Assigned to the field instead of passed to setRules, so the values are not decided anew. Bob
  // can appear below only if pseudonymInputs consults the rules itself.
  index.rules = ReviewRules({{"personal_name", Action::pseudonymise}}, {}, {});
  const auto inputs = index.pseudonymInputs();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].id, "personal_name|bob");
}
