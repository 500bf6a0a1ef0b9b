#pragma once
// The review window's inspector column: review progress and the selected finding on top, then the
// tab bar and the selected tab. It reads the review model and changes it only through its operations.
#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <memory>

#include "Review/Model/ReviewTypes.h"
#include "Review/Views/Workbench/WorkbenchHooks.h"

class QStackedWidget;

namespace calverin::app {

class ChangeFeed;
class ReviewCountsCache;
class FileTab;
class FitLayout;
class OverviewTab;
class ReviewModel;
class ReviewProgress;
class SelectionPanel;

// One tab of the bar: its title, semibold and on the surface colour when selected.
class TabButton : public QAbstractButton {
  Q_OBJECT
public:
  TabButton(WorkbenchTab tab, QWidget* parent = nullptr);
  WorkbenchTab tab() const { return tab_; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  WorkbenchTab tab_;
};

// The five tabs in one row when they fit, else in two.
class WorkbenchTabs : public QWidget {
  Q_OBJECT
public:
  WorkbenchTabs(ReviewModel& model, QWidget* parent = nullptr);
  void sync();
  FitLayout* layouts() const { return fit_; }
  // Whether the two-row layout is showing.
  bool twoRows() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  ReviewModel& model_;
  FitLayout* fit_ = nullptr;
  std::vector<TabButton*> buttons_;
};

class Workbench : public QWidget {
  Q_OBJECT
public:
  Workbench(ReviewModel& model, WorkbenchHooks hooks, QWidget* parent = nullptr);
  ~Workbench() override;

  // Rebuilds every view now instead of on the next turn of the event loop.
  void refreshNow();
  // Whether changes wait for the column to be shown (it was hidden when they came).
  bool isStale() const { return stale_; }
  // Times the views were brought up to date (for tests and measuring).
  int refreshes() const { return refreshes_; }
  ReviewProgress* progress() const { return progress_; }
  SelectionPanel* selectionPanel() const { return selection_; }
  WorkbenchTabs* tabs() const { return tabs_; }
  OverviewTab* overviewTab() const { return overview_; }
  FileTab* fileTab() const { return file_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void refresh();
  // A change from the model: the views follow it now if the column is on screen, else when shown.
  void modelChanged();
  void showTab();
  void rebuildShownTab();
  ReviewModel& model_;
  WorkbenchHooks hooks_;
  ChangeFeed* feed_ = nullptr;
  ReviewCountsCache* counts_ = nullptr;
  ReviewProgress* progress_ = nullptr;
  SelectionPanel* selection_ = nullptr;
  WorkbenchTabs* tabs_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  OverviewTab* overview_ = nullptr;
  FileTab* file_ = nullptr;
  std::array<QWidget*, 5> views_{};
  WorkbenchTab shownTab_ = WorkbenchTab::overview;
  bool stale_ = false;
  int refreshes_ = 0;
};

}  // namespace calverin::app
