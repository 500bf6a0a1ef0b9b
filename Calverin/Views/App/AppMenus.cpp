/*
 * Fills a window's menu bar around the app's shared commands and builds the text of the About box.
 * installMenus first lets the command set make its menus, then extends the File and View menus it
 * gets back, and adds Window and Help last. The text size travels through the user settings: the
 * stored step decides which item is ticked, and choosing an item writes its step back. Both ends
 * use the one table of choices.
 */
#include "App/AppMenus.h"

#include "App/AppSettings.h"
#include "App/CalverinApp.h"
#include "App/CommandLineTool.h"
#include "App/HelpLinks.h"
#include "Models/Tour/Tour.h"
#include "Settings/SettingsView.h"
#include "Viewer/PageCanvasView.h"
#include "Wording/Localized.h"
#include "calverin/platform/Version.h"

#include <QActionGroup>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>

#include <unistd.h>

namespace calverin::app {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("AppMenus", text); }

constexpr TextSizeChoice kChoices[] = {{"Smaller", -1}, {"Default", 0}, {"Larger", 1}, {"Largest", 2}};
}  // namespace

// The table ends by its count, not by a closing entry, and it is static, so the pointer stays good
// for the whole run. `count` must not be null.
const TextSizeChoice* textSizeChoices(int* count) {
  *count = static_cast<int>(std::size(kChoices));
  return kChoices;
}

// Brings a stored step into the table's range, so that exactly one menu item matches it: 5 becomes
// 2 and -4 becomes -1.
int effectiveTextSizeStep(int stored) { return std::clamp(stored, -1, 2); }

QString aboutText() {
  const QString claim =
      Localized::safety(QStringLiteral("AboutPanel.claim"), tr("Your documents never leave this computer."));
  // The process number is this run's own, so the printed command answers only while the program is
  // open.
  const QString check = tr("This program runs with its network switched off. To check it, run: grep Seccomp "
                           "/proc/%1/status (a value of 2 means the filter is in place).")
                            .arg(::getpid());
  return claim + QStringLiteral("\n\n") +
         tr("Calverin %1")
             .arg(QString::fromUtf8(platform::versionString().data(),
                                    static_cast<qsizetype>(platform::versionString().size()))) +
         QStringLiteral("\n\n") + check;
}

void installMenus(QMainWindow& window, CalverinApp& app) {
  QMenuBar* bar = window.menuBar();
  // ---- Review commands: File, Edit, View, Go, Tools and Redact with the app's shared actions
  auto menus = app.commands().install(window);
  // The shared commands must supply menus under these two names, since both are used directly
  // below.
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

  QMenu* textSize = view->addMenu(tr("Text Size"));
  // An action group is exclusive by default, so ticking one size unticks the previous one.
  auto* group = new QActionGroup(textSize);
  const int current = effectiveTextSizeStep(userSettings()->value(QStringLiteral("textSizeStep"), 0).toInt());
  for (const TextSizeChoice& choice : kChoices) {
    QAction* action = textSize->addAction(tr(choice.title));
    action->setCheckable(true);
    action->setChecked(choice.step == current);
    group->addAction(action);
    const int step = choice.step;
    QObject::connect(action, &QAction::triggered,
                     [step] { userSettings()->setValue(QStringLiteral("textSizeStep"), step); });
  }

  // --- Window menu: the Office Files window ---
  QMenu* windows = bar->addMenu(tr("&Window"));
  windows->setObjectName(QStringLiteral("window"));  // a window's own menus go before it
  windows->addAction(tr("Office Files"), &window, [&app] { app.openWindow(QStringLiteral("rezi")); });

  QMenu* help = bar->addMenu(tr("&Help"));
  help->setObjectName(QStringLiteral("help"));
  fillHelpMenu(*help, &window,
               {[] {
                  // The tour's starter can be unset, and then the item does nothing.
                  if (Tour::shared().begin) Tour::shared().begin();
                },
                [&app] { app.openWindow(QStringLiteral("shortcuts")); }});
}

}  // namespace calverin::app
