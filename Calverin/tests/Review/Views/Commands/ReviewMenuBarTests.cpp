// The review window's real menu bar in the real app: titles, order and keys held to the tables of
// the menus, each key pressed through Qt's shortcut machinery and seen on the review model, the
// single-key monitor's gates, and the keyboard-shortcut window tied to the real actions.
#include "../TextLayerReview.h"
#include "calverin/platform/Paths.h"
#include "Common/Views/Window/WindowFocus.h"
#include "Batch/Views/LiveBatch.h"
#include "Review/Model/Window/Mnemonics.h"
#include "Review/Views/Commands/KeyboardShortcutsView.h"
#include "Review/Views/Commands/ReviewCommands.h"
#include "Review/Views/ReviewBars.h"
#include "Review/Views/ReviewWindow.h"
#include "Review/Views/Commands/ReviewKeyMonitor.h"
#include "Review/Views/Viewer/PageCanvasView.h"
#include "Review/Views/Viewer/PageSidebar.h"
#include "Shell/Views/CalverinApp.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Qt's own entry to its shortcut map, as its test library uses it.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

using namespace calverin::app;
using calverin::kit::Decision;

namespace {

using calverin::app::testing::TextLayerOnly;
using calverin::app::testing::waitFor;
using calverin::app::testing::writeTextPdf;

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A key press as the window system delivers it: shortcuts first, then the focused widget.
void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
  ASSERT_NE(target, nullptr);
  if (!qt_sendShortcutOverrideEvent(target, 0, key, mods, text, false, 1)) {
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &up);
  }
  settle();
}

struct App {
  QTemporaryDir dir;
  calverin::kit::RecognitionScheduler recognition{1};
  std::unique_ptr<CalverinApp> app;
  QMainWindow* host = nullptr;
  ReviewWindow* window = nullptr;

  App() {
    CalverinApp::Options options;
    options.loadTextModel = false;
    options.review.pageReader = std::make_shared<TextLayerOnly>();
    options.review.recognition = &recognition;
    options.review.profile.dpi = 36;
    app = std::make_unique<CalverinApp>(std::vector<std::string>{"Calverin", "--render"}, std::move(options));
    app->launch();
    host = app->window(QStringLiteral("review"));
    window = qobject_cast<ReviewWindow*>(host->centralWidget());
  }
  ReviewModel& model() { return app->review().model(); }
  bool open() {
    const QString path = dir.path() + QStringLiteral("/letter.pdf");
    if (!writeTextPdf(path, {QStringLiteral("Dear Ms Anna de Vries,|Please write to anna.devries@example.org or "
                                            "anna.devries@example.org.|The amount goes to IBAN NL91 ABNA 0417 1643 "
                                            "00 next week."),
                             QStringLiteral("Second page: copy to bob.stone@example.net please.")})) {
      ADD_FAILURE() << "make_pdf.py failed";
      return false;
    }
    app->review().open(path);
    waitFor([this] { return model().phase().is(Phase::Kind::reviewing) || model().phase().is(Phase::Kind::failed); });
    if (!model().phase().is(Phase::Kind::reviewing)) ADD_FAILURE() << "not opened: " << model().phase().message;
    return model().phase().is(Phase::Kind::reviewing);
  }
  // The key monitor's clock: typing is timed by it, and a test moves it on by hand.
  std::chrono::milliseconds now{0};
  void pause() { now += ReviewKeyMonitor::typingPause; }
  void focusPage() {
    host->activateWindow();
    QApplication::setActiveWindow(host);
    window->canvas()->setFocus(Qt::OtherFocusReason);
    app->keyMonitor()->setClock([this] { return now; });
    // A pause since any typing elsewhere, then an arrow key, which only scrolls the page.
    pause();
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(window->canvas(), &up);
    WindowFocus::shared().refresh();
    app->commands().refresh();
  }
  QMenu* menu(const QString& identifier) { return host->menuBar()->findChild<QMenu*>(identifier); }
};

// "Title|Keys" per visible action, separators as "-", in menu order.
QStringList rows(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) {
    if (!a->isVisible()) continue;
    if (a->isSeparator()) {
      out << QStringLiteral("-");
      continue;
    }
    QStringList keys;
    for (const QKeySequence& k : a->shortcuts()) keys << k.toString(QKeySequence::PortableText);
    const QString title = withoutMnemonic(a->text());
    out << (keys.isEmpty() ? title : title + QStringLiteral("|") + keys.join(QStringLiteral(" ")));
  }
  return out;
}

class ReviewMenuBar : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    shared = new App;
    opened = shared->open();
  }
  static void TearDownTestSuite() {
    delete shared;
    shared = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(opened);
    a = shared;
    a->model().setPhase(Phase::reviewing());
    a->app->review().state().setSheet(std::nullopt);
    a->app->commands().commands().setSingleKeys(true);
    a->model().setSelection(std::nullopt);
    a->model().setTool(Tool::select);
    a->focusPage();
  }
  static inline App* shared = nullptr;
  static inline bool opened = false;
  App* a = nullptr;
};

TEST_F(ReviewMenuBar, TitlesOrderAndKeysMatchTheTables) {
  QStringList titles;
  for (QAction* m : a->host->menuBar()->actions()) titles << m->text();
  EXPECT_EQ(titles.mid(0, 6), (QStringList{"&File", "&Edit", "&View", "&Go", "&Tools", "&Redact"}));
  EXPECT_EQ(titles.back(), "&Help");

  EXPECT_EQ(rows(a->menu("file")).mid(0, 14),
            (QStringList{"Open…|Ctrl+O", "New Batch…|Ctrl+Shift+B", "-", "Close|Ctrl+W", "-", "Export…|Ctrl+Shift+E",
                         "Export Evidence", "-", "Check a Redacted Document…|Ctrl+K", "Restore True Values…", "-",
                         "Check for Updates…", "Install Command Line Tools…", "-"}));
  EXPECT_EQ(rows(a->menu("file")).filter(QStringLiteral("Check a Redacted Document…")).size(), 1);
  // The evidence list, disabled before an export.
  EXPECT_EQ(rows(a->app->commands().submenu("file.exportEvidence")),
            (QStringList{"Cover Sheet (PDF)…", "Signed Report (JSON and PDF)…", "Schedule for the Requester (PDF)…",
                         "Redaction Index (CSV and Excel)…", "Redaction Log (CSV and Excel)…", "Redaction Log (PDF)…",
                         "-", "Privilege Log (CSV and Excel)…", "Load File (DAT)…"}));
  EXPECT_TRUE(a->app->commands().submenu("file.exportEvidence")->menuAction()->isEnabled());
  EXPECT_FALSE(a->app->commands().action("evidence.report")->isEnabled());
  EXPECT_EQ(rows(a->menu("edit")),
            (QStringList{"Undo|Ctrl+Z", "Redo|Ctrl+Shift+Z", "-", "Copy Selected Text|Ctrl+C", "-", "Find"}));
  EXPECT_EQ(
      rows(a->app->commands().submenu("edit.find")),
      (QStringList{"Find…|Ctrl+F", "Find Next|Ctrl+G", "Find Previous|Ctrl+Shift+G", "-", "Redact Ticked Matches"}));
  EXPECT_EQ(
      rows(a->menu("view")).mid(0, 18),
      (QStringList{"Continuous Scroll|Ctrl+1", "Single Page|Ctrl+2", "Two Pages|Ctrl+3", "Two Pages, Continuous|Ctrl+4",
                   "-", "Actual Size|Ctrl+0", "Zoom to Fit|Ctrl+9", "Zoom to Width|Ctrl+Alt+9",
                   "Zoom In|Ctrl++ Ctrl+=", "Zoom Out|Ctrl+-", "-", "Show Redactions as Outlines|Ctrl+Alt+R",
                   "Show Findings", "Show Low-Confidence Suggestions", "-", "Workbench", "-", "Text Size"}));
  EXPECT_EQ(rows(a->app->commands().submenu("view.workbench")),
            (QStringList{"Overview|Ctrl+Alt+1", "Values|Ctrl+Alt+2", "Find|Ctrl+Alt+3", "Rules|Ctrl+Alt+4",
                         "File|Ctrl+Alt+5"}));
  EXPECT_EQ(rows(a->app->commands().submenu("view.findings")),
            (QStringList{"All Findings", "Findings Still to Decide", "Decided Redactions Only"}));
  EXPECT_EQ(rows(a->menu("go")),
            (QStringList{"Previous Page|Alt+Up", "Next Page|Alt+Down", "First Page|Ctrl+Alt+Up Ctrl+Home",
                         "Last Page|Ctrl+Alt+Down Ctrl+End", "Go to Page…|Ctrl+Alt+G", "-", "Back|Ctrl+[",
                         "Forward|Ctrl+]", "-", "Next Finding to Review|J", "Previous Finding to Review|K",
                         "Next Finding|Shift+J", "Previous Finding|Shift+K"}));
  EXPECT_EQ(rows(a->menu("tools")),
            (QStringList{"Select|V", "Select Text|T", "Mark Area|M", "Mark Pages…|Ctrl+Shift+P", "-", "Profile"}));
  EXPECT_EQ(rows(a->menu("redact")),
            (QStringList{"Redact|R", "Leave Visible|L", "Change Decision|Space", "Redact Every Occurrence|E",
                         "Redact Value and Go to Next|Ctrl+Shift+R", "Leave Value Visible and Go to Next|Ctrl+Shift+L",
                         "Delete Box|Backspace Del", "-", "Add Box|B", "Adjust Box", "-", "Reason Code for Every Box",
                         "-", "Rules for This Document…", "-", "Single-Key Shortcuts"}));
  EXPECT_EQ(rows(a->app->commands().submenu("redact.adjust")),
            (QStringList{"Move Up|Shift+Up", "Move Down|Shift+Down", "Move Left|Shift+Left", "Move Right|Shift+Right",
                         "-", "Shorter|Alt+Shift+Up", "Taller|Alt+Shift+Down", "Narrower|Alt+Shift+Left",
                         "Wider|Alt+Shift+Right"}));

  // Focus away from the page: the letters and page keys go, the Ctrl keys stay.
  a->window->pageBar()->findChild<QLineEdit*>()->setFocus();
  WindowFocus::shared().refresh();
  a->app->commands().refresh();
  EXPECT_EQ(rows(a->menu("redact")).mid(0, 7),
            (QStringList{"Redact", "Leave Visible", "Change Decision", "Redact Every Occurrence",
                         "Redact Value and Go to Next|Ctrl+Shift+R", "Leave Value Visible and Go to Next|Ctrl+Shift+L",
                         "Delete Box"}));
  EXPECT_EQ(rows(a->menu("tools")).mid(0, 4),
            (QStringList{"Select", "Select Text", "Mark Area", "Mark Pages…|Ctrl+Shift+P"}));
}

TEST_F(ReviewMenuBar, EveryKeyReachesTheReview) {
  ReviewModel& m = a->model();
  ReviewWindowState& state = a->app->review().state();
  QSettings settings(QString::fromStdString(calverin::platform::paths::userSettingsFile().string()),
                     QSettings::IniFormat);

  press(Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(settings.value("viewMode").toString(), "twoUp");
  press(Qt::Key_1, Qt::ControlModifier);
  press(Qt::Key_4, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(m.workbenchTab(), WorkbenchTab::rules);
  a->focusPage();
  press(Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(m.currentIndex(), 1);
  press(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(m.currentIndex(), 0);
  EXPECT_FALSE(m.backStack().empty());
  press(Qt::Key_BracketLeft, Qt::ControlModifier);
  EXPECT_EQ(m.currentIndex(), 1);
  press(Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(m.currentIndex(), 0);
  press(Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(state.zoom(), Zoom::scale(1.0));
  press(Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(state.zoom(), Zoom::scale(1.1));
  press(Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(m.isSearchPresented());
  EXPECT_EQ(m.workbenchTab(), WorkbenchTab::find);

  // Single keys through the monitor on the page.
  a->focusPage();
  press(Qt::Key_J, Qt::NoModifier, "j");
  ASSERT_TRUE(m.selection().has_value());
  const auto first = *m.selection();
  press(Qt::Key_R, Qt::NoModifier, "r");
  EXPECT_EQ(m.unit(first)->decision(first), Decision::approved);
  press(Qt::Key_M, Qt::NoModifier, "m");
  EXPECT_EQ(m.tool(), Tool::markArea);
  press(Qt::Key_V, Qt::NoModifier, "v");
  EXPECT_EQ(m.tool(), Tool::select);
  press(Qt::Key_B, Qt::NoModifier, "b");
  const auto box = *m.selection();
  const double x = m.detection(box)->bounds().x;
  for (int i = 0; i < 4; ++i) press(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_NEAR(m.detection(box)->bounds().x, x + 0.016, 1e-9);
  press(Qt::Key_Left, Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_NEAR(m.detection(box)->bounds().width, 0.30 - 0.004, 1e-9);
  press(Qt::Key_Backspace);
  EXPECT_FALSE(m.detection(box).has_value());
  a->focusPage();
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(m.detection(box).has_value());

  press(Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(state.sheet(), Sheet::goToPage);
  state.setSheet(std::nullopt);
  settle();
  a->focusPage();
  press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(state.sheet(), Sheet::markPages);
  // With a sheet up the single keys pass.
  const auto selected = m.selection();
  press(Qt::Key_J, Qt::NoModifier, "j");
  EXPECT_EQ(m.selection(), selected);
  state.setSheet(std::nullopt);
  settle();
  a->focusPage();
  press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(state.sheet(), Sheet::finish);
  state.setSheet(std::nullopt);
  settle();
  a->focusPage();
  press(Qt::Key_K, Qt::ControlModifier);
  EXPECT_NE(a->app->window(QStringLiteral("verify")), nullptr);
  a->focusPage();
  // The new batch asks for its documents: the panel is answered with Cancel.
  int asked = 0;
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&asked] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* panel = qobject_cast<DocumentPanel*>(top);
      if (panel == nullptr || !panel->isVisible()) continue;
      ++asked;
      panel->reject();
    }
  });
  answer.start();
  press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_NE(a->app->window(QStringLiteral("batch")), nullptr);
  for (int tries = 0; tries < 500 && asked == 0; ++tries) QTest::qWait(20);
  EXPECT_EQ(asked, 1);
}

TEST_F(ReviewMenuBar, TypingInATextFieldDecidesNothingAndTheSettingSwitchesLettersOff) {
  ReviewModel& m = a->model();
  press(Qt::Key_J, Qt::NoModifier, "j");
  ASSERT_TRUE(m.selection().has_value());
  const auto selected = *m.selection();
  const Decision before = m.unit(selected)->decision(selected);
  const auto steps = m.steps();
  QLineEdit* field = a->window->pageBar()->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  field->clear();
  field->setFocus();
  WindowFocus::shared().refresh();
  for (const char* c : {"r", "j", "l"}) press(Qt::Key_A + (c[0] - 'a'), Qt::NoModifier, QString::fromLatin1(c));
  EXPECT_EQ(field->text(), "rjl");
  EXPECT_EQ(m.selection(), selected);
  EXPECT_EQ(m.unit(selected)->decision(selected), before);
  EXPECT_EQ(m.steps(), steps);

  // Switched off in the settings file, R does nothing on the page; Ctrl+Shift+R still decides.
  {
    QSettings settings(QString::fromStdString(calverin::platform::paths::userSettingsFile().string()),
                       QSettings::IniFormat);
    settings.setValue("singleKeyDecisions", false);
  }
  a->focusPage();
  EXPECT_TRUE(a->app->commands().action("redact.redact")->shortcuts().isEmpty());
  m.setSelection(selected);
  press(Qt::Key_R, Qt::NoModifier, "r");
  EXPECT_EQ(m.unit(selected)->decision(selected), before);
  const auto value = m.entities().entityID(selected);
  ASSERT_TRUE(value.has_value());
  m.setFocusedValue(value);
  a->focusPage();
  press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(m.unit(selected)->decision(selected), Decision::approved);
}

TEST_F(ReviewMenuBar, MenuItemsCarryAltLettersAndAnOpenMenuTakesItsOwnLetters) {
  // Every item of a menu has a letter of its own, so any command is reached by Alt and two letters.
  for (const char* id : {"file", "edit", "view", "go", "tools", "redact"}) {
    QMenu* menu = a->menu(QLatin1String(id));
    ASSERT_NE(menu, nullptr) << id;
    QStringList letters;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() || !action->isVisible() || action->text().isEmpty()) continue;
      const QString text = action->text();
      const qsizetype at = text.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
      if (at < 0) continue;  // a title with no letter left
      letters << text.mid(at + 1, 1).toLower();
    }
    EXPECT_GT(letters.size(), 1) << id;
    EXPECT_EQ(letters.removeDuplicates(), 0) << id << ": " << letters.join(' ').toStdString();
  }
  EXPECT_EQ(a->app->commands().action(QStringLiteral("go.nextToReview"))->text(), "Next Finding to &Review");

  // With single keys on, R over the open Go menu chooses Next Finding to Review: it redacts nothing.
  ReviewModel& m = a->model();
  m.setSelection(std::nullopt);
  ASSERT_GT(m.toReviewCount(), 0);
  const auto steps = m.steps();
  QMenu* go = a->menu(QStringLiteral("go"));
  go->popup(QPoint(10, 10));
  settle();
  ASSERT_EQ(QApplication::activePopupWidget(), go);
  if (!qt_sendShortcutOverrideEvent(go, 0, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"), false, 1)) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
    QApplication::sendEvent(go, &down);
  }
  settle();
  EXPECT_TRUE(m.selection().has_value());
  EXPECT_EQ(m.steps(), steps);
  go->hide();
}

TEST_F(ReviewMenuBar, FindTakesTheKeysToTheSearchFieldEveryTime) {
  // Letters typed after Ctrl+F go wherever the keyboard is, as the window system sends them: into
  // the toolbar's search field, never to the page's single keys.
  ReviewModel& m = a->model();
  press(Qt::Key_J, Qt::NoModifier, "j");
  ASSERT_TRUE(m.selection().has_value());
  const auto selected = *m.selection();
  const auto steps = m.steps();
  for (int round = 0; round < 2; ++round) {  // the second Find… comes while the search is still presented
    a->focusPage();
    press(Qt::Key_F, Qt::ControlModifier);
    QLineEdit* field = a->window->toolbar()->searchField();
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), field) << round;
    for (const char* c : {"r", "j", "l"}) press(Qt::Key_A + (c[0] - 'a'), Qt::NoModifier, QString::fromLatin1(c));
    EXPECT_EQ(field->text(), "rjl");
    EXPECT_EQ(m.searchTerm(), "rjl");
    EXPECT_EQ(m.selection(), selected);
    EXPECT_EQ(m.unit(selected)->decision(selected), Decision::undecided);
    EXPECT_EQ(m.steps(), steps);
  }
  // Escape leaves the field for the page, where the letters act again.
  press(Qt::Key_Escape);
  EXPECT_FALSE(m.isSearchPresented());
  EXPECT_EQ(QApplication::focusWidget(), a->window->canvas());
  m.setSearchTerm("");
}

TEST_F(ReviewMenuBar, ChangesRefreshTheMenusOncePerTurnOfTheEventLoop) {
  ReviewCommands& commands = a->app->commands();
  settle();
  const int before = commands.refreshCount();
  for (int i = 0; i < 20; ++i) a->model().goToPage(i % 2, std::nullopt, false);
  EXPECT_TRUE(commands.refreshPending());
  EXPECT_EQ(commands.refreshCount(), before);
  QCoreApplication::processEvents();
  EXPECT_EQ(commands.refreshCount(), before + 1);
}

// Signals of what no menu shows (page images, where the view is) ask for no refresh; a page turn
// brings the Go menu up to date on the next turn, and what else changed in the same turn reaches
// its own menus too.
TEST_F(ReviewMenuBar, PageTurnsRefreshTheGoMenuAndSignalsNoMenuShowsRefreshNothing) {
  ReviewCommands& commands = a->app->commands();
  ReviewModel& m = a->model();
  m.goToPage(0, std::nullopt, false);
  settle();
  ASSERT_FALSE(commands.refreshPending());
  const std::vector<std::pair<const char*, std::function<void()>>> quiet{
      {"rasters", [&] { emit m.rastersChanged(); }},
      {"raster order", [&] { emit m.rasterOrderChanged(); }},
      {"rasters in flight", [&] { emit m.rastersInFlightChanged(); }},
      {"visible fractions", [&] { emit m.visibleFractionsChanged(); }},
      {"scroll request", [&] { emit m.scrollRequestChanged(); }},
      {"reading thumbnails", [&] { emit m.readingThumbnailsChanged(); }},
  };
  for (const auto& [what, emitIt] : quiet) {
    const int before = commands.refreshCount();
    emitIt();
    EXPECT_FALSE(commands.refreshPending()) << what;
    settle();
    EXPECT_EQ(commands.refreshCount(), before) << what;
  }

  QAction* next = commands.action(QStringLiteral("go.nextPage"));
  QAction* previous = commands.action(QStringLiteral("go.previousPage"));
  QAction* back = commands.action(QStringLiteral("go.back"));
  QAction* markText = commands.action(QStringLiteral("tools.tool.markText"));
  ASSERT_NE(next, nullptr);
  ASSERT_NE(previous, nullptr);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(markText, nullptr);
  ASSERT_FALSE(markText->isChecked());
  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<bool()> shown;
  };
  const std::vector<Step> steps{
      {"Next Page by its key", [&] { press(Qt::Key_Down, Qt::AltModifier); },
       [&] { return m.currentIndex() == 1 && !next->isEnabled() && previous->isEnabled(); }},
      {"Previous Page by its key", [&] { press(Qt::Key_Up, Qt::AltModifier); },
       [&] { return m.currentIndex() == 0 && next->isEnabled() && !previous->isEnabled(); }},
      {"a remembered page turn", [&] { m.goToPage(1, std::nullopt, true); },
       [&] { return back->isEnabled() && !next->isEnabled(); }},
      {"back", [&] { m.goBack(); }, [&] { return m.currentIndex() == 0 && next->isEnabled(); }},
      {"a page turn and a tool in the same turn",
       [&] {
         m.goToPage(1, std::nullopt, false);
         m.setTool(Tool::markText);
       },
       [&] { return !next->isEnabled() && markText->isChecked(); }},
  };
  for (const Step& step : steps) {
    step.act();
    settle();
    EXPECT_FALSE(commands.refreshPending()) << step.what;
    EXPECT_TRUE(step.shown()) << step.what;
  }
  m.setTool(Tool::select);
  m.goToPage(0, std::nullopt, false);
  settle();
}

// A refresh that finds an action as it was leaves it untouched (every change of an action goes to
// each menu and page that shows it); one that finds it changed brings all of it up to date.
TEST_F(ReviewMenuBar, ARefreshChangesOnlyTheActionsWhoseEntriesChanged) {
  ReviewCommands& commands = a->app->commands();
  ReviewModel& m = a->model();
  m.goToPage(0, std::nullopt, false);
  settle();
  commands.refresh();
  std::map<QString, int> changes;
  QObject listening;  // the counting ends with the test; the actions live on
  const QStringList watched{QStringLiteral("go.nextPage"), QStringLiteral("go.previousPage"),
                            QStringLiteral("redact.singleKeys"), QStringLiteral("file.close")};
  for (const QString& id : watched) {
    QAction* action = commands.action(id);
    ASSERT_NE(action, nullptr) << id.toStdString();
    QObject::connect(action, &QAction::changed, &listening, [&changes, id] { ++changes[id]; });
  }
  QAction* next = commands.action(QStringLiteral("go.nextPage"));
  QAction* previous = commands.action(QStringLiteral("go.previousPage"));
  QAction* singleKeys = commands.action(QStringLiteral("redact.singleKeys"));
  const QString nextTitle = next->text();
  const QString closeTitle = commands.action(QStringLiteral("file.close"))->text();
  ASSERT_TRUE(next->isEnabled());
  ASSERT_FALSE(previous->isEnabled());
  ASSERT_TRUE(singleKeys->isChecked());

  for (int i = 0; i < 3; ++i) commands.refresh();
  EXPECT_TRUE(changes.empty());

  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<bool()> shown;
    std::vector<QString> changed;
  };
  const std::vector<Step> steps{
      {"to the last page",
       [&] { m.goToPage(1, std::nullopt, false); },
       [&] { return !next->isEnabled() && previous->isEnabled(); },
       {QStringLiteral("go.nextPage"), QStringLiteral("go.previousPage")}},
      {"single keys off",
       [&] { commands.commands().setSingleKeys(false); },
       [&] { return !singleKeys->isChecked(); },
       {QStringLiteral("redact.singleKeys")}},
      {"single keys on",
       [&] { commands.commands().setSingleKeys(true); },
       [&] { return singleKeys->isChecked(); },
       {QStringLiteral("redact.singleKeys")}},
      {"back to the first page",
       [&] { m.goToPage(0, std::nullopt, false); },
       [&] { return next->isEnabled() && !previous->isEnabled(); },
       {QStringLiteral("go.nextPage"), QStringLiteral("go.previousPage")}},
  };
  for (const Step& step : steps) {
    changes.clear();
    step.act();
    settle();
    commands.refresh();
    EXPECT_TRUE(step.shown()) << step.what;
    for (const QString& id : watched) {
      const bool expected = std::find(step.changed.begin(), step.changed.end(), id) != step.changed.end();
      EXPECT_EQ(changes[id] > 0, expected) << step.what << ": " << id.toStdString();
    }
  }
  // The titles keep their Alt letters throughout.
  EXPECT_EQ(next->text(), nextTitle);
  EXPECT_EQ(commands.action(QStringLiteral("file.close"))->text(), closeTitle);
  EXPECT_TRUE(nextTitle.contains(QLatin1Char('&')));
}

// Keys held down run one command many times before the menus catch up: each run reads the model as
// it is at that moment, not as the last run or the last refresh left it.
TEST_F(ReviewMenuBar, ACommandRunAgainActsOnTheModelAsItIsThen) {
  ReviewCommands& commands = a->app->commands();
  ReviewModel& m = a->model();
  m.goToPage(0, std::nullopt, false);
  settle();
  QAction* next = commands.action(QStringLiteral("go.nextPage"));
  ASSERT_NE(next, nullptr);
  ASSERT_TRUE(next->isEnabled());
  next->trigger();
  EXPECT_EQ(m.currentIndex(), 1);
  next->trigger();  // the action is not refreshed yet, but this is the last page: nothing further
  EXPECT_EQ(m.currentIndex(), 1);
  m.goToPage(0, std::nullopt, false);
  next->trigger();
  EXPECT_EQ(m.currentIndex(), 1);
  settle();
  QAction* previous = commands.action(QStringLiteral("go.previousPage"));
  ASSERT_NE(previous, nullptr);
  previous->trigger();
  previous->trigger();
  EXPECT_EQ(m.currentIndex(), 0);
  settle();
}

TEST_F(ReviewMenuBar, ShortcutWindowRowsAreTheRealKeys) {
  KeyboardShortcutsView view(std::make_shared<QSettings>(
      QString::fromStdString(calverin::platform::paths::userSettingsFile().string()), QSettings::IniFormat));
  int tied = 0;
  for (const auto& column : ShortcutList::columns())
    for (const auto& group : column)
      for (const auto& entry : group.entries)
        for (qsizetype i = 0; i < entry.identifiers.size(); ++i) {
          QAction* action = a->app->commands().action(entry.identifiers[i]);
          ASSERT_NE(action, nullptr) << entry.identifiers[i].toStdString();
          const QKeySequence expected = QKeySequence::fromString(entry.keys[i], QKeySequence::PortableText);
          EXPECT_TRUE(action->shortcuts().contains(expected))
              << entry.title.toStdString() << " " << entry.keys[i].toStdString();
          ++tied;
        }
  EXPECT_GT(tied, 35);
  QStringList printed;
  for (QLabel* label : view.findChildren<QLabel*>(QStringLiteral("keys"))) printed << label->text();
  EXPECT_TRUE(printed.contains("Ctrl+Shift+R"));
  EXPECT_TRUE(printed.contains("Backspace"));
  EXPECT_TRUE(printed.contains("Space"));
  EXPECT_TRUE(printed.contains("Esc"));
  EXPECT_TRUE(printed.contains(QString::fromUtf8("Shift+ ← ↑ ↓ →")));
  EXPECT_EQ(view.findChildren<QLabel*>(QStringLiteral("heading")).size(), 4);
  // The note says where the letters act: no click on the page is needed first.
  const auto* note = view.findChild<QLabel*>(QStringLiteral("singleKeysNote"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(),
            QStringLiteral("Single letters work anywhere in the document, but not while you type in a field."));
  // The toggle writes the setting; the list stays as it is.
  view.toggle()->setChecked(false);
  EXPECT_FALSE(a->app->commands().commands().singleKeys());
  view.toggle()->setChecked(true);
  EXPECT_TRUE(a->app->commands().commands().singleKeys());
}

TEST_F(ReviewMenuBar, ABoxOnThePageGetsTheFullMarkMenu) {
  ReviewModel& m = a->model();
  m.markArea(0, {0.2, 0.6, 0.1, 0.05});
  const auto area = *m.selection();
  QMenu menu;
  ASSERT_TRUE(a->app->review().viewer().fillMarkMenu(menu, area));
  QStringList titles;
  for (QAction* action : menu.actions())
    if (!action->isSeparator()) titles << withoutMnemonic(action->text());
  EXPECT_TRUE(titles.contains("Reason Code"));
  EXPECT_TRUE(titles.contains("Category"));
  EXPECT_TRUE(titles.contains("Name…"));
  EXPECT_TRUE(titles.contains("Delete Box"));
}

// What a menu shows of each visible action: "title|enabled|checked", headers and separators as
// the menu keeps them.
QStringList shownItems(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) {
    if (!a->isVisible()) continue;
    out << withoutMnemonic(a->text()) + (a->isEnabled() ? QStringLiteral("|on") : QStringLiteral("|off")) +
               (a->isChecked() ? QStringLiteral("|checked") : QString());
  }
  return out;
}

// The same for entries as fillMenu draws them.
QStringList shownItems(const std::vector<MenuEntry>& entries) {
  QStringList out;
  for (const MenuEntry& e : entries) {
    if (!e.visible) continue;
    const bool enabled = e.kind != MenuEntry::Kind::separator && e.kind != MenuEntry::Kind::header && e.enabled;
    const QString title = e.kind == MenuEntry::Kind::separator ? QString() : e.title;
    // A section header is a separator action carrying its title; Qt keeps it enabled.
    const bool header = e.kind == MenuEntry::Kind::header || e.kind == MenuEntry::Kind::separator;
    out << title + (enabled || header ? QStringLiteral("|on") : QStringLiteral("|off")) +
               (e.checked ? QStringLiteral("|checked") : QString());
  }
  return out;
}

// The submenus filled from the model (profiles, reason codes, recent documents) follow it while
// hidden. A refresh that changes nothing they show keeps their actions, since each action added or
// removed reaches the menu bar, the shortcut map and screen readers; their items still run the
// commands of the latest entries, and a change they show makes them show it.
TEST_F(ReviewMenuBar, HiddenModelSubmenusKeepTheirActionsAndRunTheLatestCommands) {
  ReviewCommands& commands = a->app->commands();
  ReviewModel& m = a->model();
  const auto entriesOf = [&](const QString& menuId, const QString& id) {
    const auto menu = commands.commands().menu(menuId);
    const MenuEntry* e = menu ? findIdentifier(menu->entries, id) : nullptr;
    return e != nullptr ? e->children : std::vector<MenuEntry>{};
  };
  const std::vector<std::pair<QString, QString>> dynamic{
      {QStringLiteral("tools"), QStringLiteral("tools.profile")},
      {QStringLiteral("redact"), QStringLiteral("redact.reasonCode")},
      {QStringLiteral("file"), QStringLiteral("file.openRecent")}};
  m.goToPage(0, std::nullopt, false);
  settle();
  commands.refresh();
  std::map<QString, QList<QAction*>> kept;
  for (const auto& [menuId, id] : dynamic) {
    QMenu* menu = commands.submenu(id);
    ASSERT_NE(menu, nullptr) << id.toStdString();
    ASSERT_FALSE(menu->isVisible());
    kept[id] = menu->actions();
    EXPECT_FALSE(kept[id].isEmpty()) << id.toStdString();
    EXPECT_EQ(shownItems(menu), shownItems(entriesOf(menuId, id))) << id.toStdString();
  }
  for (int turn = 1; turn <= 4; ++turn) {
    m.goToPage(turn % 2, std::nullopt, false);
    settle();
    commands.refresh();
  }
  for (const auto& [menuId, id] : dynamic) EXPECT_EQ(commands.submenu(id)->actions(), kept[id]) << id.toStdString();

  // Two boxes; the reason code menu acts on the selected one, whichever was selected when the menu
  // was filled.
  m.markArea(0, {0.1, 0.1, 0.1, 0.05});
  const auto first = *m.selection();
  m.markArea(0, {0.1, 0.3, 0.1, 0.05});
  const auto second = *m.selection();
  QMenu* codes = commands.submenu(QStringLiteral("redact.reasonCode"));
  m.setSelection(first);
  settle();
  commands.refresh();
  const QList<QAction*> forFirst = codes->actions();
  m.setSelection(second);
  settle();
  commands.refresh();
  EXPECT_EQ(codes->actions(), forFirst);
  QAction* code = nullptr;
  for (QAction* action : codes->actions())
    if (code == nullptr && action->isEnabled() && action->text().contains(QStringLiteral(" — "))) code = action;
  ASSERT_NE(code, nullptr);
  code->trigger();
  EXPECT_TRUE(m.unit(second)->reasonCodes().contains(second));
  EXPECT_FALSE(m.unit(first)->reasonCodes().contains(first));

  // A code in use closes the other sets: the hidden menu shows that after the next refresh.
  settle();
  commands.refresh();
  EXPECT_EQ(shownItems(codes), shownItems(entriesOf(QStringLiteral("redact"), QStringLiteral("redact.reasonCode"))));
  EXPECT_TRUE(shownItems(codes).join(QLatin1Char('\n')).contains(QStringLiteral("is in use")));
  QAction* none = nullptr;
  for (QAction* action : codes->actions())
    if (withoutMnemonic(action->text()) == QStringLiteral("None")) none = action;
  ASSERT_NE(none, nullptr);
  none->trigger();
  EXPECT_FALSE(m.unit(second)->reasonCodes().contains(second));
  m.deleteBox(second);
  m.deleteBox(first);
  settle();
  commands.refresh();
  EXPECT_EQ(shownItems(codes), shownItems(entriesOf(QStringLiteral("redact"), QStringLiteral("redact.reasonCode"))));
}

TEST_F(ReviewMenuBar, TheOfficeFilesWindowHasItsOwnMenusWithoutTheReviewsCommands) {
  QMainWindow* office = a->app->openWindow(QStringLiteral("rezi"));
  ASSERT_NE(office, nullptr);
  QStringList titles;
  for (QAction* m : office->menuBar()->actions()) titles << m->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&View", "&Office", "&Window", "&Help"}));
  // None of the review's commands is offered where there is no review to act on.
  for (const char* id : {"file.open", "file.close", "file.check", "file.export", "redact.redact"}) {
    QAction* review = a->app->commands().action(QLatin1String(id));
    ASSERT_NE(review, nullptr) << id;
    for (QMenu* menu : office->menuBar()->findChildren<QMenu*>())
      EXPECT_FALSE(menu->actions().contains(review)) << id << " in " << menu->title().toStdString();
  }

  // With the Office window key its File menu holds the Office group.
  office->show();
  office->activateWindow();
  QApplication::setActiveWindow(office);
  WindowFocus::shared().refresh();
  ASSERT_EQ(WindowFocus::shared().key(), WindowFocus::Kind::office);
  QMenu* file = office->menuBar()->findChild<QMenu*>(QStringLiteral("file"));
  ASSERT_NE(file, nullptr);
  emit file->aboutToShow();
  QStringList items;
  for (QAction* item : file->actions())
    if (item->isVisible() && !item->isSeparator()) items << item->text();
  EXPECT_EQ(items, (QStringList{"Open…", "Close Window", "Clean and Verify…", "Clean All…", "Settings…", "Quit"}));
  office->close();
  a->focusPage();
}

// These two decide findings of the shared document: they come last.
TEST_F(ReviewMenuBar, SingleKeysActAnywhereInTheDocumentButNotOnTypingMeantForADialog) {
  ReviewModel& m = a->model();
  press(Qt::Key_J, Qt::NoModifier, "j");
  ASSERT_TRUE(m.selection().has_value());
  const auto first = *m.selection();
  ASSERT_EQ(m.unit(first)->decision(first), Decision::undecided);
  // The page list of the sidebar has the focus, as after a click on it.
  QListWidget* pages = a->window->findChild<PageSidebar*>()->list();
  pages->setFocus(Qt::MouseFocusReason);
  press(Qt::Key_R, Qt::NoModifier, "r");
  EXPECT_EQ(m.unit(first)->decision(first), Decision::approved);
  ASSERT_TRUE(m.selection().has_value());
  const auto second = *m.selection();
  ASSERT_NE(second, first);

  // A dialog over the window takes some typing and closes on Return; the letters typed on at once
  // were meant for it and decide nothing, wherever the focus went back to.
  {
    QDialog dialog(a->host);
    auto* field = new QLineEdit(&dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    field->setFocus();
    for (const char* c : {"l", "e"}) press(Qt::Key_A + (c[0] - 'a'), Qt::NoModifier, QString::fromLatin1(c));
    EXPECT_EQ(field->text(), "le");
    press(Qt::Key_Return);
  }
  a->host->activateWindow();
  QApplication::setActiveWindow(a->host);
  pages->setFocus(Qt::OtherFocusReason);
  const auto steps = m.steps();
  press(Qt::Key_L, Qt::NoModifier, "l");
  EXPECT_EQ(m.unit(second)->decision(second), Decision::undecided);
  EXPECT_EQ(m.steps(), steps);
  EXPECT_EQ(m.selection(), second);
  // After a pause the next key is the user's own for the page.
  a->pause();
  press(Qt::Key_L, Qt::NoModifier, "l");
  EXPECT_EQ(m.unit(second)->decision(second), Decision::rejected);

  // A message answered with a click: a letter at once was meant for it, one after a pause acts.
  {
    QMessageBox box(QMessageBox::Information, QStringLiteral("A question"), QStringLiteral("Text"), QMessageBox::Ok,
                    a->host);
    box.show();
    QApplication::setActiveWindow(&box);
    QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    ASSERT_FALSE(box.isVisible());
  }
  a->host->activateWindow();
  QApplication::setActiveWindow(a->host);
  a->window->canvas()->setFocus(Qt::OtherFocusReason);
  m.setSelection(second);
  press(Qt::Key_R, Qt::NoModifier, "r");
  EXPECT_EQ(m.unit(second)->decision(second), Decision::rejected);
  a->pause();
  press(Qt::Key_R, Qt::NoModifier, "r");
  EXPECT_EQ(m.unit(second)->decision(second), Decision::approved);

  // A text field of the window keeps its letters.
  QLineEdit* search = a->window->toolbar()->searchField();
  search->setFocus();
  a->pause();
  const auto third = m.selection();
  press(Qt::Key_J, Qt::NoModifier, "j");
  EXPECT_EQ(m.selection(), third);
  // A click in the document ends the typing at once.
  m.setSelection(first);
  QTest::mouseClick(pages->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  pages->setFocus(Qt::MouseFocusReason);
  EXPECT_FALSE(a->app->keyMonitor()->typingMeantElsewhere());
  press(Qt::Key_J, Qt::ShiftModifier, "J");
  EXPECT_NE(m.selection(), first);
}

TEST_F(ReviewMenuBar, TheTitleNamesThePageOfTheSelectedFinding) {
  ReviewModel& m = a->model();
  press(Qt::Key_1, Qt::ControlModifier);  // continuous scroll
  a->focusPage();
  // Walk to the finding on the second page, which is brought into view below the first page's end.
  for (int step = 0; step < 12; ++step) {
    press(Qt::Key_J, Qt::ShiftModifier, "J");
    if (m.selection() && m.unit(*m.selection())->index() == 1) break;
  }
  ASSERT_TRUE(m.selection().has_value());
  ASSERT_EQ(m.unit(*m.selection())->index(), 1);
  waitFor([&] { return a->host->windowTitle().contains(QStringLiteral("Page 2")); }, 3000);
  EXPECT_EQ(m.currentIndex(), 1);
  EXPECT_TRUE(a->host->windowTitle().contains(QStringLiteral("Page 2"))) << a->host->windowTitle().toStdString();
}

}  // namespace
