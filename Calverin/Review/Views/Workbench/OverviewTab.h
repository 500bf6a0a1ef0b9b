#pragma once
// The Overview tab: the before-you-export checklist, the category bars, findings per page and the
// legend of the page marks with its two tallies.
#include <QAbstractButton>
#include <QImage>
#include <QWidget>

#include <optional>

#include "Review/Model/Workbench/ChecklistItems.h"
#include "Review/Model/Workbench/OverviewSummaries.h"
#include "Review/Model/Workbench/ReviewCounts.h"

class QLabel;
class QScrollArea;
class QSettings;

namespace calverin::app {

class ReviewModel;
class TallyList;

// One bar of "By category": the category's name, its three segments and its total.
class CategoryBar : public QAbstractButton {
  Q_OBJECT
public:
  CategoryBar(Overview::CategoryRow row, std::int64_t scale, QString name, QWidget* parent = nullptr,
              kit::HandlingMode mode = kit::HandlingMode::redact);
  const Overview::CategoryRow& row() const { return row_; }
  // New counts for the same category, drawn in place.
  void setRow(const Overview::CategoryRow& row, std::int64_t scale);
  QSize sizeHint() const override;
  // The three segment widths for a bar of `width`.
  static std::array<double, 3> segments(const Overview::CategoryRow& row, std::int64_t scale, double width);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Overview::CategoryRow row_;
  std::int64_t scale_ = 1;
  QString name_;
  kit::HandlingMode mode_ = kit::HandlingMode::redact;
  int nameWidth_ = 116;
  int countWidth_ = 28;
};

// Findings per page: one cell per page, darker with more findings; the current page outlined.
class DensityStrip : public QWidget {
  Q_OBJECT
public:
  DensityStrip(ReviewModel& model, Overview::Density density, QWidget* parent = nullptr);
  const Overview::Density& density() const { return density_; }
  void setDensity(Overview::Density density);
  QSize sizeHint() const override { return {200, 20}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  ReviewModel& model_;
  Overview::Density density_;
  // The cells as last drawn, for the size, pixel ratio and ink they were drawn in: a page turn
  // moves only the outline over them.
  QImage cells_;
  QRgb cellsInk_ = 0;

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
    kit::HandlingMode mode = kit::HandlingMode::redact;
    Overview::Tally sources;
    Overview::Tally origins;
    int textSizeStep = 0;
    int appearance = 0;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  Shown shown();
  QWidget* checklist(const Shown& shown, QWidget* parent);
  QWidget* categoryBars(const Shown& shown, QWidget* parent);
  QWidget* legend(const Shown& shown, QWidget* parent);
  // Brings the rows made from `was` to `now` without making the whole tab again (a decision
  // changes counts only); false when the tab's make-up differs and it has to be made anew.
  bool updateInPlace(const Shown& was, const Shown& now);
  // Puts a newly made section where `old` stands, and lets `old` go.
  void replaceSection(QWidget*& old, QWidget* made);
  ReviewModel& model_;
  QSettings* settings_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  ReviewCountsCache* counts_ = nullptr;
  Overview::SummaryCache summaries_;
  std::optional<Shown> built_;  // what the rows on show were made from
  // The pieces of the rows on show that a change of counts updates.
  QWidget* content_ = nullptr;
  QWidget* checklist_ = nullptr;
  QWidget* categories_ = nullptr;
  std::vector<CategoryBar*> bars_;
  DensityStrip* strip_ = nullptr;  // findings per page, outlining the current page
  QLabel* densityNote_ = nullptr;
  TallyList* sourceTally_ = nullptr;
  TallyList* originTally_ = nullptr;
};

// Labelled counts, or "Nothing yet." without rows; new counts for the same labels change the
// numbers in place.
class TallyList : public QWidget {
  Q_OBJECT
public:
  explicit TallyList(const Overview::Tally& rows, QWidget* parent = nullptr);
  void setRows(const Overview::Tally& rows);

private:
  void make();
  Overview::Tally rows_;
  std::vector<std::pair<QWidget*, QLabel*>> shown_;  // each row and its count
};
QWidget* makeTally(const Overview::Tally& rows, QWidget* parent = nullptr);
// The key of the page marks.
QWidget* makeMarkKey(bool outlined, QWidget* parent = nullptr, kit::HandlingMode mode = kit::HandlingMode::redact);

}  // namespace calverin::app
