/*
 * Builds the Office menu entries as plain items whose enabled and checked states are read from the
 * model at the moment of the call. The states do not update themselves, so the menus have to be
 * asked for again after the model changes. Each action captures the model's address or copies of
 * what it needs, not the OfficeCommands object, and leads back into the model or to one of the two
 * callbacks.
 */
#include "Office/Model/OfficeCommands.h"

#include <QCoreApplication>

namespace calverin::app {

namespace {
std::string localized(const char* english) {
  return QCoreApplication::translate("OfficeCommands", english).toStdString();
}
}  // namespace

// The model is held by reference and its address goes into the actions, so it must outlive both
// this object and the items handed out.
OfficeCommands::OfficeCommands(ReziModel& rezi, OpenWindow openWindow, ShowInFolder showInFolder)
    : rezi_(rezi), openWindow_(std::move(openWindow)), showInFolder_(std::move(showInFolder)) {}

std::vector<OfficeCommands::Item> OfficeCommands::fileMenuGroup(bool officeWindowIsKey) const {
  if (!officeWindowIsKey) return {};
  ReziModel* rezi = &rezi_;
  const bool pseudonymise = rezi->mode() == ReziModel::Mode::pseudonymize;
  const auto candidates = rezi->cleanAllCandidates();
  return {
      {localized(pseudonymise ? "Pseudonymise and Verify…" : "Clean and Verify…"), "Ctrl+Shift+E",
       rezi->canRun(rezi->selection(), rezi->mode()), std::nullopt, [rezi] { rezi->runSelected(); }},
      {localized("Clean All…"), "Ctrl+Alt+Shift+E",
       rezi->hasSeveralCleanable() && !rezi->cleanAllProgress() &&
           (!candidates.ready.empty() || !candidates.undecided.empty()),
       std::nullopt, [rezi] { rezi->requestCleanAll(); }},
      {},
  };
}

std::vector<OfficeCommands::Item> OfficeCommands::officeMenu(bool officeWindowIsKey) const {
  ReziModel* rezi = &rezi_;
  std::vector<Item> items;
  // Copied so the action stays valid without this object; an empty callback makes the item do
  // nothing.
  const OpenWindow open = openWindow_;
  items.push_back({localized("Office Files Window"), "Ctrl+Alt+O", true, std::nullopt, [open] {
                     if (open) open("rezi");
                   }});
  items.push_back({});
  items.push_back({localized("Add Files…"), "", officeWindowIsKey, std::nullopt, [rezi] { rezi->chooseFiles(); }});
  items.push_back({});
  int position = 1;
  for (ReziModel::Mode mode :
       {ReziModel::Mode::inspect, ReziModel::Mode::clean, ReziModel::Mode::pseudonymize, ReziModel::Mode::restore}) {
    // The number follows the order of the list above, from Ctrl+Alt+1 for inspect to Ctrl+Alt+4
    // for restore, so reordering the modes changes their keys.
    items.push_back({ReziModel::title(mode), "Ctrl+Alt+" + std::to_string(position++), officeWindowIsKey,
                     rezi->mode() == mode, [rezi, mode] { rezi->setMode(mode); }});
  }
  items.push_back({});
  const ReziModel::Item* selected = rezi->selectedItem();
  const ShowInFolder show = showInFolder_;
  // The path, and below it the id, are copied out of the selected item. The pointer could dangle
  // once the list changes, while the action may run later. Both act on the file selected when the
  // menu was built.
  const std::optional<std::filesystem::path> url = selected ? std::optional(selected->url) : std::nullopt;
  items.push_back(
      {localized("Show in Folder"), "", officeWindowIsKey && selected != nullptr, std::nullopt, [show, url] {
         if (show && url) show(*url);
       }});
  const std::optional<ReziModel::Id> id = selected ? std::optional(selected->id) : std::nullopt;
  // Disabled while the file is being worked on.
  items.push_back({localized("Remove from List"), "", officeWindowIsKey && selected && !selected->working, std::nullopt,
                   [rezi, id] {
                     if (id) rezi->remove(*id);
                   }});
  return items;
}

}  // namespace calverin::app
