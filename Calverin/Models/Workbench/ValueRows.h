#pragma once
// What the Values tab shows, worked out from the review model: the list's rows (category headers,
// values, the boxes drawn over no text), each value row's texts and decision look, and the spoken
// label, state and actions of a row.
#include "Models/ReviewModel.h"

#include <QString>

#include <optional>
#include <vector>

namespace calverin::app::ValueRows {

// ---- One value row
struct Look {
  Decision square = Decision::undecided;
  bool mixed = false;          // some occurrences decided, not all the same way
  QString statePhrase;         // "will be redacted", "partly decided", …
  QString count;               // "3" or "3 on 2 pages"
  bool countWarns = false;     // the count is drawn in the warning colour (mixed)
  std::optional<QString> placeholder;
  std::optional<QString> addedByHand;  // "2 added by hand"
  QString spokenLabel;         // label, category
  QString spokenValue;         // state, count of occurrences and pages
  friend bool operator==(const Look&, const Look&) = default;
};
Look look(const ValueGroup& group, const QString& categoryName);

// The decision square's side in points for a text-size step.
int squareSide(int textSizeStep) noexcept;
// The handling switch shows only in a hybrid document, for a value that has at least one spelling.
bool showsHandlingSwitch(const ReviewModel& model, const ValueGroup& group);

// The row's named actions, in order, as assistive technologies and the row's menu offer them.
enum class Action { decideAll, leaveAll, showNext };
inline constexpr Action actions[] = {Action::decideAll, Action::leaveAll, Action::showNext};
QString actionName(Action action, kit::Handling handling);
void perform(ReviewModel& model, const ValueGroup& group, Action action);

// ---- The list
struct Row {
  enum class Kind { header, value, areasHeader, area };
  Kind kind = Kind::value;
  // header: the category, its name and the number of values shown in its section
  PIICategory category = PIICategory::personalName;
  QString title;
  std::int64_t count = 0;
  // value
  ValueGroup group;
  // area: the box, its page index, and its caption ("Personal name · p. 3"), empty when none
  std::int64_t page = 0;
  platform::Uuid box;
  QString caption;
  // The id a row keeps across resets: the value's id, the box's id, or the header's title.
  QString key() const;
};
std::vector<Row> rows(const ReviewModel& model);
// The empty state shows when the document has no value and no drawn box, whatever the filter.
bool showsEmptyState(const ReviewModel& model);
// A drawn box's title and caption.
Row areaRow(const ReviewModel& model, std::int64_t page, const platform::Uuid& box);

}  // namespace calverin::app::ValueRows
