#pragma once
// A menu as a plain value: items, separators, section headers and submenus with their titles,
// enabled states, check marks and keys worked out when the value is made. The menu bar, the
// right-click menus and the tests all read the same values; only the views turn them into Qt menus.
#include "Review/Model/Window/ContextMenuItems.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace calverin::app {

struct MenuEntry {
  enum class Kind { item, separator, header, submenu };
  Kind kind = Kind::item;
  // Stable name of a menu-bar entry, so one action per entry can be kept and updated; empty for
  // entries of menus that are rebuilt whenever they open.
  QString identifier;
  QString title;
  // Keys in Qt's portable text form ("Ctrl+Shift+R"), the first shown in the menu; empty: none.
  QStringList keys;
  bool enabled = true;
  bool visible = true;
  bool checkable = false;
  bool checked = false;
  bool destructive = false;
  // Keys that act on the page: bound to the page canvas only, never to the whole window.
  bool pageKeys = false;
  std::vector<MenuEntry> children;
  std::function<void()> run;

  static MenuEntry item(QString title, bool enabled, std::function<void()> run, QString identifier = {});
  // A choice among alternatives: choosing the marked one does nothing.
  static MenuEntry choice(QString title, bool on, bool enabled, std::function<void()> turnOn, QString identifier = {});
  // An on/off setting: choosing it flips the setting.
  static MenuEntry toggle(QString title, bool on, bool enabled, std::function<void()> flip, QString identifier = {});
  static MenuEntry submenu(QString title, std::vector<MenuEntry> children, bool enabled = true,
                           QString identifier = {});
  static MenuEntry separator();
  static MenuEntry header(QString title);

  // Runs the entry as a click would: nothing when disabled, hidden or not an item.
  bool trigger() const;
};

// The review model's own right-click commands as entries.
std::vector<MenuEntry> menuEntries(const std::vector<MenuCommand>& commands);
// The first entry with that title, searched depth first; none when absent.
const MenuEntry* findEntry(const std::vector<MenuEntry>& entries, const QString& title);
const MenuEntry* findIdentifier(const std::vector<MenuEntry>& entries, const QString& identifier);
MenuEntry* findIdentifier(std::vector<MenuEntry>& entries, const QString& identifier);
// Titles in order, separators as "-" and headers as "# title", for tests and logs.
QStringList outline(const std::vector<MenuEntry>& entries);

}  // namespace calverin::app
