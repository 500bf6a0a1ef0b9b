/*
 * Supplies the rows, menus and edits for a document's category and term rules. Category and
 * removal edits copy the model's rules, change the copy and hand it to applyRules; new terms go
 * through addRuleTerm. The can... functions answer whether a button is enabled, and the matching
 * edits check again for themselves. Names of requesters are also collected in a set, by which
 * ProfileSave::savable later leaves them out of saved profiles.
 */
#include "Review/Model/Workbench/RulesTabRules.h"

#include <algorithm>

#include <QCoreApplication>
#include <QPointer>

#include <calverin/detect/Models/CategoryGroup.h>
#include <calverin/platform/Text.h>

#include "Review/Model/Commands/CategoryMenu.h"
#include "Review/Model/ReviewModel.h"

namespace calverin::app::RulesTabRules {

namespace {

QString tr(const char* text, const char* comment = nullptr) {
  return QCoreApplication::translate("RulesTab", text, comment);
}

// Trims what the Add and Keep Visible buttons look at: spaces and tabs only.
QString trimmedSpacesAndTabs(const QString& text) {
  // Works inwards from both ends; text made only of blanks ends with first equal to last and gives
  // an empty string.
  qsizetype first = 0, last = text.size();
  auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  return text.mid(first, last - first);
}

// Counts what a reader sees as characters, so a letter with a combining accent is 1 although it
// takes two code points.
std::size_t characters(const QString& text) { return platform::text::graphemeCount(text.toStdString()); }

}  // namespace

const std::vector<Action>& menuOrder() {
  static const std::vector<Action> order{Action::ask, Action::redact, Action::pseudonymise, Action::leave};
  return order;
}

QString title(Action action) {
  switch (action) {
    case Action::ask:
      return tr("Ask", "A category rule: ask about each finding");
    case Action::redact:
      return tr("Redact", "A category rule: redact every finding");
    case Action::pseudonymise:
      return tr("Pseudonymise", "A category rule: pseudonymise every finding");
    case Action::leave:
      return tr("Leave", "A category rule: leave every finding visible");
  }
  return {};
}

// The visible note and its warning are filled in only for categories set to leave; other rows keep
// their defaults.
std::vector<CategoryRow> categoryRows(const ReviewModel& model) {
  std::vector<CategoryRow> rows;
  for (const auto& [category, count] : model.categoriesFound()) {
    CategoryRow row;
    row.category = category;
    row.name = CategoryMenu::title(category);
    row.count = count;
    row.action = model.rules().action(detect::rawValue(category));
    if (row.action == Action::leave) {
      row.visible = tr("%1 visible").arg(model.leftVisibleCount(category));
      // The warning depends on the category's severity alone, not on how many findings are left
      // visible.
      row.visibleWarns = detect::isHighSeverity(category);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

QString nothingFoundNote() { return tr("Nothing was found to make a rule about."); }

void chooseAction(ReviewModel& model, PIICategory category, Action action) {
  auto copy = model.rules();
  copy.setAction(action, std::string(detect::rawValue(category)));
  model.applyRules(copy);  // ignored when nothing changed or not under review
}

std::vector<MenuEntry> ruleMenu(ReviewModel& model, PIICategory category) {
  const Action current = model.rules().action(detect::rawValue(category));
  // The entries may outlive the model. QPointer turns null when the model is destroyed, so a late
  // choice does nothing.
  QPointer<ReviewModel> self(&model);
  std::vector<MenuEntry> entries;
  for (const Action action : menuOrder())
    entries.push_back(MenuEntry::choice(title(action), action == current, true, [self, category, action] {
      if (self) chooseAction(*self, category, action);
    }));
  return entries;
}

bool canAdd(const ReviewModel& model, const QString& text) {
  return model.isReviewing() && characters(trimmedSpacesAndTabs(text)) >= 2;
}

// When the text is too short or the document is not under review, the field keeps what the user
// typed; it is cleared only after the term was handed to the model.
void addTerm(ReviewModel& model, QString& field, bool neverRedact) {
  const QString trimmed = field.trimmed();
  if (characters(trimmed) < 2 || !model.isReviewing()) return;
  model.addRuleTerm(trimmed, neverRedact);
  field.clear();
}

void removeTerm(ReviewModel& model, const std::string& term, bool neverRedact) {
  auto copy = model.rules();
  // Removes exact matches from one list only, so the term must be passed as it is stored, not
  // normalised.
  std::erase(neverRedact ? copy.neverRedact : copy.alwaysRedact, term);
  model.applyRules(copy);
}

bool canKeepVisible(const ReviewModel& model, const QString& requester) {
  return model.isReviewing() && !trimmedSpacesAndTabs(requester).isEmpty();
}

void keepRequesterVisible(ReviewModel& model, QString& requester, RequesterNames& names) {
  const QString trimmed = requester.trimmed();
  if (trimmed.isEmpty() || !model.isReviewing()) return;
  // Taken before the field is cleared, and in the same normalised form that savable looks up.
  const std::string key = kit::ReviewRules::normalised(trimmed.toStdString());
  model.addRuleTerm(trimmed, /*neverRedact=*/true);
  // The rules are read back after the call, so the name is remembered only if a matching
  // never-redact term is really there.
  const auto& never = model.rules().neverRedact;
  if (std::any_of(never.begin(), never.end(),
                  [&](const std::string& t) { return kit::ReviewRules::normalised(t) == key; }))
    names.insert(key);
  requester.clear();
}

bool showsRequesterSection(const ReviewModel& model) { return model.chosenProfile().isAccessRequest(); }

}  // namespace calverin::app::RulesTabRules
