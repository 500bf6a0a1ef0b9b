/*
 * Checks what a decision does to the review model: the state, step name and origin it leaves, the
 * finding or value that comes up next, and the values refreshed after it. Findings are e-mail
 * addresses made by a small helper, and a test that reads values first rebuilds entities and then
 * derived data. Acts go through the model, and results are read back from its units, history,
 * value groups and announcements. One test builds its own model, because it needs settings of its
 * own.
 */
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include <calverin/detect/TextModel/TextModel.h>

#include "../../Common/Model/TestSupport.h"

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
using calverin::detect::Rect;

namespace {

// The text settles which value a finding belongs to, and y merely keeps the boxes apart: the same
// address at 0.1 and 0.2 is one value with two occurrences.
DetectionResult email(const std::string& text, double y) {
  return finding({PIICategory::emailAddress, {0.1, y, 0.2, 0.02}, 0.99f, text, "T", {}});
}

// A line the text model did not read: locked, never decided.
DetectionResult unreadLine(double y) {
  return finding({PIICategory::unreadText,
                  {0.1, y, 0.5, 0.02},
                  1.0f,
                  std::nullopt,
                  std::string("X.") + std::string(calverin::detect::TextModel::unreadDetectorID),
                  {}});
}

void rebuild(Harness& h) {
  h.model->rebuildEntities();
  h.model->rebuildDerivedData();
}

}  // namespace

TEST(Decisions, ToggleAndDecideNameTheirStepsAndSetTheOrigin) {
  Harness h;
  const auto a = email("ann@example.org", 0.1);
  h.review({page(0, {a})});
  struct Case {
    std::function<void()> act;
    Decision expected;
    const char* step;
  };
  // The cases run in turn on one finding, each starting from what the last one left: undecided,
  // approved, rejected, approved, undecided, approved. A toggle therefore approves an undecided
  // finding and afterwards switches between the two decisions.
  const std::vector<Case> cases{
      {[&] { h.model->toggleDecision(a.id()); }, Decision::approved, "Change Decision"},  // undecided
      {[&] { h.model->toggleDecision(a.id()); }, Decision::rejected, "Change Decision"},
      {[&] { h.model->toggleDecision(a.id()); }, Decision::approved, "Change Decision"},
      {[&] { h.model->decide(a.id(), Decision::undecided); }, Decision::undecided, "Leave Visible"},
      {[&] { h.model->decide(a.id(), Decision::approved); }, Decision::approved, "Redact"},
  };
  for (const auto& c : cases) {
    c.act();
    EXPECT_EQ(h.model->units()[0]->decision(a.id()), c.expected) << c.step;
    EXPECT_EQ(h.model->history().back().name, c.step);
    // Going back to undecided also has to drop the recorded origin, or the finding would still
    // look as if someone had decided it.
    EXPECT_EQ(h.model->units()[0]->origins().contains(a.id()), c.expected != Decision::undecided);
  }
}

TEST(Decisions, ALockedLineNeverChangesAndRecordsNothing) {
  Harness h;
  const auto a = email("ann@example.org", 0.1);
  h.review({page(0, {a})});
  rebuild(h);
  const auto locked = unreadLine(0.5);
  auto* unit = h.model->units()[0].get();
  unit->insert(locked, false, DecisionOrigin::reviewer);
  // Without this the checks below could run on an ordinary finding and say nothing about locked
  // ones.
  ASSERT_TRUE(unit->isLocked(locked.id()));
  const auto steps = h.model->steps();
  h.model->decide(locked.id(), Decision::approved);
  EXPECT_EQ(h.model->steps(), steps) << "a locked line records nothing";
  EXPECT_EQ(unit->decision(locked.id()), Decision::undecided);
}

TEST(Decisions, SingleKeyDecisionsAdvanceUnlessTurnedOff) {
  QTemporaryDir dir;
  QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
  Harness h;
  // The environment takes plain pointers to the clock, the announcer and the settings. They are
  // declared before the model, so they are destroyed after it and stay valid as long as it lives.
  ReviewModel::Environment env;
  env.scheduler = &h.clock;
  env.announcer = &h.announcer;
  env.settings = &settings;
  env.screenReaderRunning = [] { return true; };
  ReviewModel model(env);
  model.setUndoManager(h.undo.get());
  const auto a = email("ann@example.org", 0.1);
  const auto b = email("bob@example.org", 0.2);
  const auto c = email("cat@example.org", 0.3);
  model.setUnits({page(0, {a, b}), page(1, {c})});
  model.setPhase(Phase::reviewing());
  model.rebuildEntities();
  model.rebuildDerivedData();

  // Starts from the second finding on the first page. The walk goes forward to the next page
  // although the first finding is still undecided, so that one and the third make up the "2 to
  // review".
  model.setSelection(b.id());
  model.decideSelection(Decision::approved);
  EXPECT_EQ(model.selection(), c.id()) << "the walk goes on from the decided finding";
  EXPECT_EQ(model.currentIndex(), 1);
  EXPECT_EQ(h.announcer.said.back(), "Will be redacted. Email address. Page 2. 2 to review");

  settings.setValue("advanceAfterDecision", false);
  model.decideSelection(Decision::rejected);
  EXPECT_EQ(model.selection(), c.id()) << "advancing turned off";
  EXPECT_EQ(h.announcer.said.back(), "Left visible. 1 to review");

  // Toggling advances just as deciding does. The last finding on the last page is now decided, so
  // the first one is the only one open and the walk has to wrap round to reach it.
  settings.setValue("advanceAfterDecision", "maybe");
  model.toggleSelectedDecision();
  EXPECT_EQ(model.selection(), a.id()) << "a stored value that is no yes-or-no reads as on; the walk wraps round";
  EXPECT_EQ(model.currentIndex(), 0);

  // With words selected, approving redacts the selection and leaves the finding selected.
  model.setTextSelection(TextSelection{0, 0, 0, "ann", {Rect{0.1, 0.5, 0.1, 0.02}}, {"ann"}});
  model.decideSelection(Decision::approved);
  EXPECT_EQ(model.selection(), a.id());
  EXPECT_EQ(model.history().back().name, "Redact");
  EXPECT_FALSE(model.textSelection().has_value());
  // The selected words lay at y = 0.5, away from the finding at 0.1, so the call before did not
  // decide it. This second call does, and with it the last open finding.
  model.decideSelection(Decision::approved);
  EXPECT_EQ(model.history().back().name, "Redact");
  EXPECT_EQ(h.announcer.said.back(), "Will be redacted. Every finding decided");
}

TEST(Decisions, DecidingTheFocusedValueMovesTheFocusOn) {
  Harness h;
  const auto a1 = email("ann@example.org", 0.1);
  const auto a2 = email("ann@example.org", 0.2);
  const auto b = email("bob@example.org", 0.3);
  const auto c = email("cat@example.org", 0.4);
  h.review({page(0, {a1, a2, b, c})});
  rebuild(h);
  const auto ann = *h.model->entities().entityID(a1.id());
  const auto bob = *h.model->entities().entityID(b.id());
  const auto cat = *h.model->entities().entityID(c.id());
  // Settles the middle value first, so that moving on from the first has something to skip and
  // must land on the third.
  h.model->decideEveryOccurrence(bob, Decision::approved);
  h.model->setFocusedValue(ann);
  h.model->decideFocusedValue(Decision::approved);
  EXPECT_EQ(h.model->valueGroup(ann)->redacted, 2);
  EXPECT_EQ(h.model->focusedValue(), cat) << "bob is decided already";
  h.model->decideFocusedValue(Decision::rejected);
  EXPECT_EQ(h.model->focusedValue(), cat) << "nothing left undecided: the focus stays";
  EXPECT_EQ(h.model->history().back().name, "Leave Every Occurrence Visible");
}

TEST(Decisions, UnitLookupPrefersTheCurrentPage) {
  Harness h;
  const auto a = email("ann@example.org", 0.1);
  auto p0 = page(0, {a});
  auto p1 = page(1, {});
  h.review({p0, p1});
  // Puts the same finding, with the same id, on both pages. A lookup that took the first page
  // holding it would answer the first page in both checks below.
  p1->insert(a, false, DecisionOrigin::reviewer);
  EXPECT_EQ(h.model->unit(a.id()), p0.get());
  h.model->setCurrentIndex(1);
  EXPECT_EQ(h.model->unit(a.id()), p1.get());
}

TEST(Decisions, ADecisionLeavesTheValuesAsAFullRebuildWouldAndTellsOnlyWhenTheyChange) {
  for (const auto mode : {calverin::kit::HandlingMode::redact, calverin::kit::HandlingMode::pseudonymise}) {
    Harness h;
    const auto a = email("ann@example.org", 0.1);
    const auto b = email("bob@example.org", 0.3);
    const auto again = email("ann@example.org", 0.2);
    h.review({page(0, {a, b}), page(1, {again})});
    rebuild(h);
    h.model->setHandlingMode(mode);
    int told = 0;
    // Connected after the setup, so signals sent while the document was opened and the mode was
    // set are not counted.
    QObject::connect(h.model.get(), &ReviewModel::valueGroupsChanged, [&] { ++told; });
    struct Step {
      std::function<void()> act;
      bool changes;
    };
    const std::vector<Step> steps{
        {[&] { h.model->decide(a.id(), Decision::approved); }, true},
        {[&] { h.model->decide(a.id(), Decision::approved); }, false},  // as it was
        {[&] { h.model->toggleDecision(again.id()); }, true},
        {[&] { h.model->decide(b.id(), Decision::rejected); }, true},
        {[&] { h.model->toggleDecision(b.id()); }, true},
        {[&] { h.model->decide(a.id(), Decision::undecided); }, true},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
      // Set back right before the act, so that signals from the rebuild at the end of the previous
      // round do not count towards this step.
      told = 0;
      steps[i].act();
      EXPECT_EQ(told > 0, steps[i].changes) << i;
      // A copy, not a reference: a reference would show the groups after the rebuild below, and
      // the comparison would hold the rebuild against itself.
      const auto after = h.model->valueGroups();
      const auto labels = h.model->labelsNow();
      h.model->rebuildDerivedData();
      EXPECT_EQ(after, h.model->valueGroups()) << i;
      EXPECT_EQ(labels, h.model->labelsNow()) << i;
    }
    // By now the first occurrence has been approved and put back to undecided, while the second
    // was toggled to approved. That gives one redacted and none left visible; an undecided
    // occurrence counts as neither.
    const auto ann = std::find_if(h.model->valueGroups().begin(), h.model->valueGroups().end(),
                                  [](const ValueGroup& g) { return g.label == "ann@example.org"; });
    ASSERT_NE(ann, h.model->valueGroups().end());
    EXPECT_EQ(ann->redacted, 1);  // the second occurrence, toggled from undecided
    EXPECT_EQ(ann->left, 0);
  }
}
