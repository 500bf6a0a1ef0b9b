#pragma once
// The Values tab's list: one painted row per value (decision square, label, placeholder, hand-added
// count, handling switch, occurrence count), category headers and the boxes drawn over no text.
// A QListView over a list model, no widget per row; rows are spoken with their state and actions.
#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <unordered_map>

#include "Review/Model/Commands/MenuEntry.h"
#include "Review/Model/Workbench/ValueRows.h"
#include "Review/Views/Workbench/AccessibleRows.h"

namespace calverin::app {

class ReviewModel;

// The decision square: tinted and outlined while undecided (its leading half filled when partly
// decided), filled when every occurrence goes, only a bottom bar when every occurrence stays.
// `progress` runs 0 → 1 over a change of look; the old look fades out under the new one.
void paintDecisionSquare(QPainter& p, const QRectF& square, Decision decision, bool mixed);

class DecisionSquare : public QWidget {
  Q_OBJECT
public:
  DecisionSquare(Decision decision, bool mixed, QWidget* parent = nullptr);
  void setDecision(Decision decision, bool mixed);
  Decision decision() const { return decision_; }
  bool mixed() const { return mixed_; }
  // Whether a change is being animated now (never with reduced motion).
  bool animating() const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Decision decision_;
  bool mixed_;
  Decision from_ = Decision::undecided;
  bool fromMixed_ = false;
  QVariantAnimation* fade_ = nullptr;
};

class ValueListModel : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role { KindRole = Qt::UserRole + 1, KeyRole };
  explicit ValueListModel(QObject* parent = nullptr);
  // A reset: the list is laid out again and spoken rows are made anew.
  void setRows(std::vector<ValueRows::Row> rows);
  // The same rows in the same order only redraw those that look different; other rows reset.
  void syncRows(std::vector<ValueRows::Row> rows);
  const std::vector<ValueRows::Row>& rows() const { return rows_; }
  const ValueRows::Row* row(int index) const;
  int rowOf(const QString& key) const;          // -1 when absent
  int rowOfValue(const std::string& id) const;  // -1 when absent
  // Counts resets, so spoken rows made for an older list are dropped.
  std::uint64_t generation() const { return generation_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
  std::vector<ValueRows::Row> rows_;
  mutable std::unordered_map<QString, int> byKey_;  // made when first asked after a reset
  mutable bool keyed_ = false;
  std::uint64_t generation_ = 0;
};

class ValueRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  ValueRowDelegate(ReviewModel& model, QObject* parent = nullptr);
  // Reads the text size and the fonts again (once per rebuild, not per painted row).
  void refreshStyle();
  struct Geometry {
    QRectF square, label, placeholder, hand, redact, pseudonymise, count, show;
  };
  Geometry geometry(const QRect& rect, const ValueRows::Row& row) const;
  // Whether a value row of that width puts its switch and count on a second line.
  bool twoLines(const ValueRows::Row& row, double width) const;
  double lineHeight() const;

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
  ReviewModel& model_;
  int step_ = 0;
  QFont label_, mono_, callout_, header_, body_, segment_;
};

class ValueListView : public QListView, public AccessibleRowHost {
  Q_OBJECT
public:
  ValueListView(ReviewModel& model, std::function<void(const std::string&)> rename, QWidget* parent = nullptr);
  ValueListModel* rows() const { return rows_; }
  ValueRowDelegate* rowDelegate() const { return delegate_; }
  // The row's menu: the value menu for a value, the box's menu for a drawn box.
  std::vector<MenuEntry> menuFor(int row) const;
  // A row's named actions, for assistive technologies.
  QStringList rowActionNames(int row) const override;
  void doRowAction(int row, const QString& name) override;
  std::uint64_t rowsGeneration() const override { return rows_->generation(); }
  ReviewModel& model() const { return model_; }

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  ReviewModel& model_;
  std::function<void(const std::string&)> rename_;
  ValueListModel* rows_ = nullptr;
  ValueRowDelegate* delegate_ = nullptr;
};

}  // namespace calverin::app
