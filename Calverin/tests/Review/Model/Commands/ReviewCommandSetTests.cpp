// The review commands as values over a real review model: the enabling matrix of window, phase,
// page focus and single keys, the box nudges, zoom steps, the Go history, the recent documents,
// and the category, reason-code, profile and box menus.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "../../../Common/Model/TestSupport.h"
#include "Profiles/Model/ProfileStore.h"
#include "Review/Model/Commands/CategoryMenu.h"
#include "Review/Model/Commands/MarkMenu.h"
#include "Review/Model/Commands/ProfileMenuItems.h"
#include "Review/Model/Commands/ReasonCodeMenu.h"
#include "Review/Model/Commands/ReviewCommandSet.h"

#include <calverin/kit/Profiles/Presets.h>

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
using calverin::detect::Rect;
using Kind = ReviewCommandSet::WindowKind;

namespace {

// A six-page review with an email finding on page 0 and an IBAN on page 2, plus a command set
// whose calls to the surrounding windows are written to a list. The members the command set refers
// to are declared before it, so they are still alive when it is destroyed.
struct Commands : Harness {
  QTemporaryDir dir;
  // Settings go to an INI file in the temporary folder, so the tests neither read nor change the
  // user's own.
  QSettings settings{dir.filePath("settings.ini"), QSettings::IniFormat};
  ReviewWindowState state{model.get()};
  ReviewCommandSet::Focus focus{Kind::review, true};
  QStringList calls;
  std::unique_ptr<ReviewCommandSet> set;
  DetectionResult email = finding();
  DetectionResult later = finding({PIICategory::iban,
                                   {0.1, 0.5, 0.3, 0.02},
                                   0.9f,
                                   std::string("NL91 ABNA 0417 1643 00"),
                                   "Test.Detector",
                                   std::nullopt});

  // The command set is built in the body because its hooks capture this object. They log their
  // calls in order, which lets a test compare the whole sequence at once.
  Commands() {
    ReviewCommandSet::Hooks hooks;
    // Focus is asked for through the hook, so a test switches windows by assigning to the member;
    // the command set need not be rebuilt.
    hooks.focus = [this] { return focus; };
    hooks.openWindow = [this](const QString& id) { calls << "open " + id; };
    hooks.closeKeyWindow = [this] { calls << "close window"; };
    hooks.chooseBatchDocuments = [this] { calls << "batch documents"; };
    hooks.chooseOfficeFiles = [this] { calls << "office files"; };
    hooks.officeFinder = [this](const QString& action) { calls << "office " + action; };
    // Answers no, so a close during an export is declined after the question is logged.
    hooks.confirmStopExport = [this] {
      calls << "asked";
      return false;
    };
    set = std::make_unique<ReviewCommandSet>(*model, state, settings, std::move(hooks));
    review({page(0, {email}), page(1, {}), page(2, {later}), page(3, {}), page(4, {}), page(5, {})});
    // Groups the findings into values, which the value commands and the mark menu look up.
    model->rebuildEntities();
  }
  // Builds the menus anew on each call, so the entry reflects the current state. The result is
  // copied to a member because the menus are gone after the loop; the reference therefore shows a
  // different entry after the next successful call.
  const MenuEntry& entry(const QString& id) {
    static MenuEntry none;
    for (const auto& m : set->menus())
      if (const MenuEntry* e = findIdentifier(m.entries, id)) {
        kept = *e;
        return kept;
      }
    // Records a failure and returns an empty entry, so the test goes on to its other checks
    // instead of stopping.
    ADD_FAILURE() << "no entry " << id.toStdString();
    return none;
  }
  // Ends the event after the command, so each run is an undo step of its own. The result tells
  // whether the entry ran, not whether the model changed.
  bool run(const QString& id) {
    const bool ran = entry(id).trigger();
    endEvent();
    return ran;
  }
  MenuEntry kept;
};

}  // namespace

TEST(ReviewCommandSet, EnablingFollowsWindowPhaseFocusAndSingleKeys) {
  Commands c;
  // Four windows, five phases and two flags make 80 combinations. The expected values are worked
  // out below from three conditions, each narrower than the review window itself.
  const std::optional<Kind> windows[] = {std::nullopt, Kind::review, Kind::batch, Kind::office};
  const Phase phases[] = {Phase::empty(), Phase::analysing(1, 3), Phase::reviewing(), Phase::exporting(0, 1),
                          Phase::failed("bad")};
  // The decision commands need a selected finding; without one they would be disabled in all
  // phases.
  c.model->setSelection(c.email.id());
  for (const auto& window : windows)
    for (const Phase& phase : phases)
      for (bool page : {false, true})
        for (bool single : {false, true}) {
          c.focus = {window, page};
          c.model->setPhase(phase);
          c.settings.setValue("singleKeyDecisions", single);
          const bool review = window == Kind::review;
          // An export still counts as an active review, so commands that merely look or navigate
          // stay enabled. Those that change decisions need the reviewing phase.
          const bool active = review && (phase.is(Phase::Kind::reviewing) || phase.is(Phase::Kind::exporting));
          const bool reviewing = active && phase.is(Phase::Kind::reviewing);
          // Page focus decides about keys, not about enabling: the menu entry still works by mouse
          // when the page lacks the keyboard.
          const bool canRun = active && page;
          const std::string where = "window " + std::to_string(window ? static_cast<int>(*window) : -1) + " phase " +
                                    std::to_string(static_cast<int>(phase.kind)) + " page " + std::to_string(page) +
                                    " single " + std::to_string(single);
          SCOPED_TRACE(where);
          EXPECT_EQ(c.set->reviewIsActive(), active);
          EXPECT_EQ(c.set->canRunReviewCommands(), canRun);
          // These do not depend on the review, so they are enabled even with no window focused or
          // after a failure.
          for (const char* always : {"file.open", "file.newBatch", "file.close", "file.check", "file.restore",
                                     "app.installTools", "redact.singleKeys", "view.outlines", "view.lowConfidence"})
            EXPECT_TRUE(c.entry(always).enabled) << always;
          for (const char* id :
               {"go.firstPage", "go.goToPage", "view.actualSize", "view.layout.twoUp", "view.workbench",
                "tools.tool.markArea", "file.exportEvidence", "redact.rules", "redact.reasonCode"})
            EXPECT_EQ(c.entry(id).enabled, active) << id;
          // An export works from the decisions, so they cannot be changed while it runs.
          for (const char* id : {"redact.redact", "redact.leave", "redact.change", "redact.addBox", "tools.markPages"})
            EXPECT_EQ(c.entry(id).enabled, reviewing) << id;
          // Letters only while the page has the keyboard and single keys are on; Ctrl keys always.
          const QStringList letters = canRun && single ? QStringList{"R"} : QStringList{};
          // A bare letter would clash with typing elsewhere, so it is taken away unless the page
          // has the focus. Delete and the nudge keys below depend on the page too, but not on the
          // single-key setting.
          EXPECT_EQ(c.entry("redact.redact").keys, letters);
          EXPECT_EQ(c.entry("go.nextToReview").keys.isEmpty(), !(canRun && single));
          EXPECT_EQ(c.entry("tools.tool.select").keys.isEmpty(), !(canRun && single));
          EXPECT_EQ(c.entry("redact.valueNext").keys, QStringList{"Ctrl+Shift+R"});
          EXPECT_EQ(c.entry("redact.deleteBox").keys.isEmpty(), !canRun);
          EXPECT_EQ(c.entry("adjust.right").keys.isEmpty(), !canRun);
          EXPECT_TRUE(c.entry("redact.deleteBox").pageKeys);
          // Export: missing for the Office window, its key only in the review window.
          EXPECT_EQ(c.entry("file.export").visible, window != Kind::office);
          // The key goes by the window and not by the phase: a disabled export in the review
          // window still shows it.
          EXPECT_EQ(c.entry("file.export").keys.isEmpty(), !review);
          EXPECT_EQ(c.entry("file.export").enabled, active && !phase.is(Phase::Kind::exporting));
          // Find: Office window or an active review; its keys in either window.
          EXPECT_EQ(c.entry("find.find").enabled, active || window == Kind::office);
          EXPECT_EQ(c.entry("find.next").enabled, window == Kind::office);  // nothing searched yet
          // Both windows have their own find, and the focused one decides where the key goes.
          EXPECT_EQ(c.entry("find.find").keys.isEmpty(), !(review || window == Kind::office));
          // The profile can be chosen in an empty review window, not while reading or exporting.
          EXPECT_EQ(c.entry("tools.profile").enabled, review && !phase.is(Phase::Kind::exporting));
        }
}

TEST(ReviewCommandSet, WhileExportingOnlyReasonCodesRulesAndTheToggleStayInTheRedactMenu) {
  Commands c;
  c.model->setSelection(c.email.id());
  c.model->setPhase(Phase::exporting(0, 1));
  QStringList enabled;
  for (const auto& e : c.set->decisionItems())
    if (e.enabled && e.kind != MenuEntry::Kind::separator) enabled << e.title;
  EXPECT_EQ(enabled, (QStringList{"Reason Code", "Rules for This Document…", "Single-Key Shortcuts"}));
  // The model would ignore a code now: its items are disabled, not silently dropped.
  for (const auto& code : c.entry("redact.reasonCode").children)
    EXPECT_FALSE(code.enabled && code.kind == MenuEntry::Kind::item);
  // In the batch window the review's own commands drop out too, and the setting for single keys is
  // all that remains.
  c.focus = {Kind::batch, false};
  enabled.clear();
  for (const auto& e : c.set->decisionItems())
    if (e.enabled && e.kind != MenuEntry::Kind::separator) enabled << e.title;
  EXPECT_EQ(enabled, QStringList{"Single-Key Shortcuts"});
}

TEST(ReviewCommandSet, DecisionTitlesAndEnablingFollowTheSelection) {
  Commands c;
  EXPECT_FALSE(c.entry("redact.redact").enabled);
  c.model->setSelection(c.email.id());
  EXPECT_TRUE(c.entry("redact.redact").enabled);
  EXPECT_TRUE(c.entry("redact.leave").enabled);
  EXPECT_EQ(c.set->selectedDecision(), Decision::undecided);
  ASSERT_TRUE(c.run("redact.redact"));
  EXPECT_EQ(c.model->unit(c.email.id())->decision(c.email.id()), Decision::approved);
  // Advanced to the next finding to review.
  EXPECT_EQ(c.model->selection(), c.later.id());
  c.model->setSelection(c.email.id());
  // The email is already approved, so approving it again is not offered, but the decision can
  // still be turned to leaving it.
  EXPECT_FALSE(c.entry("redact.redact").enabled);
  EXPECT_TRUE(c.entry("redact.leave").enabled);
  // Detector findings cannot be deleted; a drawn box can.
  EXPECT_FALSE(c.entry("redact.deleteBox").enabled);
  ASSERT_TRUE(c.run("redact.addBox"));
  const auto box = *c.model->selection();
  // The new box is centred on the page: 0.35 + 0.30 / 2 = 0.5 across and 0.48 + 0.04 / 2 = 0.5
  // down.
  EXPECT_EQ(c.model->detection(box)->bounds(), (Rect{0.35, 0.48, 0.30, 0.04}));
  EXPECT_TRUE(c.entry("redact.deleteBox").enabled);
  ASSERT_TRUE(c.run("redact.deleteBox"));
  EXPECT_FALSE(c.model->detection(box).has_value());
  // A selection on no page has no decision: none, not undecided.
  c.model->setSelection(calverin::platform::Uuid::random());
  EXPECT_EQ(c.set->selectedDecision(), std::nullopt);
}

TEST(ReviewCommandSet, BoxNudgesMoveAndResizeBy0004) {
  Commands c;
  c.model->markArea(1, {0.5, 0.2, 0.1, 0.1});
  const auto id = *c.model->selection();
  c.endEvent();
  const auto steps = c.model->history().size();
  // Four nudges of 0.004 move the box by 0.016, from 0.5 to 0.516. Since run ends the event, they
  // count as four steps.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(c.run("adjust.right"));
  EXPECT_NEAR(c.model->detection(id)->bounds().x, 0.516, 1e-9);
  EXPECT_NEAR(c.model->detection(id)->bounds().width, 0.1, 1e-9);
  EXPECT_EQ(c.model->history().size(), steps + 4);
  EXPECT_EQ(c.model->history().back().name, "Move Box");
  struct Case {
    Rect start;
    const char* item;
    Rect expected;
  };
  // Start, command and expected result. Moving right from x 0.896 gives 0.9, and the edge at 1.0
  // cuts the width to 0.1. Moving up from the top edge loses 0.004 of the height in the same way.
  // Shortening 0.0055 would leave 0.0015 and is refused; 0.0061 leaves 0.0021 and is allowed.
  const Case cases[] = {
      {{0.896, 0.2, 0.104, 0.1}, "adjust.right", {0.9, 0.2, 0.1, 0.1}},  // the page's edge takes the width
      {{0.3, 0.0, 0.1, 0.1}, "adjust.up", {0.3, 0.0, 0.1, 0.096}},
      {{0.3, 0.3, 0.1, 0.0055}, "adjust.shorter", {0.3, 0.3, 0.1, 0.0055}},  // would be under 0.002: refused
      {{0.3, 0.3, 0.1, 0.0061}, "adjust.shorter", {0.3, 0.3, 0.1, 0.0021}},
      {{0.3, 0.3, 0.1, 0.1}, "adjust.wider", {0.3, 0.3, 0.104, 0.1}},
      {{0.3, 0.3, 0.1, 0.1}, "adjust.narrower", {0.3, 0.3, 0.096, 0.1}},
      {{0.3, 0.3, 0.1, 0.1}, "adjust.taller", {0.3, 0.3, 0.1, 0.104}},
      {{0.3, 0.3, 0.1, 0.1}, "adjust.down", {0.3, 0.304, 0.1, 0.1}},
      {{0.3, 0.3, 0.1, 0.1}, "adjust.left", {0.296, 0.3, 0.1, 0.1}},
  };
  for (const Case& k : cases) {
    // Puts the box at the start bounds first, so the cases do not build on one another.
    c.model->moveBox(id, k.start);
    c.endEvent();
    // The command runs even where the model refuses the new size, so the bounds below are what
    // shows the refusal.
    ASSERT_TRUE(c.run(k.item)) << k.item;
    const Rect r = c.model->detection(id)->bounds();
    EXPECT_NEAR(r.x, k.expected.x, 1e-9) << k.item;
    EXPECT_NEAR(r.y, k.expected.y, 1e-9) << k.item;
    EXPECT_NEAR(r.width, k.expected.width, 1e-9) << k.item;
    EXPECT_NEAR(r.height, k.expected.height, 1e-9) << k.item;
  }
  // Nothing selected: nothing moves and no undo step is recorded.
  c.model->setSelection(std::nullopt);
  const auto before = c.model->history().size();
  // Calls the methods directly, past the disabled menu entry, so they must check for a selection
  // themselves.
  c.set->moveSelectedBox(0.004, 0);
  c.set->resizeSelectedBox(0.004, 0);
  EXPECT_EQ(c.model->history().size(), before);
  EXPECT_FALSE(c.entry("redact.adjust").enabled);
}

TEST(ReviewCommandSet, ZoomStepsFromTheShownScale) {
  Commands c;
  struct Case {
    double shown, in, out;
  };
  // Shown scale, then the steps above and below it. A scale between two steps goes to its
  // neighbours: 0.62 gives 0.67 and 0.5. At 1.0005 the step 1.0 counts as reached, so zooming out
  // goes to 0.9 and not to 1.0.
  for (const Case& k : {Case{1.0, 1.1, 0.9}, Case{1.0005, 1.1, 0.9}, Case{0.62, 0.67, 0.5}, Case{6.5, 8.0, 6.0},
                        Case{0.26, 0.33, 0.25}}) {
    // No view updates the shown scale here, so it stays put after zooming in, and zooming out also
    // starts from it: 1.0 gives 0.9, not a step back from 1.1.
    c.state.setDisplayScale(k.shown);
    ASSERT_TRUE(c.run("view.zoomIn"));
    EXPECT_EQ(c.state.zoom(), Zoom::scale(k.in)) << k.shown;
    ASSERT_TRUE(c.run("view.zoomOut"));
    EXPECT_EQ(c.state.zoom(), Zoom::scale(k.out)) << k.shown;
  }
  // Near enough to the largest step of 8.0 to count as being there, so zooming in is off. The same
  // holds for 0.251 and the smallest step of 0.25.
  c.state.setDisplayScale(7.999);
  EXPECT_FALSE(c.entry("view.zoomIn").enabled);
  c.state.setDisplayScale(0.251);
  EXPECT_FALSE(c.entry("view.zoomOut").enabled);
  EXPECT_EQ(c.entry("view.zoomIn").keys, (QStringList{"Ctrl++", "Ctrl+="}));
  // The zoom is already at actual size, so choosing it again must not send a change signal.
  c.state.setZoom(Zoom::scale(1.0));
  int notified = 0;
  QObject::connect(&c.state, &ReviewWindowState::zoomChanged, [&] { ++notified; });
  ASSERT_TRUE(c.run("view.actualSize"));
  EXPECT_EQ(notified, 0);
  ASSERT_TRUE(c.run("view.zoomToFit"));
  EXPECT_EQ(c.state.zoom(), Zoom::fitPage());
  // Layout and workbench write the settings and the model.
  ASSERT_TRUE(c.run("view.layout.twoUp"));
  // The layout is kept in the settings under this name, and the menu's tick is read back from it.
  EXPECT_EQ(c.settings.value("viewMode").toString(), "twoUp");
  EXPECT_TRUE(c.entry("view.layout.twoUp").checked);
  c.settings.setValue("showWorkbench", false);
  ASSERT_TRUE(c.run("view.workbench.rules"));
  EXPECT_EQ(c.model->workbenchTab(), WorkbenchTab::rules);
}

TEST(ReviewCommandSet, GoMenuHistory) {
  Commands c;
  // The last argument says whether to remember the page being left. With false, Back stays
  // disabled.
  c.model->goToPage(4, std::nullopt, false);
  EXPECT_FALSE(c.entry("go.back").enabled);
  ASSERT_TRUE(c.run("go.previousPage"));
  EXPECT_EQ(c.model->currentIndex(), 3);
  EXPECT_TRUE(c.model->backStack().empty());  // page steps are not remembered
  // Jumping from page 3 to page 0 is remembered, unlike a single page step, so Back returns to 3
  // and Forward to 0 again.
  ASSERT_TRUE(c.run("go.firstPage"));
  EXPECT_EQ(c.model->currentIndex(), 0);
  EXPECT_FALSE(c.entry("go.previousPage").enabled);
  ASSERT_TRUE(c.run("go.back"));
  EXPECT_EQ(c.model->currentIndex(), 3);
  ASSERT_TRUE(c.run("go.forward"));
  EXPECT_EQ(c.model->currentIndex(), 0);
  // A new jump drops the pages that lay ahead, so Forward is disabled afterwards.
  ASSERT_TRUE(c.run("go.lastPage"));
  EXPECT_FALSE(c.entry("go.nextPage").enabled);
  EXPECT_FALSE(c.entry("go.forward").enabled);
  // A finding on another page is revealed through the history.
  c.model->setSelection(c.later.id());
  c.model->goToPage(5, std::nullopt, false);
  // The search starts from the selected IBAN on page 2. Nothing after it is left to review, so it
  // wraps round to the email on page 0, and page 5 is remembered for Back.
  ASSERT_TRUE(c.run("go.nextToReview"));
  EXPECT_EQ(c.model->selection(), c.email.id());
  EXPECT_EQ(c.model->currentIndex(), 0);
  ASSERT_TRUE(c.run("go.back"));
  EXPECT_EQ(c.model->currentIndex(), 5);
  EXPECT_EQ(c.entry("go.firstPage").keys, (QStringList{"Ctrl+Alt+Up", "Ctrl+Home"}));
  // Opens the sheet that asks for a page; the page itself does not change yet.
  ASSERT_TRUE(c.run("go.goToPage"));
  EXPECT_EQ(c.state.sheet(), Sheet::goToPage);
}

// A Go command made on its own is the whole menu's entry for it, in every state the menu reads:
// the page, the history, what is left to review, the window with the keys and single keys.
TEST(ReviewCommandSet, AGoCommandOnItsOwnIsTheWholeMenusEntry) {
  Commands c;
  // The states build on one another, so the order matters: going back needs the remembered page,
  // and the last step leaves another window focused.
  const std::vector<std::pair<const char*, std::function<void()>>> steps{
      {"first page", [&] { c.model->goToPage(0, std::nullopt, false); }},
      {"a page remembered", [&] { c.model->goToPage(3, std::nullopt, true); }},
      {"after going back", [&] { c.model->goBack(); }},
      {"last page", [&] { c.model->goToPage(5, std::nullopt, false); }},
      {"nothing left to review",
       [&] {
         c.model->decide(c.email.id(), Decision::approved);
         c.model->decide(c.later.id(), Decision::rejected);
       }},
      {"single keys off", [&] { c.set->setSingleKeys(false); }},
      {"another window has the keys",
       [&] {
         c.focus = {Kind::office, false};
       }},
  };
  for (const auto& [name, step] : steps) {
    step();
    c.endEvent();
    SCOPED_TRACE(name);
    int made = 0;
    for (const MenuEntry& e : c.set->goMenu()) {
      // Entries without an identifier, such as separators, cannot be asked for on their own.
      if (e.identifier.isEmpty()) continue;
      // Asking by identifier must give exactly one entry, equal to the one in the full menu in
      // title, keys, enabling and flags.
      const auto one = c.set->goMenu(e.identifier);
      ASSERT_EQ(one.size(), 1u) << e.identifier.toStdString();
      const MenuEntry& o = one.front();
      EXPECT_EQ(o.identifier, e.identifier);
      EXPECT_EQ(o.title, e.title);
      EXPECT_EQ(o.keys, e.keys) << e.identifier.toStdString();
      EXPECT_EQ(o.enabled, e.enabled) << e.identifier.toStdString();
      EXPECT_EQ(std::make_tuple(o.kind, o.visible, o.checkable, o.checked, o.pageKeys),
                std::make_tuple(e.kind, e.visible, e.checkable, e.checked, e.pageKeys))
          << e.identifier.toStdString();
      ++made;
    }
    // Guards the loop: with entries missing or left without an identifier, the comparisons above
    // would pass without having checked them.
    EXPECT_EQ(made, 11);
    // The identifier belongs to another menu, so the Go menu returns nothing instead of a wrong
    // entry.
    EXPECT_TRUE(c.set->goMenu("view.zoomIn").empty());
  }
  // Run on its own, a command does what the menu's does.
  c.focus = {Kind::review, true};
  c.model->goToPage(2, std::nullopt, false);
  ASSERT_TRUE(c.set->goMenu("go.nextPage").front().trigger());
  EXPECT_EQ(c.model->currentIndex(), 3);
}

// Running a command builds only the menu that held it last time: that menu on its own must be the
// bar's, and no command may live in two menus, whatever window has the keys.
TEST(ReviewCommandSet, EachMenuOnItsOwnIsTheBarsAndEveryCommandHasOneMenu) {
  Commands c;
  // Maps a command to the menu it was first found in. It is kept across all the focus states, so a
  // command that changes menus with the window is caught too.
  std::map<QString, QString> home;
  // Held in a std::function captured by reference so that it can call itself for submenus.
  const std::function<void(const std::vector<MenuEntry>&, std::set<QString>&)> collect =
      [&collect](const std::vector<MenuEntry>& entries, std::set<QString>& ids) {
        for (const MenuEntry& e : entries) {
          if (!e.identifier.isEmpty()) ids.insert(e.identifier);
          collect(e.children, ids);
        }
      };
  const ReviewCommandSet::Focus focuses[] = {{Kind::review, true}, {Kind::office, false}, {std::nullopt, false}};
  for (const auto& focus : focuses) {
    c.focus = focus;
    for (const auto& m : c.set->menus()) {
      SCOPED_TRACE(m.identifier.toStdString());
      const auto one = c.set->menu(m.identifier);
      ASSERT_TRUE(one.has_value());
      EXPECT_EQ(one->identifier, m.identifier);
      EXPECT_EQ(one->title, m.title);
      EXPECT_EQ(outline(one->entries), outline(m.entries));
      std::set<QString> ids;
      collect(m.entries, ids);
      for (const QString& id : ids) {
        // emplace keeps an existing entry and returns it, so a command found in a second menu
        // compares its first menu with the present one and fails.
        EXPECT_EQ(home.emplace(id, m.identifier).first->second, m.identifier) << id.toStdString();
      }
    }
  }
  EXPECT_EQ(home.at("go.nextPage"), "go");
  EXPECT_EQ(home.at("redact.redact"), "redact");
  // There is no menu with this identifier, so the answer is empty.
  EXPECT_FALSE(c.set->menu("window").has_value());
}

TEST(ReviewCommandSet, OpenCloseAndRecentDocumentsFollowTheKeyWindow) {
  Commands c;
  // The same open command goes to a different chooser depending on the focused window, which the
  // log below shows in order.
  c.focus = {Kind::batch, false};
  ASSERT_TRUE(c.run("file.open"));
  c.focus = {Kind::office, false};
  ASSERT_TRUE(c.run("file.open"));
  ASSERT_TRUE(c.run("find.next"));
  ASSERT_TRUE(c.run("find.find"));
  ASSERT_TRUE(c.run("file.close"));
  EXPECT_EQ(c.calls, (QStringList{"batch documents", "office files", "office nextMatch", "office showFindInterface",
                                  "close window"}));
  // In the review window Close closes the document, then the window.
  c.calls.clear();
  c.focus = {Kind::review, false};
  // With a document open, the first close leaves the window alone, so the log stays empty. The
  // second finds the phase empty and closes the window.
  ASSERT_TRUE(c.run("file.close"));
  EXPECT_TRUE(c.model->phase().is(Phase::Kind::empty));
  EXPECT_TRUE(c.calls.isEmpty());
  ASSERT_TRUE(c.run("file.close"));
  EXPECT_EQ(c.calls, QStringList{"close window"});
  // While exporting Close asks first; declining leaves the export and the document alone.
  c.review({page(0, {c.email})});
  c.model->setPhase(Phase::exporting(0, 1));
  c.calls.clear();
  ASSERT_TRUE(c.run("file.close"));
  EXPECT_EQ(c.calls, QStringList{"asked"});
  EXPECT_TRUE(c.model->phase().is(Phase::Kind::exporting));

  EXPECT_FALSE(c.entry("file.openRecent").visible);
  // The submenu is read from the settings when the menus are built, so it appears at once. With no
  // documents remembered it holds a separator and a disabled Clear Menu.
  c.settings.setValue("rememberRecentDocuments", true);
  EXPECT_TRUE(c.entry("file.openRecent").visible);
  EXPECT_EQ(outline(c.entry("file.openRecent").children), (QStringList{"-", "Clear Menu"}));
  EXPECT_FALSE(findEntry(c.entry("file.openRecent").children, "Clear Menu")->enabled);
}

TEST(ReviewCommandSet, SingleKeySettingReadsYesNoAndTextAndDefaultsToOn) {
  struct Case {
    QVariant stored;
    bool on;
  };
  // An unset value gives the default passed in, here true. The text "false" matters because an INI
  // file stores flags as text. Text such as "no" does not switch the flag off.
  for (const Case& k : {Case{QVariant(), true}, Case{QVariant(false), false}, Case{QVariant(true), true},
                        Case{QVariant(QStringLiteral("false")), false}, Case{QVariant(QStringLiteral("no")), true},
                        Case{QVariant(3), true}})
    EXPECT_EQ(ReviewCommandSet::readFlag(k.stored, true), k.on) << k.stored.toString().toStdString();
}

TEST(ReviewMenus, CategoryMenuListsTwelveOrSixteenAndChangesOnlyDrawnBoxes) {
  Commands c;
  c.model->markArea(1, {0.2, 0.2, 0.1, 0.1});
  const auto drawn = *c.model->selection();
  c.endEvent();
  // The last argument picks the short list of 12 categories or the full one of 16. One drawn box
  // among the ids is enough to enable the menu.
  MenuEntry menu = CategoryMenu::make(*c.model, {drawn, c.email.id()}, PIICategory::manualRedaction, false);
  EXPECT_EQ(menu.title, "Category");
  EXPECT_TRUE(menu.enabled);
  ASSERT_EQ(menu.children.size(), 12u);
  EXPECT_EQ(menu.children[0].title, "Drawn region");
  EXPECT_TRUE(menu.children[0].checked);
  // The current category here is not among those listed, so no entry is ticked.
  menu = CategoryMenu::make(*c.model, {drawn, c.email.id()}, PIICategory::creditCard, true);
  ASSERT_EQ(menu.children.size(), 16u);
  EXPECT_EQ(menu.children[14].title, "QR code");
  EXPECT_EQ(menu.children[8].title, "Date/Time");
  for (const auto& e : menu.children) EXPECT_FALSE(e.checked);
  // The ticked category again changes nothing and records nothing.
  const auto steps = c.model->history().size();
  CategoryMenu::make(*c.model, {drawn}, PIICategory::manualRedaction, true).children[0].trigger();
  EXPECT_EQ(c.model->history().size(), steps);
  // Another category changes the drawn box only.
  ASSERT_TRUE(menu.children[1].trigger());
  EXPECT_EQ(c.model->detection(drawn)->category(), PIICategory::personalName);
  EXPECT_EQ(c.model->detection(c.email.id())->category(), PIICategory::emailAddress);
  c.model->setPhase(Phase::exporting(0, 1));
  EXPECT_FALSE(CategoryMenu::make(*c.model, {drawn}, PIICategory::personalName, false).enabled);
}

TEST(ReviewMenus, ReasonCodeSectionsBlockOtherSetsOnceACodeIsInUse) {
  Commands c;
  // The first set has an English label and the second a French one alone, so that the fallback
  // between languages can be seen.
  calverin::kit::ReasonCodeSet a{"a", "Act A", "1", "", false, {{"s40", {{"en", "Personal data"}}, std::nullopt}}};
  calverin::kit::ReasonCodeSet b{"b", "Act B", "1", "", true, {{"x1", {{"fr", "Données"}}, std::nullopt}}};
  // German is asked for and neither set has it. The first falls back to English; the second has no
  // English either, so the code stands in for its own label: "x1 — x1".
  auto entries = ReasonCodeMenu::entries(*c.model, std::nullopt, {a, b}, "de-DE");
  EXPECT_EQ(outline(entries),
            (QStringList{"None", "# Act A", "s40 — Personal data", "# Act B (template, not yet reviewed)", "x1 — x1"}));
  // A code on a box from A blocks B; the selection the reviewer had comes back.
  c.model->setSelection(c.later.id());
  entries = ReasonCodeMenu::entries(*c.model, c.email.id(), {a, b}, "en");
  ASSERT_TRUE(findEntry(entries, "s40 — Personal data")->trigger());
  EXPECT_EQ(c.model->unit(c.email.id())->reasonCodes().at(c.email.id()), "s40");
  EXPECT_EQ(c.model->selection(), c.later.id());
  EXPECT_EQ(c.model->history().back().name, "Reason Code");
  entries = ReasonCodeMenu::entries(*c.model, c.email.id(), {a, b}, "en");
  // The header now names the set in use as the reason its neighbour is blocked, and the codes
  // below it are disabled.
  EXPECT_EQ(outline(entries)[3], "# Act B: Act A is in use");
  EXPECT_FALSE(findEntry(entries, "x1 — x1")->enabled);
  // "None" for the box removes its code and opens every set again.
  ASSERT_TRUE(findEntry(entries, "None")->trigger());
  EXPECT_TRUE(c.model->unit(c.email.id())->reasonCodes().empty());
  EXPECT_EQ(outline(ReasonCodeMenu::entries(*c.model, std::nullopt, {a, b}, "en"))[3],
            "# Act B (template, not yet reviewed)");
  // Without a box the code would apply as the default, and the title says so.
  EXPECT_EQ(ReasonCodeMenu::title(std::nullopt), "Reason Code for Every Box");
  EXPECT_EQ(outline(ReasonCodeMenu::entries(*c.model, std::nullopt, {}, "en")), QStringList{"None"});
}

TEST(ReviewMenus, ProfileItemsTickTheCurrentIdAndHideWhatTheOrganisationForbids) {
  calverin::kit::RedactionProfile mine = calverin::kit::RedactionProfile::standard();
  mine.id = "mine";
  mine.name = "Mine";
  calverin::kit::RedactionProfile other = mine;
  other.id = "other";
  other.name = "Other";
  std::vector<std::string> chosen;
  const auto choose = [&](const calverin::kit::RedactionProfile& p) { chosen.push_back(p.id); };
  auto items = ProfileMenuItems::make(calverin::kit::RedactionProfile::standard(), {}, false, choose);
  // The standard profile, the header and the presets: the 2 counts the first two.
  ASSERT_EQ(items.size(), 2 + calverin::kit::Presets::all().size());
  EXPECT_TRUE(items[0].checked);
  EXPECT_EQ(items[1].kind, MenuEntry::Kind::header);
  EXPECT_EQ(items[1].title, "Presets");
  // Choosing the profile that is already in use must not call back, so the list stays empty.
  items[0].trigger();  // the ticked one
  EXPECT_TRUE(chosen.empty());
  items = ProfileMenuItems::make(mine, {mine, other}, false, choose);
  // Saved profiles follow the presets, so the last three lines are their header and the two names.
  EXPECT_EQ(outline(items).mid(static_cast<qsizetype>(items.size()) - 3), (QStringList{"# Saved", "Mine", "Other"}));
  EXPECT_TRUE(items[items.size() - 2].checked);
  items.back().trigger();
  EXPECT_EQ(chosen, std::vector<std::string>{"other"});
  // With the organisation's profiles alone allowed, the standard one and the presets disappear.
  // The current profile is then not listed, so nothing is ticked.
  items = ProfileMenuItems::make(calverin::kit::RedactionProfile::standard(), {mine, other}, true, choose);
  EXPECT_EQ(outline(items), (QStringList{"Mine", "Other"}));
  for (const auto& e : items) EXPECT_FALSE(e.checked);
}

TEST(ReviewMenus, MarkMenuGroupsFollowWhoMadeTheBox) {
  Commands c;
  const ReviewMenuItems::Hooks hooks;
  c.model->decide(c.email.id(), Decision::approved);
  c.endEvent();
  // A detector's finding that has been approved can take a reason code, but it offers no category,
  // name or deletion.
  auto menu = MarkMenu::make(*c.model, c.email.id(), hooks, std::vector<calverin::kit::ReasonCodeSet>{});
  EXPECT_TRUE(findEntry(menu, "Reason Code")->enabled);
  EXPECT_EQ(findEntry(menu, "Category"), nullptr);
  EXPECT_EQ(findEntry(menu, "Delete Box"), nullptr);
  EXPECT_EQ(findEntry(menu, "Name…"), nullptr);
  ASSERT_NE(findEntry(menu, "Show in Values"), nullptr);
  ASSERT_TRUE(findEntry(menu, "Show in Values")->trigger());
  EXPECT_EQ(c.model->workbenchTab(), WorkbenchTab::values);
  EXPECT_EQ(c.model->focusedValue(), c.model->entities().entityID(c.email.id()));
  // A rejected finding is not redacted, so there is nothing for a reason code to explain.
  c.model->decide(c.later.id(), Decision::rejected);
  EXPECT_FALSE(findEntry(MarkMenu::make(*c.model, c.later.id(), hooks, std::vector<calverin::kit::ReasonCodeSet>{}),
                         "Reason Code")
                   ->enabled);
  // A drawn area: sixteen categories, a name and deletion.
  c.model->markArea(1, {0.2, 0.2, 0.1, 0.1});
  const auto area = *c.model->selection();
  c.endEvent();
  menu = MarkMenu::make(*c.model, area, hooks, std::vector<calverin::kit::ReasonCodeSet>{});
  ASSERT_NE(findEntry(menu, "Category"), nullptr);
  EXPECT_EQ(findEntry(menu, "Category")->children.size(), 16u);
  ASSERT_NE(findEntry(menu, "Name…"), nullptr);
  // The entry does not name the box; it tells the model which area is being named.
  ASSERT_TRUE(findEntry(menu, "Name…")->trigger());
  EXPECT_EQ(c.model->namingArea(), area);
  // The entries carry the box's id, so the menu built before the naming still deletes the right
  // box.
  ASSERT_TRUE(findEntry(menu, "Delete Box")->trigger());
  EXPECT_FALSE(c.model->detection(area).has_value());
  // A box that no page holds: no review-box group, a disabled reason code.
  menu = MarkMenu::make(*c.model, area, hooks, std::vector<calverin::kit::ReasonCodeSet>{});
  EXPECT_FALSE(findEntry(menu, "Reason Code")->enabled);
  EXPECT_EQ(findEntry(menu, "Delete Box"), nullptr);
}
