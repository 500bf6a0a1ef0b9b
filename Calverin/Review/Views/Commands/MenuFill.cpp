#include "Review/Views/Commands/MenuFill.h"

#include "Review/Model/Window/Mnemonics.h"

#include <QAction>
#include <QMenu>

namespace calverin::app {

QList<QKeySequence> keySequences(const QStringList& keys) {
  QList<QKeySequence> out;
  for (const QString& k : keys) out << QKeySequence::fromString(k, QKeySequence::PortableText);
  return out;
}

void addEntries(QMenu& menu, const std::vector<MenuEntry>& entries, const std::vector<QString>& titles,
                bool visibleOnly, const AddEntry& submenu, const AddEntry& item) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MenuEntry& e = entries[i];
    if (visibleOnly && !e.visible) continue;
    switch (e.kind) {
      case MenuEntry::Kind::separator:
        menu.addSeparator();
        break;
      case MenuEntry::Kind::header:
        menu.addSection(e.title);
        break;
      case MenuEntry::Kind::submenu:
        submenu(e, titles[i]);
        break;
      case MenuEntry::Kind::item:
        item(e, titles[i]);
        break;
    }
  }
}

void fillMenu(QMenu& menu, const std::vector<MenuEntry>& entries, bool mnemonics) {
  std::vector<QString> titles;
  for (const MenuEntry& e : entries)
    titles.push_back(e.visible && (e.kind == MenuEntry::Kind::item || e.kind == MenuEntry::Kind::submenu) ? e.title
                                                                                                          : QString());
  if (mnemonics) titles = withMnemonics(titles);
  addEntries(
      menu, entries, titles, true,
      [&](const MenuEntry& e, const QString& title) {
        QMenu* sub = menu.addMenu(title);
        sub->setEnabled(e.enabled);
        sub->menuAction()->setEnabled(e.enabled);
        fillMenu(*sub, e.children, mnemonics);
      },
      [&](const MenuEntry& e, const QString& title) {
        QAction* action = menu.addAction(title);
        action->setEnabled(e.enabled);
        action->setCheckable(e.checkable);
        action->setChecked(e.checked);
        if (!e.keys.isEmpty()) {
          action->setShortcuts(keySequences(e.keys));
          // Shown for reference; the menu that owns it is rebuilt, so the key must not fire here.
          action->setShortcutContext(Qt::WidgetShortcut);
        }
        QObject::connect(action, &QAction::triggered, &menu, [run = e.run] {
          if (run) run();
        });
      });
}

}  // namespace calverin::app
