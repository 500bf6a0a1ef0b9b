/*
 * Builds the menu bars of the review window and the Office window, and the text of the About
 * panel. installMenus starts from the app's shared review commands and adds to the menus they
 * return, while installOfficeMenus creates its File, Edit and View menus itself. Both then use the
 * same helpers for text size, Office and Help. The handlers keep references to the app and the
 * window and act when triggered, so the app has to outlive the menus. Text size goes through the
 * shared settings, whose changed signal keeps the check marks of the separate menus in step.
 */
#include "Shell/Views/AppMenus.h"

#include "calverin/platform/Sandbox.h"
#include "calverin/platform/Version.h"
#include "Common/Model/AppSettings.h"
#include "Common/Model/TextSizeChoice.h"
#include "Common/Views/Viewer/ReadingText.h"
#include "Common/Views/Window/WindowFocus.h"
#include "Common/Views/Wording/Localized.h"
#include "Office/Views/OfficeMenus.h"
#include "Office/Views/ReziWindow.h"
#include "Review/Views/Viewer/PageCanvasView.h"
#include "Settings/Model/SharedSettings.h"
#include "Settings/Views/SettingsView.h"
#include "Shell/Views/CalverinApp.h"
#include "Shell/Views/CommandLineTool.h"
#include "Shell/Views/HelpLinks.h"
#include "Tour/Model/Tour.h"

#include <QActionGroup>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>

#include <span>
#include <utility>
#include <vector>

#include <unistd.h>

namespace calverin::app {

namespace {
// These are free functions with no QObject class to supply a translation context, so the context
// is fixed here. Translations have to be filed under "AppMenus" to be found.
QString tr(const char* text) { return QCoreApplication::translate("AppMenus", text); }

void addTextSizeMenu(QMenu& view) {
  QMenu* textSize = view.addMenu(tr("Text Size"));
  auto* group = new QActionGroup(textSize);
  SharedSettings& settings = SharedSettings::shared();
  int count = 0;
  const TextSizeChoice* choices = textSizeChoices(&count);
  std::vector<std::pair<int, QAction*>> items;
  for (const TextSizeChoice& choice : std::span(choices, static_cast<std::size_t>(count))) {
    // The title is a variable here, not a literal, so Qt's extraction tool cannot collect it from
    // this call.
    QAction* action = textSize->addAction(tr(choice.title));
    action->setCheckable(true);
    group->addAction(action);
    const int step = choice.step;
    items.emplace_back(step, action);
    // Through the shared settings, which tell every open window to take the new size.
    QObject::connect(action, &QAction::triggered,
                     [step] { SharedSettings::shared().setValue(QStringLiteral("textSizeStep"), step); });
  }
  // items is captured by value because check runs long after this function returns. The pointers
  // stay good: the menu owns the actions, and the connection below has the menu as its context, so
  // both end together. setChecked does not emit triggered, so updating the marks does not write
  // the setting again.
  const auto check = [items] {
    const int current = effectiveTextSizeStep(SharedSettings::shared().integer(QStringLiteral("textSizeStep")));
    for (const auto& [step, action] : items) action->setChecked(step == current);
  };
  // Sets the first mark, since changed only reports later changes.
  check();
  // Each window's menu shows the size chosen in any of them, or in Settings.
  QObject::connect(&settings, &SharedSettings::changed, textSize, [check](const QString& key) {
    if (key == QLatin1String("textSizeStep")) check();
  });
}

void addHelpMenu(QMainWindow& window, CalverinApp& app) {
  QMenu* help = window.menuBar()->addMenu(tr("&Help"));
  help->setObjectName(QStringLiteral("help"));
  fillHelpMenu(*help, &window,
               {[] {
                  // Looked up at the click, not when the menu is built, so a tour set up later
                  // still starts, and without one the item does nothing.
                  if (Tour::shared().begin) Tour::shared().begin();
                },
                [&app] { app.openWindow(QStringLiteral("shortcuts")); }});
}

// Gives the Office menu what it needs from the app as two callbacks. The hooks are returned by
// value but hold a reference to app. Which window is key is asked at each call, so the answer
// follows the focus.
OfficeMenuHooks officeHooks(CalverinApp& app) {
  OfficeMenuHooks hooks;
  hooks.openWindow = [&app](const std::string& identifier) { app.openWindow(QString::fromStdString(identifier)); };
  hooks.officeWindowIsKey = [] { return WindowFocus::shared().key() == WindowFocus::Kind::office; };
  return hooks;
}

}  // namespace

// Joins three paragraphs with blank lines: the claim, the version and the network check. The
// wording of the last depends on the argument, so both forms can be produced whatever the real
// state is; the overload below passes in the real one.
QString aboutText(bool networkDenied) {
  const QString claim =
      Localized::safety(QStringLiteral("AboutPanel.claim"), tr("Your documents never leave this computer."));
  // The process's own number goes into the command, so it works only while this run lasts: process
  // 4321 gives /proc/4321/status.
  const QString check =
      networkDenied ? tr("This program runs with its network switched off. To check it, run: grep Seccomp "
                         "/proc/%1/status (a value of 2 means the filter is in place).")
                          .arg(::getpid())
                    : tr("This program could not switch its own network access off on this computer, so it makes no "
                         "claim about it.");
  return claim + QStringLiteral("\n\n") +
         tr("Calverin %1")
             .arg(QString::fromUtf8(platform::versionString().data(),
                                    static_cast<qsizetype>(platform::versionString().size()))) +
         QStringLiteral("\n\n") + check;
}

QString aboutText() { return aboutText(platform::sandbox::networkDenied()); }

void installMenus(QMainWindow& window, CalverinApp& app) {
  QMenuBar* bar = window.menuBar();
  // ---- Review commands: File, Edit, View, Go, Tools and Redact with the app's shared actions
  auto menus = app.commands().install(window);
  // Both names have to be in the returned map, because file and view are used below without a null
  // test.
  QMenu* file = menus[QStringLiteral("file")];
  QMenu* view = menus[QStringLiteral("view")];
  // ---- End of review commands
  // The check and restore tools are among the shared file items above.
  file->addSeparator();
  QAction* settings = file->addAction(tr("Settings…"), &window, [&app] { app.openWindow(QStringLiteral("settings")); });
  // The platform has no standard key for settings here; the start screen shows this one.
  settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
  file->addSeparator();
  QAction* quit = file->addAction(tr("Quit"), &window, [&app] { app.quit(); });
  quit->setShortcut(QKeySequence::Quit);

  addTextSizeMenu(*view);

  // --- Office menu: always there; its window item opens the Office Files window ---
  addOfficeMenu(*bar, nullptr, app.rezi().model(), officeHooks(app));

  // --- Window menu: the Office Files window ---
  QMenu* windows = bar->addMenu(tr("&Window"));
  windows->setObjectName(QStringLiteral("window"));  // a window's own menus go before it
  windows->addAction(tr("Office Files"), &window, [&app] { app.openWindow(QStringLiteral("rezi")); });

  // Added last, which puts Help at the end of the bar; installOfficeMenus keeps the same order.
  addHelpMenu(window, app);
}

// Builds the whole bar for the Office window, where the shared review commands are not installed.
// Undo, redo and the column switches come from office, while opening files goes to the one
// ReziModel held by the app.
void installOfficeMenus(QMainWindow& window, CalverinApp& app, ReziWindow& office) {
  QMenuBar* bar = window.menuBar();
  ReziModel& model = app.rezi().model();
  // The menu belongs to window, not to office, so its actions could outlive the content. The
  // pointer turns null when office is destroyed, and the column handlers then do nothing.
  QPointer<ReziWindow> content(&office);

  QMenu* file = bar->addMenu(tr("&File"));
  file->setObjectName(QStringLiteral("file"));
  QAction* open = file->addAction(tr("Open…"), &window, [&model] { model.chooseFiles(); });
  open->setShortcut(QKeySequence::Open);
  QAction* close = file->addAction(tr("Close Window"), &window, [&window] { window.close(); });
  close->setShortcut(QKeySequence::Close);
  file->addSeparator();
  QAction* settings = file->addAction(tr("Settings…"), &window, [&app] { app.openWindow(QStringLiteral("settings")); });
  settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
  addOfficeFileGroup(*file, settings, model, officeHooks(app));
  file->addSeparator();
  // Asks first when work would be lost, as the review window's Quit does.
  QAction* quit = file->addAction(tr("Quit"), &window, [&app] { app.quit(); });
  quit->setShortcut(QKeySequence::Quit);

  QMenu* edit = bar->addMenu(tr("&Edit"));
  edit->setObjectName(QStringLiteral("edit"));
  // The menu shows the window's own undo and redo actions and does not take ownership of them, so
  // their text and state are kept in one place.
  edit->addAction(office.undoAction());
  edit->addAction(office.redoAction());
  edit->addSeparator();
  // Sends one of the ReadingText search codes with the window to act in, so the three find items
  // differ only in the code they pass.
  const auto finder = [&window](int action) { ReadingText::performFinderAction(action, &window); };
  QAction* find = edit->addAction(tr("Find…"), &window, [finder] { finder(ReadingText::showFind); });
  find->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
  QAction* next = edit->addAction(tr("Find Next"), &window, [finder] { finder(ReadingText::nextMatch); });
  next->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
  QAction* previous = edit->addAction(tr("Find Previous"), &window, [finder] { finder(ReadingText::previousMatch); });
  previous->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+G")));
  // Refreshed just before the menu is shown, so the undo and redo items match the latest edit.
  QObject::connect(edit, &QMenu::aboutToShow, &office, &ReziWindow::refreshUndoActions);

  QMenu* view = bar->addMenu(tr("&View"));
  view->setObjectName(QStringLiteral("view"));
  // The keys the toolbar's help texts name.
  QAction* sidebar = view->addAction(QString(), &window, [content] {
    if (content) content->setShowsSidebar(!content->showsSidebar());
  });
  // Qt::META is the Super key on Linux, so this is Ctrl+Super+S.
  sidebar->setShortcut(QKeySequence(Qt::CTRL | Qt::META | Qt::Key_S));
  QAction* workbench = view->addAction(QString(), &window, [content] {
    if (content) content->setShowsWorkbench(!content->showsWorkbench());
  });
  workbench->setShortcut(QKeySequence(Qt::CTRL | Qt::META | Qt::Key_I));
  // The two items are created without text and get it here from the present state: a visible
  // sidebar reads "Hide Sidebar", a hidden one "Show Sidebar".
  const auto nameColumns = [content, sidebar, workbench] {
    if (!content) return;
    sidebar->setText(content->showsSidebar() ? tr("Hide Sidebar") : tr("Show Sidebar"));
    workbench->setText(content->showsWorkbench() ? tr("Hide Workbench") : tr("Show Workbench"));
  };
  // Called once now so the items have names before the menu is first opened.
  nameColumns();
  // Named again at each opening, because the columns may have been switched by key or elsewhere in
  // the window since.
  QObject::connect(view, &QMenu::aboutToShow, view, nameColumns);
  view->addSeparator();
  addTextSizeMenu(*view);

  addOfficeMenu(*bar, nullptr, model, officeHooks(app));

  QMenu* windows = bar->addMenu(tr("&Window"));
  windows->setObjectName(QStringLiteral("window"));
  // Leads to the review and batch windows, as the review window's own Window menu leads to Office
  // Files.
  windows->addAction(tr("Calverin"), &window, [&app] { app.openWindow(QStringLiteral("review")); });
  windows->addAction(tr("Batch"), &window, [&app] { app.openWindow(QStringLiteral("batch")); });

  addHelpMenu(window, app);
}

}  // namespace calverin::app
