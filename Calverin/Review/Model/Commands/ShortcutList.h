#pragma once
// The fixed list of the keyboard-shortcut window: four groups of keys and the commands they
// run, with the menu item each row stands for, so a test can hold the list to the real menus.
#include <QString>
#include <QStringList>

#include <vector>

namespace calverin::app::ShortcutList {

struct Entry {
  // The keys in Qt's portable form; one per row, several for a row that names a family of keys.
  QStringList keys;
  // Shown instead of the keys' own text when set ("Space", "Esc", arrow rows, "Ctrl+Alt+1–5").
  QString shown;
  QString title;
  // The menu item that carries these keys; empty for keys only the page or its monitor takes.
  QStringList identifiers;
};

struct Group {
  QString heading;
  std::vector<Entry> entries;
};

// Two columns of two groups each.
std::vector<std::vector<Group>> columns();

}  // namespace calverin::app::ShortcutList
