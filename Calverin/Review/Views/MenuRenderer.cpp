/*
 * Fills a Qt menu from a list of commands, in list order, and calls itself for the children of a
 * command.
 */
#include "Review/Views/MenuRenderer.h"

#include <QMenu>

namespace calverin::app::ReviewMenuItems {

void fill(QMenu& menu, const std::vector<MenuCommand>& commands) {
  for (const MenuCommand& command : commands) {
    if (command.isSeparator) {
      menu.addSeparator();
      continue;
    }
    if (command.children) {
      QMenu* sub = menu.addMenu(command.title);
      sub->setEnabled(command.enabled);
      sub->menuAction()->setEnabled(command.enabled);
      fill(*sub, *command.children);
      continue;
    }
    QAction* action = menu.addAction(command.title);
    action->setEnabled(command.enabled);
    // The callback is copied into the connection, so the menu does not depend on the command list
    // afterwards.
    QObject::connect(action, &QAction::triggered, &menu, [run = command.run] {
      if (run) run();
    });
  }
}

}  // namespace calverin::app::ReviewMenuItems
