#pragma once
// The bar above the map of values: narrows the values listed by decision and by category, shows
// the document the list is limited to and lifts that limit, and while any filter is in force says
// how many of the batch's values are listed. Every filter lives in the batch model's filter.
#include <vector>

#include <QWidget>

#include "Batch/Views/EntityMap.h"

class QButtonGroup;
class QComboBox;
class QGridLayout;
class QLabel;
class QToolButton;

namespace calverin::app {

namespace batch {
class TwoPartRow;
}

class EntityMap::FilterBar : public QWidget {
  Q_OBJECT
public:
  FilterBar(BatchModel& model, QWidget* parent = nullptr);
  // The number of values the table lists now, after filtering.
  void setShown(int shown);
  // Every category some value of the batch has, once each, ordered by its shown name.
  std::vector<detect::PIICategory> presentCategories() const;

  // The decision segments "All", "To decide", "Redact", "Leave visible", in that order.
  QList<QToolButton*> decisionSegments() const;
  QComboBox* categoryPicker() const { return category_; }
  QToolButton* documentLimit() const { return limit_; }
  QLabel* countLabel() const { return count_; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void refresh();
  // The segments in one row, or two rows of two when one row is wider than the bar.
  void placeSegments();

  BatchModel& model_;
  batch::TwoPartRow* row_ = nullptr;
  QWidget* decision_ = nullptr;
  QButtonGroup* segments_ = nullptr;
  QGridLayout* segmentGrid_ = nullptr;
  bool segmentsInTwoRows_ = false;
  QComboBox* category_ = nullptr;
  QToolButton* limit_ = nullptr;
  QLabel* count_ = nullptr;
  int shown_ = 0;
  bool filling_ = false;
};

}  // namespace calverin::app
