/*
 * Checks how review rules act on a document under review: category rules and always- or
 * never-redact terms go to the model, which decides findings, adds boxes and may switch the
 * handling mode. Tests put findings on a page, apply a rule, then read decisions, origins and
 * boxes back from the unit. A decision made by hand outranks a rule's, so some tests decide a
 * finding themselves and check that it survives. Calling endEvent() between actions lets undo take
 * them back one at a time.
 */
#include <gtest/gtest.h>

#include "../../Common/Model/TestSupport.h"

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
using calverin::detect::Rect;
using calverin::kit::Handling;
using calverin::kit::HandlingMode;
using calverin::kit::ReviewRules;

namespace {

DetectionResult found(PIICategory category, const std::string& text, double y) {
  return finding({category, {0.1, y, 0.2, 0.02}, 0.99f, text, "T", {}});
}

// A page whose recognised words and text layer both hold "Acme Müller" at the same place.
std::shared_ptr<ReviewUnit> wordsPage(std::int64_t index, std::vector<DetectionResult> detections) {
  auto a = analysis(index, std::move(detections));
  const Rect acme{0.10, 0.60, 0.08, 0.02}, muller{0.19, 0.60, 0.09, 0.02};
  a.textRegions.emplace_back(calverin::platform::Uuid::random(), "Acme", acme);
  a.textRegions.emplace_back(calverin::platform::Uuid::random(), "Müller", muller);
  // The text layer's boxes are shifted by 0.001 both ways against the recognised ones, so the two
  // finds of a term cannot be merged by comparing coordinates for equality.
  a.textLayer = {{"Acme", Rect{0.101, 0.601, 0.08, 0.02}}, {"Müller", Rect{0.191, 0.601, 0.09, 0.02}}};
  return std::make_shared<ReviewUnit>(a);
}

// Returns copies picked by detector ID; a list taken earlier does not follow the unit, so ask
// again after a rule change.
std::vector<DetectionResult> ruleBoxes(const ReviewUnit& unit) {
  std::vector<DetectionResult> out;
  for (const auto& d : unit.detections())
    if (d.detectorID() == calverin::kit::ReviewDetectorIDs::rule) out.push_back(d);
  return out;
}

std::string raw(PIICategory category) { return std::string(calverin::detect::rawValue(category)); }

}  // namespace

TEST(Rules, RulesChangeOnlyWhileReviewingAndEqualRulesRecordNothing) {
  Harness h;
  h.review({page(0, {found(PIICategory::emailAddress, "ann@example.org", 0.1)})});
  ReviewRules rules;
  rules.setAction(ReviewRules::Action::redact, raw(PIICategory::emailAddress));
  // The rules differ from the default, so a phase that let either call through would fail the
  // comparison.
  for (const auto& phase : {Phase::analysing(1, 2), Phase::exporting(0, 1), Phase::failed("x"), Phase::empty()}) {
    h.model->setPhase(phase);
    h.model->applyRules(rules);
    h.model->addRuleTerm("Acme", false);
    EXPECT_EQ(h.model->rules(), ReviewRules());
  }
  // Back to reviewing, or the phase alone would keep the history empty and prove nothing about
  // equal rules.
  h.model->setPhase(Phase::reviewing());
  h.model->applyRules(ReviewRules());
  EXPECT_TRUE(h.model->history().empty());
}

TEST(Rules, AddedTermsBoxOncePerPlaceAndMoveBetweenTheLists) {
  Harness h;
  // Both findings sit at other heights than the page's words (0.3 and 0.4 against 0.60), so a term
  // reaches them by their value, while the box it adds comes from the words.
  const auto name = found(PIICategory::personalName, "ACME MULLER", 0.3);
  const auto byHand = found(PIICategory::personalName, "Acme Müller", 0.4);
  h.review({wordsPage(0, {name, byHand})});
  h.model->rebuildEntities();
  // This has to come before the rule: the term matches this finding too, and the earlier hand
  // decision is what keeps it rejected.
  h.model->decide(byHand.id(), Decision::rejected);
  auto& unit = *h.model->units()[0];

  h.model->addRuleTerm("x", false);
  EXPECT_TRUE(h.model->rules().alwaysRedact.empty()) << "one character is no term";
  h.model->addRuleTerm("  Acme Müller \n", false);
  h.endEvent();
  EXPECT_EQ(h.model->rules().alwaysRedact, (std::vector<std::string>{"Acme Müller"}));
  EXPECT_EQ(h.model->history().back().name, "Rules");
  const auto boxes = ruleBoxes(unit);
  ASSERT_EQ(boxes.size(), 1u) << "found in both word lists, boxed once";
  EXPECT_EQ(unit.decision(boxes[0].id()), Decision::approved);
  EXPECT_EQ(unit.origins().at(boxes[0].id()), DecisionOrigin::termRule);
  EXPECT_EQ(boxes[0].category(), PIICategory::manualRedaction);
  EXPECT_EQ(unit.decision(name.id()), Decision::approved) << "the folded value matches the term";
  EXPECT_EQ(unit.origins().at(name.id()), DecisionOrigin::termRule);
  EXPECT_EQ(unit.decision(byHand.id()), Decision::rejected) << "a hand decision is kept";

  // This spelling still evicts "Acme Müller" from the other list: terms are compared across the
  // lists without case or accents, but stored as typed.
  h.model->addRuleTerm("acme muller", true);
  h.endEvent();
  EXPECT_TRUE(h.model->rules().alwaysRedact.empty());
  EXPECT_EQ(h.model->rules().neverRedact, (std::vector<std::string>{"acme muller"}));
  EXPECT_TRUE(ruleBoxes(unit).empty()) << "the term's boxes go with it";
  EXPECT_EQ(unit.decision(name.id()), Decision::rejected);
  EXPECT_EQ(unit.decision(byHand.id()), Decision::rejected);

  h.model->addRuleTerm("Nowhere", false);
  h.endEvent();
  EXPECT_TRUE(ruleBoxes(unit).empty()) << "a term found nowhere adds nothing";
  // The first undo takes back "Nowhere", the second the move between the lists, which restores the
  // old term together with its box.
  h.undo->undo();
  h.undo->undo();
  EXPECT_EQ(h.model->rules().alwaysRedact, (std::vector<std::string>{"Acme Müller"}));
  EXPECT_EQ(ruleBoxes(unit).size(), 1u);
}

TEST(Rules, RemovingACategoryRuleReturnsItsFindingsToUndecided) {
  Harness h;
  const auto a = found(PIICategory::emailAddress, "ann@example.org", 0.1);
  const auto b = found(PIICategory::emailAddress, "bob@example.org", 0.2);
  const auto unread = finding({PIICategory::unreadText, {0.1, 0.5, 0.5, 0.02}, 1.0f, std::nullopt, "T", {}});
  h.review({page(0, {a, b, unread})});
  h.model->rebuildEntities();
  ReviewRules rules;
  rules.setAction(ReviewRules::Action::leave, raw(PIICategory::emailAddress));
  rules.setAction(ReviewRules::Action::redact, raw(PIICategory::unreadText));
  h.model->applyRules(rules);
  auto& unit = *h.model->units()[0];
  EXPECT_EQ(unit.decision(a.id()), Decision::rejected);
  EXPECT_EQ(unit.origins().at(a.id()), DecisionOrigin::categoryRule);
  EXPECT_EQ(unit.decision(unread.id()), Decision::undecided) << "unread notes are never re-decided";
  // The rule had rejected b as well; deciding it by hand makes it the reviewer's, so dropping the
  // rule frees a and leaves b approved.
  h.model->decide(b.id(), Decision::approved);
  h.model->applyRules(ReviewRules());
  EXPECT_EQ(unit.decision(a.id()), Decision::undecided);
  EXPECT_FALSE(unit.origins().contains(a.id()));
  EXPECT_EQ(unit.decision(b.id()), Decision::approved);
}

TEST(Rules, HandlingModesAndTheHybridSwitch) {
  Harness h;
  const auto name = found(PIICategory::personalName, "Ann Lee", 0.1);
  const auto mail = found(PIICategory::emailAddress, "ann@example.org", 0.2);
  h.review({page(0, {name, mail})});
  h.model->rebuildEntities();
  h.model->rebuildDerivedData();
  const auto nameValue = *h.model->entities().entityID(name.id());
  const auto mailValue = *h.model->entities().entityID(mail.id());

  // A pseudonymising rule for a category without values changes no mode.
  ReviewRules rules;
  rules.setAction(ReviewRules::Action::pseudonymise, raw(PIICategory::phoneNumber));
  h.model->applyRules(rules);
  EXPECT_EQ(h.model->handling().mode, HandlingMode::redact);
  // A name is on the page, so this rule has a value to act on: the mode goes from redact to
  // hybrid, and redact becomes the default that the e-mail keeps.
  rules.setAction(ReviewRules::Action::pseudonymise, raw(PIICategory::personalName));
  h.model->applyRules(rules);
  h.endEvent();
  EXPECT_EQ(h.model->handling().mode, HandlingMode::hybrid);
  EXPECT_EQ(h.model->handling().hybridDefault, Handling::redact);
  EXPECT_EQ(h.announcer.said.back(), "Now Hybrid: each value is redacted or pseudonymised by its own choice.");
  EXPECT_EQ(h.model->handling(nameValue), Handling::pseudonymise);
  EXPECT_EQ(h.model->handling(mailValue), Handling::redact);
  EXPECT_EQ(h.model->handling("personalName|nobody"), Handling::redact);

  h.model->setHandling(Handling::pseudonymise, mailValue);
  // Plain redact mode overrides the choice just made for the e-mail without erasing it.
  h.model->setHandlingMode(HandlingMode::redact);
  EXPECT_EQ(h.model->handling(mailValue), Handling::redact);
  const auto steps = h.model->entityEdits();
  h.model->setHandlingMode(HandlingMode::redact);
  // The value already counts as redacted in this mode, so no choice is stored; storing one would
  // overwrite the pseudonymise choice that hybrid mode brings back below.
  h.model->setHandling(Handling::redact, mailValue);
  h.endEvent();
  EXPECT_EQ(h.undo->undoActionName(), "Change Handling") << "nothing changed: nothing recorded";
  h.model->setHandlingMode(HandlingMode::hybrid);
  EXPECT_EQ(h.model->handling(mailValue), Handling::pseudonymise) << "the earlier choice counts again";
}

TEST(Rules, CategoriesFoundLeaveOutNotesAndBoxesAndFollowTheGroups) {
  Harness h;
  h.review({page(0, {finding({PIICategory::manualRedaction, {0.1, 0.1, 0.1, 0.1}, 1, std::nullopt, "T", {}})})});
  EXPECT_TRUE(h.model->categoriesFound().empty());
  h.review({page(
      0, {found(PIICategory::iban, "GB33BUKB20201555555555", 0.1), found(PIICategory::ssn, "078-05-1120", 0.2),
          found(PIICategory::niNumber, "QQ123456C", 0.3), found(PIICategory::phoneNumber, "+44 20 7946 0000", 0.4),
          found(PIICategory::emailAddress, "a@b.org", 0.5), found(PIICategory::emailAddress, "c@d.org", 0.6),
          found(PIICategory::ipv4Address, "10.0.0.1", 0.7)})});
  // Seven findings make six entries, as the two e-mails share one. The order is not that of the
  // page: the IBAN has the smallest y but comes fifth, and the NI number precedes the SSN found
  // above it.
  std::vector<std::pair<PIICategory, std::int64_t>> expected{
      {PIICategory::emailAddress, 2}, {PIICategory::phoneNumber, 1}, {PIICategory::niNumber, 1},
      {PIICategory::ssn, 1},          {PIICategory::iban, 1},        {PIICategory::ipv4Address, 1}};
  EXPECT_EQ(h.model->categoriesFound(), expected);
}

TEST(Rules, AProfileDifferingOnlyInRulesAppliesThemWithoutReading) {
  Harness h;
  const auto mail = found(PIICategory::emailAddress, "ann@example.org", 0.2);
  h.review({page(0, {mail})});
  h.model->rebuildEntities();
  ReviewProfile same = h.model->chosenProfile();
  same.dpi = 72;  // same id and version: stored, nothing else
  h.model->setChosenProfile(same);
  EXPECT_EQ(h.model->chosenProfile().dpi, 72);
  EXPECT_TRUE(h.model->history().empty());
  ReviewProfile rules = same;
  // Raising the version makes the profile count as changed. The dpi is already 72 in both, so the
  // rules are the one other difference and the findings are re-decided in place.
  rules.version += 1;
  rules.reviewRules.setAction(ReviewRules::Action::redact, raw(PIICategory::emailAddress));
  h.model->setChosenProfile(rules);
  ASSERT_EQ(h.model->history().size(), 1u);
  EXPECT_EQ(h.model->history().back().name, "Rules");
  EXPECT_EQ(h.model->units()[0]->decision(mail.id()), Decision::approved);
}
