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

namespace {

// The titles of one level as fillMenu shows them: hidden entries take no Alt letter.
std::vector<QString> shownTitles(const std::vector<MenuEntry>& entries, bool mnemonics) {
  std::vector<QString> titles;
  titles.reserve(entries.size());
  for (const MenuEntry& e : entries)
    titles.push_back(e.visible && (e.kind == MenuEntry::Kind::item || e.kind == MenuEntry::Kind::submenu) ? e.title
                                                                                                          : QString());
  return mnemonics ? withMnemonics(titles) : titles;
}

// With `runs`, the items' actions run the commands in `runs`, one each in menu order from `next`,
// which can be swapped for later ones; otherwise each entry's own.
void fillLevel(QMenu& menu, const std::vector<MenuEntry>& entries, bool mnemonics,
               const std::shared_ptr<KeptMenuFill::Runs>& runs, std::size_t& next) {
  addEntries(
      menu, entries, shownTitles(entries, mnemonics), true,
      [&](const MenuEntry& e, const QString& title) {
        QMenu* sub = menu.addMenu(title);
        sub->setEnabled(e.enabled);
        sub->menuAction()->setEnabled(e.enabled);
        fillLevel(*sub, e.children, mnemonics, runs, next);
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
        if (runs) {
          const std::size_t place = next++;
          QObject::connect(action, &QAction::triggered, &menu, [runs, place] {
            // A copy: the command may lead to the list being replaced while it runs.
            const std::function<void()> run = (*runs)[place];
            if (run) run();
          });
        } else {
          QObject::connect(action, &QAction::triggered, &menu, [run = e.run] {
            if (run) run();
          });
        }
      });
}

// What fillLevel puts into a menu, and the commands of its items in the same order, taken from
// the entries.
void describe(std::vector<MenuEntry>& entries, bool mnemonics, int level, std::vector<KeptMenuFill::Shown>& shown,
              KeptMenuFill::Runs& runs) {
  const std::vector<QString> titles = shownTitles(entries, mnemonics);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    MenuEntry& e = entries[i];
    if (!e.visible) continue;
    KeptMenuFill::Shown s;
    s.kind = e.kind;
    s.level = level;
    switch (e.kind) {
      case MenuEntry::Kind::separator:
        break;
      case MenuEntry::Kind::header:
        s.title = e.title;
        break;
      case MenuEntry::Kind::submenu:
        s.title = titles[i];
        s.enabled = e.enabled;
        break;
      case MenuEntry::Kind::item:
        s.title = titles[i];
        s.keys = e.keys;
        s.enabled = e.enabled;
        s.checkable = e.checkable;
        s.checked = e.checked;
        runs.push_back(std::move(e.run));
        break;
    }
    shown.push_back(std::move(s));
    if (e.kind == MenuEntry::Kind::submenu) describe(e.children, mnemonics, level + 1, shown, runs);
  }
}

}  // namespace

void fillMenu(QMenu& menu, const std::vector<MenuEntry>& entries, bool mnemonics) {
  std::size_t next = 0;
  fillLevel(menu, entries, mnemonics, nullptr, next);
}

bool KeptMenuFill::fill(QMenu& menu, std::vector<MenuEntry>& entries, bool mnemonics) {
  std::vector<Shown> shown;
  Runs runs;
  describe(entries, mnemonics, 0, shown, runs);
  // Kept only while the menu still holds what was put into it.
  if (runs_ && shown == shown_ && menu.actions() == actions_) {
    *runs_ = std::move(runs);
    return false;
  }
  menu.clear();
  runs_ = std::make_shared<Runs>(std::move(runs));
  std::size_t next = 0;
  fillLevel(menu, entries, mnemonics, runs_, next);
  shown_ = std::move(shown);
  actions_ = menu.actions();
  return true;
}

}  // namespace calverin::app
