/*
 * Turns the model's mode and selected file into an ordered list of slot strings, then builds the
 * column's widgets from those slots. rebuild() compares the wanted slots with the last ones: when
 * they match, the panels refresh in place, otherwise the column is emptied and filled again. A
 * slot therefore has to carry whatever should force a new panel, such as a file's id. fitContent()
 * measures the column separately, after a rebuild and again on a resize or a layout request.
 */
#include "Office/Views/ReziWorkbench.h"

#include <QEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Wording/Localized.h"
#include "Office/Views/Decisions.h"
#include "Office/Views/Findings.h"
#include "Office/Views/OutcomeView.h"
#include "Office/Views/ProjectPanel.h"
#include "Office/Views/PseudonymOutcomes.h"
#include "Office/Views/ValuesViews.h"

namespace calverin::app {

using namespace office;
using Mode = ReziModel::Mode;

namespace {

const char* const kIWorkDescription =
    "Pages, Numbers and Keynote files can't be cleaned. In Pages or Numbers, choose File ▸ Export To ▸ Word or Excel, "
    "then clean that file. Keynote presentations aren't supported yet.";

// False as well while the file has no inventory, so callers that must tell "not inspected yet"
// from "another format" test the inventory first.
bool isIWork(const ReziModel::Item& item) {
  return item.inventory && item.inventory->format == duzadezi::DocumentFormat::iwork;
}

QString iworkSentence() { return words(QString::fromUtf8(kIWorkDescription)); }

QString idText(const ReziModel::Id& id) { return QString::fromStdString(id.toString()); }

// The layout reparents the inner widget to the holder, so deleting the holder deletes both. The
// holder repeats the inner object name, which keeps it findable as the column's direct child.
QWidget* padded(QWidget* inner) {
  auto* holder = new QWidget;
  holder->setObjectName(inner->objectName());
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->addWidget(inner);
  return holder;
}

}  // namespace

// column_ is built on content_, so the header must go on declaring content_ first. rebuild() comes
// last because it measures the viewport and fills the column.
ReziWorkbench::ReziWorkbench(ReziModel& model, OfficeWindowState& state, QWidget* parent)
    : QScrollArea(parent), model_(model), state_(state), content_(new QWidget), column_(new QVBoxLayout(content_)) {
  setObjectName(QStringLiteral("workbench"));
  setAccessibleName(words(QStringLiteral("Workbench")));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column_->setContentsMargins(0, 0, 0, 24);
  column_->setSpacing(0);
  setWidget(content_);
  // The viewport narrows when the scroll bar appears: measure the column again then.
  viewport()->installEventFilter(this);
  // Wrapped texts that grow ask for a new layout: measure again then.
  content_->installEventFilter(this);
  rebuild();
}

// The text before a slot's first colon is the panel's kind; the rest tells one panel of that kind
// from another. Selecting a second file in inspect mode changes "findings:" plus the id, so a new
// Findings is built instead of the old one being reused.
QStringList ReziWorkbench::wantedSlots() const {
  QStringList wanted;
  const ReziModel::Item* item = model_.selectedItem();
  switch (model_.mode()) {
    case Mode::inspect:
      if (!item) break;
      if (item->problem)
        wanted << QStringLiteral("notice:warning:") + QString::fromStdString(*item->problem);
      else if (!item->inventory)
        wanted << QStringLiteral("progress");
      else {
        wanted << QStringLiteral("findings:") + idText(item->id);
        if (isIWork(*item)) wanted << QStringLiteral("notice:iworkInspect");
      }
      break;
    // The outcome slot includes a hash of the report's generatedAt: a report with a new time gets
    // a new OutcomeView, while an unchanged one is only refreshed.
    case Mode::clean:
      if (!item) break;
      if (item->problem)
        wanted << QStringLiteral("notice:warning:") + QString::fromStdString(*item->problem);
      else if (!item->inventory)
        break;
      else if (isIWork(*item))
        wanted << QStringLiteral("notice:iworkClean");
      else if (!item->outcome)
        wanted << QStringLiteral("decisions:clean:") + idText(item->id);
      else
        wanted << QStringLiteral("outcome:") + idText(item->id) + QStringLiteral(":") +
                      QString::number(
                          static_cast<qulonglong>(std::hash<std::string>{}(item->outcome->report.generatedAt)));
      break;
    case Mode::pseudonymize:
      wanted << QStringLiteral("projectPanel");
      // Without a project there is no mapping to show or fill, so the project panel stands alone.
      if (!model_.project()) break;
      if (item) wanted << QStringLiteral("suggested:") + idText(item->id);
      wanted << QStringLiteral("values");
      if (item && item->inventory && !isIWork(*item)) {
        // The final "w" or "n" records whether the outcome has a url. The view is thus built anew
        // when a url appears, even if generatedAt stays the same.
        if (const auto found = model_.pseudonymOutcomes().find(item->id); found != model_.pseudonymOutcomes().end()) {
          wanted << QStringLiteral("pseudonymOutcome:") + idText(item->id) + QStringLiteral(":") +
                        QString::fromStdString(found->second.report.generatedAt) + (found->second.url ? "w" : "n");
        } else {
          wanted << QStringLiteral("decisions:pseudonymize:") + idText(item->id);
        }
      }
      break;
    case Mode::restore:
      wanted << QStringLiteral("projectPanel");
      if (model_.restoreResult()) wanted << QStringLiteral("restoreNotes:") + QString::number(model_.restoreRevision());
      if (const auto& outcome = model_.restoreFileOutcome()) {
        wanted << QStringLiteral("restoredFile:") + QString::fromStdString(outcome->input.string()) +
                      QString::fromStdString(outcome->url ? outcome->url->string() : std::string());
      }
      if (const auto& error = model_.restoreFileError())
        wanted << QStringLiteral("notice:danger:") + QString::fromStdString(*error);
      break;
  }
  return wanted;
}

// The base class goes first so that its scroll bars and content follow the new size before the
// column is measured.
void ReziWorkbench::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  fitContent();
}

// Measuring waits for the next turn of the event loop, so the layout is not changed in the middle
// of the event being filtered. Once content and viewport are equally wide, a viewport resize
// schedules nothing more. The event itself still goes on to the base class.
bool ReziWorkbench::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == viewport() && event->type() == QEvent::Resize && content_->width() != viewport()->width()) ||
      (watched == content_ && event->type() == QEvent::LayoutRequest && !fitting_)) {
    QTimer::singleShot(0, this, &ReziWorkbench::fitContent);
  }
  return QScrollArea::eventFilter(watched, event);
}

void ReziWorkbench::fitContent() {
  // The column never grows wider than it is shown: long texts wrap instead, and the column is as
  // tall as its wrapped texts need at that width.
  const int width = viewport()->width();
  content_->setFixedWidth(width);
  column_->activate();
  // A layout without height-for-width counts as 0 here, so its minimum size decides. If wrapped
  // texts need 900 at this width and the minimum is 700, the column becomes 900 tall.
  const int height = std::max(column_->hasHeightForWidth() ? column_->totalHeightForWidth(width) : 0,
                              column_->totalMinimumSize().height());
  fitting_ = true;
  // Setting only a changed height lets repeated measuring settle instead of setting off further
  // layout passes.
  if (height != content_->minimumHeight()) content_->setMinimumHeight(height);
  fitting_ = false;
}

QStringList ReziWorkbench::panelKinds() const {
  QStringList kinds;
  for (const QString& slot : slots_) kinds << slot.section(QLatin1Char(':'), 0, 0);
  return kinds;
}

void ReziWorkbench::rebuild() {
  const QStringList wanted = wantedSlots();
  // Order counts too: the same slots in another order rebuild the column.
  if (wanted == slots_) {
    // The same panels: each draws itself again and keeps its own state, and the column stays
    // scrolled where it was, though a panel built again is short until its texts are measured.
    const int scrolled = verticalScrollBar()->value();
    for (int i = 0; i < column_->count(); ++i) {
      // This is null for the stretch at the end, and the casts below then give null as well.
      // Padded notices and the progress bar match neither cast; what they show is fixed by their
      // slot.
      QWidget* widget = column_->itemAt(i)->widget();
      if (auto* findings = qobject_cast<Findings*>(widget)) {
        if (const auto* item = model_.selectedItem(); item && item->inventory) findings->setInventory(*item->inventory);
      } else if (auto* pane = qobject_cast<Pane*>(widget)) {
        pane->refresh();
      }
    }
    fitContent();
    verticalScrollBar()->setValue(scrolled);
    // setValue() clamps to the current range. If the column stood at 600 but reaches only 250 for
    // now, the first call lands on 250, and this one returns to 600 once the texts are measured.
    QTimer::singleShot(0, this, [this, scrolled] {
      fitContent();
      verticalScrollBar()->setValue(scrolled);
    });
    return;
  }
  slots_ = wanted;
  while (QLayoutItem* entry = column_->takeAt(0)) {
    if (QWidget* widget = entry->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      // Deletion is deferred because the rebuild may have been started by a control inside this
      // very panel, whose handler still has to return.
      widget->deleteLater();
    }
    delete entry;
  }
  const ReziModel::Item* item = model_.selectedItem();
  // The data behind a slot is checked again before use; a slot whose data is absent leaves made
  // null and adds no widget.
  for (const QString& slot : slots_) {
    const QString kind = slot.section(QLatin1Char(':'), 0, 0);
    QWidget* made = nullptr;
    if (slot == QLatin1String("notice:iworkInspect")) {
      made = padded(
          new Notice(Localized::safety(QStringLiteral("InspectPanel.notExamined"),
                                       QStringLiteral("The text, comments, tracked changes and hidden content of "
                                                      "this file are in Apple's own format and were not examined.")) +
                         QStringLiteral(" ") + iworkSentence(),
                     DesignSystem::warning()));
    } else if (slot == QLatin1String("notice:iworkClean")) {
      made = padded(new Notice(
          words(QStringLiteral("This format is inspected, not cleaned.")) + QStringLiteral(" ") + iworkSentence(),
          DesignSystem::warning()));
    } else if (slot.startsWith(QLatin1String("notice:warning:"))) {
      // Taking everything from the third section on keeps colons inside the message:
      // "notice:warning:Failed: disk full" gives "Failed: disk full".
      made = padded(new Notice(slot.section(QLatin1Char(':'), 2), DesignSystem::warning()));
    } else if (slot.startsWith(QLatin1String("notice:danger:"))) {
      auto* notice = new Notice(slot.section(QLatin1Char(':'), 2), DesignSystem::danger());
      made = new QWidget;
      auto* layout = new QVBoxLayout(made);
      layout->setContentsMargins(16, 8, 16, 8);
      layout->addWidget(notice);
    } else if (kind == QLatin1String("progress")) {
      auto* bar = new QProgressBar;
      // A range of 0 to 0 makes Qt show a busy bar without a percentage.
      bar->setRange(0, 0);
      bar->setAccessibleName(words(QStringLiteral("Inspecting")));
      made = padded(bar);
    } else if (kind == QLatin1String("findings") && item && item->inventory) {
      made = new Findings(*item->inventory);
    } else if (kind == QLatin1String("decisions") && item) {
      const bool clean = slot.section(QLatin1Char(':'), 1, 1) == QLatin1String("clean");
      made =
          new Decisions(model_, state_, item->id, clean ? Decisions::Action::clean : Decisions::Action::pseudonymize);
    } else if (kind == QLatin1String("outcome") && item) {
      made = new OutcomeView(model_, item->id);
    } else if (kind == QLatin1String("projectPanel")) {
      made = new ProjectPanel(model_);
    } else if (kind == QLatin1String("suggested") && item) {
      made = new SuggestedValues(model_, item->id);
    } else if (kind == QLatin1String("values")) {
      made = new ValuesList(model_, state_);
    } else if (kind == QLatin1String("pseudonymOutcome") && item) {
      made = new PseudonymOutcomeView(model_, item->id);
    } else if (kind == QLatin1String("restoreNotes") && model_.restoreResult()) {
      const auto& result = *model_.restoreResult();
      made = new RestoreNotes(result.exact, result.tolerant, result.unknown, result.realValuesAlreadyPresent,
                              words(QStringLiteral("Restored")));
    } else if (kind == QLatin1String("restoredFile") && model_.restoreFileOutcome()) {
      made = new RestoredFile(*model_.restoreFileOutcome());
    }
    if (made) column_->addWidget(made);
  }
  // The stretch takes up spare height, so a few short panels stay at the top.
  column_->addStretch(1);
  fitContent();
  // Panes added to a shown column appear on the next turn; measure again then.
  QTimer::singleShot(0, this, &ReziWorkbench::fitContent);
}

}  // namespace calverin::app
