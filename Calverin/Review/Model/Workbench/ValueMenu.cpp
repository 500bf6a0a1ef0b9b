/*
 * Builds a value's menu as a list of entries whose callbacks act on the model later, when one is
 * chosen. The entries that depend on the value's state come from its handling, spellings, merge
 * targets and hand-drawn boxes as they are at the time of building. Callbacks hold ids and a
 * guarded model pointer instead of references, since the group passed in may not outlive the call.
 */
#include "Review/Model/Workbench/ValueMenu.h"

#include <calverin/kit/Review/PageReviewState.h>

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <map>

#include "Review/Model/Commands/CategoryMenu.h"

namespace calverin::app::ValueMenu {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("ValueMenu", text); }
}  // namespace

QString menuTitle(const QString& text) {
  QString out = text;
  out.remove(QLatin1Char('\t'));
  out.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return out;
}

std::vector<platform::Uuid> drawnBoxes(const ReviewModel& model, const ValueGroup& group) {
  std::vector<platform::Uuid> out;
  for (const auto& occurrence : group.occurrences) {
    const ReviewUnit* page = model.unit(occurrence.detectionID);
    // An occurrence whose page or finding can no longer be resolved is skipped, so the result may
    // be shorter than the group's occurrence list.
    if (page == nullptr) continue;
    const DetectionResult* finding = page->detection(occurrence.detectionID);
    if (finding == nullptr) continue;
    if (finding->detectorID() == kit::ReviewDetectorIDs::manual) out.push_back(occurrence.detectionID);
  }
  return out;
}

std::vector<MenuEntry> make(ReviewModel& model, const ValueGroup& group,
                            std::function<void(const std::string&)> rename) {
  std::vector<MenuEntry> items;
  // QPointer turns null when the model is destroyed, which is why the callbacks test it before
  // each use.
  QPointer<ReviewModel> m(&model);
  const std::string id = group.id;
  const auto count = static_cast<qlonglong>(group.occurrences.size());
  const bool pseudonymised = group.handling == kit::Handling::pseudonymise;

  items.push_back(MenuEntry::item(pseudonymised ? tr("Pseudonymise All %1").arg(count) : tr("Redact All %1").arg(count),
                                  true, [m, id] {
                                    if (m) m->decideEveryOccurrence(id, Decision::approved);
                                  }));
  items.push_back(MenuEntry::item(tr("Leave All %1 Visible").arg(count), true, [m, id] {
    if (m) m->decideEveryOccurrence(id, Decision::rejected);
  }));

  // A value made only of boxes over no text has no spelling, and so nothing to pseudonymise.
  const auto* entity = model.entities().entity(id);
  if (entity != nullptr && !entity->spellings.empty()) {
    items.push_back(MenuEntry::separator());
    if (pseudonymised) {
      items.push_back(MenuEntry::item(tr("Redact Instead"), true, [m, id] {
        if (m) m->setHandling(kit::Handling::redact, id);
      }));
      // Offered just while the value is pseudonymised, as the placeholder belongs to that
      // handling.
      items.push_back(MenuEntry::item(tr("Rename Placeholder…"), true, [id, rename] {
        if (rename) rename(id);
      }));
    } else {
      items.push_back(MenuEntry::item(tr("Pseudonymise Instead"), true, [m, id] {
        if (m) m->setHandling(kit::Handling::pseudonymise, id);
      }));
    }
  }

  items.push_back(MenuEntry::separator());
  items.push_back(MenuEntry::item(tr("Show Next Occurrence"), true, [m, id] {
    if (m) m->showOccurrence(id, 1);
  }));
  items.push_back(MenuEntry::separator());

  const auto targets = model.mergeTargets(group);
  const auto target = [&](const ValueGroup& into) {
    // The target's id is copied into the callback because the local list of targets ends with this
    // function.
    return MenuEntry::item(menuTitle(QString::fromStdString(into.label)), true, [m, id, intoID = into.id] {
      if (m) m->merge(id, intoID);
    });
  };
  std::vector<MenuEntry> merge;
  // A value in the manualRedaction category gets its targets grouped by category; other values get
  // one flat list.
  if (group.category == PIICategory::manualRedaction) {
    // One nested list per category, by name in plain string order.
    std::map<PIICategory, std::vector<const ValueGroup*>> byCategory;
    // These pointers refer into the local copy of the targets, which stays unchanged while the
    // entries are built.
    for (const auto& t : targets) byCategory[t.category].push_back(&t);
    std::vector<std::pair<QString, PIICategory>> names;
    for (const auto& [category, list] : byCategory) names.emplace_back(CategoryMenu::title(category), category);
    // The names start in the map's category order, and the stable sort keeps that order for two
    // categories with equal titles.
    std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, category] : names) {
      std::vector<MenuEntry> entries;
      const auto& list = byCategory[category];
      // The limit applies to each category's list separately, so two categories with 50 targets
      // each offer 40 apiece.
      for (std::size_t i = 0; i < list.size() && i < mergeLimit; ++i) entries.push_back(target(*list[i]));
      merge.push_back(MenuEntry::submenu(menuTitle(name), std::move(entries)));
    }
  } else {
    for (std::size_t i = 0; i < targets.size() && i < mergeLimit; ++i) merge.push_back(target(targets[i]));
  }
  // Without targets the submenu still appears, but disabled, so the menu keeps its shape.
  const bool canMerge = !targets.empty();
  items.push_back(MenuEntry::submenu(tr("Merge Into"), std::move(merge), canMerge));

  if (group.spellings >= 2)
    items.push_back(MenuEntry::item(tr("Split by Spelling"), true, [m, id] {
      if (m) m->split(id);
    }));

  auto drawn = drawnBoxes(model, group);
  if (!drawn.empty()) {
    items.push_back(MenuEntry::separator());
    // The ids are moved into the category menu, so the list must not be used after this.
    items.push_back(CategoryMenu::make(model, std::move(drawn), group.category, false));
  }
  return items;
}

}  // namespace calverin::app::ValueMenu
