#pragma once
// The Batch window's root: the empty state (notices above the start screen), the working layout
// (document list | map of values | value inspector, with the notices, the export problem and the
// export summary above the map), the toolbar and the Batch menu, the drop target, the confirmation
// that guards a profile change and the export sheet. It owns no batch state: everything it shows
// comes from the BatchModel and every action calls it. Each pane is a view of its own file:
// DocumentList, EntityMap (with FilterBar, NameSuggestions, BulkActions), ValueInspector,
// Messages, ExportSummary, BatchToolbar (with ExportItem and BatchReasonCodeMenu) and BatchMenu.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QWidget>

#include "Batch/Model/BatchModel.h"
#include "Common/Model/TourSpots.h"
#include "Review/Views/Finish/EvidenceMenu.h"

class QLineEdit;
class QMenu;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace calverin::app {

class BatchMenu;
class BatchToolbar;
class BatchValuesTable;
class DocumentList;
class EntityMap;
class ExportItem;
class ExportSummary;
class Messages;
class NoticeBar;
class ProfileStore;
class ReasonCodeStore;
class SplitPanes;
class StartScreen;
class ValueInspector;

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
  // Hands a page review back to the batch, when one is open in the review window.
  std::function<void()> returnToBatch;
  // The saved profiles the picker offers: the store when given, else this list.
  const ProfileStore* profileStore = nullptr;
  std::function<std::vector<kit::RedactionProfile>()> profiles;
  // Shows files selected in the file manager.
  std::function<void(const std::vector<std::filesystem::path>&)> showInFolder;
  // Opens (or brings forward) the Batch window: the Batch menu's "New Batch…".
  std::function<void()> newBatch;
  std::shared_ptr<QSettings> settings;
  // The Evidence menu's save panel; none: the file dialog.
  EvidenceMenu::SavePanel evidenceSavePanel;
  // The reason-code sets offered; none: the app's shared store.
  const ReasonCodeStore* reasonCodes = nullptr;
  // Marks the places the tour points at; none: nothing is marked.
  MarkTourSpot markSpot;
};

class BatchWindow : public QWidget {
  Q_OBJECT
public:
  // `host` is the window this content sits in: its toolbar, menu bar and title are set here.
  BatchWindow(BatchModel& model, BatchWindowHooks hooks, QMainWindow* host, UndoManager* undo,
              QWidget* parent = nullptr);

  static QString title(const BatchModel& model);
  static QString subtitle(const BatchModel& model);

  bool showsWorkingLayout() const;
  bool showsSidebar() const;
  bool showsInspector() const;
  void setShowsSidebar(bool shown);
  void setShowsInspector(bool shown);
  // Export All: hands back a page review open in the review window, then opens the export sheet.
  void exportAll();

  // The panes and bars, for tests, the tour and the menu.
  DocumentList* documentList() const { return documents_; }
  EntityMap* entityMap() const { return map_; }
  ValueInspector* inspector() const { return inspector_; }
  Messages* messages() const { return messages_; }
  Messages* emptyMessages() const { return emptyMessages_; }
  ExportSummary* summary() const { return summary_; }
  NoticeBar* exportProblemBar() const { return problem_; }
  StartScreen* startScreen() const { return start_; }
  BatchToolbar* toolbar() const { return toolbar_; }
  BatchMenu* batchMenu() const { return menu_; }
  QTableView* table() const;
  BatchValuesTable* values() const;
  QLineEdit* searchField() const;
  // The confirmation of a profile change on screen, if any.
  QMessageBox* profileConfirmation() const { return profileConfirmation_; }
  // The finish sheet on screen, if any.
  QDialog* finishSheet() const { return finishSheet_; }
  // Whether files are dragged over the window now.
  bool isDropTarget() const { return isDropTarget_; }

protected:
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void build();
  QWidget* buildMainColumn();
  void refresh();
  void refreshProblem();
  void askForPendingProfile();
  void presentExportSheet();
  void presentFinishSheet(const FinishContext& context, std::function<void(std::optional<FinishPlan>)> answer);
  void setDropTarget(bool on);
  void dropped(const std::vector<std::filesystem::path>& files);

  BatchModel& model_;
  BatchWindowHooks hooks_;
  QPointer<QMainWindow> host_;
  QPointer<UndoManager> undo_;
  QPointer<QDialog> finishSheet_;
  QPointer<QMessageBox> profileConfirmation_;

  QStackedWidget* stack_ = nullptr;
  QWidget* emptyState_ = nullptr;
  Messages* emptyMessages_ = nullptr;
  StartScreen* start_ = nullptr;
  QWidget* working_ = nullptr;
  SplitPanes* panes_ = nullptr;
  DocumentList* documents_ = nullptr;
  QWidget* column_ = nullptr;
  Messages* messages_ = nullptr;
  NoticeBar* problem_ = nullptr;
  QWidget* problemHolder_ = nullptr;
  ExportSummary* summary_ = nullptr;
  EntityMap* map_ = nullptr;
  ValueInspector* inspector_ = nullptr;
  BatchToolbar* toolbar_ = nullptr;
  BatchMenu* menu_ = nullptr;
  bool staticRender_ = false;
  bool isDropTarget_ = false;
};

}  // namespace calverin::app
