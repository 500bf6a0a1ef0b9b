// The tour controller on a hand-driven clock with a stage that records what it is asked to draw.
#include "Tour/Model/Tour.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace calverin::app;

namespace {

// Drives the tour without a real window or real time and checks which card, buttons, position and
// ring come out. Each test starts a tour on a fake stage, then moves it by button presses, keys,
// callbacks or the clock. The stage plays the screen: tests edit its sets and flags, the tour asks
// it about spots and sheets, and the last request it accepted stays in shown until hide. A step
// change needs a settle, or an advance of the clock, before the next card can be checked.
class FakeStage : public TourStage {
public:
  std::set<TourSpot> ready;       // on screen
  std::set<TourSpot> registered;  // registered, maybe hidden
  bool sheet = false;
  bool hasWindow = true;
  int shows = 0;
  int beeps = 0;
  std::optional<TourCardRequest> shown;

  bool anchorReady(TourSpot spot) const override { return ready.count(spot) > 0; }
  // A spot in ready counts as registered too, so a test can fill ready alone. A spot in registered
  // alone is one that exists but is hidden.
  bool anchorRegistered(TourSpot spot) const override { return registered.count(spot) > 0 || ready.count(spot) > 0; }
  bool sheetAttached(std::optional<TourSpot>) const override { return sheet; }
  Placement show(const TourCardRequest& request) override {
    // Returns before anything is counted or recorded, so shown keeps its earlier value and none is
    // the tour's sole sign that no card is up.
    if (!hasWindow) return Placement::none;
    ++shows;
    shown = request;
    // Being registered is enough to get anchor here, even for a hidden spot. A request without a
    // spot, or for an unregistered one, lands on the content.
    return request.spot && anchorRegistered(*request.spot) ? Placement::anchor : Placement::content;
  }
  void hide() override { shown.reset(); }
  void beep() override { ++beeps; }
};

TourStep plain(const char* title, std::optional<TourSpot> spot = std::nullopt, bool counted = true) {
  TourStep step;
  step.spot = spot;
  step.counted = counted;
  // The closure keeps the bare pointer, so title must live as long as the step does; the string
  // literals passed in this file do.
  step.card = [title, counted] { return TourCard{QString::fromUtf8(title), QStringLiteral("text"), !counted}; };
  return step;
}

QStringList titles(const std::vector<TourButton>& buttons) {
  QStringList result;
  for (const auto& b : buttons) result << b.title;
  return result;
}

struct TourControllerTest : ::testing::Test {
  ManualScheduler clock;
  FakeStage stage;
  Tour tour{clock};
  bool condition = false;

  void SetUp() override {
    tour.setStage(&stage);
    stage.ready = {TourSpot::progress, TourSpot::page, TourSpot::export_};
  }
  // Runs the posted work first, then whatever is due at the present moment. The clock moves by
  // zero, so a test that measures time afterwards still counts from the start.
  void settle() {
    clock.runPosted();
    clock.advance(Scheduler::Duration(0));
  }
  // Chapter 1 has a counted step, a step that waits, a counted step after it and a closing card;
  // chapter 2 has one counted step and a closing card.
  std::vector<TourChapter> chapters() {
    TourChapter one{QStringLiteral("One"), {}};
    one.steps.push_back(plain("A", TourSpot::progress));
    TourStep waits = plain("B", TourSpot::export_);
    // The condition is read through this at each call, so a test can meet the wait in the middle
    // of a tour by setting the member. Left false, the step can still be left with Skip.
    waits.waitsFor = TourWait{QStringLiteral("Do it"), [this] { return condition; }};
    one.steps.push_back(waits);
    one.steps.push_back(plain("C", TourSpot::page));
    // Uncounted, so the chapter has three positions, not four: A, B and C are 1, 2 and 3 of 3, and
    // this card has none.
    one.steps.push_back(plain("End of one", TourSpot::export_, false));
    TourChapter two{QStringLiteral("Two"), {}};
    two.steps.push_back(plain("D"));
    two.steps.push_back(plain("End of two", std::nullopt, false));
    return {one, two};
  }
  // Gives an empty string when no card is up, which the key test uses to mean that the tour has
  // ended.
  QString title() const { return tour.shownTitle().value_or(QString()); }
};

TEST_F(TourControllerTest, EmptyChapterListEndsAtOnce) {
  tour.start({});
  settle();
  EXPECT_FALSE(tour.isRunning());
  EXPECT_FALSE(tour.cardShown());
}

TEST_F(TourControllerTest, ButtonsAndDotsFollowTheSteps) {
  tour.start(chapters());
  settle();
  struct Row {
    const char* title;
    QStringList buttons;
    std::optional<std::pair<int, int>> position;
    bool hasDefault;
  };
  // Walked with the last button each time (Skip on the waiting step).
  const std::vector<Row> rows = {
      {"A", {"Next"}, std::make_pair(1, 3), true},
      {"B", {"Back", "Skip"}, std::make_pair(2, 3), false},
      // The step after one that waited has no Back.
      {"C", {"Next"}, std::make_pair(3, 3), true},
      {"End of one", {"Done", "Continue"}, std::nullopt, true},
      {"D", {"Next"}, std::make_pair(1, 1), true},
      {"End of two", {"Done"}, std::nullopt, true},
  };
  // The rows form one walk: each expects the card that the press at the end of the row before led
  // to, so they cannot be reordered or run alone.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    ASSERT_TRUE(tour.cardShown());
    EXPECT_EQ(title(), QString::fromUtf8(row.title));
    EXPECT_EQ(titles(tour.shownButtons()), row.buttons);
    ASSERT_TRUE(stage.shown);
    EXPECT_EQ(stage.shown->position, row.position);
    EXPECT_EQ(tour.shownHasDefault(), row.hasDefault);
    // The hint goes with the missing default button: of these cards, just the waiting one has a
    // hint.
    EXPECT_EQ(stage.shown->hint.has_value(), !row.hasDefault);
    // On B the index is 2 - 1 = 1, Skip, which leaves the step though its condition is still
    // false. On "End of one" it is 1 as well, Continue, which leads into chapter two.
    tour.press(static_cast<int>(tour.shownButtons().size()) - 1);
    settle();
  }
  EXPECT_FALSE(tour.isRunning());
  EXPECT_FALSE(tour.cardShown());
}

TEST_F(TourControllerTest, BackReturnsAndHeaderIsTheChapter) {
  tour.start(chapters());
  settle();
  tour.press(0);  // Next
  settle();
  EXPECT_EQ(title(), "B");
  EXPECT_EQ(stage.shown->header, QStringLiteral("One"));
  // Index 0 now means another button: A offers Next alone, while B puts Back before Skip.
  tour.press(0);  // Back
  settle();
  EXPECT_EQ(title(), "A");
}

TEST_F(TourControllerTest, ReturnAndEscapeRules) {
  tour.start(chapters());
  settle();
  const Tour::KeyContext plainWindow;
  struct Case {
    const char* name;
    Tour::Key key;
    Tour::KeyContext context;
    bool consumed;
    const char* titleAfter;  // empty: the tour ended
  };
  Tour::KeyContext shift;
  shift.noModifiers = false;
  Tour::KeyContext withSheet;
  withSheet.windowHasSheet = true;
  Tour::KeyContext inSheet;
  inSheet.windowIsSheet = true;
  // All cases share one tour, so order matters. The first four leave it on A, Enter takes it to B
  // for the waiting case, and Escape has to stay last because it ends the tour.
  const std::vector<Case> cases = {
      {"Return with Shift passes", Tour::Key::returnKey, shift, false, "A"},
      {"Return under a sheet passes", Tour::Key::returnKey, withSheet, false, "A"},
      {"Escape inside a sheet passes", Tour::Key::escape, inSheet, false, "A"},
      {"another key passes", Tour::Key::other, plainWindow, false, "A"},
      {"Enter presses Next", Tour::Key::enter, plainWindow, true, "B"},
      // B waits for an action: no default button, Return does nothing.
      {"Return on a waiting step passes", Tour::Key::returnKey, plainWindow, false, "B"},
      {"Escape ends the tour and passes", Tour::Key::escape, plainWindow, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tour.handleKey(c.key, c.context), c.consumed);
    settle();
    EXPECT_EQ(title(), QString::fromUtf8(c.titleAfter));
  }
  EXPECT_FALSE(tour.isRunning());
}

TEST_F(TourControllerTest, MetConditionMovesOnAndSheetHidesTheWaitingCard) {
  tour.start(chapters());
  settle();
  tour.press(0);
  settle();
  ASSERT_EQ(title(), "B");
  EXPECT_EQ(tour.ringed(), TourSpot::export_);
  stage.sheet = true;
  // The sheet is noticed on a poll, not when the flag changes, so the clock must move one interval
  // before the card goes.
  clock.advance(Tour::pollInterval);
  EXPECT_FALSE(tour.cardShown());
  EXPECT_EQ(tour.ringed(), std::nullopt);
  EXPECT_TRUE(tour.isRunning());
  stage.sheet = false;
  clock.advance(Tour::pollInterval);
  EXPECT_EQ(title(), "B");
  condition = true;
  clock.advance(Tour::pollInterval);
  settle();
  EXPECT_EQ(title(), "C");
}

TEST_F(TourControllerTest, CardClosingByItselfEndsUnlessTheStepWaits) {
  tour.start(chapters());
  settle();
  tour.press(0);
  settle();
  ASSERT_EQ(title(), "B");
  tour.cardClosedByItself();
  EXPECT_TRUE(tour.isRunning());
  // The spot has gone meanwhile: the card comes back on the window's content.
  stage.ready.clear();
  clock.advance(Tour::pollInterval);
  ASSERT_TRUE(tour.cardShown());
  EXPECT_EQ(tour.shownSpot(), std::nullopt);
  EXPECT_TRUE(tour.shownRequest()->inside);
  condition = true;
  clock.advance(Tour::pollInterval);
  settle();
  // C started looking for its spot while nothing was ready. Now that the page is there, one more
  // pause lets the next look find it.
  stage.ready = {TourSpot::page};
  clock.advance(Tour::anchorPause);
  ASSERT_EQ(title(), "C");
  tour.cardClosedByItself();
  EXPECT_FALSE(tour.isRunning());
}

TEST_F(TourControllerTest, AnchorWaitFallsBackAfterAboutTwoSeconds) {
  stage.ready.clear();
  tour.start(chapters());
  settle();
  EXPECT_FALSE(tour.cardShown());
  // Still short of the limit at 1.95 s; the next 0.1 s brings the clock to 2.05 s and the card
  // falls back to the content.
  clock.advance(Scheduler::Duration(1.95));
  EXPECT_FALSE(tour.cardShown());
  clock.advance(Scheduler::Duration(0.1));
  ASSERT_TRUE(tour.cardShown());
  EXPECT_EQ(tour.shownSpot(), std::nullopt);
  EXPECT_EQ(stage.shown->edge, TourEdge::minY);
  EXPECT_TRUE(stage.shown->inside);
  EXPECT_EQ(tour.ringed(), std::nullopt);
}

TEST_F(TourControllerTest, AnchorThatAppearsLateIsUsed) {
  stage.ready.clear();
  tour.start(chapters());
  settle();
  clock.advance(Scheduler::Duration(0.5));
  stage.ready.insert(TourSpot::progress);
  // One pause after the spot appears is enough. The card does not wait for the rest of the two
  // seconds.
  clock.advance(Tour::anchorPause);
  ASSERT_TRUE(tour.cardShown());
  EXPECT_EQ(tour.shownSpot(), TourSpot::progress);
}

TEST_F(TourControllerTest, InsideStepsStandAboveTheBottomWithoutRing) {
  auto all = chapters();
  all[0].steps[0].inside = true;
  // An edge that an inside step must ignore: the request is expected to carry minX instead. The
  // spot is ready, so the missing ring comes from inside and not from a failed search.
  all[0].steps[0].edge = TourEdge::maxX;
  tour.start(all);
  settle();
  ASSERT_TRUE(stage.shown);
  EXPECT_EQ(stage.shown->edge, TourEdge::minX);
  EXPECT_TRUE(stage.shown->inside);
  EXPECT_EQ(tour.ringed(), std::nullopt);
}

TEST_F(TourControllerTest, NoWindowShowsNothingAndKeepsTheStep) {
  stage.hasWindow = false;
  tour.start(chapters());
  settle();
  EXPECT_TRUE(tour.isRunning());
  EXPECT_FALSE(tour.cardShown());
  EXPECT_EQ(tour.stepIndex(), 0);
}

TEST_F(TourControllerTest, FailedPreparationEndsAndLeftStepIgnoresItsAnswer) {
  auto all = chapters();
  std::function<void(bool)> pending;
  // Keeps the answer instead of giving it, which holds the step in preparation with no card shown.
  all[0].steps[0].prepare = [&pending](Tour&, std::function<void(bool)> done) { pending = std::move(done); };
  tour.start(all);
  settle();
  EXPECT_FALSE(tour.cardShown());
  // A second start restarts from the top; the first start's answer arrives late and is ignored.
  auto first = pending;
  tour.start(all);
  settle();
  first(false);
  EXPECT_TRUE(tour.isRunning());
  pending(false);
  EXPECT_FALSE(tour.isRunning());
}

TEST_F(TourControllerTest, WaitUntilChecksAtOnceThenPollsToItsDeadline) {
  auto all = chapters();
  int probes = 0;
  std::optional<bool> answer;
  all[0].steps[0].prepare = [&](Tour& t, std::function<void(bool)> done) {
    t.waitUntil(
        [&probes]() -> std::optional<bool> {
          ++probes;
          return std::nullopt;
        },
        [&answer, done](bool ok) {
          answer = ok;
          done(ok);
        });
  };
  tour.start(all);
  settle();
  EXPECT_EQ(probes, 1);
  clock.advance(Scheduler::Duration(1.0));
  // One probe at once and four more within the second, so the polls are a quarter of a second
  // apart.
  EXPECT_EQ(probes, 5);
  // Brings the clock to 899 s with no answer yet. The next 1.5 s pass the deadline, at 900.5 s,
  // and an undecided probe then counts as a failure, which ends the tour.
  clock.advance(Scheduler::Duration(898.0));
  EXPECT_FALSE(answer.has_value());
  clock.advance(Scheduler::Duration(1.5));
  EXPECT_EQ(answer, false);
  EXPECT_FALSE(tour.isRunning());
}

}  // namespace
