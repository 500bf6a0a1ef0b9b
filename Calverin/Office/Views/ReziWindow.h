#pragma once
// The Office Files window: a toolbar with the four modes, the file list, the document column with
// its bars, and the workbench. Everything shown comes from the shared ReziModel; every control
// calls one of its operations.
#include <QMainWindow>
#include <QPointer>
#include <QSettings>

#include <memory>

#include "calverin/platform/UndoRegistry.h"
#include "Common/Model/TourSpots.h"
#include "Office/Model/OfficeWindowRules.h"
#include "Office/Model/OfficeWindowState.h"
#include "Office/Model/ReziModel.h"

class QAbstractButton;
class QAction;
class QButtonGroup;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTextEdit;
class QVBoxLayout;

namespace calverin::app {

class DocumentPane;
class DropTargetRing;
class ReziWorkbench;
class RestoreView;
class SplitPanes;

class ReziWindow : public QMainWindow {
  Q_OBJECT
public:
  // `markSpot` marks the places the tour points at; none: nothing is marked.
  ReziWindow(ReziModel* model, std::shared_ptr<QSettings> settings, QWidget* parent = nullptr,
             MarkTourSpot markSpot = {});
  ~ReziWindow() override;

  // What tests and the screen reader reach.
  QAbstractButton* modeButton(ReziModel::Mode mode) const;
  QListWidget* fileList() const { return list_; }
  QPushButton* cleanAllButton() const { return cleanAll_; }
  QWidget* emptyState() const { return empty_; }
  QWidget* columns() const { return columns_; }
  DocumentPane* documentPane() const { return documentPane_; }
  RestoreView* restoreView() const { return restoreView_; }
  ReziWorkbench* workbench() const { return workbench_; }
  OfficeWindowState& state() { return *state_; }
  platform::UndoRegistry& undoRegistry() { return undo_; }
  // The title the window shows: "Office Files", then the subtitle when there is one.
  QString titleLine() const { return title_; }
  QLabel* liveStatus() const { return live_; }
  // Drawn around the window while a drag of files hovers over it.
  DropTargetRing* dropHighlight() const { return ring_; }
  const PreviewKey& previewKey() const { return previewKey_; }
  int previewRestarts() const { return previewRestarts_; }
  bool showsWorkbench() const;
  bool showsSidebar() const;
  void setShowsWorkbench(bool shown);
  void setShowsSidebar(bool shown);

  // Shown while the model asks whether to clean the ready files first; built as a modal dialog.
  void askAboutUndecided();

  // Undo and Redo of the window's own list, with their keys; the app's Edit menu shows them.
  QAction* undoAction() const { return undoAction_; }
  QAction* redoAction() const { return redoAction_; }
  // Names the two after the steps they would take back or do again.
  void refreshUndoActions();

protected:
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void rebuild();
  void buildToolbar();
  QWidget* buildFileList();
  QWidget* buildDocumentColumn();
  void rebuildList();
  void rebuildDocument();
  void rebuildBars();
  void updatePreviewKey();

  QPointer<ReziModel> model_;  // the model may go first at shutdown
  std::shared_ptr<QSettings> settings_;
  MarkTourSpot markSpot_;
  QStackedWidget* stack_ = nullptr;
  QWidget* empty_ = nullptr;
  QWidget* columns_ = nullptr;
  SplitPanes* panes_ = nullptr;
  QButtonGroup* modes_ = nullptr;
  QToolButton* sidebarButton_ = nullptr;
  QToolButton* workbenchButton_ = nullptr;
  QListWidget* list_ = nullptr;
  QWidget* cleanAllBar_ = nullptr;
  QPushButton* cleanAll_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  QPushButton* stop_ = nullptr;
  QWidget* noticeBar_ = nullptr;
  QLabel* noticeText_ = nullptr;
  QWidget* summaryBar_ = nullptr;
  QLabel* summaryHeadline_ = nullptr;
  QLabel* summaryDetail_ = nullptr;
  QStackedWidget* content_ = nullptr;
  DocumentPane* documentPane_ = nullptr;
  RestoreView* restoreView_ = nullptr;
  ReziWorkbench* workbench_ = nullptr;
  std::unique_ptr<OfficeWindowState> state_;
  platform::UndoRegistry undo_;
  QAction* undoAction_ = nullptr;
  QAction* redoAction_ = nullptr;
  QString title_;
  QLabel* live_ = nullptr;
  DropTargetRing* ring_ = nullptr;
  PreviewKey previewKey_;
  int previewRestarts_ = 0;
  bool rebuildingList_ = false;
};

}  // namespace calverin::app
