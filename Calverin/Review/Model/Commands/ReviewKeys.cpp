/*
 * Turns a key press on the review window into at most one review action. The snapshot function
 * copies what the decision needs out of the model, decide works on that copy alone, and perform
 * then acts on the live model. The same press has to go to snapshot and decide, because part of
 * the state is filled in only for certain keys. An outcome that is not consumed leaves the key to
 * whatever else handles it, while a consumed one with no action swallows it.
 */
#include "Review/Model/Commands/ReviewKeys.h"

#include <algorithm>

#include "Review/Model/Commands/ReviewCommandSet.h"

namespace calverin::app::ReviewKeys {

namespace {
// Shared with the command set so that there is one step size: ten presses move an edge by 0.04.
constexpr double step = ReviewCommandSet::nudge;

bool isArrow(Key key) { return key == Key::up || key == Key::down || key == Key::left || key == Key::right; }
}  // namespace

namespace {

// What a letter (or the space bar, or Shift with J or K) does on the page that has the keys.
Outcome letter(const Press& press, const State& state) {
  const Outcome pass{};
  // Letters also arrive here during an export. Those that change decisions or boxes test this flag
  // and do nothing then, while moving between findings and choosing a tool still work.
  const bool reviewing = state.phase == Phase::Kind::reviewing;
  const auto consume = [](Action action = Action::none) { return Outcome{true, action, 0, 0}; };
  // With Shift only J and K mean something. They go to the neighbouring finding whether or not it
  // is decided, so they do not ask anythingToReview.
  if (press.shift) {
    if (press.key == Key::j) return consume(Action::nextFinding);
    if (press.key == Key::k) return consume(Action::previousFinding);
    return pass;
  }
  switch (press.key) {
    case Key::r:
      // Selected text wins over a selected finding when both exist.
      if (reviewing && state.hasTextSelection) return consume(Action::redactText);
      // An empty selectedDecision differs from approved, so an undecided finding is approved too.
      // A second R on an approved finding is taken without effect and does not toggle it back.
      if (reviewing && state.hasSelection && state.selectedDecision != Decision::approved)
        return consume(Action::approve);
      return consume();
    case Key::p:
      if (reviewing && state.hasTextSelection) return consume(Action::showValuePicker);
      // Unlike R, L or E, an unusable P is passed on and not swallowed.
      return pass;
    case Key::l:
      if (reviewing && state.hasSelection && state.selectedDecision != Decision::rejected)
        return consume(Action::reject);
      return consume();
    case Key::space:
      if (reviewing && state.hasSelection) return consume(Action::toggle);
      return consume();
    case Key::e:
      if (reviewing && state.hasSelection && state.selectionHasValue) return consume(Action::everyOccurrence);
      return consume();
    case Key::j:
      return consume(state.anythingToReview ? Action::nextToReview : Action::none);
    case Key::k:
      return consume(state.anythingToReview ? Action::previousToReview : Action::none);
    case Key::v:
      return consume(Action::toolSelect);
    case Key::t:
      return consume(Action::toolMarkText);
    case Key::m:
      return consume(Action::toolMarkArea);
    case Key::b:
      return consume(reviewing ? Action::addBox : Action::none);
    default:
      return pass;
  }
}

}  // namespace

Outcome decide(const Press& press, const Gates& gates, const State& state) {
  const Outcome pass{};
  if (!gates.hasKeyWindow || !gates.keyWindowIsReview || gates.sheetShown) return pass;
  if (state.phase != Phase::Kind::reviewing && state.phase != Phase::Kind::exporting) return pass;
  if (gates.textFieldFocused) return pass;
  // Tested before the arrows, so Ctrl+Shift+Left is never taken as a box nudge.
  if (press.command || press.control) return pass;
  const bool reviewing = state.phase == Phase::Kind::reviewing;

  // Box nudges do not depend on the single-key setting.
  if (press.shift && gates.canvasFocused && isArrow(press.key)) {
    // Consumed even when there is no box to move or an export runs, so the arrow does nothing else
    // on the page.
    Outcome out{true, Action::none, 0, 0};
    if (!reviewing || !state.hasSelection) return out;
    // Shift+Left gives dx -0.004 and dy 0. Alt+Shift+Down gives dy 0.004 as a resize, which makes
    // the box taller.
    out.dx = press.key == Key::left ? -step : press.key == Key::right ? step : 0;
    out.dy = press.key == Key::up ? -step : press.key == Key::down ? step : 0;
    out.action = press.option ? Action::resizeBox : Action::moveBox;
    return out;
  }

  if (!state.singleKeys) return pass;
  // Has to come after the arrow branch, where Alt selects resizing. Alt+Down without Shift ends
  // here and is passed on.
  if (press.option) return pass;
  // Letters act while the focus is anywhere in the document area; Space only on the page, since in
  // a list or on a button it is theirs.
  if (!gates.canvasFocused && !gates.documentAreaFocused) return pass;
  if (press.key == Key::space && !gates.canvasFocused) return pass;
  const Outcome out = letter(press, state);
  // Only a press that would have been consumed is blanked; one that letter passes on stays passed
  // on. Arrow nudges have already returned and are not affected.
  if (out.consumed && gates.typingMeantElsewhere) return Outcome{true, Action::none, 0, 0};
  return out;
}

// Null pages are skipped, and a model without pages gives false.
bool anythingToReview(const ReviewModel& model) {
  // Each page keeps its own count until its findings or decisions change.
  return std::any_of(model.units().begin(), model.units().end(),
                     [](const auto& unit) { return unit && unit->toReviewCount() > 0; });
}

State snapshot(const ReviewModel& model, bool singleKeys, const Press& press) {
  State s;
  s.phase = model.phase().kind;
  s.hasTextSelection = model.textSelection().has_value();
  s.hasSelection = model.selection().has_value();
  if (s.hasSelection) {
    if (const ReviewUnit* unit = model.unit(*model.selection())) {
      const auto it = unit->decisions().find(*model.selection());
      // Without a recorded decision the field stays empty, and both R and L will act on the
      // finding.
      if (it != unit->decisions().end()) s.selectedDecision = it->second;
    }
    s.selectionHasValue = model.entities().entityID(*model.selection()).has_value();
  }
  // For other keys the flag stays false, which means "not looked up" and not "nothing left".
  if (press.key == Key::j || press.key == Key::k) s.anythingToReview = anythingToReview(model);
  s.singleKeys = singleKeys;
  return s;
}

void perform(const Outcome& outcome, ReviewModel& model, ReviewCommandSet& commands,
             const std::function<void()>& showValuePicker) {
  switch (outcome.action) {
    case Action::none:
      return;
    case Action::redactText:
      model.redactSelectedText();
      return;
    case Action::approve:
      model.decideSelection(Decision::approved);
      return;
    case Action::showValuePicker:
      // Calling an empty std::function would throw.
      if (showValuePicker) showValuePicker();
      return;
    case Action::reject:
      model.decideSelection(Decision::rejected);
      return;
    case Action::toggle:
      model.toggleSelectedDecision();
      return;
    case Action::everyOccurrence:
      // The outcome names no finding, so the selection is read again here and tested before it is
      // dereferenced.
      if (model.selection()) model.decideEveryOccurrenceOfFinding(*model.selection(), Decision::approved);
      return;
    case Action::nextToReview:
      model.selectNextToReview(1, std::nullopt, true);
      return;
    case Action::previousToReview:
      model.selectNextToReview(-1, std::nullopt, true);
      return;
    case Action::nextFinding:
      model.selectAdjacentFinding(1);
      return;
    case Action::previousFinding:
      model.selectAdjacentFinding(-1);
      return;
    case Action::toolSelect:
      model.setTool(Tool::select);
      return;
    case Action::toolMarkText:
      model.setTool(Tool::markText);
      return;
    case Action::toolMarkArea:
      model.setTool(Tool::markArea);
      return;
    case Action::addBox:
      model.addDefaultBox();
      return;
    case Action::moveBox:
      commands.moveSelectedBox(outcome.dx, outcome.dy);
      return;
    case Action::resizeBox:
      // For a resize, dx and dy carry the change in width and height.
      commands.resizeSelectedBox(outcome.dx, outcome.dy);
      return;
  }
}

}  // namespace calverin::app::ReviewKeys
