/*
 * Edits boxes through the review model and checks the pages, the selection, the step history and
 * the undo stack together. Box coordinates are fractions of the page, so a box is cut at 1.0 and
 * the smallest allowed side is a fraction too. Ending the event closes an undo group; edits made
 * before it are undone as one. The last test compares the boxes the model keeps for a page with
 * boxes worked out from scratch after each step of a long review.
 */
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include <calverin/kit/Pipeline/DocumentPipeline.h>

#include "../../Common/Model/TestSupport.h"

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
using calverin::detect::Rect;

namespace {

// Three pages with a single finding on the first, so a change on page 1 or 2 can come from the
// test's own edits alone.
struct Pages : Harness {
  DetectionResult found = finding();
  Pages() { review({page(0, {found}), page(1, {}), page(2, {})}); }
  // The index is not checked: it must be 0, 1 or 2.
  ReviewUnit& at(int i) { return *model->units()[static_cast<std::size_t>(i)]; }
};

}  // namespace

TEST(BoxEdits, MarkAreaNeedsMoreThan0002AndIsStandardised) {
  Pages h;
  // A width of exactly 0.002 is refused, because a side has to be larger than that. No step is
  // recorded.
  h.model->markArea(1, {0.1, 0.1, 0.002, 0.5});
  EXPECT_EQ(h.model->steps(), 0u);
  // A negative width means the box was drawn leftwards. It is turned round: x becomes 0.3 - 0.0021
  // = 0.2979 and the width 0.0021, just over the minimum.
  h.model->markArea(1, {0.3, 0.3, -0.0021, 0.0021});
  ASSERT_EQ(h.at(1).detections().size(), 1u);
  const auto& box = h.at(1).detections()[0];
  EXPECT_NEAR(box.bounds().x, 0.2979, 1e-12);
  EXPECT_GT(box.bounds().width, 0);
  EXPECT_EQ(h.model->selection(), box.id());
  EXPECT_EQ(h.model->history().back().name, "Mark Area");
  EXPECT_EQ(h.at(1).decision(box.id()), Decision::approved);
}

TEST(BoxEdits, MoveKeepsThePartOnThePageAndAMoveThatChangesNothingIsNoStep) {
  Pages h;
  h.model->markArea(0, {0.2, 0.2, 0.1, 0.1});
  const auto id = *h.model->selection();
  // Closes the undo group here, so that the undo below takes back the move and not the drawing
  // with it.
  h.endEvent();
  // The right edge would be at 0.95 + 0.1 = 1.05. The part beyond 1.0 is cut off, leaving a width
  // of 0.05.
  h.model->moveBox(id, {0.95, 0.5, 0.1, 0.1});
  EXPECT_NEAR(h.model->detection(id)->bounds().width, 0.05, 1e-12);
  EXPECT_EQ(h.model->history().back().name, "Move Box");
  const auto steps = h.model->steps();
  // Nothing of this box would remain on the page, so the move is refused. The next one asks for
  // the bounds the box already has.
  h.model->moveBox(id, {1.5, 1.5, 0.1, 0.1});
  h.model->moveBox(id, h.model->detection(id)->bounds());
  EXPECT_EQ(h.model->steps(), steps);
  h.endEvent();
  h.undo->undo();
  // Undo restores the stored bounds, so the width cut off at the page edge comes back.
  EXPECT_EQ(h.model->detection(id)->bounds(), (Rect{0.2, 0.2, 0.1, 0.1}));
  EXPECT_EQ(h.undo->redoActionName(), "Move Box");
}

TEST(BoxEdits, OnlyManualBoxesChangeCategoryOnlyReviewBoxesAreDeleted) {
  Pages h;
  h.model->markArea(2, {0.2, 0.2, 0.1, 0.1});
  const auto area = *h.model->selection();
  // Both ids go in, but the detector's finding keeps its category, and the step lists page 2 alone
  // because nothing changed on page 0.
  h.model->changeCategory({area, h.found.id()}, PIICategory::personalName);
  EXPECT_EQ(h.model->detection(area)->category(), PIICategory::personalName);
  EXPECT_EQ(h.model->detection(h.found.id())->category(), h.found.category());
  ASSERT_EQ(h.model->history().back().units.size(), 1u);
  EXPECT_EQ(h.model->history().back().units[0].page, PageID{2});

  const auto steps = h.model->steps();
  h.model->deleteBox(h.found.id());
  EXPECT_EQ(h.model->steps(), steps);
  h.model->deleteBox(area);
  EXPECT_FALSE(h.model->detection(area).has_value());
  // Deleting the selected box also clears the selection, so it does not point at a box that is
  // gone.
  EXPECT_FALSE(h.model->selection().has_value());
}

TEST(BoxEdits, PageMarksSkipWholePageBoxesAndRemoveOnlyMarks) {
  Pages h;
  // At 0.99 by 0.99 this drawn box already counts as covering the page, so marking page 2 adds
  // nothing. It is still an area and not a page mark.
  h.model->markArea(2, {0, 0, 0.99, 0.99});
  // Page 7 does not exist in this three-page review and is ignored; page 1 is the one that gets a
  // mark.
  h.model->markPages({1, 2, 7});
  EXPECT_TRUE(h.model->isMarkedPage(1));
  EXPECT_FALSE(h.model->isMarkedPage(2));
  EXPECT_EQ(h.model->history().back().name, "Mark Pages");
  EXPECT_EQ(h.model->history().back().units.size(), 1u);
  EXPECT_NEAR(h.at(1).detections()[0].bounds().width, 0.999, 1e-12);
  const auto steps = h.model->steps();
  // Page 0 holds a finding but no mark, so there is nothing to remove and no step.
  h.model->removePageMarks({0});
  EXPECT_EQ(h.model->steps(), steps);
  h.model->removePageMarks({1});
  EXPECT_FALSE(h.model->isMarkedPage(1));
  EXPECT_TRUE(h.at(1).detections().empty());
}

TEST(BoxEdits, ReasonCodesAndTheirSet) {
  Pages h;
  calverin::kit::ReasonCodeSet a;
  a.id = "A";
  calverin::kit::ReasonCodeSet b;
  b.id = "B";
  // Even as a default, the code ties the review to set A, which is why the code from set B is
  // refused below.
  h.model->applyReasonCode("S.1", a);
  EXPECT_EQ(h.model->defaultReasonCode(), "S.1") << "nothing selected: the default code";
  EXPECT_EQ(h.model->steps(), 0u);
  h.model->setSelection(h.found.id());
  h.model->applyReasonCode("B.2", b);
  EXPECT_EQ(h.model->reasonCodeSet()->id, "A") << "codes of set A are in use";
  EXPECT_TRUE(h.at(0).reasonCodes().empty());
  h.model->applyReasonCode("S.3", a);
  EXPECT_EQ(h.at(0).reasonCodes().at(h.found.id()), "S.3");
  EXPECT_EQ(h.model->history().back().name, "Reason Code");
}

TEST(BoxEdits, AreaNamesAreTrimmedAndUndone) {
  Pages h;
  h.model->markArea(0, {0.2, 0.2, 0.1, 0.1});
  const auto id = *h.model->selection();
  h.endEvent();
  h.model->nameArea(id, "  Signature \n");
  h.endEvent();
  EXPECT_EQ(h.model->areaNames().at(id), "Signature");
  EXPECT_EQ(h.undo->undoActionName(), "Name Area");
  h.undo->undo();
  EXPECT_FALSE(h.model->areaNames().contains(id));
  h.undo->redo();
  EXPECT_EQ(h.model->areaNames().at(id), "Signature");
  // Trimming leaves nothing, and an empty name removes the entry instead of storing a blank one.
  h.model->nameArea(id, "   ");
  EXPECT_FALSE(h.model->areaNames().contains(id));
}

TEST(BoxEdits, PseudonymisingThreeLinesMakesOneValueSetToPseudonymise) {
  Harness h;
  h.review({page(0, {})});
  // One selection over three lines: a rectangle and a text for each, in the same order.
  TextSelection three{0,
                      0,
                      5,
                      "Ann Lee Bob Stone Cat Moss",
                      {Rect{0.1, 0.1, 0.2, 0.02}, Rect{0.1, 0.13, 0.2, 0.02}, Rect{0.1, 0.16, 0.2, 0.02}},
                      {"Ann Lee", "Bob Stone", "Cat Moss"}};
  h.model->setTextSelection(three);
  h.model->pseudonymiseSelectedText(PIICategory::personalName);
  h.endEvent();
  const auto& unit = *h.model->units()[0];
  ASSERT_EQ(unit.detections().size(), 3u);
  std::set<std::string> values;
  for (const auto& d : unit.detections()) {
    EXPECT_EQ(d.category(), PIICategory::personalName);
    EXPECT_EQ(unit.decision(d.id()), Decision::approved);
    // Every new box must already belong to a value, or this dereference has nothing to read. The
    // set collapses equal values, so a size of one means that all three boxes share one.
    values.insert(*h.model->entities().entityID(d.id()));
  }
  ASSERT_EQ(values.size(), 1u) << "the lines join the first line's value";
  EXPECT_EQ(h.model->handling(*values.begin()), calverin::kit::Handling::pseudonymise);
  EXPECT_EQ(h.undo->undoActionName(), "Pseudonymise Instead");  // one event: the last name given

  // "Same As" joins a selection's boxes to a value.
  h.model->setTextSelection(TextSelection{0, 0, 0, "A. Lee", {Rect{0.5, 0.5, 0.2, 0.02}}, {"A. Lee"}});
  h.model->redactSelection(*values.begin());
  h.endEvent();
  ASSERT_EQ(h.model->units()[0]->detections().size(), 4u);
  EXPECT_EQ(h.model->entities().entityID(h.model->units()[0]->detections().back().id()), *values.begin());

  // Redacting text whose box joins a pseudonymised value switches that value to redact.
  h.model->setTextSelection(TextSelection{0, 0, 0, "Acme", {Rect{0.5, 0.7, 0.2, 0.02}}, {"Acme"}});
  h.model->redactSelectedText();
  h.endEvent();
  const auto acme = *h.model->entities().entityID(h.model->units()[0]->detections().back().id());
  h.model->setHandling(calverin::kit::Handling::pseudonymise, acme);
  h.endEvent();
  h.model->setTextSelection(TextSelection{0, 0, 0, "ACME", {Rect{0.5, 0.8, 0.2, 0.02}}, {"ACME"}});
  // "ACME" joins the value made from "Acme", so the spelling's case does not separate them.
  h.model->redactSelectedText();
  h.endEvent();
  EXPECT_EQ(h.model->handling(acme), calverin::kit::Handling::redact);
  // The box and the switch to redact happened in one event, so a single undo brings the earlier
  // handling back.
  h.undo->undo();
  EXPECT_EQ(h.model->handling(acme), calverin::kit::Handling::pseudonymise);
}

TEST(BoxEdits, SameAsOnAValueWithoutSpellingsDoesNothing) {
  Harness h;
  h.review({page(0, {})});
  h.model->setTextSelection(TextSelection{0, 0, 0, "x y", {Rect{0.5, 0.5, 0.2, 0.02}}, {"x y"}});
  // No box belongs to this value, so there is no spelling to match and neither call adds a box or
  // a step.
  h.model->redactSelection("personalName|nobody");
  h.model->redactAllMatches("personalName|nobody");
  EXPECT_TRUE(h.model->units()[0]->detections().empty());
  EXPECT_TRUE(h.model->history().empty());
}

TEST(BoxEdits, ABoxShortenedToTheMinimumThroughRoundingIsRefused) {
  Pages h;
  const double nudge = 0.004;  // one step of the Move and Shorter commands
  h.model->markArea(0, {0.2, 0.2, 0.1, 0.006});
  const auto id = *h.model->selection();
  // Moved down one step: the page's cut gives the height back with rounding in it.
  Rect moved = h.model->detection(id)->bounds();
  moved.y += nudge;
  h.model->moveBox(id, moved);
  h.endEvent();
  const auto steps = h.model->steps();
  Rect shorter = h.model->detection(id)->bounds();
  // On paper 0.006 - 0.004 is exactly the refused minimum of 0.002, but in floating point it lands
  // slightly above. The assertion below confirms that, since otherwise the refusal would prove
  // nothing about rounding.
  shorter.height -= nudge;
  ASSERT_GT(shorter.height, 0.002) << "0.006 made shorter by 0.004 only by rounding above the minimum";
  h.model->moveBox(id, shorter);
  EXPECT_EQ(h.model->steps(), steps);
  EXPECT_NEAR(h.model->detection(id)->bounds().height, 0.006, 1e-12);
  h.model->markArea(1, Rect{0.2, 0.3, 0.1, shorter.height});
  EXPECT_TRUE(h.at(1).detections().empty()) << "the same rounding does not make an area either";

  // Just above the minimum is still a box.
  shorter.height = 0.0061 - nudge;
  h.model->moveBox(id, shorter);
  EXPECT_EQ(h.model->history().back().name, "Move Box");
  EXPECT_NEAR(h.model->detection(id)->bounds().height, 0.0021, 1e-12);
}

namespace {

// What an export of the page would fill, worked out from scratch.
std::vector<calverin::kit::ApprovedRegion> drawnAnew(const ReviewModel& model, const ReviewUnit& unit) {
  using calverin::kit::DocumentPipeline;
  // Without a plan the digits are not kept.
  const bool keep = model.plan() && model.plan()->keepAllowedDigits;
  // Undecided findings are handled as approved ones would be for this comparison's export, and the
  // profile's width step is used if it has one, the default otherwise. These inputs must match
  // what the model uses for its kept boxes.
  return DocumentPipeline::drawnRegions(
      model.approvedRegions(unit, UndecidedPolicy::handle, std::nullopt), unit.wordBounds(), keep,
      static_cast<int>(unit.pixelSize().width), static_cast<int>(unit.pixelSize().height),
      model.chosenProfile().boxWidthStep.value_or(DocumentPipeline::defaultBoxWidthStep));
}

}  // namespace

TEST(BoxEdits, TheWrittenBoxesKeptForAPageAreThoseWorkedOutAnewAfterEveryChange) {
  Harness h;
  const DetectionResult first = finding();
  const DetectionResult second =
      finding({PIICategory::personalName, {0.1, 0.5, 0.3, 0.02}, 0.95f, "Ann Lee", "Test.Detector", {}});
  h.review({page(0, {first, second}), page(1, {}), page(2, {})});
  // Filled in by the step that marks an area and read by the later move and delete steps, so those
  // must come after it.
  std::optional<calverin::platform::Uuid> area;
  struct Step {
    const char* name;
    std::function<void()> act;
    int changedPage;  // the page whose boxes the step changes, or -1
  };
  const std::vector<Step> steps{
      {"approve", [&] { h.model->decide(first.id(), Decision::approved); }, 0},
      {"reject", [&] { h.model->decide(second.id(), Decision::rejected); }, 0},
      // The default first: the page's own state stays as it was, so only the kept settings can tell.
      {"default reason code",
       [&] {
         // With the selection cleared the code becomes the review's default. With a box selected
         // it would go to that box.
         h.model->setSelection(std::nullopt);
         h.model->applyReasonCode("C2", std::nullopt);
       },
       0},
      {"reason code on a finding",
       [&] {
         h.model->setSelection(first.id());
         h.model->applyReasonCode("B1", std::nullopt);
       },
       0},
      {"undo", [&] { h.undo->undo(); }, 0},
      {"redo", [&] { h.undo->redo(); }, 0},
      {"mark an area",
       [&] {
         h.model->markArea(1, {0.2, 0.2, 0.1, 0.1});
         area = h.model->selection();
       },
       1},
      {"move it",
       [&] {
         h.model->moveBox(*area, {0.4, 0.4, 0.1, 0.1});
       },
       1},
      {"redact a page whole", [&] { h.model->markPages({2}); }, 2},
      {"undo the page", [&] { h.undo->undo(); }, 2},
      {"redo the page", [&] { h.undo->redo(); }, 2},
      {"take the page redaction away", [&] { h.model->removePageMarks({2}); }, 2},
      {"delete the area", [&] { h.model->deleteBox(*area); }, 1},
      {"undo the whole review",
       [&] {
         while (h.undo->canUndo()) h.undo->undo();
       },
       0},
  };
  // The steps build on one another: each undo or redo acts on the step just before it, so their
  // order matters. Undoing everything at the end changes page 0 alone, because pages 1 and 2 are
  // by then empty again.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // Asked before the change, as the view asks on every selection, so a stale answer would show.
    std::vector<std::vector<calverin::kit::ApprovedRegion>> before;
    for (const auto& unit : h.model->units()) before.push_back(h.model->writtenBoxes(*unit));
    step.act();
    // Ends the event so that each step is an undo group of its own.
    h.endEvent();
    for (std::size_t p = 0; p < h.model->units().size(); ++p) {
      const ReviewUnit& unit = *h.model->units()[p];
      const auto kept = h.model->writtenBoxes(unit);
      EXPECT_EQ(kept, drawnAnew(*h.model, unit)) << "page " << p;
      // Checks both directions: the named page must differ from before, and the other pages must
      // be the same as before.
      EXPECT_EQ(kept != before[p], static_cast<int>(p) == step.changedPage) << "page " << p;
    }
  }
}
