// The Find and Rules tabs offscreen over a small review: what they show, what their controls and
// keys do to the model, the match list's model under QAbstractItemModelTester, and saving rules
// into a real profile store.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "Common/Model/AppSettings.h"
#include "Profiles/Model/ProfileStore.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Model/Workbench/FindTabText.h"
#include "Review/Views/Workbench/FindMatchList.h"
#include "Review/Views/Workbench/FindTab.h"
#include "Review/Views/Workbench/RulesTab.h"
#include "Review/Views/Workbench/Workbench.h"

using namespace calverin::app;
using calverin::detect::DetectionResult;
using calverin::detect::PIICategory;
using calverin::detect::Rect;
using calverin::platform::Uuid;
namespace kit = calverin::kit;
namespace PS = calverin::kit::PhraseSearch;

namespace {

// Each character is 0.01 wide and words are 0.01 apart, starting at 0.05. "Dear" followed by
// "Ann," gives boxes at x 0.05 (width 0.04) and x 0.10. The width comes from size(), which counts
// bytes, so a non-ASCII word would get a wider box than its letters suggest.
std::vector<std::pair<std::string, Rect>> line(const std::vector<std::string>& texts, double y) {
  std::vector<std::pair<std::string, Rect>> out;
  double x = 0.05;
  for (const auto& t : texts) {
    out.push_back({t, {x, y, 0.01 * static_cast<double>(t.size()), 0.02}});
    x += 0.01 * static_cast<double>(t.size()) + 0.01;
  }
  return out;
}

// Builds a page from its words alone, with no picture behind it. The size of 1224 by 1584 pixels
// at 144 DPI makes it 8.5 by 11 inches.
std::shared_ptr<ReviewUnit> wordsPage(std::int64_t index, std::vector<std::pair<std::string, Rect>> words,
                                      std::vector<DetectionResult> detections = {}) {
  kit::UnitAnalysis a;
  a.index = index;
  a.pixelSize = {1224, 1584};
  a.renderedAtDPI = 144;
  for (auto& [text, box] : words) a.textLayer.push_back({text, box});
  auto unit = std::make_shared<ReviewUnit>(a);
  std::map<Uuid, Decision> decisions;
  // The ids are read here, before the vector is moved into the unit below; after that move the
  // loop could not rely on finding any detections. Each one starts undecided.
  for (const auto& d : detections) decisions[d.id()] = Decision::undecided;
  unit->setDetections(std::move(detections));
  unit->setDecisions(std::move(decisions));
  return unit;
}

// The order of the members matters, because they are destroyed in reverse. The workbench goes
// first, while the model, settings and store it was given still exist; the model goes before the
// clock its environment points to; and the folder holding the settings and profiles goes last.
struct Tabs {
  QTemporaryDir dir;
  ManualScheduler clock;
  std::unique_ptr<ReviewModel> model;
  std::unique_ptr<QSettings> settings;
  std::unique_ptr<ProfileStore> store;
  std::unique_ptr<Workbench> workbench;

  explicit Tabs(std::vector<std::shared_ptr<ReviewUnit>> pages) {
    ReviewModel::Environment env;
    // The model gets a clock that the tests advance by hand, so a delayed search runs when a test
    // moves the clock and not after a real wait.
    env.scheduler = &clock;
    model = std::make_unique<ReviewModel>(env);
    model->setUnits(std::move(pages));
    model->rebuildEntities();
    model->rebuildDerivedData();
    model->setPhase(Phase::reviewing());
    settings = std::make_unique<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
    // Profiles are read from and written to the temporary folder, and the callback answers
    // "unmanaged" whatever it is asked, so no managed configuration of the machine can change the
    // results.
    store = std::make_unique<ProfileStore>(std::filesystem::path(dir.filePath("Profiles").toStdString()),
                                           [](const auto&) { return kit::ManagedConfiguration::unmanaged(); });
    store->load();
    WorkbenchHooks hooks;
    hooks.settings = settings.get();
    hooks.profileStore = store.get();
    workbench = std::make_unique<Workbench>(*model, std::move(hooks));
    workbench->resize(380, 900);
    workbench->show();
    settle();
  }
  // The first pass delivers what the test's input queued, the refresh brings the tabs up to the
  // model, and the second pass handles what the refresh queued. processEvents() does not deliver
  // deferred deletions, so they are sent explicitly. A widget released with deleteLater() is
  // therefore gone afterwards: look child widgets up again after a call that may rebuild them.
  void settle() {
    QApplication::processEvents();
    workbench->refreshNow();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  FindTab* find() const { return workbench->findChild<FindTab*>(); }
  RulesTab* rules() const { return workbench->findChild<RulesTab*>(); }
  // Setting the term only starts the wait. Advancing the clock by the full search delay lets the
  // search run, and settling afterwards lets the widgets show its result, so a test can read both
  // the model and the tab straight away.
  void search(const QString& term) {
    model->setSearchTerm(term);
    clock.advance(ReviewModel::searchDelay);
    settle();
  }
};

// Each page holds "ann" as a whole word once, in a different form: followed by a comma, plain, and
// in lower case. "Joanne" and "Annual" contain it only as a part. The tag-like word and the
// ampersand on the first page are there to show up any place that treats document text as markup.
std::vector<std::shared_ptr<ReviewUnit>> annPages() {
  return {wordsPage(0, line({"Dear", "Ann,", "thanks", "<b>x</b>", "&", "B"}, 0.1)),
          wordsPage(1, line({"Ann", "wrote", "to", "Joanne"}, 0.2)),
          wordsPage(2, line({"Annual", "report", "by", "ann"}, 0.3))};
}

}  // namespace

TEST(FindTabView, ChoosingAKindSearchesAndTheStatusFollows) {
  Tabs t(annPages());
  t.model->setWorkbenchTab(WorkbenchTab::find);
  t.settle();
  auto* tab = t.find();
  ASSERT_TRUE(tab);
  EXPECT_TRUE(t.model->isSearchPresented());
  EXPECT_EQ(tab->status()->text(), "Type at least two characters.");
  EXPECT_FALSE(tab->showsMatches());
  EXPECT_EQ(tab->emptyTitle()->text(), "Search this document");
  // isVisibleTo(tab) asks whether the widget would show if the tab did, so the answer reflects the
  // tab's own choice for this kind of search and not the state of the window around it.
  EXPECT_TRUE(tab->wholeWords()->isVisibleTo(tab));
  EXPECT_FALSE(tab->patternField()->isVisibleTo(tab));

  t.search("ann");
  ASSERT_EQ(t.model->matches().size(), 3u);  // Ann, Ann and ann; not Annual or Joanne
  EXPECT_TRUE(tab->showsMatches());
  EXPECT_EQ(tab->status()->text(), QString::fromUtf8("1 of 3 on 3 pages · 3 not yet redacted"));
  EXPECT_EQ(tab->redactTicked()->text(), "Redact 3 Ticked");
  EXPECT_TRUE(tab->alwaysRedact()->isVisibleTo(tab));
  // The tester stays attached until the test ends, so the row changes caused by the steps below
  // are checked too, and a broken model rule aborts the run at once.
  QAbstractItemModelTester tester(tab->matchModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);

  // Whole words off finds Annual and Joanne too.
  tab->wholeWords()->click();
  t.settle();
  EXPECT_FALSE(t.model->findWholeWords());
  EXPECT_EQ(t.model->matches().size(), 5u);

  // "Dates" runs at once and moves the picker; patterns offer no "Always Redact".
  const int dates = tab->lookFor()->findText("Dates");
  tab->lookFor()->setCurrentIndex(dates);
  // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex(), so
  // the test sends it by hand after moving the index.
  emit tab->lookFor()->activated(dates);
  t.settle();
  EXPECT_EQ(t.model->findMode(), FindMode::of(PS::Pattern::dates));
  EXPECT_EQ(tab->status()->text(), "No matches.");
  EXPECT_EQ(tab->emptyTitle()->text(), "No matches");
  EXPECT_FALSE(tab->wholeWords()->isVisibleTo(tab));

  // Typing in the toolbar field switches back to typed text.
  t.search("Joanne");
  EXPECT_EQ(tab->lookFor()->currentText(), "Typed text");
  EXPECT_EQ(t.model->matches().size(), 1u);
}

TEST(FindTabView, CustomPatternProblemsShowUnderTheField) {
  Tabs t(annPages());
  t.model->setWorkbenchTab(WorkbenchTab::find);
  t.model->setFindMode(FindMode::custom());
  t.settle();
  auto* tab = t.find();
  EXPECT_EQ(tab->status()->text(), "Type a pattern.");
  EXPECT_TRUE(tab->patternField()->isVisibleTo(tab));
  QTest::keyClicks(tab->patternField(), "(");
  t.clock.advance(ReviewModel::searchDelay);
  t.settle();
  EXPECT_TRUE(tab->patternProblem()->isVisibleTo(tab));
  EXPECT_EQ(tab->patternProblem()->text(), "That is not a pattern Calverin can read.");
  EXPECT_EQ(tab->status()->text(), "No matches.");
  QTest::keyClick(tab->patternField(), Qt::Key_Backspace);
  t.settle();  // emptying clears at once
  EXPECT_FALSE(tab->patternProblem()->isVisibleTo(tab));
  EXPECT_EQ(tab->status()->text(), "Type a pattern.");
  // The pattern is in lower case and still finds "Joanne", so matching ignores case. No other word
  // on these pages contains "jo", which makes the expected count one.
  QTest::keyClicks(tab->patternField(), "jo\\w+");
  t.clock.advance(ReviewModel::searchDelay);
  t.settle();
  ASSERT_EQ(t.model->matches().size(), 1u);
  EXPECT_EQ(t.model->matches()[0].text, "Joanne");
}

TEST(FindTabView, KeysTickStepAndRedact) {
  Tabs t(annPages());
  t.model->setWorkbenchTab(WorkbenchTab::find);
  t.search("ann");
  auto* tab = t.find();
  auto* list = tab->matchList();
  list->setFocus();
  // The list row counts matches while the model's currentIndex() counts pages. With one match on
  // each page the two numbers agree here, so match 1 is both row 1 and page 1.
  t.model->showMatch(1);
  t.settle();
  EXPECT_EQ(list->currentIndex().row(), 1);
  EXPECT_EQ(t.model->currentIndex(), 1);

  // Space unticks the current row; the count and status follow; no undo step.
  QTest::keyClick(list, Qt::Key_Space);
  t.settle();
  EXPECT_FALSE(t.model->matches()[1].included);
  EXPECT_EQ(tab->redactTicked()->text(), "Redact 2 Ticked");
  EXPECT_TRUE(t.model->history().empty());

  // Down moves to the next row and shows it on its page.
  QTest::keyClick(list, Qt::Key_Down);
  t.settle();
  EXPECT_EQ(t.model->matchCursor(), 2);
  EXPECT_EQ(t.model->currentIndex(), 2);
  tab->next()->click();  // wraps to the first
  t.settle();
  EXPECT_EQ(t.model->matchCursor(), 0);
  // Stepping back from row 0 wraps to row 2, the last of the three.
  tab->previous()->click();
  t.settle();
  EXPECT_EQ(t.model->matchCursor(), 2);

  // The Menu key opens the row's menu with its one item.
  QStringList opened;
  // The key click may not return while the menu is open, so the menu has to be read and closed
  // from a timer that is already running. The timer records the titles, closes the popup and stops
  // itself.
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (auto* a : menu->actions()) opened << a->text();
      menu->close();
      poll.stop();
    }
  });
  poll.start();
  QTest::keyClick(list, Qt::Key_Menu);
  // If no menu appeared the timer is still running. Stopping it here leaves the list of titles
  // empty, and the comparison below then fails.
  poll.stop();
  EXPECT_EQ(opened, QStringList{"Don't Redact This Match"});

  tab->redactTicked()->click();
  t.settle();
  // Rows 0 and 2 are redacted together as a single undo step. Row 1 was unticked above, so it
  // stays uncovered.
  EXPECT_EQ(t.model->history().size(), 1u);
  EXPECT_TRUE(t.model->matches()[0].covered);
  EXPECT_TRUE(t.model->matches()[2].covered);
  EXPECT_FALSE(t.model->matches()[1].covered);
  // Covered matches no longer count as ticked and row 1 is still unticked, so the count falls from
  // 2 to 0 and the button has nothing to do.
  EXPECT_EQ(tab->redactTicked()->text(), "Redact 0 Ticked");
  EXPECT_FALSE(tab->redactTicked()->isEnabled());
  // A covered row cannot be ticked any more.
  EXPECT_FALSE(tab->matchModel()->flags(tab->matchModel()->index(0)) & Qt::ItemIsUserCheckable);

  tab->alwaysRedact()->click();
  t.settle();
  EXPECT_EQ(t.model->rules().alwaysRedact, std::vector<std::string>{"ann"});
}

TEST(FindTabView, DocumentTextIsShownLiterally) {
  Tabs t(annPages());
  t.model->setWorkbenchTab(WorkbenchTab::find);
  t.search("Dear Ann");
  auto* tab = t.find();
  ASSERT_EQ(t.model->matches().size(), 1u);
  // The search phrase spans two words, and the row's text also carries the words that follow it on
  // the page, which is how the tag-like word gets into the row. It must come out character for
  // character.
  const QString shown = tab->matchModel()->data(tab->matchModel()->index(0), Qt::AccessibleTextRole).toString();
  EXPECT_TRUE(shown.contains(QStringLiteral("<b>x</b> & B"))) << shown.toStdString();
  // A QLabel left at its default AutoText format renders a string that looks like markup, so both
  // labels have to be set to plain text.
  EXPECT_EQ(tab->patternProblem()->textFormat(), Qt::PlainText);
  EXPECT_EQ(tab->status()->textFormat(), Qt::PlainText);
}

TEST(FindTabView, RowsSpeakTheirStateAndOfferTheirActions) {
  Tabs t(annPages());
  t.model->setWorkbenchTab(WorkbenchTab::find);
  t.search("Dear Ann");
  auto* list = t.find()->matchList();
  ASSERT_EQ(t.model->matches().size(), 1u);
  QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->childCount(), 1);
  QAccessibleInterface* row = view->child(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->role(), QAccessible::ListItem);
  EXPECT_TRUE(row->text(QAccessible::Name).contains(QStringLiteral("<b>x</b> & B")));
  EXPECT_EQ(row->text(QAccessible::Value), "ticked to redact");
  auto* actions = row->actionInterface();
  ASSERT_NE(actions, nullptr);
  // The list comparison fixes the order as well as the names: the press action comes first and the
  // toggle second, which the value(1) lookup below relies on.
  EXPECT_EQ(actions->actionNames(),
            (QStringList{QAccessibleActionInterface::pressAction(), "Don't redact this match"}));
  actions->doAction(QStringLiteral("Don't redact this match"));
  t.settle();
  EXPECT_FALSE(t.model->matches()[0].included);
  row = view->child(0);
  EXPECT_EQ(row->text(QAccessible::Value), "not ticked");
  // The toggle is named after what it would do next, so its name changes with the row's state.
  // Code that calls doAction() by name must read the names again after each toggle.
  EXPECT_EQ(row->actionInterface()->actionNames().value(1), "Redact this match");
  // The model is moved to another page first; otherwise page 0 could already be current and the
  // check below would pass without the action doing anything.
  t.model->setCurrentIndex(2);
  row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(t.model->currentIndex(), 0) << "the default action shows the match on its page";
}

TEST(FindTabView, ContextWrapsToTwoLinesAndEndsInAnEllipsis) {
  const QFont font = QApplication::font();
  QFont boldFont = font;
  boldFont.setBold(true);
  const QFontMetrics regular(font), strong(boldFont);
  using Run = FindMatchDelegate::Run;
  // Joins the pieces back into one string per line, with bold pieces in brackets so that a single
  // comparison covers both the wrapping and the emphasis. The inner loop adds empty strings until
  // the piece's line number is a valid index.
  const auto wrapped = [&](const std::vector<Run>& runs, int width) {
    QStringList lines;
    for (const auto& piece : FindMatchDelegate::wrapContext(runs, width, regular, strong)) {
      while (lines.size() <= piece.line) lines << QString();
      lines[piece.line] += piece.strong ? QStringLiteral("[%1]").arg(piece.text) : piece.text;
    }
    return lines;
  };
  // Room for 400 letters is far more than the short context needs, so it must stay on one line
  // with no text lost.
  const int wide = regular.horizontalAdvance(QStringLiteral("x")) * 400;
  const std::vector<Run> shortContext{
      {QStringLiteral("…Dear "), false}, {QStringLiteral("Ann"), true}, {QStringLiteral(" and <b>x</b> & B…"), false}};
  EXPECT_EQ(wrapped(shortContext, wide), QStringList{QStringLiteral("…Dear [Ann] and <b>x</b> & B…")});

  // Narrow: the words move to the second line whole; what does not fit there ends in an ellipsis.
  const int narrow = regular.horizontalAdvance(QStringLiteral("…Dear Ann and")) + 2;
  const std::vector<Run> longContext{{QStringLiteral("…one two three four "), false},
                                     {QStringLiteral("Ann Lee"), true},
                                     {QStringLiteral(" five six seven eight…"), false}};
  const auto lines = wrapped(longContext, narrow);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("…one two"))) << lines[0].toStdString();
  EXPECT_FALSE(lines[1].startsWith(QLatin1Char(' '))) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral("…"))) << lines[1].toStdString();
  for (const auto& piece : FindMatchDelegate::wrapContext(longContext, narrow, regular, strong)) {
    // Each piece is measured with the metrics of its own weight, since bold text is usually wider
    // and regular metrics could hide an overrun.
    EXPECT_LE(piece.x + (piece.strong ? strong : regular).horizontalAdvance(piece.text), narrow)
        << piece.text.toStdString();
    EXPECT_LT(piece.line, FindMatchDelegate::maxContextLines);
  }
  // One word wider than the line is cut on the line it starts.
  const auto huge = wrapped({{QString(300, QLatin1Char('m')), true}}, narrow);
  ASSERT_EQ(huge.size(), 1);
  EXPECT_TRUE(huge[0].endsWith(QStringLiteral("…]"))) << huge[0].toStdString();
  // A width of zero gives no pieces at all.
  EXPECT_TRUE(FindMatchDelegate::wrapContext(longContext, 0, regular, strong).empty());

  // In the tab: a long context makes its row two lines tall, a short one stays one line.
  Tabs t({wordsPage(0, line({"Ann", "x"}, 0.1)),
          wordsPage(
              1, line({"alpha", "bravo", "charlie", "delta", "Ann", "echoes", "foxtrot", "golfing", "hotels"}, 0.2))});
  t.model->setWorkbenchTab(WorkbenchTab::find);
  t.search("Ann");
  auto* list = t.find()->matchList();
  ASSERT_EQ(t.model->matches().size(), 2u);
  // visualRect() is empty until the list has laid out its rows, so the loop settles until the
  // second row has a height. It gives up after 20 rounds, and the height checks below then fail
  // instead of the test hanging.
  for (int i = 0; i < 20 && list->visualRect(list->model()->index(1, 0)).height() == 0; ++i) t.settle();
  const int one = list->visualRect(list->model()->index(0, 0)).height();
  const int two = list->visualRect(list->model()->index(1, 0)).height();
  EXPECT_GT(one, 0);
  EXPECT_GT(two, one) << "the long context wraps in a " << list->viewport()->width() << " px list";
}

TEST(RulesTabView, TableTermsAndSaving) {
  Tabs t({wordsPage(0, line({"Mail", "a@b.org"}, 0.1),
                    {DetectionResult(Uuid::random(), PIICategory::emailAddress, Rect{0.1, 0.1, 0.1, 0.02}, 0.9f,
                                     std::string("a@b.org"), "T", std::nullopt)})});
  // The profile has to be in the store before the next line, which dereferences what current()
  // finds for its id.
  ASSERT_TRUE(t.store->save(ProfileStore::standardProfile("letters", "Letters & Co")));
  t.model->adoptProfile(*t.store->current("letters"));
  t.model->setWorkbenchTab(WorkbenchTab::rules);
  t.settle();
  auto* tab = t.rules();
  ASSERT_TRUE(tab);
  // This profile is not an access request, so the requester's field must not exist at all;
  // findChild() then returns null.
  EXPECT_FALSE(tab->findChild<QLineEdit*>("requesterName"));

  auto* rule = tab->findChild<QComboBox*>("rule-email_address");
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->currentText(), "Ask");
  const int leave = rule->findText("Leave");
  rule->setCurrentIndex(leave);
  // As in the find tab's picker, setCurrentIndex() alone does not count as the user's choice, so
  // activated is emitted by hand.
  emit rule->activated(leave);
  t.settle();
  EXPECT_EQ(t.model->rules().action("email_address"), kit::ReviewRules::Action::leave);

  auto* field = t.rules()->findChild<QLineEdit*>("newAlways");
  auto* add = t.rules()->findChild<QPushButton*>("addAlways");
  // One character is too short for a term: the button stays disabled, and Return neither adds it
  // nor clears the field. The next keys are appended to it, giving "xy Corp ", which is stored
  // without the trailing space.
  QTest::keyClicks(field, "x");
  EXPECT_FALSE(add->isEnabled());
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(field->text(), "x");
  QTest::keyClicks(field, "y Corp ");
  EXPECT_TRUE(add->isEnabled());
  QTest::keyClick(field, Qt::Key_Return);
  t.settle();
  EXPECT_EQ(t.model->rules().alwaysRedact, std::vector<std::string>{"xy Corp"});
  EXPECT_TRUE(t.rules()->newAlways().isEmpty());

  auto* saveTo = t.rules()->findChild<QPushButton*>("saveToProfile");
  ASSERT_TRUE(saveTo);
  EXPECT_EQ(saveTo->text(), QString::fromUtf8("Save to “Letters & Co”"));
  EXPECT_TRUE(saveTo->isEnabled());
  saveTo->click();
  t.settle();
  // The save at the start of the test made the first version, so this one is version 2. With the
  // rules now stored there is nothing left to save, and the button is expected to be disabled.
  EXPECT_EQ(t.rules()->saved().value_or(""), "Saved to Letters & Co, version 2.");
  EXPECT_TRUE(t.rules()->findChild<QWidget*>("savedNotice"));
  EXPECT_FALSE(t.rules()->findChild<QPushButton*>("saveToProfile")->isEnabled());

  // Save as New Profile… asks for a name first.
  t.rules()->findChild<QPushButton*>("saveAsNewProfile")->click();
  auto* dialog = t.rules()->namingDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->nameField()->text(), "Letters & Co with rules");
  dialog->saveButton()->click();
  t.settle();
  EXPECT_EQ(t.rules()->saved().value_or(""), "Saved as Letters & Co with rules. This document now runs under it.");
  EXPECT_EQ(t.model->chosenProfile().name, "Letters & Co with rules");

  // "Add to Profile" lists the others, names shown verbatim.
  auto* addTo = t.rules()->findChild<QPushButton*>("addToProfile");
  ASSERT_TRUE(addTo);
  QStringList titles;
  for (auto* a : addTo->menu()->actions()) titles << a->text();
  // Menus read a single ampersand as the mark of a shortcut key, so the name has to be doubled in
  // the action's text to appear as "Letters & Co". It counts as another profile here because the
  // document now runs under the newly saved one.
  EXPECT_TRUE(titles.contains("Letters && Co")) << titles.join('|').toStdString();
}

TEST(RulesTabView, RequesterSectionUnderAnAccessRequest) {
  Tabs t({wordsPage(0, line({"Zelda", "Quist"}, 0.1))});
  t.model->adoptProfile(ProfileStore::standardProfile("preset.sar", "Access request"));
  t.model->setWorkbenchTab(WorkbenchTab::rules);
  t.settle();
  auto* field = t.rules()->findChild<QLineEdit*>("requesterName");
  ASSERT_TRUE(field);
  auto* keep = t.rules()->findChild<QPushButton*>("keepVisible");
  // The button waits for a name in the field. After the click the name is held in two places, as a
  // term never to redact and in the tab's list of requester names.
  EXPECT_FALSE(keep->isEnabled());
  QTest::keyClicks(field, "Zelda Quist");
  keep->click();
  t.settle();
  EXPECT_EQ(t.model->rules().neverRedact, std::vector<std::string>{"Zelda Quist"});
  EXPECT_EQ(t.rules()->requesterNames().size(), 1u);
  // Only the requester's name: nothing to save.
  EXPECT_FALSE(t.rules()->findChild<QPushButton*>("saveAsNewProfile")->isEnabled());
}

// Pictures of the two tabs for looking at (CALVERIN_WORKBENCH_SHOTS names a folder); without it the
// same states are still built and checked for being drawn.
TEST(FindRulesTabView, StatesDrawAtEveryTextSize) {
  const QString shots = qEnvironmentVariable("CALVERIN_WORKBENCH_SHOTS");
  auto settings = userSettings();
  for (const int step : {-1, 0, 2}) {
    // The text size is written and synced before any tab is built for this round, so the widgets
    // are created with the step already in place.
    settings->setValue(QStringLiteral("textSizeStep"), step);
    settings->sync();
    const QString suffix = QStringLiteral("-size%1.png").arg(step);
    // Settles before grabbing, so the picture shows the state just set up. The null check runs
    // every time, while the file is written only when a folder was named.
    auto shoot = [&](Tabs& t, const QString& name) {
      t.settle();
      const QImage image = t.workbench->grab().toImage();
      EXPECT_FALSE(image.isNull()) << name.toStdString();
      if (!shots.isEmpty()) image.save(shots + QLatin1Char('/') + name + suffix);
    };
    {
      Tabs t(annPages());
      t.model->setWorkbenchTab(WorkbenchTab::find);
      shoot(t, QStringLiteral("find-empty"));
      t.search("ann");
      t.model->redactTickedMatches();
      t.search("Dear Ann");
      t.search("ann");
      t.model->setMatch(t.model->matches()[1].id, false);
      shoot(t, QStringLiteral("find-results"));
      t.workbench->resize(250, 900);
      shoot(t, QStringLiteral("find-narrow"));
      t.workbench->resize(380, 900);
      t.model->setFindMode(FindMode::custom());
      t.model->setCustomPattern(QStringLiteral("(unclosed"));
      // The broken pattern is reported once the search delay has passed, so the clock has to move
      // before the picture is taken.
      t.clock.advance(ReviewModel::searchDelay);
      shoot(t, QStringLiteral("find-pattern-problem"));
    }
    {
      // Two detections of different kinds give the rules table more than one row to draw, and the
      // second is the kind whose action is changed to "leave" below.
      Tabs t({wordsPage(0, line({"Mail", "a@b.org"}, 0.1),
                        {DetectionResult(Uuid::random(), PIICategory::emailAddress, Rect{0.1, 0.1, 0.1, 0.02}, 0.9f,
                                         std::string("a@b.org"), "T", std::nullopt),
                         DetectionResult(Uuid::random(), PIICategory::iban, Rect{0.1, 0.2, 0.1, 0.02}, 0.9f,
                                         std::string("NL91ABNA0417164300"), "T", std::nullopt)})});
      ASSERT_TRUE(t.store->save(ProfileStore::standardProfile("preset.sar", "Access request")));
      ASSERT_TRUE(t.store->save(ProfileStore::standardProfile("letters", "Letters <b>&</b> Co")));
      t.model->adoptProfile(*t.store->current("preset.sar"));
      t.model->setWorkbenchTab(WorkbenchTab::rules);
      shoot(t, QStringLiteral("rules-empty-rules"));
      t.model->addRuleTerm(QStringLiteral("Ann <img src=x> Lee"), false);
      t.model->addRuleTerm(QStringLiteral("Acme & Co"), true);
      // This is a copy of the model's rules. Changing it has no effect on the model until
      // applyRules() hands it back.
      auto rules = t.model->rules();
      rules.setAction(kit::ReviewRules::Action::leave, "iban");
      t.model->applyRules(rules);
      t.rules()->saveToCurrentProfile();
      shoot(t, QStringLiteral("rules-saved"));
    }
    {
      Tabs t({wordsPage(0, line({"nothing"}, 0.1))});
      t.model->setWorkbenchTab(WorkbenchTab::rules);
      shoot(t, QStringLiteral("rules-nothing-found"));
    }
  }
  // The step was written to the user settings and not to a test's temporary folder, so it is
  // removed here to keep the last size from carrying over into tests that run later.
  settings->remove(QStringLiteral("textSizeStep"));
}
