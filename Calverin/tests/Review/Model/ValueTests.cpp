/*
 * Checks that findings with the same text act as one value: a decision made through one finding
 * reaches its other occurrences, and a finding can be moved into or out of a value. Each test puts
 * pages under review, rebuilds the entities and then the derived data, and only then looks up
 * value ids.
 */
#include <gtest/gtest.h>

#include "../../Common/Model/TestSupport.h"

namespace value_tests {

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
using calverin::detect::Rect;

namespace {

// Only the text and y vary, so one address can occur twice on a page in separate boxes.
DetectionResult email(const std::string& text, double y) {
  return finding({PIICategory::emailAddress, {0.1, y, 0.2, 0.02}, 0.9f, text, "T", {}});
}

}  // namespace

TEST(Values, EveryOccurrenceIsOneStepOverItsPagesInOrder) {
  Harness h;
  // The two spellings differ only in case and must still count as one value.
  const auto a5 = email("ann@example.org", 0.1);
  const auto a2 = email("Ann@Example.org", 0.2);
  const auto a5b = email("ann@example.org", 0.3);
  const auto other = email("bob@example.org", 0.4);
  std::vector<std::shared_ptr<ReviewUnit>> pages;
  for (int i = 0; i < 6; ++i) {
    std::vector<DetectionResult> found;
    if (i == 5) found = {a5, a5b};
    if (i == 2) found = {a2, other};
    pages.push_back(page(i, found));
  }
  h.review(pages);
  h.model->rebuildEntities();
  h.model->rebuildDerivedData();
  const auto value = h.model->entities().entityID(a5.id());
  ASSERT_TRUE(value.has_value());
  const auto group = h.model->valueGroup(*value);
  ASSERT_TRUE(group.has_value());
  EXPECT_EQ(group->occurrences.size(), 3u);
  EXPECT_EQ(group->pages, 2);

  // Starts from a finding on page 5, yet the single history step must list page 2 before page 5.
  h.model->decideEveryOccurrenceOfFinding(a5.id(), Decision::approved);
  ASSERT_EQ(h.model->history().size(), 1u);
  const auto& step = h.model->history().back();
  EXPECT_EQ(step.name, "Redact Every Occurrence");
  ASSERT_EQ(step.units.size(), 2u);
  EXPECT_EQ(step.units[0].page, PageID{2});
  EXPECT_EQ(step.units[1].page, PageID{5});
  EXPECT_EQ(h.model->units()[2]->origins().at(a2.id()), DecisionOrigin::value);
  EXPECT_EQ(h.model->units()[2]->decision(other.id()), Decision::undecided);
  EXPECT_EQ(h.model->valueGroup(*value)->redacted, 3);
  // Four findings less the three just decided leaves bob alone to review.
  EXPECT_EQ(h.announcer.said.back(), "Will be redacted. 1 to review");

  h.model->decideEveryOccurrence(*h.model->entities().entityID(other.id()), Decision::rejected);
  EXPECT_EQ(h.model->history().back().name, "Leave Every Occurrence Visible");
  EXPECT_EQ(h.announcer.said.back(), "Left visible. Every finding decided");
}

TEST(Values, SameAsAndRemoveFromValueAreUndoableClosureActions) {
  Harness h;
  const auto ann = email("ann@example.org", 0.1);
  const auto bob = email("bob@example.org", 0.2);
  h.review({page(0, {ann, bob})});
  h.model->rebuildEntities();
  h.model->rebuildDerivedData();
  const auto annValue = *h.model->entities().entityID(ann.id());
  // Taken before any edit, to compare once bob has been attached.
  const auto steps = h.model->steps();
  h.model->removeFromValue(bob.id());
  EXPECT_TRUE(h.model->entityEdits().empty()) << "grouped by the detectors: not removable";
  h.model->attach(ann.id(), annValue);
  EXPECT_TRUE(h.model->entityEdits().empty()) << "already in that value";
  // Bob starts in a value of his own, so this is the first call that records an edit.
  h.model->attach(bob.id(), annValue);
  h.endEvent();
  EXPECT_EQ(h.model->entities().entityID(bob.id()), annValue);
  EXPECT_EQ(h.undo->undoActionName(), "Same As");
  EXPECT_EQ(h.model->steps(), steps) << "value edits are not page steps";
  h.undo->undo();
  EXPECT_NE(h.model->entities().entityID(bob.id()), annValue);
  h.undo->redo();
  EXPECT_EQ(h.model->entities().entityID(bob.id()), annValue);
  // Unlike the earlier call, this removal takes effect, because bob is now in the value through an
  // attach; two separate values remain.
  h.model->removeFromValue(bob.id());
  EXPECT_NE(h.model->entities().entityID(bob.id()), annValue);
  EXPECT_EQ(h.model->pickableValues().size(), 2u);
}

}  // namespace value_tests
