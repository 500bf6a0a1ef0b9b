/*
 * Builds runs of menu actions once from a fixed shape and afterwards only rewrites their state
 * from a freshly computed list. The two add functions make an OfficeCommands, wrap it in a closure
 * that asks whether the Office window is key, and tie refresh() to the model's signals and to key
 * window changes. Position links the two lists: action i shows and runs item i, so a computed list
 * has to keep the order of the shape.
 */
#include "Office/Views/OfficeMenus.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include "Common/Views/Window/WindowFocus.h"
#include "Office/Views/OfficeViewKit.h"

namespace calverin::app {

// The menu is the parent of this object and of its actions, so they go with it and the raw
// pointers in actions_ need no cleanup here.
OfficeMenuItems::OfficeMenuItems(QMenu& menu, QAction* before, const std::vector<OfficeCommands::Item>& shape,
                                 Compute compute)
    : QObject(&menu), compute_(std::move(compute)) {
  for (std::size_t i = 0; i < shape.size(); ++i) {
    auto* action = new QAction(&menu);
    const OfficeCommands::Item& item = shape[i];
    if (item.isSeparator()) action->setSeparator(true);
    action->setText(QString::fromStdString(item.title));
    if (!item.shortcut.empty())
      action->setShortcut(QKeySequence::fromString(QString::fromStdString(item.shortcut), QKeySequence::PortableText));
    menu.insertAction(before, action);
    // Captures the position, not the item, so a click runs what the list holds at that moment.
    connect(action, &QAction::triggered, this, [this, i] { run(i); });
    actions_.push_back(action);
  }
  // The menu is read again as it opens, and whenever what it follows changes.
  connect(&menu, &QMenu::aboutToShow, this, &OfficeMenuItems::refresh);
  refresh();
}

void OfficeMenuItems::refresh() {
  const auto items = compute_();
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    QAction* action = actions_[i];
    // A list shorter than the shape leaves actions over: with three actions and an empty list, all
    // three vanish. They are disabled too, so that their shortcuts do not fire.
    if (i >= items.size()) {
      action->setVisible(false);
      action->setEnabled(false);
      continue;
    }
    const auto& item = items[i];
    action->setVisible(true);
    if (item.isSeparator()) continue;
    action->setText(QString::fromStdString(item.title));
    // No value means no check mark at all, while false still gives a checkable item in its off
    // state.
    action->setCheckable(item.checked.has_value());
    if (item.checked) action->setChecked(*item.checked);
    action->setEnabled(item.enabled);
  }
}

void OfficeMenuItems::run(std::size_t index) {
  // The items are computed afresh: the model may have moved on since the menu was drawn.
  const auto items = compute_();
  // An item that has gone or been disabled since the menu was drawn does nothing.
  if (index < items.size() && items[index].enabled && items[index].action) items[index].action();
  // Qt has already toggled a checkable action by the time it is triggered; this puts back the mark
  // the model calls for.
  refresh();
}

namespace {

// Keeps a run of items in step with the model and the key window.
void follow(OfficeMenuItems* items, ReziModel& model) {
  // The list deduces a single pointer type, so the signals named here must share one signature.
  for (auto signal :
       {&ReziModel::itemsChanged, &ReziModel::selectionChanged, &ReziModel::modeChanged, &ReziModel::projectChanged,
        &ReziModel::pseudonymOutcomesChanged, &ReziModel::cleanAllChanged, &ReziModel::stopsChanged}) {
    QObject::connect(&model, signal, items, &OfficeMenuItems::refresh);
  }
  QObject::connect(&WindowFocus::shared(), &WindowFocus::keyChanged, items, &OfficeMenuItems::refresh);
}

std::shared_ptr<OfficeCommands> commandsFor(ReziModel& model, const OfficeMenuHooks& hooks) {
  // Copied into the closure, since `hooks` is only a reference and may be gone when a command
  // runs.
  auto open = hooks.openWindow;
  return std::make_shared<OfficeCommands>(
      model,
      [open](const std::string& identifier) {
        if (open) open(identifier);
      },
      [](const std::filesystem::path& file) { office::revealInFolder(file); });
}

}  // namespace

QMenu* addOfficeMenu(QMenuBar& bar, QAction* before, ReziModel& model, const OfficeMenuHooks& hooks) {
  auto* menu = new QMenu(QCoreApplication::translate("OfficeCommands", "&Office"), &bar);
  menu->setObjectName(QStringLiteral("office"));
  bar.insertMenu(before, menu);
  auto commands = commandsFor(model, hooks);
  auto isKey = hooks.officeWindowIsKey;
  // A missing hook counts as not key. The closure shares ownership of the commands, which keeps
  // them alive as long as the items.
  const auto compute = [commands, isKey] { return commands->officeMenu(isKey && isKey()); };
  auto* items = new OfficeMenuItems(*menu, nullptr, commands->officeMenu(true), compute);
  follow(items, model);
  return menu;
}

OfficeMenuItems* addOfficeFileGroup(QMenu& file, QAction* before, ReziModel& model, const OfficeMenuHooks& hooks) {
  auto commands = commandsFor(model, hooks);
  auto isKey = hooks.officeWindowIsKey;
  const auto compute = [commands, isKey] { return commands->fileMenuGroup(isKey && isKey()); };
  auto* items = new OfficeMenuItems(file, before, commands->fileMenuGroup(true), compute);
  follow(items, model);
  return items;
}

}  // namespace calverin::app
