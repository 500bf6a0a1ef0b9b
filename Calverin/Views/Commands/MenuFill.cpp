/*
 * Turns a list of MenuEntry values into the actions of a QMenu, in the entries' order, going into
 * submenus by recursion. Invisible entries are skipped along with their children. Entries are
 * added after whatever the menu already holds, as nothing is cleared here.
 */
#include "Commands/MenuFill.h"

#include <QAction>
#include <QMenu>

namespace calverin::app {

// Portable text reads the same in each locale, so "Ctrl+S" is understood whatever the interface
// language.
QList<QKeySequence> keySequences(const QStringList& keys) {
  QList<QKeySequence> out;
  for (const QString& k : keys) out << QKeySequence::fromString(k, QKeySequence::PortableText);
  return out;
}

void fillMenu(QMenu& menu, const std::vector<MenuEntry>& entries) {
  for (const MenuEntry& e : entries) {
    if (!e.visible) continue;
    switch (e.kind) {
      case MenuEntry::Kind::separator: menu.addSeparator(); break;
      case MenuEntry::Kind::header: menu.addSection(e.title); break;
      case MenuEntry::Kind::submenu: {
        QMenu* sub = menu.addMenu(e.title);
        sub->setEnabled(e.enabled);
        sub->menuAction()->setEnabled(e.enabled);
        fillMenu(*sub, e.children);
        break;
      }
      case MenuEntry::Kind::item: {
        QAction* action = menu.addAction(e.title);
        action->setEnabled(e.enabled);
        action->setCheckable(e.checkable);
        action->setChecked(e.checked);
        if (!e.keys.isEmpty()) {
          action->setShortcuts(keySequences(e.keys));
          // Shown for reference; the menu that owns it is rebuilt, so the key must not fire here.
          action->setShortcutContext(Qt::WidgetShortcut);
        }
        // The lambda keeps its own copy of run, so the entries may be destroyed once the menu is
        // filled.
        QObject::connect(action, &QAction::triggered, &menu, [run = e.run] {
          if (run) run();
        });
        break;
      }
    }
  }
}

}  // namespace calverin::app
