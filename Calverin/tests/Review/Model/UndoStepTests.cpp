/*
 * Checks the undo steps of the review model: a decision records the pages it touches, and undo and
 * redo restore them through the undo manager under the step's name. Steps are kept in a history
 * capped at fifty, with a count that goes on past the cap. Outside the reviewing phase an undo or
 * redo must change nothing and be offered again, which takes one more turn of the event loop;
 * hence the endEvent() after it.
 */
#include <gtest/gtest.h>

#include "../../Common/Model/TestSupport.h"

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;

namespace {

// Three pages with one e-mail finding each. The entry found[i] has the same ID as the finding on
// page i, so a test can decide by found[i].id() and read the result with decision(i).
struct ThreePages : Harness {
  std::vector<DetectionResult> found;
  ThreePages() {
    std::vector<std::shared_ptr<ReviewUnit>> pages;
    for (int i = 0; i < 3; ++i) {
      found.push_back(finding({PIICategory::emailAddress,
                               {0.1, 0.1 * (i + 1), 0.2, 0.02},
                               0.9f,
                               "p" + std::to_string(i) + "@example.org",
                               "T",
                               {}}));
      pages.push_back(page(i, {found.back()}));
    }
    review(pages);
  }
  Decision decision(int pageIndex) const {
    return model->units()[static_cast<std::size_t>(pageIndex)]->decision(
        found[static_cast<std::size_t>(pageIndex)].id());
  }
};

}  // namespace

TEST(UndoSteps, DecideUndoRedoKeepsTheNameAndTheState) {
  ThreePages h;
  h.model->decide(h.found[0].id(), Decision::approved);
  h.endEvent();
  EXPECT_EQ(h.decision(0), Decision::approved);
  EXPECT_EQ(h.undo->undoActionName(), "Redact");
  EXPECT_TRUE(h.model->hasUnexportedChanges());
  h.undo->undo();
  EXPECT_EQ(h.decision(0), Decision::undecided);
  EXPECT_EQ(h.undo->redoActionName(), "Redact");
  EXPECT_EQ(h.model->future().size(), 1u);
  h.undo->redo();
  EXPECT_EQ(h.decision(0), Decision::approved);
  EXPECT_EQ(h.model->units()[0]->origins().at(h.found[0].id()), DecisionOrigin::reviewer);
  // A redo has to put the step back on the undo side, or this second undo would find nothing.
  h.undo->undo();
  EXPECT_EQ(h.decision(0), Decision::undecided);
}

TEST(UndoSteps, RecordingNoPagesChangesNothing) {
  ThreePages h;
  // Set beforehand so that the last check can show that a step without pages leaves the export
  // result standing.
  h.model->setExportSuccess(ExportSuccess{{}, 3, {}});
  h.model->recordUndoStep("Nothing", {});
  EXPECT_EQ(h.model->steps(), 0u);
  EXPECT_FALSE(h.model->hasUnexportedChanges());
  EXPECT_TRUE(h.model->exportSuccess().has_value());
}

TEST(UndoSteps, FiftyOneStepsKeepFiftyAndUndoStopsAfterTheFirst) {
  ThreePages h;
  auto id = h.found[0].id();
  // The first toggle goes from undecided to approved. With 51 steps and room for 50, that first
  // one is dropped, so fifty undos end at approved and undecided is out of reach.
  for (int i = 0; i < 51; ++i) {
    h.model->toggleDecision(id);
    h.endEvent();
  }
  EXPECT_EQ(h.model->history().size(), 50u);
  EXPECT_EQ(h.model->steps(), 51u);
  int undone = 0;
  while (h.undo->canUndo()) {
    h.undo->undo();
    ++undone;
  }
  EXPECT_EQ(undone, 50);
  // After the first toggle the finding was approved.
  EXPECT_EQ(h.decision(0), Decision::approved);
}

TEST(UndoSteps, UndoOutsideReviewingIsHandedBackUnderItsName) {
  ThreePages h;
  h.model->decide(h.found[1].id(), Decision::rejected);
  h.endEvent();
  // The refused undo must come back as an undo and not turn into a redo; otherwise the reviewer
  // would lose the way back to undecided after the phase ends.
  h.model->setPhase(Phase::analysing(1, 3));
  h.undo->undo();
  h.endEvent();  // the hand-back runs on the next turn
  EXPECT_EQ(h.decision(1), Decision::rejected);
  EXPECT_TRUE(h.undo->canUndo());
  EXPECT_EQ(h.undo->undoActionName(), "Leave Visible");
  EXPECT_FALSE(h.undo->canRedo());
  h.model->setPhase(Phase::reviewing());
  h.undo->undo();
  EXPECT_EQ(h.decision(1), Decision::undecided);
  EXPECT_EQ(h.undo->redoActionName(), "Leave Visible");
}

TEST(UndoSteps, RedoOutsideReviewingIsHandedBackToo) {
  ThreePages h;
  h.model->decide(h.found[1].id(), Decision::approved);
  h.endEvent();
  h.undo->undo();
  // The same for redo: the refused step stays redoable under its name and works once reviewing is
  // back.
  h.model->setPhase(Phase::exporting(1, 3));
  h.undo->redo();
  h.endEvent();
  EXPECT_EQ(h.decision(1), Decision::undecided);
  EXPECT_TRUE(h.undo->canRedo());
  EXPECT_EQ(h.undo->redoActionName(), "Redact");
  h.model->setPhase(Phase::reviewing());
  h.undo->redo();
  EXPECT_EQ(h.decision(1), Decision::approved);
}

TEST(UndoSteps, ClosureActionsAreHandedBackOutsideReviewing) {
  ThreePages h;
  int value = 0;
  // A std::function, because the lambda has to name itself: each run registers the opposite
  // change, so the undo to 0 registers the way back to 4, which becomes the redo. The old value is
  // captured by copy, since the local is gone when the undo runs.
  std::function<void(ReviewModel&, int)> set = [&](ReviewModel& m, int next) {
    const int old = value;
    value = next;
    m.registerUndo("Rename Placeholder", [&, old](ReviewModel& mm) { set(mm, old); });
  };
  set(*h.model, 4);
  h.endEvent();
  h.model->setPhase(Phase::analysing(0, 3));
  h.undo->undo();
  h.endEvent();
  EXPECT_EQ(value, 4);
  EXPECT_EQ(h.undo->undoActionName(), "Rename Placeholder");
  h.model->setPhase(Phase::reviewing());
  h.undo->undo();
  EXPECT_EQ(value, 0);
  EXPECT_EQ(h.model->steps(), 0u) << "closure actions are not page steps";
  h.undo->redo();
  EXPECT_EQ(value, 4);
}

TEST(UndoSteps, UndoGoesToTheLowestChangedPageUnlessTheCurrentOneIsAmongThem) {
  ThreePages h;
  h.model->decide(h.found[2].id(), Decision::approved);
  h.endEvent();
  // Moves away from the changed page first, so that the undo has to travel: page 2 is the one page
  // in the step. The redo then starts on page 2 and stays there.
  h.model->goToPage(0);
  h.undo->undo();
  EXPECT_EQ(h.model->currentIndex(), 2);
  EXPECT_TRUE(h.model->backStack().empty() || h.model->backStack().back() != PageID{0})
      << "the restore does not remember the old page";
  h.undo->redo();
  EXPECT_EQ(h.model->currentIndex(), 2);
}

TEST(UndoSteps, RulesStepRestoresRulesBothWays) {
  ThreePages h;
  const calverin::kit::ReviewRules before;
  const calverin::kit::ReviewRules after({{"email_address", calverin::kit::ReviewRules::Action::redact}}, {}, {});
  // The order matters: the old rules are set aside, the step is recorded, and then the new rules
  // are put in place. The set-aside copy is used up by this, so a later step cannot pick up stale
  // rules.
  h.model->setRulesBeforeChange(before);
  std::vector<ReviewUnit*> all;
  for (auto& u : h.model->units()) all.push_back(u.get());
  h.model->recordUndoStep("Rules", all);
  h.model->setRules(after);
  EXPECT_FALSE(h.model->rulesBeforeChange().has_value());
  h.endEvent();
  h.undo->undo();
  EXPECT_EQ(h.model->rules(), before);
  h.undo->redo();
  EXPECT_EQ(h.model->rules(), after);
}

TEST(UndoSteps, AStepRaisesTheResumeQuestionOnce) {
  ThreePages h;
  h.model->setResumeOffer(calverin::kit::DocumentResume::Snapshot{});
  h.model->toggleDecision(h.found[0].id());
  EXPECT_TRUE(h.model->offerQuestion());
  h.model->setOfferQuestion(false);
  // A second step after the question was answered must not raise it again, though the offer itself
  // was not withdrawn here.
  h.model->toggleDecision(h.found[0].id());
  EXPECT_FALSE(h.model->offerQuestion());
}

TEST(UndoSteps, ReplacingTheUndoManagerRemovesOurActionsFromTheOldOne) {
  ThreePages h;
  h.model->decide(h.found[0].id(), Decision::approved);
  h.endEvent();
  h.model->setUndoManager(h.undo.get());
  EXPECT_TRUE(h.undo->canUndo()) << "the same manager again keeps the actions";
  // Switching to another manager has to clear the old one, as its actions would otherwise still
  // reach this model. The new manager gets the same limit of fifty as the history.
  UndoManager other(nullptr, &h.clock);
  h.model->setUndoManager(&other);
  EXPECT_FALSE(h.undo->canUndo());
  EXPECT_EQ(other.levelsOfUndo(), 50u);
}

TEST(UndoSteps, TokensContinueAfterClearingHistoryAndLockedBoxesRecordNothing) {
  ThreePages h;
  h.model->toggleDecision(h.found[0].id());
  h.model->clearHistory();
  EXPECT_FALSE(h.model->hasUnexportedChanges());
  // The first toggle took token 1, and this one takes 2 although the history was emptied between
  // them, so a token is not handed out twice.
  h.model->toggleDecision(h.found[0].id());
  EXPECT_EQ(h.model->history().back().token, 2u);

  auto a = analysis(
      3, {finding({PIICategory::unreadText, {0.2, 0.2, 0.3, 0.05}, 0, std::nullopt, "TextModel.unread_text", {}})});
  // An unread note is locked: deciding it is refused and the step count stays as it was. The page
  // shares its pointer with the model, so the finding's ID can be read from here.
  auto locked = std::make_shared<ReviewUnit>(a);
  auto units = h.model->units();
  units.push_back(locked);
  h.model->setUnits(units);
  const auto steps = h.model->steps();
  h.model->decide(locked->detections()[0].id(), Decision::approved);
  EXPECT_EQ(h.model->steps(), steps);
}

TEST(UndoSteps, DecideUndecidedIsLeaveVisibleAndDropsTheOrigin) {
  ThreePages h;
  const auto id = h.found[0].id();
  h.model->decide(id, Decision::approved);
  // Going back to undecided is a step of its own and removes the origin, so the toggles below
  // start afresh: undecided to approved, then to rejected.
  h.model->decide(id, Decision::undecided);
  EXPECT_EQ(h.model->history().back().name, "Leave Visible");
  EXPECT_FALSE(h.model->units()[0]->origins().contains(id));
  h.model->toggleDecision(id);
  EXPECT_EQ(h.decision(0), Decision::approved);
  h.model->toggleDecision(id);
  EXPECT_EQ(h.decision(0), Decision::rejected);
}
