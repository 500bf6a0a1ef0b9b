#pragma once
// The first block of the inspector column: what is left to do, how many are decided, the one next
// step and a progress bar.
#include <QWidget>

#include "Review/Model/Workbench/ProgressText.h"
#include "Review/Views/Workbench/WorkbenchHooks.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace calverin::app {

class ReviewModel;

class ReviewProgress : public QWidget {
  Q_OBJECT
public:
  ReviewProgress(ReviewModel& model, const WorkbenchHooks& hooks, QWidget* parent = nullptr);
  void rebuild(const ReviewCounts& counts);

  QLabel* headline() const { return headline_; }
  QLabel* decidedLine() const { return decided_; }
  QPushButton* button() const { return button_; }
  QProgressBar* bar() const { return bar_; }

private:
  ReviewModel& model_;
  const WorkbenchHooks& hooks_;
  ProgressText::Action action_ = ProgressText::Action::none;
  QLabel* headline_ = nullptr;
  QLabel* decided_ = nullptr;
  QPushButton* button_ = nullptr;
  QProgressBar* bar_ = nullptr;
};

}  // namespace calverin::app
