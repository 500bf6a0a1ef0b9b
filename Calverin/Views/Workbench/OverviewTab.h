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
  // Brings the tab up to date; its rows are made again only when what they show has changed.
  void rebuild();

private:
  // Everything the rows show, worked out from the model before any row is made.
  struct Shown {
    std::vector<ReadinessItem> open;
    std::vector<ReadinessItem> passed;
    bool secondLookDone = false;
    std::vector<Overview::CategoryRow> categories;
    std::int64_t pages = 0;
    std::optional<Overview::Density> density;  // with four pages or more
    bool outlined = false;
    Overview::Tally sources;
    Overview::Tally origins;
    int textSizeStep = 0;
    int appearance = 0;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  Shown shown() const;
  QWidget* checklist(const Shown& shown, QWidget* parent);
  QWidget* categoryBars(const Shown& shown, QWidget* parent);
  QWidget* legend(const Shown& shown, QWidget* parent);
  ReviewModel& model_;
  QSettings* settings_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  ReviewCountsCache* counts_ = nullptr;
  std::optional<Shown> built_;  // what the rows on show were made from
  QWidget* strip_ = nullptr;     // findings per page, outlining the current page
};

// Labelled counts, or "Nothing yet." without rows.
QWidget* makeTally(const Overview::Tally& rows, QWidget* parent = nullptr);
// The key of the page marks.
QWidget* makeMarkKey(bool outlined, QWidget* parent = nullptr);

}  // namespace calverin::app
