#pragma once
// What a single key press on the review window does: the gates that let it through, and for the
// letters, the space bar and the Shift-arrows, the one review action and whether the press is
// consumed. Pure decisions over a snapshot, so every row can be tested without a window.
#include "Review/Model/ReviewModel.h"

#include <functional>
#include <optional>

namespace calverin::app {

class ReviewCommandSet;

namespace ReviewKeys {

enum class Key { other, r, p, l, space, e, j, k, v, t, m, b, up, down, left, right };

struct Press {
  Key key = Key::other;
  bool shift = false;
  bool option = false;   // Alt
  bool command = false;  // Ctrl: the platform's command modifier
  bool control = false;  // Meta
};

// Where the key press lands.
struct Gates {
  bool hasKeyWindow = false;
  bool keyWindowIsReview = false;
  bool sheetShown = false;
  bool textFieldFocused = false;
  bool canvasFocused = false;
  // The focus is elsewhere in the review's document area: the page sidebar, the findings or the
  // value lists. Letters act there as on the page; Space stays the focused list's own.
  bool documentAreaFocused = false;
  // The key goes on with typing that began in a dialog, a text field or another window: meant for
  // what had the keys then, it is taken and does nothing.
  bool typingMeantElsewhere = false;
};

// The review at the moment of the key press.
struct State {
  Phase::Kind phase = Phase::Kind::empty;
  bool hasTextSelection = false;
  bool hasSelection = false;
  std::optional<Decision> selectedDecision;
  bool selectionHasValue = false;
  bool anythingToReview = false;
  bool singleKeys = true;
};

enum class Action {
  none,
  redactText,
  approve,
  showValuePicker,
  reject,
  toggle,
  everyOccurrence,
  nextToReview,
  previousToReview,
  nextFinding,
  previousFinding,
  toolSelect,
  toolMarkText,
  toolMarkArea,
  addBox,
  moveBox,
  resizeBox,
};

struct Outcome {
  bool consumed = false;
  Action action = Action::none;
  double dx = 0;
  double dy = 0;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome decide(const Press& press, const Gates& gates, const State& state);

// Whether any finding still needs a decision; stops at the first, copies nothing, so the menus and
// the keys can ask on every turn of the event loop of a review with tens of thousands of findings.
bool anythingToReview(const ReviewModel& model);

// The state of a model as `press` reads it; `singleKeys` from the settings store. Whether anything
// is left to review is looked up for J and K alone: every key, Alt and the arrows included, is
// asked about on its way to the window, and the look-up walks every page.
State snapshot(const ReviewModel& model, bool singleKeys, const Press& press);

// Carries an outcome out on the model; the value picker opens through `showValuePicker`.
void perform(const Outcome& outcome, ReviewModel& model, ReviewCommandSet& commands,
             const std::function<void()>& showValuePicker);

}  // namespace ReviewKeys
}  // namespace calverin::app
