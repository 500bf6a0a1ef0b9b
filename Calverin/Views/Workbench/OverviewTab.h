#pragma once
// The Overview tab: the before-you-export checklist, the category bars, findings per page and the
// legend of the page marks with its two tallies.
#include <QAbstractButton>
#include <QWidget>

#include <optional>

#include "Models/Workbench/ChecklistItems.h"
#include "Models/Workbench/OverviewSummaries.h"
#include "Models/Workbench/ReviewCounts.h"

class QScrollArea;
class QSettings;

namespace calverin::app {

class ReviewModel;

// One bar of "By category": the category's name, its three segments and its total.
class CategoryBar : public QAbstractButton {
  Q_OBJECT
public:
  CategoryBar(Overview::CategoryRow row, std::int64_t scale, QString name, QWidget* parent = nullptr);
  const Overview::CategoryRow& row() const { return row_; }
  QSize sizeHint() const override;
  // The three segment widths for a bar of `width`.
  static std::array<double, 3> segments(const Overview::CategoryRow& row, std::int64_t scale, double width);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Overview::CategoryRow row_;
  std::int64_t scale_ = 1;
  QString name_;
  int nameWidth_ = 116;
  int countWidth_ = 28;
};

// Findings per page: one cell per page, darker with more findings; the current page outlined.
class DensityStrip : public QWidget {
  Q_OBJECT
public:
  DensityStrip(ReviewModel& model, Overview::Density density, QWidget* parent = nullptr);
  const Overview::Density& density() const { return density_; }
  QSize sizeHint() const override { return {200, 20}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  ReviewModel& model_;
  Overview::Density density_;

public:
  ReviewModel& model() const { return model_; }
};

class OverviewTab : public QWidget {
  Q_OBJECT
public:
  OverviewTab(ReviewModel& model, QSettings* settings, QWidget* parent = nullptr);
  void rebuild();

private:
  QWidget* checklist(QWidget* parent);
  QWidget* categoryBars(const std::vector<Overview::CountedFinding>& findings, QWidget* parent);
  QWidget* legend(const std::vector<Overview::CountedFinding>& findings, QWidget* parent);
  ReviewModel& model_;
  QSettings* settings_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  ReviewCountsCache* counts_ = nullptr;
};

// Labelled counts, or "Nothing yet." without rows.
QWidget* makeTally(const Overview::Tally& rows, QWidget* parent = nullptr);
// The key of the page marks.
QWidget* makeMarkKey(bool outlined, QWidget* parent = nullptr);

}  // namespace calverin::app
