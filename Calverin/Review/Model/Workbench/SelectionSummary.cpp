/*
 * Turns the model's current selection into a plain value that a panel can show without asking the
 * model again. The lookup comes first and gives nothing if the selection, its finding or its page
 * is absent. The finding's own state is then read, and after it the counts of the value it belongs
 * to. The remaining methods work from those stored fields alone, so a summary reflects the model
 * as it was when taken and must be taken anew after a change.
 */
#include "Review/Model/Workbench/SelectionSummary.h"

#include <QCoreApplication>

#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Review/Confidence.h>

#include "Common/Model/Plural.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Model/Window/ContextMenuItems.h"
#include "Review/Model/Workbench/OverviewSummaries.h"

namespace calverin::app {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("SelectionPanel", text); }
}  // namespace

// A decision outranks everything else: an approved finding takes its wording from the handling, a
// rejected one reads as left visible. While undecided, unread text is judged by whether it is
// settled, and its confidence is not considered.
QString SelectionSummary::legend(kit::Decision decision, bool isUnread, bool settled, bool lowConfidence,
                                 kit::Handling handling) {
  switch (decision) {
    case kit::Decision::approved:
      return ReviewMenuItems::outcomeTitle(handling);
    case kit::Decision::rejected:
      return tr("Left visible");
    case kit::Decision::undecided:
      break;
  }
  if (isUnread) return settled ? tr("Under a box") : tr("To look at");
  return lowConfidence ? tr("Possible, low confidence") : tr("Needs a decision");
}

std::optional<SelectionSummary> SelectionSummary::of(const ReviewModel& model) {
  const auto& selected = model.selection();
  if (!selected) return std::nullopt;
  const auto finding = model.detection(*selected);
  auto* page = model.unit(*selected);
  if (!finding || !page) return std::nullopt;

  SelectionSummary s;
  s.finding = *selected;
  s.decision = page->decision(*selected);
  s.category = finding->category();
  s.page = page->index();
  // The index counts from zero, so index 2 is shown as "p. 3".
  s.pageText = tr("p. %1").arg(page->index() + 1);
  s.reviewing = model.isReviewing();
  s.valuesTabOpen = model.workbenchTab() == WorkbenchTab::values;
  const bool isUnread = finding->category() == PIICategory::unreadText;
  s.notReadByTextModel = detect::isNotReadByTextModel(*finding);
  const bool settled = isUnread && page->isSettled(*finding);
  s.valueID = model.entities().entityID(*selected);
  // A finding without a value has no handling of its own to look up and is treated as one to
  // redact.
  s.handling = s.valueID ? model.handling(*s.valueID) : kit::Handling::redact;

  if (finding->matchedText()) {
    s.label = QString::fromStdString(*finding->matchedText());
  } else if (auto name = model.areaNames().find(*selected); name != model.areaNames().end()) {
    s.label = name->second;
  }

  // Any tier other than needsDecision counts as low confidence here. The legend uses it just for
  // undecided findings that are not unread text.
  s.status = legend(s.decision, isUnread, settled,
                    kit::Confidence::tier(*finding) != kit::Confidence::Tier::needsDecision, s.handling);
  if (!isUnread) s.status += QStringLiteral(" \u00B7 ") + Overview::sourceLabel(*finding);

  if (s.notReadByTextModel) {
    s.note = tr("Too long for the text model to read. Look for a name here; to cover one, draw a box over it.");
  } else if (isUnread) {
    s.note = tr("OCR could not read this. For a stamp or a signature, draw a box over all of it.");
  } else {
    const auto around = model.context(*selected);
    const QString before = QString::fromStdString(around.before);
    s.contextText = QString::fromStdString(around.text);
    // The ellipsis and the joining space are added when there are words before and a text to join
    // them to. With an empty text the words stand bare.
    s.contextBefore =
        !before.isEmpty() && !s.contextText.isEmpty() ? QStringLiteral("\u2026") + before + QLatin1Char(' ') : before;
    s.contextAfter = around.after.empty()
                         ? QString()
                         : QLatin1Char(' ') + QString::fromStdString(around.after) + QStringLiteral("\u2026");
  }

  if (s.valueID) {
    // The entity list can know an id that has no group. Clearing the id then keeps its meaning of
    // a listed value, and the counts stay at zero. The handling read earlier is kept.
    if (const ValueGroup* group = model.findValueGroup(*s.valueID)) {
      s.occurrences = static_cast<std::int64_t>(group->occurrences.size());
      s.pages = group->pages;
      s.redacted = group->redacted;
      s.left = group->left;
    } else {
      s.valueID.reset();
    }
  }
  return s;
}

QString SelectionSummary::occurrenceLong() const {
  // Both numbers choose their own plural form: 5 and 1 give "5 occurrences on 1 page".
  return Plural::format(tr("{0, plural, one {# occurrence} other {# occurrences}} "
                           "{1, plural, one {on # page} other {on # pages}}"),
                        {static_cast<long long>(occurrences), static_cast<long long>(pages)});
}
QString SelectionSummary::occurrenceShort() const {
  // The plural follows the pages alone, yet the occurrences are still passed first because the
  // pattern refers to them as {0}.
  return Plural::format(tr("{1, plural, one {{0} in # page} other {{0} in # pages}}"),
                        {static_cast<long long>(occurrences), static_cast<long long>(pages)});
}
QString SelectionSummary::occurrenceFallback() const {
  return valueID && occurrences == 1 ? tr("Once in this document") : QStringLiteral(" ");
}
bool SelectionSummary::occurrencesWarn() const noexcept {
  // Quiet means untouched or decided one way throughout. Of 5 occurrences, 5 redacted is quiet,
  // while 2 redacted with 3 undecided, or 2 redacted with 3 left, warns.
  const bool quiet = redacted + left == 0 || redacted == occurrences || left == occurrences;
  return !quiet;
}

QString SelectionSummary::valueDecideTitle() const {
  return handling == kit::Handling::pseudonymise ? tr("Pseudonymise All") : tr("Redact All");
}
QString SelectionSummary::valueDecideTooltip() const {
  return handling == kit::Handling::pseudonymise ? tr("Pseudonymise every occurrence of this value (E)")
                                                 : tr("Redact every occurrence of this value (E)");
}
QString SelectionSummary::valueLeaveTooltip() const {
  return tr("Leave every occurrence of this value visible (%1)").arg(QStringLiteral("Ctrl+Shift+L"));
}
QString SelectionSummary::decideTitle() const { return ReviewMenuItems::actionTitle(handling); }
QString SelectionSummary::decideTooltip() const {
  return handling == kit::Handling::pseudonymise ? tr("Pseudonymise this finding (R)") : tr("Redact this finding (R)");
}
QString SelectionSummary::leaveTooltip() const { return tr("Leave this finding visible (L)"); }

int SelectionSummary::panelHeight(int step) noexcept {
  // Any step below zero shares the smallest height, and any step from 2 upwards the largest.
  if (step < 0) return 172;
  if (step == 0) return 196;
  if (step == 1) return 245;
  return 294;
}

}  // namespace calverin::app
