/*
 * Assembles the context menu of one detection in a fixed order, starting from the model's finding
 * commands and adding groups according to the detection's decision, detector and text. Actions
 * hold a guarded model pointer and copies of the values they need, so they can run after this
 * function has returned.
 */
#include "Review/Model/Commands/MarkMenu.h"

#include "Profiles/Model/ReasonCodeStore.h"
#include "Review/Model/Commands/CategoryMenu.h"
#include "Review/Model/Commands/ReasonCodeMenu.h"

#include <calverin/kit/Review/PageReviewState.h>

#include <QCoreApplication>
#include <QPointer>

namespace calverin::app::MarkMenu {

namespace {
// Free functions have no QObject tr, so this supplies the translation context.
QString tr(const char* text) { return QCoreApplication::translate("MarkMenu", text); }
}  // namespace

std::vector<MenuEntry> make(ReviewModel& model, const platform::Uuid& id, const ReviewMenuItems::Hooks& hooks,
                            const std::vector<kit::ReasonCodeSet>& reasonCodeSets) {
  std::vector<MenuEntry> entries = menuEntries(ReviewMenuItems::findingCommands(model, id, hooks));
  entries.push_back(MenuEntry::separator());

  // A reason code is drawn only into a box that will be filled, so only redacted boxes get one.
  const ReviewUnit* unit = model.unit(id);
  // An unknown unit or a box without a decision counts as not approved; the reason-code submenu is
  // then still listed, but disabled.
  bool approved = false;
  if (unit != nullptr) {
    const auto it = unit->decisions().find(id);
    approved = it != unit->decisions().end() && it->second == Decision::approved;
  }
  entries.push_back(
      MenuEntry::submenu(ReasonCodeMenu::title(id), ReasonCodeMenu::entries(model, id, reasonCodeSets), approved));

  QPointer<ReviewModel> m(&model);
  if (const auto detection = model.detection(id);
      detection && kit::ReviewDetectorIDs::isReviewBox(detection->detectorID())) {
    // Missing text and empty text are treated alike: both allow naming, and for manual boxes both
    // add the area categories.
    const bool hasText = detection->matchedText() && !detection->matchedText()->empty();
    entries.push_back(MenuEntry::separator());
    // Other review boxes can be deleted, but only manual ones may change category.
    if (detection->detectorID() == kit::ReviewDetectorIDs::manual) {
      entries.push_back(CategoryMenu::make(model, {id}, detection->category(), !hasText));
    }
    if (!hasText) {
      entries.push_back(MenuEntry::item(tr("Name…"), true, [m, id] {
        if (m) m->setNamingArea(id);
      }));
    }
    MenuEntry remove = MenuEntry::item(tr("Delete Box"), true, [m, id] {
      if (m) m->deleteBox(id);
    });
    remove.destructive = true;
    entries.push_back(std::move(remove));
  }

  const auto& byDetection = model.entities().byDetection;
  if (const auto it = byDetection.find(id); it != byDetection.end()) {
    // Copied because the map entry may be gone by the time the item is chosen.
    const std::string value = it->second;
    entries.push_back(MenuEntry::separator());
    entries.push_back(MenuEntry::item(tr("Show in Values"), true, [m, value] {
      if (!m) return;
      // The tab is switched first, and only if needed, before the value is focused.
      if (m->workbenchTab() != WorkbenchTab::values) m->setWorkbenchTab(WorkbenchTab::values);
      m->setFocusedValue(value);
    }));
  }
  return entries;
}

std::vector<MenuEntry> make(ReviewModel& model, const platform::Uuid& id, const ReviewMenuItems::Hooks& hooks,
                            const ReasonCodeStore& store) {
  return make(model, id, hooks, ReasonCodeMenu::storeSets(store));
}

}  // namespace calverin::app::MarkMenu
