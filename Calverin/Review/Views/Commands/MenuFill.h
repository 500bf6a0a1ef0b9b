#pragma once
// Draws menu entries into a Qt menu that is rebuilt each time it opens (right-click menus, the
// dynamic submenus): items, check marks, section headers, separators and submenus.
#include "Review/Model/Commands/MenuEntry.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace calverin::app {

// Qt's key sequences for an entry's portable key texts.
QList<QKeySequence> keySequences(const QStringList& keys);
// Adds one level of entries to `menu`: separators and section headers itself, submenus and items
// through `submenu` and `item`, each given the entry and its title at this level (`titles`, index
// for index). With `visibleOnly`, hidden entries are left out.
using AddEntry = std::function<void(const MenuEntry& entry, const QString& title)>;
void addEntries(QMenu& menu, const std::vector<MenuEntry>& entries, const std::vector<QString>& titles,
                bool visibleOnly, const AddEntry& submenu, const AddEntry& item);
// Appends the entries to `menu`; the actions belong to the menu. With `mnemonics`, every level gets
// Alt-key letters (the menu bar's menus).
void fillMenu(QMenu& menu, const std::vector<MenuEntry>& entries, bool mnemonics = false);

// A menu filled as fillMenu does that keeps its actions while the entries look the same. Every
// action added or removed is passed on to the menu bar, the shortcut map and screen readers, so
// a refresh that changes nothing a person sees only takes the new entries' commands.
class KeptMenuFill {
public:
  // Makes `menu` show `entries`, taking their commands; true when its actions were made anew.
  bool fill(QMenu& menu, std::vector<MenuEntry>& entries, bool mnemonics = false);

  // What one entry shows, in the order the menu lists them; a submenu's entries follow it, one
  // level deeper.
  struct Shown {
    MenuEntry::Kind kind = MenuEntry::Kind::item;
    int level = 0;
    QString title;
    QStringList keys;
    bool enabled = false;
    bool checkable = false;
    bool checked = false;
    bool operator==(const Shown&) const = default;
  };
  using Runs = std::vector<std::function<void()>>;

private:
  std::vector<Shown> shown_;
  QList<QAction*> actions_;
  // The commands of the actions on show, in menu order; replaced when the entries come again.
  std::shared_ptr<Runs> runs_;
};

}  // namespace calverin::app
