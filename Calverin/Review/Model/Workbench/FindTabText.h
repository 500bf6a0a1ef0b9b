#pragma once
// What the Find tab says and offers, worked out from the review model: the "Look for" choices, the
// status line, the empty state, a match row's texts and menu, and the action bar's buttons.
#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "Review/Model/Commands/MenuEntry.h"
#include "Review/Model/ReviewTypes.h"

namespace calverin::app {

class ReviewModel;

namespace FindTabText {

// The picker's value: the model's find mode case for case.
enum class Kind { text, numbers, dates, emailAddresses, custom };
Kind kind(const FindMode& mode) noexcept;
FindMode mode(Kind kind) noexcept;
QString title(Kind kind);

// The picker's items in order; an item without a kind is a divider.
struct PickerItem {
  std::optional<Kind> kind;
  QString title;
};
std::vector<PickerItem> pickerItems();

// Whether the current kind of search has something to search for.
bool hasQuery(const FindMode& mode, const QString& searchTerm, const QString& customPattern);
bool hasQuery(const ReviewModel& model);

struct Status {
  QString text;
  bool warning = false;  // a query that found nothing
};
// c is the 1-based current match, p the number of distinct pages, r the ticked matches not yet covered.
Status status(const FindMode& mode, bool hasQuery, const std::vector<Match>& matches, std::int64_t cursor,
              std::int64_t toRedact);
Status status(const ReviewModel& model);

// A search whose expression ran out of time or stack on a page stops there; the page is kept
// with the model until the next search, and the status and empty state say so.
void noteStopped(ReviewModel& model, std::optional<std::int64_t> page);
std::optional<std::int64_t> stoppedAt(const ReviewModel& model);
QString stoppedProblem(std::int64_t page);
Status stoppedStatus(std::int64_t page, const std::vector<Match>& matches, std::int64_t cursor);

struct EmptyState {
  QString title;
  QString description;
};
EmptyState emptyState(bool hasQuery);
EmptyState emptyState(const ReviewModel& model);

// A row: "p. 3", the context around the matched words, and what assistive technology hears.
QString pageLabel(const Match& match);
struct Snippet {
  QString before, text, after;  // before and after are drawn in the secondary ink, text in bold
};
Snippet snippet(const QString& before, const QString& text, const QString& after);
Snippet snippet(const Match& match);
QString accessibleValue(const Match& match);
QString accessibleHint();
// The row's one named action, and its context-menu item.
QString rowActionName(const Match& match);
std::vector<MenuEntry> rowMenu(ReviewModel& model, const Match& match);
// Flips the tick through the model; nothing while covered.
void flipTick(ReviewModel& model, const Match& match);

// The page label's minimum width and whether the action bar's controls are small, by text size step.
int pageLabelMinimumWidth(int textSizeStep) noexcept;
bool smallControls(int textSizeStep) noexcept;
bool showsAlwaysRedact(const ReviewModel& model);
QString redactTickedTitle(std::int64_t count);
QString redactTickedHelp();
QString alwaysRedactHelp();
// "Always Redact": the typed term into the document's always-redact list.
void alwaysRedact(ReviewModel& model);

}  // namespace FindTabText

}  // namespace calverin::app
