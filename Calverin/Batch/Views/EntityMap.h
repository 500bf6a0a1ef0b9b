#pragma once
// The map of values, the Batch window's content pane: one table of every value found across every
// document, where each value is decided once for the whole set. Top to bottom: the name-link
// suggestions, the filter bar, the table (or why there is none) and the bulk decisions bar.
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QWidget>

#include "Batch/Model/BatchModel.h"
#include "Batch/Model/BatchRules.h"

class QMenu;
class QStackedWidget;
class QTableView;

namespace calverin::app {

class EmptyContent;
class ReasonCodeStore;
class Rule;

// The map's rows, rebuilt only when the values, the filter or the sort order change.
class BatchValuesTable : public QAbstractTableModel {
  Q_OBJECT
public:
  enum Column { value, category, documents, occurrences, decision, code, columnTotal };
  // Roles the value cell's painter reads.
  enum Role { DecisionRole = Qt::UserRole + 1, SpellingsRole };
  explicit BatchValuesTable(BatchModel& model, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;

  void rebuildRows();
  std::size_t rowTotal() const noexcept { return rows_ ? rows_->rows().size() : 0; }
  // The value shown in a row (below rowTotal()).
  const kit::EntityIndex::Entity& row(std::size_t at) const { return model_.entities()[rows_->rows()[at]]; }
  const std::vector<batch::SortKey>& sortOrder() const noexcept { return sortOrder_; }

private:
  void valuesChanged();

  BatchModel& model_;
  std::unique_ptr<batch::MapRows> rows_;  // over the model's values as they are now
  std::vector<batch::SortKey> sortOrder_{{batch::SortKey::Column::occurrences, false}};
};

class EntityMap : public QWidget {
  Q_OBJECT
public:
  class FilterBar;
  class NameSuggestions;
  class BulkActions;

  // `showInspector` shows the window's inspector (a double-click on a row); `reasonCodes` none:
  // the app's shared store.
  EntityMap(BatchModel& model, std::function<void()> showInspector, const ReasonCodeStore* reasonCodes,
            QWidget* parent = nullptr);

  QTableView* table() const { return table_; }
  BatchValuesTable* values() const { return values_; }
  FilterBar* filterBar() const { return filterBar_; }
  NameSuggestions* suggestions() const { return suggestions_; }
  BulkActions* bulkActions() const { return bulk_; }
  EmptyContent* emptyState() const { return empty_; }
  // The row menu for a set of value ids, built as a right-click would build it (empty set: the
  // current selection).
  std::unique_ptr<QMenu> rowMenu(const std::set<std::string>& ids);
  std::vector<std::string> selectedRowIDs() const;

  // The columns' widths in `available` pixels, left to right. Each column starts at its ideal
  // width and the Value column takes any room left. In a narrower pane the other columns give way
  // to their minimums, then the Value column to its own; narrower still, the Value, Category and
  // Decision columns, whose texts are shortened, give way together towards their floors, so the
  // counts and the Code column stay in view. Only below the floors does the table scroll.
  // The Value cell's name and spelling count in `room` pixels: the name comes first, so the count
  // is shown only beside the whole name; otherwise the name has all the room, shortened if need be.
  struct ValueCellLayout {
    int nameWidth = 0;
    bool showsCount = false;
    bool operator==(const ValueCellLayout&) const = default;
  };
  static ValueCellLayout valueCellLayout(int room, int nameWidth, int countWidth);

  using ColumnWidths = std::array<int, 6>;
  static ColumnWidths columnWidths(const ColumnWidths& floor, const ColumnWidths& minimum, const ColumnWidths& ideal,
                                   int available);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void refresh();
  void fitColumns();
  void showRowMenu(const QPoint& at);
  void syncSelectionFromModel();
  const ReasonCodeStore& reasonCodeStore() const;

  BatchModel& model_;
  std::function<void()> showInspector_;
  const ReasonCodeStore* reasonCodes_ = nullptr;
  BatchValuesTable* values_ = nullptr;
  NameSuggestions* suggestions_ = nullptr;
  Rule* suggestionsRule_ = nullptr;
  FilterBar* filterBar_ = nullptr;
  Rule* filterRule_ = nullptr;
  QStackedWidget* content_ = nullptr;
  EmptyContent* empty_ = nullptr;
  QTableView* table_ = nullptr;
  BulkActions* bulk_ = nullptr;
  bool syncingSelection_ = false;
};

}  // namespace calverin::app
