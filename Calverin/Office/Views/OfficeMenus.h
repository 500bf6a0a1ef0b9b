#pragma once
// The Office menu and the File menu's Office group in a window's menu bar. The actions stay in
// place so their keys work while the menu is closed; titles, enabled and checked states follow
// the Office model and the key window.
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

#include "Office/Model/OfficeCommands.h"

class QAction;
class QMenu;
class QMenuBar;

namespace calverin::app {

// One run of menu items kept in step with a list that OfficeCommands computes.
class OfficeMenuItems : public QObject {
  Q_OBJECT
public:
  using Compute = std::function<std::vector<OfficeCommands::Item>()>;
  // Inserts one action per item of `shape` (the items as they read in the Office window, which
  // fixes separators and keys) into `menu` before `before` (at the end when none).
  OfficeMenuItems(QMenu& menu, QAction* before, const std::vector<OfficeCommands::Item>& shape, Compute compute);
  // Reads the items again: titles, enabled and checked states, and which are present.
  void refresh();
  const std::vector<QAction*>& actions() const { return actions_; }

private:
  void run(std::size_t index);

  Compute compute_;
  std::vector<QAction*> actions_;
};

struct OfficeMenuHooks {
  // Opens a window of the app by its identifier ("rezi" for the Office Files window).
  std::function<void(const std::string& identifier)> openWindow;
  // Whether the Office Files window is the key window.
  std::function<bool()> officeWindowIsKey;
};

// Adds the "Office" menu to `bar` before `before` (at the end when none).
QMenu* addOfficeMenu(QMenuBar& bar, QAction* before, ReziModel& model, const OfficeMenuHooks& hooks);
// Adds the File menu's Office group ("Clean and Verify…", "Clean All…", a separator) to `file`
// before `before`; present only while the Office window is key.
OfficeMenuItems* addOfficeFileGroup(QMenu& file, QAction* before, ReziModel& model, const OfficeMenuHooks& hooks);

}  // namespace calverin::app
