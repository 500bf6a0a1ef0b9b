/*
 * Checks how the review model moves through a document: page jumps with back and forward stacks,
 * walks over findings, the escape order, viewed pages and scroll requests. Each test builds its
 * own Harness, hands it pages of made-up findings through review(), then drives the model and
 * reads back its selection, current index or stacks. The model keeps that state between calls, so
 * the calls within a test build on one another and their order matters. The last test compares the
 * model's walk with a slower one written out beside it over a list of findings.
 */
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "../../Common/Model/TestSupport.h"
#include "Review/Model/Commands/ReviewKeys.h"

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
using calverin::detect::Rect;

namespace {

// Only the top edge and the confidence vary, so tests tell these findings apart by id and place,
// not by text. At the default 0.99 they count as findings to review.
DetectionResult email(double y, float confidence = 0.99f) {
  return finding({PIICategory::emailAddress, {0.1, y, 0.2, 0.02}, confidence, "ann@example.org", "T", {}});
}

// The confidence of 0.01 with the fuzzy tier puts this below the confidence floor, which the
// wrapping test asserts before relying on it. Such a finding exists on its page but is not counted
// as one to review.
DetectionResult faintName(double y) {
  return finding(
      {PIICategory::personalName, {0.1, y, 0.2, 0.02}, 0.01f, "Ann", "T", calverin::detect::DetectionTier::fuzzy});
}

// Pages without findings, numbered from 0, for tests where only the position in the document
// matters.
std::vector<std::shared_ptr<ReviewUnit>> pages(int n) {
  std::vector<std::shared_ptr<ReviewUnit>> out;
  for (int i = 0; i < n; ++i) out.push_back(page(i, {}));
  return out;
}

}  // namespace

TEST(Navigation, BackStackIsBoundedAndSkipsPagesThatWent) {
  Harness h;
  h.review(pages(60));
  // Starting on page 0, the 51 jumps leave pages 0 to 50 behind, one more than the stack holds.
  // Page 0 is therefore dropped and page 1 becomes the oldest entry.
  for (int i = 1; i <= 51; ++i) h.model->goToPage(i);
  EXPECT_EQ(h.model->backStack().size(), ReviewModel::backStackLimit);
  EXPECT_EQ(h.model->backStack().front(), PageID{1}) << "the oldest jump is gone";
  // The request is kept to compare with the next one: jumping to the page already shown must issue
  // a fresh request, although it adds nothing to the stack.
  const auto before = h.model->scrollRequest();
  h.model->goToPage(51);
  EXPECT_EQ(h.model->backStack().size(), ReviewModel::backStackLimit) << "the current page is not remembered";
  EXPECT_NE(h.model->scrollRequest(), before) << "but scrolled to again";

  // Two steps back go from 51 to 50 and then 49, and each page left goes onto the forward stack.
  h.model->goBack();
  h.model->goBack();
  EXPECT_EQ(h.model->currentIndex(), 49);
  EXPECT_EQ(h.model->forwardStack().size(), 2u);
  h.model->goForward();
  EXPECT_EQ(h.model->currentIndex(), 50);
  // An ordinary jump starts a new path, so the pages that could be reached by going forward are
  // forgotten.
  h.model->goToPage(10);
  EXPECT_TRUE(h.model->forwardStack().empty());

  // Page 10 leaves the document: Back skips it.
  Harness g;
  g.review(pages(3));
  // After both jumps the back stack holds pages 0 and 1, with page 2 current.
  g.model->goToPage(1);
  g.model->goToPage(2);
  auto kept = g.model->units();
  kept.erase(kept.begin() + 1);
  // Erasing the middle page moves the former third page to position 1, so its stored index has to
  // follow before the units are handed back to the model.
  kept[1]->setIndex(1);
  g.model->setUnits(kept);
  g.model->setCurrentIndex(1);
  // The newest entry names the erased page, so one step back passes over it and lands on page 0,
  // using up both entries.
  g.model->goBack();
  EXPECT_EQ(g.model->currentIndex(), 0);
  EXPECT_TRUE(g.model->backStack().empty());
  // With the stack empty, a further step back leaves the current page alone.
  g.model->goBack();
  EXPECT_EQ(g.model->currentIndex(), 0);
}

TEST(Navigation, OffsetsClampAndAnEmptyDocumentDoesNothing) {
  Harness h;
  // With no pages there is nothing to clamp to or select, so paging, going back and both walks
  // must leave the index at 0 and request no scrolling.
  h.review({});
  h.model->goToPageOffsetBy(3);
  h.model->goBack();
  h.model->selectNextToReview(1);
  h.model->selectAdjacentFinding(1);
  EXPECT_EQ(h.model->currentIndex(), 0);
  EXPECT_FALSE(h.model->scrollRequest().has_value());
  h.review(pages(4));
  // From page 0 of four, an offset of 10 stops at the last index, 3, and the opposite offset stops
  // at 0.
  h.model->goToPageOffsetBy(10);
  EXPECT_EQ(h.model->currentIndex(), 3);
  EXPECT_TRUE(h.model->backStack().empty()) << "paging is not remembered";
  h.model->goToPageOffsetBy(-10);
  EXPECT_EQ(h.model->currentIndex(), 0);
}

TEST(Navigation, WalkingFindingsWrapsClampsAndSkipsTheBelowFloorOnes) {
  Harness h;
  // In document order the findings are a, low, b on page 0 and c on page 2, with an empty page
  // between that both walks have to cross.
  const auto a = email(0.1);
  const auto low = faintName(0.2);
  const auto b = email(0.3);
  const auto c = email(0.1);
  h.review({page(0, {a, low, b}), page(1, {}), page(2, {c})});
  ASSERT_EQ(calverin::kit::Confidence::tier(low), calverin::kit::Confidence::Tier::belowFloor);
  EXPECT_EQ(h.model->toReviewCount(), 3);

  struct Case {
    std::function<void()> move;
    calverin::platform::Uuid selected;
  };
  // The moves run in order on one model, each starting from the selection the previous one left.
  // The review walk wraps at both ends and passes over low, while the adjacent walk stops at the
  // ends and visits low too.
  const std::vector<Case> cases{
      {[&] { h.model->selectNextToReview(1); }, a.id()},
      {[&] { h.model->selectNextToReview(1); }, b.id()},  // low skipped
      {[&] { h.model->selectNextToReview(1); }, c.id()},
      {[&] { h.model->selectNextToReview(1); }, a.id()},  // wraps
      {[&] { h.model->selectNextToReview(-1); }, c.id()},
      {[&] { h.model->selectAdjacentFinding(1); }, c.id()},  // last: stays
      {[&] { h.model->selectAdjacentFinding(-1); }, b.id()},
      {[&] { h.model->selectAdjacentFinding(-1); }, low.id()},  // reached by the plain walk
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    cases[i].move();
    EXPECT_EQ(h.model->selection(), cases[i].selected) << "move " << i;
  }
  // Nothing selected: the first finding on or after the current page, whatever the step.
  h.model->setSelection(std::nullopt);
  // Page 1 has no findings, so the search goes forward to c on page 2 even though the step is -1.
  h.model->goToPage(1);
  h.model->selectAdjacentFinding(-1);
  EXPECT_EQ(h.model->selection(), c.id());
}

// Whether anything is left to review follows every decision, and a finding below the floor or
// unread text never counts, as in the count to review.
TEST(Navigation, AnythingToReviewFollowsTheDecisions) {
  Harness h;
  const auto a = email(0.1);
  const auto low = faintName(0.2);
  const auto b = email(0.1);
  h.review({page(0, {a, low}), page(1, {}), page(2, {b})});
  struct Step {
    std::function<void()> act;
    bool left;
  };
  // The steps add up: approving a still leaves b, rejecting b leaves nothing, and setting b back
  // to undecided brings it back. The first step does nothing, so that the state before any
  // decision is checked as well.
  const std::vector<Step> steps{
      {[] {}, true},
      {[&] { h.model->decide(a.id(), Decision::approved); }, true},
      {[&] { h.model->decide(b.id(), Decision::rejected); }, false},
      {[&] { h.model->decide(b.id(), Decision::undecided); }, true},
      {[&] { h.model->decide(b.id(), Decision::approved); }, false},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i].act();
    EXPECT_EQ(ReviewKeys::anythingToReview(*h.model), steps[i].left) << "step " << i;
    // The yes-or-no answer and the count must agree after each step, with low on the page
    // throughout.
    EXPECT_EQ(ReviewKeys::anythingToReview(*h.model), h.model->toReviewCount() > 0) << "step " << i;
  }
}

TEST(Navigation, TheWalkFollowsReadingOrderAndGoesOnAfterADecision) {
  Harness h;
  // One line whose words are found right to left and with slightly different tops, then a line
  // below it; the page keeps them sorted by their tops.
  const auto at = [](double x, double y) {
    return finding({PIICategory::emailAddress, {x, y, 0.15, 0.02}, 0.99f, "ann@example.org", "T", {}});
  };
  // The tops differ by at most 0.004 while each box is 0.02 high, so the three overlap as one
  // line. Sorting by top alone would give right, middle, left; the walk must give left, middle,
  // right.
  const auto right = at(0.6, 0.100);
  const auto middle = at(0.4, 0.102);
  const auto left = at(0.1, 0.104);
  const auto below = at(0.1, 0.2);
  h.review({page(0, {right, middle, left, below}), page(1, {at(0.1, 0.1)})});
  for (const auto& expected : {left.id(), middle.id(), right.id(), below.id()}) {
    h.model->selectNextToReview(1);
    EXPECT_EQ(h.model->selection(), expected);
  }
  h.model->selectNextToReview(-1);
  EXPECT_EQ(h.model->selection(), right.id());
  // Deciding the selected finding moves on to the next one after it, not back to the first.
  h.model->decideSelection(Decision::approved);
  EXPECT_EQ(h.model->selection(), below.id());
  h.model->decideSelection(Decision::rejected);
  EXPECT_EQ(h.model->selection(), h.model->units()[1]->detections().front().id());
  // After this decision only left and middle are undecided and both lie earlier, so the walk wraps
  // to left.
  h.model->decideSelection(Decision::approved);
  EXPECT_EQ(h.model->selection(), left.id()) << "wraps to the first one left";
}

TEST(Navigation, EscapeClearsTheMostLocalStateFirst) {
  Harness h;
  const auto a = email(0.1);
  h.review({page(0, {a})});
  // Three states are set at once, and each escape must clear just one: the selected text, then the
  // tool, then the selected finding.
  h.model->setSelection(a.id());
  h.model->setTool(Tool::markArea);
  h.model->setTextSelection(TextSelection{0, 0, 0, "x", {}, {}});
  h.model->escape();
  EXPECT_FALSE(h.model->textSelection().has_value());
  EXPECT_EQ(h.model->tool(), Tool::markArea);
  h.model->escape();
  EXPECT_EQ(h.model->tool(), Tool::select);
  EXPECT_EQ(h.model->selection(), a.id());
  h.model->escape();
  EXPECT_FALSE(h.model->selection().has_value());
}

TEST(Navigation, APageLeftOnScreenCountsAsViewedAfterTheRecheck) {
  Harness h;
  h.review(pages(3));
  // Page 1, with 0.6 of it visible, is over half and can become viewed; page 0, with 0.4, cannot.
  // The viewed mark comes only after a delay, so it is still unset right after the call.
  h.model->noteVisiblePage({{0, 0.4}, {1, 0.6}}, 1, false);
  EXPECT_EQ(h.model->currentIndex(), 1);
  EXPECT_FALSE(h.model->units()[1]->viewed());
  h.clock.advance(Scheduler::Duration(1.05));
  EXPECT_TRUE(h.model->units()[1]->viewed()) << "no further scrolling needed";
  EXPECT_FALSE(h.model->units()[0]->viewed());

  // Dropping below half before a second has passed starts the wait again.
  h.model->noteVisiblePage({{2, 0.7}}, 2, true);
  EXPECT_EQ(h.model->currentIndex(), 1) << "held";
  h.clock.advance(Scheduler::Duration(0.5));
  // The fall to 0.3 after half a second cancels the wait. When the page returns 0.4 seconds later,
  // the count starts from zero, so 0.9 seconds after that it is still not viewed, although 1.8
  // seconds have passed since it first appeared.
  h.model->noteVisiblePage({{2, 0.3}}, 2, true);
  h.clock.advance(Scheduler::Duration(0.4));
  h.model->noteVisiblePage({{2, 0.7}}, 2, true);
  h.clock.advance(Scheduler::Duration(0.9));
  h.model->noteVisiblePage({{2, 0.7}}, 2, true);
  EXPECT_FALSE(h.model->units()[2]->viewed());
  h.clock.advance(Scheduler::Duration(1.05));
  EXPECT_TRUE(h.model->units()[2]->viewed());
}

TEST(Navigation, RevealingOnAnotherPageClearsTheWordsSelectedHere) {
  Harness h;
  const auto same = email(0.5);
  const auto other = email(0.1);
  h.review({page(0, {same}), page(1, {other})});
  h.model->setTextSelection(TextSelection{0, 0, 0, "x", {}, {}});
  // Revealing a finding on the page already shown keeps the selected words; only the move to page
  // 1 clears them.
  h.model->selectAndReveal(same.id());
  EXPECT_TRUE(h.model->textSelection().has_value());
  h.model->selectAndReveal(other.id());
  EXPECT_FALSE(h.model->textSelection().has_value());
  EXPECT_EQ(h.model->currentIndex(), 1);
  ASSERT_TRUE(h.model->scrollRequest().has_value());
  // The request aims at the middle of the box: top 0.1 plus half the height of 0.02 gives 0.11.
  EXPECT_NEAR(h.model->scrollRequest()->point->y, 0.11, 1e-9);
  const auto request = *h.model->scrollRequest();
  // This report names the same page but carries another id, so it must not end the pending
  // request.
  h.model->finishScrollRequest(ScrollRequest{calverin::platform::Uuid::random(), 1, std::nullopt});
  EXPECT_TRUE(h.model->scrollRequest().has_value()) << "an older report does not clear a newer request";
  h.model->finishScrollRequest(request);
  EXPECT_FALSE(h.model->scrollRequest().has_value());
}

TEST(Navigation, TheInPlaceWalkToTheNextFindingToReviewAgreesWithTheListedOne) {
  using Tier = calverin::kit::Confidence::Tier;
  Harness h;
  const auto possible = [](double y) {
    return finding(
        {PIICategory::personalName, {0.1, y, 0.2, 0.02}, 0.3f, "Ann", "T", calverin::detect::DetectionTier::fuzzy});
  };
  // This list has to stay in document order, page by page and top to bottom, because the reference
  // walk below takes its places as positions in the document.
  std::vector<DetectionResult> all{email(0.1), possible(0.2), faintName(0.3), email(0.4),    possible(0.1),
                                   email(0.2), email(0.5),    possible(0.6),  faintName(0.1)};
  h.review({page(0, {}), page(1, {all[0], all[1], all[2], all[3]}), page(2, {all[4]}), page(3, {}),
            page(4, {all[5], all[6], all[7]}), page(5, {all[8]})});
  // Some decided: they are no longer to review.
  h.model->units()[1]->setDecision(Decision::approved, all[3].id(), DecisionOrigin::reviewer);
  h.model->units()[4]->setDecision(Decision::rejected, all[6].id(), DecisionOrigin::reviewer);

  // The walk's meaning: the listed findings to review, one on from the selection with wrapping;
  // from a finding no longer to review, the next one to review after its place (before it for a
  // step back); the first (last) when the selection is no finding of the document.
  const auto listed = [&](std::int64_t step, std::optional<Tier> tier) -> std::optional<calverin::platform::Uuid> {
    const auto list = h.model->findingsToReview(tier);
    if (list.empty()) return std::nullopt;
    const auto n = static_cast<std::int64_t>(list.size());
    if (const auto& s = h.model->selection()) {
      const auto it = std::find(list.begin(), list.end(), *s);
      // Adding n before the second remainder keeps the position in range for negative steps: with
      // three listed findings, a step of -1 from the first gives -1, then 2, the last one.
      if (it != list.end()) return list[static_cast<std::size_t>((((it - list.begin()) + step) % n + n) % n)];
      std::vector<calverin::platform::Uuid> every;
      for (const auto& d : all) every.push_back(d.id());
      const auto place = std::find(every.begin(), every.end(), *s);
      if (place != every.end()) {
        const auto m = static_cast<std::int64_t>(every.size());
        // From a finding that is not listed only the direction of the step counts, so a step of 2
        // also lands on the nearest listed finding. Going back from position 0 of nine, the search
        // tries 8, then 7.
        const std::int64_t dir = step > 0 ? 1 : -1;
        for (std::int64_t k = 1; k <= m; ++k) {
          const auto& next = every[static_cast<std::size_t>((((place - every.begin()) + k * dir) % m + m) % m)];
          if (std::find(list.begin(), list.end(), next) != list.end()) return next;
        }
      }
    }
    return step > 0 ? list.front() : list.back();
  };
  // Besides each finding, this covers no selection and an id that belongs to no finding, two cases
  // that must both fall back to the first or last listed one.
  std::vector<std::optional<calverin::platform::Uuid>> selections{std::nullopt, calverin::platform::Uuid::random()};
  for (const auto& d : all) selections.emplace_back(d.id());
  int compared = 0;
  for (const auto& selection : selections) {
    for (std::int64_t step : {1, -1, 2}) {
      for (std::optional<Tier> tier : {std::optional<Tier>{}, std::optional<Tier>{Tier::needsDecision},
                                       std::optional<Tier>{Tier::possible}, std::optional<Tier>{Tier::belowFloor}}) {
        for (std::int64_t current : {0, 4}) {
          // Selection and page are set again for each combination, since the walk before may have
          // moved them.
          h.model->setSelection(selection);
          h.model->setCurrentIndex(current);
          const auto expected = listed(step, tier);
          h.model->selectNextToReview(step, tier, false);
          // If nothing is listed for the tier, the walk must leave the selection as it was. The
          // reference never looks at the current page, so starting from page 0 or 4 must give the
          // same answer.
          EXPECT_EQ(h.model->selection(), expected ? expected : selection)
              << "selection " << (selection ? selection->toString() : "none") << ", step " << step << ", tier "
              << (tier ? static_cast<int>(*tier) : -1) << ", current page " << current;
          ++compared;
        }
      }
    }
  }
  // Nine findings plus the two special selections make 11, times three steps, four tiers and two
  // pages: 264 comparisons, which guards against a loop that silently runs short.
  EXPECT_EQ(compared, 11 * 3 * 4 * 2);
  // The last finding left to review: the walk stays on it.
  h.model->setSelection(all[0].id());
  // Approving these four leaves all[0] alone: positions 3 and 6 were decided earlier, and 2 and 8
  // lie below the floor. Stepping on from it wraps round to itself.
  h.model->units()[1]->setDecision(Decision::approved, all[1].id(), DecisionOrigin::reviewer);
  h.model->units()[2]->setDecision(Decision::approved, all[4].id(), DecisionOrigin::reviewer);
  h.model->units()[4]->setDecision(Decision::approved, all[7].id(), DecisionOrigin::reviewer);
  h.model->units()[4]->setDecision(Decision::approved, all[5].id(), DecisionOrigin::reviewer);
  h.model->selectNextToReview(1);
  EXPECT_EQ(h.model->selection(), all[0].id()) << "the only finding left to review";
}
