#pragma once
// What the review-progress block says and offers: its headline, the decided line and its one button.
#include <optional>

#include <QString>

#include "Review/Model/Workbench/ReviewCounts.h"

namespace calverin::app::ProgressText {

QString headline(const ReviewCounts& counts);
// "%1 of %2 decided"; none while there is nothing to decide.
std::optional<QString> decidedLine(const ReviewCounts& counts);

enum class Action { nextToReview, nextUnreadLine, exportSheet, none };
Action action(const ReviewCounts& counts, bool batchReview);
QString actionTitle(Action action);
QString actionTooltip(Action action);

}  // namespace calverin::app::ProgressText
