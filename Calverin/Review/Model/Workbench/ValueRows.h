#pragma once
// What the Values tab shows, worked out from the review model: the list's rows (category headers,
// values, the boxes drawn over no text), each value row's texts and decision look, and the spoken
// label, state and actions of a row.
#include "Review/Model/ReviewModel.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calverin::app::ValueRows {

// ---- One value row
struct Look {
  Decision square = Decision::undecided;
  bool mixed = false;       // some occurrences decided, not all the same way
  QString statePhrase;      // "will be redacted", "partly decided", …
  QString count;            // "3" or "3 on 2 pages"
  bool countWarns = false;  // the count is drawn in the warning colour (mixed)
  std::optional<QString> placeholder;
  std::optional<QString> addedByHand;  // "2 added by hand"
  QString spokenLabel;                 // label, category
  QString spokenValue;                 // state, count of occurrences and pages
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
  // value: shared with the list's snapshot of the values, never copied per row
  std::shared_ptr<const ValueGroup> value;
  const ValueGroup& group() const;
  // area: the box, its page index, and its caption ("Personal name · p. 3"), empty when none
  std::int64_t page = 0;
  platform::Uuid box;
  QString caption;
  // The id a row keeps across resets: the value's id, the box's id, or the header's title.
  QString key() const;
  // Whether two rows stand for the same thing (the same key), without making the key.
  bool sameKey(const Row& other) const;
  // Whether two rows with the same key draw the same.
  bool sameLook(const Row& other) const;
};
std::vector<Row> rows(const ReviewModel& model);

// The values in list order with their folded label and category name, made once per change of
// the values: a keystroke in the filter then only compares folded strings and copies pointers.
// Rows come out exactly as the model's `shownValueGroups()` orders and filters them.
class Index {
public:
  Index() = default;
  explicit Index(const ReviewModel& model) { update(model); }
  // Takes the model's values again. A value that did not change keeps its entry (and the rows
  // made from it compare the same); a changed one is folded again only when its label changed.
  void update(const ReviewModel& model);
  // The rows for the model's filter text and filter now; `model` must hold the same values.
  std::vector<Row> rows(const ReviewModel& model) const;
  bool empty() const noexcept { return entries_.empty(); }

private:
  struct Entry {
    std::shared_ptr<const ValueGroup> group;
    std::string label, category;  // folded as the filter is
  };
  std::vector<Entry> entries_;  // sections in list order, each section's values in order
};
// The empty state shows when the document has no value and no drawn box, whatever the filter.
bool showsEmptyState(const ReviewModel& model);
// A drawn box's title and caption.
Row areaRow(const ReviewModel& model, std::int64_t page, const platform::Uuid& box);

}  // namespace calverin::app::ValueRows
