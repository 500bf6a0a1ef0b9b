#pragma once
// Draws menu entries into a Qt menu that is rebuilt each time it opens (right-click menus, the
// dynamic submenus): items, check marks, section headers, separators and submenus.
#include "Review/Model/Commands/MenuEntry.h"

#include <QKeySequence>
#include <QList>

class QMenu;

namespace calverin::app {

// Qt's key sequences for an entry's portable key texts.
QList<QKeySequence> keySequences(const QStringList& keys);
// Appends the entries to `menu`; the actions belong to the menu. With `mnemonics`, every level gets
// Alt-key letters (the menu bar's menus).
void fillMenu(QMenu& menu, const std::vector<MenuEntry>& entries, bool mnemonics = false);

}  // namespace calverin::app
