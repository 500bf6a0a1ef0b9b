// The single keys' rules as a table: each gate, each key with and without Shift, the box nudges,
// and the single-key setting, judged without a window.
#include <gtest/gtest.h>

#include "Review/Model/Commands/ReviewKeys.h"

using namespace calverin::app;
using namespace calverin::app::ReviewKeys;
using calverin::kit::Decision;

namespace {

// Gates is filled by position, and the rows below show the order: the third value is the sheet,
// the fourth is typing in a text field, and the fifth is true only for the canvas. A new field put
// among the first five would silently shift every brace list in this file.
Gates onCanvas() { return {true, true, false, false, true}; }
// The baseline that the tests copy and then change one aspect of. It gives R, L, Space, E and J
// something to act on, so a passed or idle key in a row comes from what that row changed. Text
// selection is left at its default, which is why P passes on this state.
State reviewingWithSelection() {
  State s;
  s.phase = Phase::Kind::reviewing;
  s.hasSelection = true;
  s.selectedDecision = Decision::undecided;
  s.selectionHasValue = true;
  s.anythingToReview = true;
  return s;
}
// Builds a press without Ctrl or Meta, the last two values. Rows that need either one spell out
// the whole Press instead.
Press key(Key k, bool shift = false, bool option = false) { return {k, shift, option, false, false}; }
// The distance of one nudge. Left and up are negative, right and down positive, so Shift-Left is
// expected as (-0.004, 0) and Shift-Down as (0, 0.004).
constexpr double s = 0.004;

}  // namespace

// An empty Outcome means the key is not consumed and stays available to whatever has the focus.
// That differs from {true, Action::none}, where the key is taken but nothing happens.
TEST(ReviewKeyRules, GatesPassEveryKeyOutsideThePage) {
  const State state = reviewingWithSelection();
  struct Case {
    const char* name;
    Gates gates;
    Press press;
    Phase::Kind phase;
  };
  // The later rows keep the canvas gates and the reviewing phase, so the key or its modifiers
  // alone must make the press pass. Shift-R and Shift-B pass although their plain letters act, and
  // a plain arrow passes although Shift with an arrow nudges.
  const Case cases[] = {
      {"no key window", {false, false, false, false, true}, key(Key::r), Phase::Kind::reviewing},
      {"batch or Office window key", {true, false, false, false, false}, key(Key::r), Phase::Kind::reviewing},
      {"sheet on the window", {true, true, true, false, true}, key(Key::l), Phase::Kind::reviewing},
      {"analysing", onCanvas(), key(Key::j), Phase::Kind::analysing},
      {"empty", onCanvas(), key(Key::v), Phase::Kind::empty},
      {"failed", onCanvas(), key(Key::b), Phase::Kind::failed},
      {"typing into a text field", {true, true, false, true, false}, key(Key::r), Phase::Kind::reviewing},
      {"text field with Shift-Left", {true, true, false, true, false}, key(Key::left, true), Phase::Kind::reviewing},
      {"Ctrl-R", onCanvas(), {Key::r, false, false, true, false}, Phase::Kind::reviewing},
      {"Meta-L", onCanvas(), {Key::l, false, false, false, true}, Phase::Kind::reviewing},
      {"Ctrl-Shift-Right", onCanvas(), {Key::right, true, false, true, false}, Phase::Kind::reviewing},
      {"Alt-R", onCanvas(), key(Key::r, false, true), Phase::Kind::reviewing},
      {"Shift-R", onCanvas(), key(Key::r, true), Phase::Kind::reviewing},
      {"Shift-B", onCanvas(), key(Key::b, true), Phase::Kind::reviewing},
      {"another key", onCanvas(), key(Key::other), Phase::Kind::reviewing},
      {"a plain arrow", onCanvas(), key(Key::left), Phase::Kind::reviewing},
  };
  for (const Case& c : cases) {
    State st = state;
    // Only the phase changes, and the selection stays set, so the analysing, empty and failed rows
    // show that the phase blocks the key even when there is a finding to act on.
    st.phase = c.phase;
    EXPECT_EQ(decide(c.press, c.gates, st), Outcome{}) << c.name;
  }
}

// Once the gates let a letter through, having nothing to do normally still consumes it. P is the
// exception: without selected text it passes.
TEST(ReviewKeyRules, LettersWhileReviewing) {
  struct Case {
    const char* name;
    Press press;
    State state;
    Gates gates;
    Outcome expected;
  };
  // A finding and text are both selected here, so the R row also fixes the precedence: the result
  // is redactText, not approve.
  State text = reviewingWithSelection();
  text.hasTextSelection = true;
  State approved = reviewingWithSelection();
  approved.selectedDecision = Decision::approved;
  State rejected = reviewingWithSelection();
  rejected.selectedDecision = Decision::rejected;
  // The decision is cleared along with the selection, so the state does not describe a decision
  // without a finding.
  State nothing = reviewingWithSelection();
  nothing.hasSelection = false;
  nothing.selectedDecision.reset();
  State noValue = reviewingWithSelection();
  noValue.selectionHasValue = false;
  // Separates the two walks: with nothing left to review, J is consumed and idle, while Shift-J
  // still gives nextFinding because it does not depend on open findings.
  State allDecided = reviewingWithSelection();
  allDecided.anythingToReview = false;
  // Focus is in the document area but not on the canvas. R, L, E and J act as they do on the
  // canvas, but Space passes.
  Gates sidebar{true, true, false, false, false};
  sidebar.documentAreaFocused = true;
  // Neither the canvas nor the document area has the focus, so even R on an undecided finding must
  // pass.
  const Gates button{true, true, false, false, false};
  const Case cases[] = {
      {"R with text selected redacts the text", key(Key::r), text, onCanvas(), {true, Action::redactText}},
      {"R on an undecided finding", key(Key::r), reviewingWithSelection(), onCanvas(), {true, Action::approve}},
      {"R on an approved finding is still consumed", key(Key::r), approved, onCanvas(), {true, Action::none}},
      {"R with nothing selected", key(Key::r), nothing, onCanvas(), {true, Action::none}},
      {"P with text opens the value picker", key(Key::p), text, onCanvas(), {true, Action::showValuePicker}},
      {"P without text passes", key(Key::p), reviewingWithSelection(), onCanvas(), {}},
      {"L on an undecided finding", key(Key::l), reviewingWithSelection(), onCanvas(), {true, Action::reject}},
      {"L on a rejected finding", key(Key::l), rejected, onCanvas(), {true, Action::none}},
      {"Space on the canvas toggles", key(Key::space), reviewingWithSelection(), onCanvas(), {true, Action::toggle}},
      {"Space on the canvas without selection", key(Key::space), nothing, onCanvas(), {true, Action::none}},
      {"Space in the sidebar passes", key(Key::space), reviewingWithSelection(), sidebar, {}},
      {"E on a finding with a value",
       key(Key::e),
       reviewingWithSelection(),
       onCanvas(),
       {true, Action::everyOccurrence}},
      {"E on a finding without a value", key(Key::e), noValue, onCanvas(), {true, Action::none}},
      {"J walks to the next to review",
       key(Key::j),
       reviewingWithSelection(),
       onCanvas(),
       {true, Action::nextToReview}},
      {"J in the sidebar or a list walks too",
       key(Key::j),
       reviewingWithSelection(),
       sidebar,
       {true, Action::nextToReview}},
      {"R in the sidebar or a list redacts", key(Key::r), reviewingWithSelection(), sidebar, {true, Action::approve}},
      {"L in the sidebar or a list leaves visible",
       key(Key::l),
       reviewingWithSelection(),
       sidebar,
       {true, Action::reject}},
      {"E in the sidebar or a list", key(Key::e), reviewingWithSelection(), sidebar, {true, Action::everyOccurrence}},
      {"R on a control outside the document passes", key(Key::r), reviewingWithSelection(), button, {}},
      {"K walks back", key(Key::k), reviewingWithSelection(), onCanvas(), {true, Action::previousToReview}},
      {"J with nothing left is consumed", key(Key::j), allDecided, onCanvas(), {true, Action::none}},
      {"Shift-J walks every finding", key(Key::j, true), allDecided, onCanvas(), {true, Action::nextFinding}},
      {"Shift-K", key(Key::k, true), reviewingWithSelection(), onCanvas(), {true, Action::previousFinding}},
      {"V", key(Key::v), nothing, onCanvas(), {true, Action::toolSelect}},
      {"T", key(Key::t), nothing, onCanvas(), {true, Action::toolMarkText}},
      {"M", key(Key::m), nothing, onCanvas(), {true, Action::toolMarkArea}},
      {"B adds a box", key(Key::b), nothing, onCanvas(), {true, Action::addBox}},
  };
  for (const Case& c : cases) EXPECT_EQ(decide(c.press, c.gates, c.state), c.expected) << c.name;
}

// The keys here would act on the same state without typingMeantElsewhere. They must be consumed
// rather than passed, with no action.
TEST(ReviewKeyRules, LettersGoingOnWithTypingMeantElsewhereAreTakenAndDoNothing) {
  Gates away = onCanvas();
  away.typingMeantElsewhere = true;
  State text = reviewingWithSelection();
  text.hasTextSelection = true;
  for (const Key k : {Key::r, Key::l, Key::space, Key::e, Key::j, Key::k, Key::v, Key::t, Key::m, Key::b}) {
    // The parentheses around the Outcome are required: the preprocessor does not treat braces as
    // grouping, so the comma inside would split the macro argument.
    EXPECT_EQ(decide(key(k), away, reviewingWithSelection()), (Outcome{true, Action::none})) << static_cast<int>(k);
  }
  // P needs the state with selected text, since without it P passes anyway and the row would not
  // test this gate.
  EXPECT_EQ(decide(key(Key::p), away, text), (Outcome{true, Action::none}));
  EXPECT_EQ(decide(key(Key::j, true), away, reviewingWithSelection()), (Outcome{true, Action::none}));
  // The box nudges are the page's own keys and still work.
  EXPECT_EQ(decide(key(Key::left, true), away, reviewingWithSelection()), (Outcome{true, Action::moveBox, -s, 0}));
  // The same in the findings list.
  Gates list{true, true, false, false, false};
  // Without this flag the gates would be those of a control outside the document, where R passes
  // instead of being consumed.
  list.documentAreaFocused = true;
  list.typingMeantElsewhere = true;
  EXPECT_EQ(decide(key(Key::r), list, reviewingWithSelection()), (Outcome{true, Action::none}));
}

// Keys that would change findings or boxes are consumed without effect during an export, including
// the Shift-arrow nudge. Walking and tool choice keep their usual actions.
TEST(ReviewKeyRules, WhileExportingOnlyWalkingAndToolsAct) {
  State exporting = reviewingWithSelection();
  exporting.phase = Phase::Kind::exporting;
  // With text selected, R would normally give redactText and P the value picker. During an export
  // R is idle but consumed, while P passes.
  exporting.hasTextSelection = true;
  const std::pair<Press, Outcome> cases[] = {
      {key(Key::r), {true, Action::none}},
      {key(Key::l), {true, Action::none}},
      {key(Key::space), {true, Action::none}},
      {key(Key::e), {true, Action::none}},
      {key(Key::b), {true, Action::none}},
      {key(Key::p), {}},
      {key(Key::v), {true, Action::toolSelect}},
      {key(Key::t), {true, Action::toolMarkText}},
      {key(Key::m), {true, Action::toolMarkArea}},
      {key(Key::j), {true, Action::nextToReview}},
      {key(Key::k), {true, Action::previousToReview}},
      {key(Key::left, true), {true, Action::none}},
  };
  for (const auto& [press, expected] : cases)
    EXPECT_EQ(decide(press, onCanvas(), exporting), expected) << static_cast<int>(press.key);
}

// Adding Option to Shift turns the move into a resize with the same offsets: Shift-Left moves by
// (-s, 0), and Shift-Option-Left resizes by (-s, 0).
TEST(ReviewKeyRules, ShiftArrowsNudgeTheSelectedBoxWhateverTheSetting) {
  State off = reviewingWithSelection();
  off.singleKeys = false;
  const std::pair<Press, Outcome> cases[] = {
      {key(Key::left, true), {true, Action::moveBox, -s, 0}},
      {key(Key::right, true), {true, Action::moveBox, s, 0}},
      {key(Key::up, true), {true, Action::moveBox, 0, -s}},
      {key(Key::down, true), {true, Action::moveBox, 0, s}},
      {key(Key::left, true, true), {true, Action::resizeBox, -s, 0}},
      {key(Key::down, true, true), {true, Action::resizeBox, 0, s}},
  };
  // Each press runs against both settings with the same expected outcome, so a nudge that came to
  // depend on singleKeys would fail the second check.
  for (const auto& [press, expected] : cases) {
    EXPECT_EQ(decide(press, onCanvas(), reviewingWithSelection()), expected);
    EXPECT_EQ(decide(press, onCanvas(), off), expected) << "with single keys off";
  }
  State nothing = reviewingWithSelection();
  // Only this flag is cleared and the decision stays set, so hasSelection alone must stop the
  // nudge. The key is still consumed on the canvas.
  nothing.hasSelection = false;
  EXPECT_EQ(decide(key(Key::up, true), onCanvas(), nothing), (Outcome{true, Action::none}));
  // Off the canvas the same key is the focused view's.
  EXPECT_EQ(decide(key(Key::up, true), Gates{true, true, false, false, false}, reviewingWithSelection()), Outcome{});
}

// With the setting off, letters and Space pass instead of being consumed, even on the canvas with
// a finding selected.
TEST(ReviewKeyRules, SingleKeysOffPassesEveryLetter) {
  State off = reviewingWithSelection();
  off.singleKeys = false;
  for (Key k : {Key::r, Key::p, Key::l, Key::space, Key::e, Key::j, Key::k, Key::v, Key::t, Key::m, Key::b}) {
    EXPECT_EQ(decide(key(k), onCanvas(), off), Outcome{}) << static_cast<int>(k);
    // The shifted presses matter most for J and K, whose Shift forms otherwise walk every finding.
    // The setting has to switch those off too, unlike the Shift-arrow nudges.
    EXPECT_EQ(decide(key(k, true), onCanvas(), off), Outcome{}) << static_cast<int>(k);
  }
}
