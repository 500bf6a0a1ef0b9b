/*
 * Shows how far a review has come and offers one button for the next step. The constructor builds
 * the widgets with empty texts, and rebuild fills them from a ReviewCounts value, so it has to run
 * before the block says anything. action_ links the two halves: rebuild chooses it, and the click
 * handler reads it to decide what to do.
 */
#include "Review/Views/Workbench/ReviewProgress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "Common/Views/Design/ViewPieces.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Views/Workbench/WorkbenchPieces.h"

namespace calverin::app {

// Both the model and the hooks are kept by reference, so they must outlive this widget. A hook
// that is set after construction is still seen.
ReviewProgress::ReviewProgress(ReviewModel& model, const WorkbenchHooks& hooks, QWidget* parent)
    : QWidget(parent), model_(model), hooks_(hooks) {
  setObjectName(QStringLiteral("reviewProgress"));
  setAccessibleName(tr("Review progress"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 8);
  column->setSpacing(4);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  headline_ = plainLabel(QString(), DesignSystem::bodyMediumFont(), DesignSystem::ink(), true, this);
  headline_->setObjectName(QStringLiteral("progressHeadline"));
  decided_ = secondaryLabel(QString(), this, LabelLook::singleLine);
  decided_->setObjectName(QStringLiteral("progressDecided"));
  texts->addWidget(headline_);
  texts->addWidget(decided_);
  row->addLayout(texts, 1);
  row->addSpacing(8);
  button_ = new QPushButton(this);
  button_->setObjectName(QStringLiteral("progressAction"));
  button_->setAutoDefault(false);
  row->addWidget(button_, 0, Qt::AlignVCenter);
  column->addLayout(row);
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(6);
  bar_->setAccessibleName(tr("Findings decided"));
  column->addWidget(bar_);
  // Connected once: the handler reads action_ at the moment of the click, so rebuild can change
  // the step without reconnecting.
  connect(button_, &QPushButton::clicked, this, [this] {
    switch (action_) {
      case ProgressText::Action::nextToReview:
        model_.selectNextToReview(1, std::nullopt, true);
        break;
      case ProgressText::Action::nextUnreadLine:
        model_.revealNextUnreadLine(1, false);
        break;
      case ProgressText::Action::exportSheet:
        if (hooks_.openFinishSheet) hooks_.openFinishSheet();
        break;
      case ProgressText::Action::none:
        break;
    }
  });
}

void ReviewProgress::rebuild(const ReviewCounts& counts) {
  headline_->setText(ProgressText::headline(counts));
  const auto line = ProgressText::decidedLine(counts);
  // With no line to show, the label is hidden, and the layout then gives it no space.
  decided_->setVisible(line.has_value());
  decided_->setText(line.value_or(QString()));
  // An unset batchReview hook counts as false.
  action_ = ProgressText::action(counts, hooks_.batchReview && hooks_.batchReview());
  button_->setVisible(action_ != ProgressText::Action::none);
  button_->setText(ProgressText::actionTitle(action_));
  // Unlike the texts, a tooltip is passed on to the window system even when it is unchanged.
  if (const QString tip = ProgressText::actionTooltip(action_); button_->toolTip() != tip) button_->setToolTip(tip);
  button_->setDefault(false);
  // A running export blocks only the export step; the steps that move to a finding or line stay
  // available.
  button_->setEnabled(!(action_ == ProgressText::Action::exportSheet && model_.phase().is(Phase::Kind::exporting)));
  // The maximum is at least 1 because QProgressBar shows a busy animation for the range 0 to 0.
  // With no findings the bar is empty at 0 of 1; with 5 of 12 decided it stands at 5 of 12.
  bar_->setRange(0, static_cast<int>(std::max<std::int64_t>(counts.total(), 1)));
  bar_->setValue(static_cast<int>(counts.decided));
}

}  // namespace calverin::app
