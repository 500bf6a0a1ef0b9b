#pragma once
// The Batch window: the document list, the map of every value found across the set, and the
// value inspector, with notices, the export summary, the bulk decisions bar, the toolbar (add,
// profile, export with progress and Stop, inspector) and the window's own Batch menu. It owns no
// batch state: everything it shows comes from the BatchModel and every action calls it.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractTableModel>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QWidget>

#include "Models/Batch/BatchModel.h"
#include "Models/Batch/BatchRules.h"
#include "Models/Commands/MenuEntry.h"
#include "Finish/EvidenceMenu.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class QVBoxLayout;
class QComboBox;
class QProgressBar;

namespace calverin::app {

class ReasonCodeStore;
class SplitPanes;

// The map's rows, rebuilt only when the values, the filter or the sort order change.
class BatchValuesTable : public QAbstractTableModel {
  Q_OBJECT
public:
  enum Column { value, category, documents, occurrences, decision, code, columnTotal };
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

// How the window reaches what lies outside the batch; tests leave out what they do not need.
struct BatchWindowHooks {
  // The export sheet: shows the context and answers the plan, or none when cancelled; none: the
  // shared finish sheet.
  std::function<void(const FinishContext&, std::function<void(std::optional<FinishPlan>)>)> presentExportSheet;
  // The finish sheet's folder panel; none: the sheet's own.
  std::function<std::optional<std::filesystem::path>(const FinishContext&)> chooseExportFolder;
  // Opens one document page by page in the review window; none: not offered.
  std::function<void(const kit::BatchDocument&)> openInReview;
  // Routes dropped Office files to the Office Files window.
  std::function<void(const std::vector<std::filesystem::path>&)> openOfficeFiles;
  // Hands a page review back before Export All, when one is open.
  std::function<void()> returnToBatch;
  // The saved profiles the picker offers.
  std::function<std::vector<kit::RedactionProfile>()> profiles;
  // Shows files selected in the file manager.
  std::function<void(const std::vector<std::filesystem::path>&)> showInFolder;
  std::shared_ptr<QSettings> settings;
  // The Evidence menu's save panel; none: the file dialog.
  EvidenceMenu::SavePanel evidenceSavePanel;
  // The reason-code sets offered; none: the app's shared store.
  const ReasonCodeStore* reasonCodes = nullptr;
};

class BatchWindow : public QWidget {
  Q_OBJECT
public:
  // `host` is the window this content sits in: its toolbar, menu bar and title are set here.
  BatchWindow(BatchModel& model, BatchWindowHooks hooks, QMainWindow* host, UndoManager* undo,
              QWidget* parent = nullptr);

  static QString title(const BatchModel& model);
  static QString subtitle(const BatchModel& model);

  // For tests and the menu.
  QTableView* table() const { return table_; }
  BatchValuesTable* values() const { return values_; }
  QMenu* batchMenu() const { return batchMenu_; }
  QToolButton* reasonCodeButton() const { return reasonCodeButton_; }
  EvidenceMenu* evidenceMenu() const { return evidenceMenu_; }
  // The toolbar's reason-code menu: "None", then a section per set.
  std::vector<MenuEntry> defaultReasonCodeEntries();
  QLineEdit* searchField() const { return search_; }
  bool showsWorkingLayout() const;
  // Re-evaluates every menu item's title and enabled state.
  void refreshMenu();
  void exportAll();
  // The finish sheet on screen, if any.
  QDialog* finishSheet() const { return finishSheet_; }

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void build();
  const ReasonCodeStore& reasonCodeStore() const;
  void refreshReasonCode();
  void presentFinishSheet(const FinishContext& context, std::function<void(std::optional<FinishPlan>)> answer);
  void buildToolbar();
  void buildMenu();
  void refresh();
  void refreshNotices();
  void refreshDocuments();
  void refreshInspector();
  void refreshSuggestions();
  void refreshBulk();
  void askForPendingProfile();
  void askForRemaining();
  void showRowMenu(const QPoint& at);
  std::vector<std::string> selectedRowIDs() const;
  void syncSelectionFromModel();

  BatchModel& model_;
  BatchWindowHooks hooks_;
  QPointer<QMainWindow> host_;
  QPointer<UndoManager> undo_;
  QPointer<QDialog> finishSheet_;
  QToolButton* reasonCodeButton_ = nullptr;
  QToolButton* evidenceButton_ = nullptr;
  EvidenceMenu* evidenceMenu_ = nullptr;
  BatchValuesTable* values_ = nullptr;

  QStackedWidget* stack_ = nullptr;
  QWidget* emptyState_ = nullptr;
  QVBoxLayout* emptyNotices_ = nullptr;
  SplitPanes* panes_ = nullptr;
  QListWidget* documentList_ = nullptr;
  QVBoxLayout* notices_ = nullptr;
  QWidget* problemBar_ = nullptr;
  QLabel* problemText_ = nullptr;
  QWidget* summary_ = nullptr;
  QLabel* summaryLine_ = nullptr;
  QLabel* summaryDetail_ = nullptr;
  QPushButton* showFolder_ = nullptr;
  QWidget* suggestions_ = nullptr;
  QLabel* suggestionText_ = nullptr;
  QComboBox* categoryFilter_ = nullptr;
  QComboBox* decisionFilter_ = nullptr;
  QLabel* shownCount_ = nullptr;
  QStackedWidget* content_ = nullptr;
  QLabel* contentState_ = nullptr;
  QPushButton* showAll_ = nullptr;
  QTableView* table_ = nullptr;
  QLabel* bulkStatus_ = nullptr;
  QPushButton* bulkRedact_ = nullptr;
  QPushButton* bulkLeave_ = nullptr;
  QPushButton* redactRemaining_ = nullptr;
  QPushButton* leaveRemaining_ = nullptr;
  QLabel* inspectorTitle_ = nullptr;
  QLabel* inspectorDetail_ = nullptr;
  QPushButton* inspectorRedact_ = nullptr;
  QPushButton* inspectorLeave_ = nullptr;
  QListWidget* places_ = nullptr;
  std::string contextsFor_;

  QLineEdit* search_ = nullptr;
  QAction* addAction_ = nullptr;
  QToolButton* profileButton_ = nullptr;
  QToolButton* exportButton_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QAction* progressAction_ = nullptr;
  QAction* inspectorAction_ = nullptr;

  QMenu* batchMenu_ = nullptr;
  QAction* menuAdd_ = nullptr;
  QAction* menuRedact_ = nullptr;
  QAction* menuLeave_ = nullptr;
  QAction* menuRedactRemaining_ = nullptr;
  QAction* menuLeaveRemaining_ = nullptr;
  QAction* menuStop_ = nullptr;
  QAction* menuExport_ = nullptr;
  bool askingProfile_ = false;
  bool askingRemaining_ = false;
  bool syncingSelection_ = false;
};

}  // namespace calverin::app
