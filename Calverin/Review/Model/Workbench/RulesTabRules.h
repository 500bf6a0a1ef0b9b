#pragma once
// What the Rules tab shows and does, apart from saving: the table of categories found with their
// rule menus, the two term lists and the requester's name.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include <calverin/kit/Review/ReviewRules.h>

#include "Review/Model/Commands/MenuEntry.h"
#include "Review/Model/ReviewTypes.h"

namespace calverin::app {

class ReviewModel;

namespace RulesTabRules {

using Action = kit::ReviewRules::Action;

// The rule menu's order, which is not the order of the cases.
const std::vector<Action>& menuOrder();
QString title(Action action);

struct CategoryRow {
  PIICategory category = PIICategory::personalName;
  QString name;
  std::int64_t count = 0;
  Action action = Action::ask;
  // "%lld visible" while the rule is Leave; in the warning colour for identity, card, bank and
  // long numbers and dates of birth.
  std::optional<QString> visible;
  bool visibleWarns = false;
  friend bool operator==(const CategoryRow&, const CategoryRow&) = default;
};
std::vector<CategoryRow> categoryRows(const ReviewModel& model);
QString nothingFoundNote();
// The rule menu of one category: the four actions, the one in force marked.
std::vector<MenuEntry> ruleMenu(ReviewModel& model, PIICategory category);
// A changed copy of the rules through the model, as one "Rules" step; the rule in force changes nothing.
void chooseAction(ReviewModel& model, PIICategory category, Action action);

// Terms: "Add" needs two characters after trimming spaces and tabs, and a document under review,
// or the typed term would be lost.
bool canAdd(const ReviewModel& model, const QString& text);
// Adds the field's text to one list; empties the field only when the model took the term.
void addTerm(ReviewModel& model, QString& field, bool neverRedact);
void removeTerm(ReviewModel& model, const std::string& term, bool neverRedact);

// The requester's names typed this session, in folded form: kept visible in the document, and
// left out of anything saved into a profile.
using RequesterNames = std::set<std::string>;
bool canKeepVisible(const ReviewModel& model, const QString& requester);
void keepRequesterVisible(ReviewModel& model, QString& requester, RequesterNames& names);
bool showsRequesterSection(const ReviewModel& model);

}  // namespace RulesTabRules

}  // namespace calverin::app
