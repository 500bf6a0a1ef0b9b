#pragma once
// The Find tab's match list: one painted row per match (tick box, page, context, covered mark),
// no widget per row. Space ticks, the Menu key opens the row's menu; selection follows the model's
// current match.
#include <cstdint>

#include <QAbstractListModel>
#include <QFontMetrics>
#include <QListView>
#include <QStyledItemDelegate>

#include "Review/Model/ReviewTypes.h"
#include "Review/Views/Workbench/AccessibleRows.h"

namespace calverin::app {

class ReviewModel;

class FindMatchListModel : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role { MatchRole = Qt::UserRole + 1, PageRole, BeforeRole, TextRole, AfterRole, CoveredRole, IncludedRole };
  explicit FindMatchListModel(ReviewModel& model, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  // Takes the model's matches: a reset when the rows changed, else only the changed flags.
  void sync();
  // The model's match shown in that row; none while the model has moved on and the list has not
  // caught up yet.
  const Match* matchAt(int row) const;
  // Counts resets, so row interfaces handed to assistive technology are made anew after one.
  std::uint64_t generation() const noexcept { return generation_; }

private:
  ReviewModel& model_;
  // What the rows showed when last synced; their texts are read from the model's own matches, so a
  // keystroke's thousands of matches are never copied.
  struct Shown {
    platform::Uuid id;
    bool covered = false;
    bool included = false;
  };
  std::vector<Shown> rows_;
  std::uint64_t generation_ = 0;
};

class FindMatchDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit FindMatchDelegate(QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Where the tick box of a row lies.
  static QRect checkRect(const QRect& row);
  int pageWidth() const;

  // The context broken at spaces into at most two lines of the given width; a line that cannot
  // hold the rest ends in "…". Each piece is one run's text on one line.
  struct Run {
    QString text;
    bool strong = false;
  };
  struct Piece {
    int line = 0;
    int x = 0;
    QString text;
    bool strong = false;
  };
  static constexpr int maxContextLines = 2;
  static std::vector<Piece> wrapContext(const std::vector<Run>& runs, int width, const QFontMetrics& regular,
                                        const QFontMetrics& strong);
  // Lines the row's context takes in a list this wide.
  int contextLines(const QModelIndex& index, int rowWidth) const;
  int contextLeft(const QModelIndex& index) const;
};

class FindMatchView : public QListView, public AccessibleRowHost {
  Q_OBJECT
public:
  FindMatchView(ReviewModel& model, FindMatchListModel* list, QWidget* parent = nullptr);
  // Selects the model's current match and keeps it in view, without showing it on the page again.
  void followCursor();
  void openRowMenu(int row, const QPoint& at);
  FindMatchListModel* matches() const { return list_; }
  // A row's actions for assistive technology: showing it on its page first, then flipping its tick.
  QStringList rowActionNames(int row) const override;
  void doRowAction(int row, const QString& name) override;
  QString rowValue(int row) const override;
  std::uint64_t rowsGeneration() const override { return list_->generation(); }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
  ReviewModel& model_;
  FindMatchListModel* list_;
  bool following_ = false;
};

}  // namespace calverin::app
