/*
 * Turns review counts into a headline, a decided line and one button. Headline and action test the
 * counts in the same order, findings first and unread lines second, so the text and the button
 * point at the same work.
 */
#include "Review/Model/Workbench/ProgressText.h"

#include "Common/Model/Plural.h"
#include <QCoreApplication>

namespace calverin::app::ProgressText {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("ReviewProgress", text); }
}  // namespace

QString headline(const ReviewCounts& c) {
  if (c.toReview >= 1) return tr("%1 to review").arg(c.toReview);
  if (c.unreadLinesToLookAt >= 1)
    return Plural::format(tr("{0, plural, one {# unread line to look at} other {# unread lines to look at}}"),
                          {static_cast<long long>(c.unreadLinesToLookAt)});
  // Reached only with nothing left to review, so a total of 0 means there are no decided findings
  // either.
  if (c.total() == 0) return tr("Nothing was found.");
  return tr("Every finding decided");
}

std::optional<QString> decidedLine(const ReviewCounts& c) {
  if (c.total() < 1) return std::nullopt;
  return tr("%1 of %2 decided").arg(c.decided).arg(c.total());
}

// In a batch review the finished state offers no button; otherwise it offers export.
Action action(const ReviewCounts& c, bool batchReview) {
  if (c.toReview >= 1) return Action::nextToReview;
  if (c.unreadLinesToLookAt >= 1) return Action::nextUnreadLine;
  if (!batchReview) return Action::exportSheet;
  return Action::none;
}

QString actionTitle(Action a) {
  switch (a) {
    case Action::nextToReview:
    case Action::nextUnreadLine:
      return tr("Next");
    case Action::exportSheet:
      return tr("Export\u2026");
    case Action::none:
      break;
  }
  return {};
}

// Both "next" actions share one title, but only the one for findings has a tooltip.
QString actionTooltip(Action a) { return a == Action::nextToReview ? tr("Next Finding to Review") : QString(); }

}  // namespace calverin::app::ProgressText
