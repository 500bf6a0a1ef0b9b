/*
 * Creates menu entries through small factories, converts the review model's commands into them,
 * and offers search and a text outline over the resulting tree. Entries own their children by
 * value, so copying one copies its whole subtree.
 */
#include "Review/Model/Commands/MenuEntry.h"

#include <utility>

namespace calverin::app {

MenuEntry MenuEntry::item(QString title, bool enabled, std::function<void()> run, QString identifier) {
  MenuEntry e;
  e.identifier = std::move(identifier);
  e.title = std::move(title);
  e.enabled = enabled;
  e.run = std::move(run);
  return e;
}

// The current choice stays enabled and ticked, but its action is an empty lambda. An empty
// std::function would not do the same: trigger would return false for it.
MenuEntry MenuEntry::choice(QString title, bool on, bool enabled, std::function<void()> turnOn, QString identifier) {
  MenuEntry e = item(std::move(title), enabled, {}, std::move(identifier));
  e.checkable = true;
  e.checked = on;
  // A box always keeps a category and a document always has a profile: unticking is no choice.
  if (!on)
    e.run = std::move(turnOn);
  else
    e.run = [] {};
  return e;
}

MenuEntry MenuEntry::toggle(QString title, bool on, bool enabled, std::function<void()> flip, QString identifier) {
  MenuEntry e = item(std::move(title), enabled, std::move(flip), std::move(identifier));
  e.checkable = true;
  e.checked = on;
  return e;
}

// A submenu gets no action of its own, and trigger refuses it by kind.
MenuEntry MenuEntry::submenu(QString title, std::vector<MenuEntry> children, bool enabled, QString identifier) {
  MenuEntry e;
  e.kind = Kind::submenu;
  e.identifier = std::move(identifier);
  e.title = std::move(title);
  e.enabled = enabled;
  e.children = std::move(children);
  return e;
}

MenuEntry MenuEntry::separator() {
  MenuEntry e;
  e.kind = Kind::separator;
  return e;
}

MenuEntry MenuEntry::header(QString title) {
  MenuEntry e;
  e.kind = Kind::header;
  e.title = std::move(title);
  e.enabled = false;
  return e;
}

// The result tells whether an action ran; an item without one yields false.
bool MenuEntry::trigger() const {
  if (kind != Kind::item || !enabled || !visible || !run) return false;
  run();
  return true;
}

// Recurses into nested commands. The separator test comes first, so a separator's other fields are
// ignored.
std::vector<MenuEntry> menuEntries(const std::vector<MenuCommand>& commands) {
  std::vector<MenuEntry> entries;
  entries.reserve(commands.size());
  for (const MenuCommand& c : commands) {
    if (c.isSeparator) {
      entries.push_back(MenuEntry::separator());
    } else if (c.children) {
      entries.push_back(MenuEntry::submenu(c.title, menuEntries(*c.children), c.enabled));
    } else {
      entries.push_back(MenuEntry::item(c.title, c.enabled, c.run));
    }
  }
  return entries;
}

// Each entry is tested before its children, and its children before its next sibling. Hidden
// entries and headers match too. The pointer is valid only until the vectors change.
const MenuEntry* findEntry(const std::vector<MenuEntry>& entries, const QString& title) {
  for (const MenuEntry& e : entries) {
    if (e.kind != MenuEntry::Kind::separator && e.title == title) return &e;
    if (const MenuEntry* inner = findEntry(e.children, title)) return inner;
  }
  return nullptr;
}

const MenuEntry* findIdentifier(const std::vector<MenuEntry>& entries, const QString& identifier) {
  for (const MenuEntry& e : entries) {
    // Entries without an identifier are skipped, so searching for an empty one finds nothing.
    if (!e.identifier.isEmpty() && e.identifier == identifier) return &e;
    if (const MenuEntry* inner = findIdentifier(e.children, identifier)) return inner;
  }
  return nullptr;
}

MenuEntry* findIdentifier(std::vector<MenuEntry>& entries, const QString& identifier) {
  // Casting const away is allowed here because the caller passed a modifiable vector.
  return const_cast<MenuEntry*>(findIdentifier(std::as_const(entries), identifier));
}

// Covers one level only: a submenu appears as its title, without its children. A header "Saved",
// an item "A" and a separator give "# Saved", "A", "-".
QStringList outline(const std::vector<MenuEntry>& entries) {
  QStringList out;
  for (const MenuEntry& e : entries) {
    if (!e.visible) continue;
    switch (e.kind) {
      case MenuEntry::Kind::separator:
        out << QStringLiteral("-");
        break;
      case MenuEntry::Kind::header:
        out << QStringLiteral("# ") + e.title;
        break;
      default:
        out << e.title;
        break;
    }
  }
  return out;
}

}  // namespace calverin::app
