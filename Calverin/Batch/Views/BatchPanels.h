#pragma once
// The Batch window's sidebar and inspector as its menu and toolbar see them: both read whether
// each is shown and flip it, so the window hands the same four functions to each.
#include <functional>

namespace calverin::app {

struct BatchPanels {
  std::function<bool()> showsSidebar;
  std::function<void(bool)> setShowsSidebar;
  std::function<bool()> showsInspector;
  std::function<void(bool)> setShowsInspector;

  bool sidebarShown() const { return showsSidebar && showsSidebar(); }
  bool inspectorShown() const { return showsInspector && showsInspector(); }
  void toggleSidebar() const {
    if (setShowsSidebar && showsSidebar) setShowsSidebar(!showsSidebar());
  }
  void toggleInspector() const {
    if (setShowsInspector && showsInspector) setShowsInspector(!showsInspector());
  }
};

}  // namespace calverin::app
