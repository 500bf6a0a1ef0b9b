#pragma once
// Draws a list of menu commands as a Qt menu: submenus for commands with children, separators,
// and each item enabled by its own flag.
#include "Review/Model/Window/ContextMenuItems.h"

class QMenu;

namespace calverin::app::ReviewMenuItems {

void fill(QMenu& menu, const std::vector<MenuCommand>& commands);

}  // namespace calverin::app::ReviewMenuItems
