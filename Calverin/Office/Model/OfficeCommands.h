#pragma once
// The Office menu and the File menu's Office group as data: titles, keys, enabled and checked
// states computed from the model, and the action of each item. The views turn them into menus.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Office/Model/ReziModel.h"

namespace calverin::app {

class OfficeCommands {
public:
  struct Item {
    std::string title;     // empty for a separator
    std::string shortcut;  // portable key text ("Ctrl+Shift+E"), empty when none
    bool enabled = false;
    std::optional<bool> checked;  // present for the mode items
    std::function<void()> action;
    bool isSeparator() const noexcept { return title.empty(); }
  };
  using OpenWindow = std::function<void(const std::string& identifier)>;
  // Reveals one file in the file manager.
  using ShowInFolder = std::function<void(const std::filesystem::path& file)>;

  OfficeCommands(ReziModel& rezi, OpenWindow openWindow, ShowInFolder showInFolder);

  // The File menu group, present only while the Office window is the key window.
  std::vector<Item> fileMenuGroup(bool officeWindowIsKey) const;
  // The "Office" menu.
  std::vector<Item> officeMenu(bool officeWindowIsKey) const;

private:
  ReziModel& rezi_;
  OpenWindow openWindow_;
  ShowInFolder showInFolder_;
};

}  // namespace calverin::app
