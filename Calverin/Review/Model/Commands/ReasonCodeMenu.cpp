/*
 * Turns reason-code sets into menu entries and applies the chosen code to a review model.
 * ReasonCodeMenu::make gathers the sets from the store, entries() puts "None" in front, and
 * ReasonCodeSections::make lays out one headed section per set, calling back with the code and its
 * set. Which sections can be chosen is settled while the entries are built, from setInUse(), so
 * they have to be built again once a code is applied or removed.
 */
#include "Review/Model/Commands/ReasonCodeMenu.h"

#include "Profiles/Model/ReasonCodeStore.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

namespace calverin::app {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("ReasonCodeMenu", text); }
}  // namespace

QString ReasonCodeSections::preferredLanguage() {
  // An empty list, an empty first name and the "C" locale all count as no preference. With "C"
  // first the result is "en"; with "de-DE" first it is "de-DE".
  const QStringList languages = QLocale().uiLanguages();
  if (languages.isEmpty() || languages.front().isEmpty() || languages.front() == QLatin1String("C")) {
    return QStringLiteral("en");
  }
  return languages.front();
}

std::vector<MenuEntry> ReasonCodeSections::make(const std::vector<kit::ReasonCodeSet>& sets,
                                                const std::optional<kit::ReasonCodeSet>& inUse, const Choose& choose,
                                                const QString& language) {
  std::vector<MenuEntry> entries;
  const std::string lang = language.toStdString();
  for (const kit::ReasonCodeSet& set : sets) {
    // Sets are compared by id, not by name. With set A in use, B keeps its section but its heading
    // says that A is in use and its codes are disabled, while A's codes stay open. With no set in
    // use nothing is blocked.
    const bool blocked = inUse && inUse->id != set.id;
    const QString name = QString::fromStdString(set.name);
    QString heading = name;
    if (blocked)
      heading = tr("%1: %2 is in use").arg(name, QString::fromStdString(inUse->name));
    else if (set.isTemplate)
      heading = tr("%1 (template, not yet reviewed)").arg(name);
    entries.push_back(MenuEntry::header(heading));
    for (const kit::ReasonCode& code : set.codes) {
      const QString title =
          QString::fromStdString(code.code) + QStringLiteral(" — ") + QString::fromStdString(code.label(lang));
      // The callback, code and set are captured by value, because the loop variables are
      // references into the caller's list and the entry may run after that list is gone.
      entries.push_back(MenuEntry::item(title, !blocked, [choose, code, set] {
        if (choose) choose(code, set);
      }));
    }
  }
  return entries;
}

QString ReasonCodeMenu::title(const std::optional<platform::Uuid>& target) {
  return target ? tr("Reason Code") : tr("Reason Code for Every Box");
}

std::optional<kit::ReasonCodeSet> ReasonCodeMenu::setInUse(const ReviewModel& model) {
  // The default code is looked at first, and the boxes are searched only without one, up to the
  // first unit that has a code. If no code is found the result is empty whatever set the model
  // holds, so that set does not block the others.
  bool used = model.defaultReasonCode().has_value();
  if (!used) {
    for (const auto& unit : model.units()) {
      if (unit && !unit->reasonCodes().empty()) {
        used = true;
        break;
      }
    }
  }
  return used ? model.reasonCodeSet() : std::nullopt;
}

std::vector<MenuEntry> ReasonCodeMenu::entries(ReviewModel& model, const std::optional<platform::Uuid>& target,
                                               const std::vector<kit::ReasonCodeSet>& sets, const QString& language) {
  // The entries can outlive the model; the guarded pointer turns a late choice into no action.
  QPointer<ReviewModel> m(&model);
  // The model applies a code to the selected box; the menu points the selection at its target
  // for the call and puts the reviewer's own selection back afterwards.
  const auto apply = [m, target](std::optional<std::string> code, std::optional<kit::ReasonCodeSet> set) {
    if (!m) return;
    const auto remembered = m->selection();
    m->setSelection(target);
    m->applyReasonCode(code, set);
    m->setSelection(remembered);
  };
  std::vector<MenuEntry> entries;
  // Passing neither a code nor a set stands for no code, so this entry does not depend on any set
  // and stays enabled even when sections are blocked.
  entries.push_back(MenuEntry::item(tr("None"), true, [apply] { apply(std::nullopt, std::nullopt); }));
  auto sections = ReasonCodeSections::make(
      sets, setInUse(model),
      [apply](const kit::ReasonCode& code, const kit::ReasonCodeSet& set) { apply(code.code, set); }, language);
  for (auto& e : sections) entries.push_back(std::move(e));
  return entries;
}

std::vector<kit::ReasonCodeSet> ReasonCodeMenu::storeSets(const ReasonCodeStore& store) {
  std::vector<kit::ReasonCodeSet> sets = store.bundled();
  sets.insert(sets.end(), store.installed().begin(), store.installed().end());
  return sets;
}

MenuEntry ReasonCodeMenu::make(ReviewModel& model, const std::optional<platform::Uuid>& target,
                               const ReasonCodeStore& store, bool enabled) {
  return MenuEntry::submenu(title(target), entries(model, target, storeSets(store)), enabled);
}

}  // namespace calverin::app
