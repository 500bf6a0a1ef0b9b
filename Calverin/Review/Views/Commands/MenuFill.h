#pragma once
// Draws menu entries into a Qt menu that is rebuilt each time it opens (right-click menus, the
// dynamic submenus): items, check marks, section headers, separators and submenus.
#include "Review/Model/Commands/MenuEntry.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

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

}  // namespace calverin::app
