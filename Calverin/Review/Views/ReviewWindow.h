#pragma once
// The window of one document under review: the start screen, the reading progress, the failure
// view or the review layout, chosen by the review's phase; around them the toolbar, the title, the
// file drop, the sheets and the confirmations. Everything shown lives in the review model and the
// window state; the window only reads them and calls their operations.
#include "Common/Model/OncePerTurn.h"
#include "Review/Model/Window/WindowContent.h"
#include "Review/Views/LiveReview.h"
#include "Review/Views/ReviewToolbar.h"
#include "Review/Views/WindowSettings.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QMainWindow;
#include <QDialog>
#include <QMessageBox>
class QStackedWidget;

namespace calverin::app {

class Banners;
class ProfileStore;
class DocumentViewer;
class DropTargetRing;
class FailureView;
class PageBar;
class PageCanvasView;
class PageSidebar;
class ReadingView;

class SplitPanes;
class ToolStrip;

class ReviewWindow : public QWidget {
  Q_OBJECT
public:
  struct Hooks {
    // Where dropped files go when the app has a router (Office files to their window).
    std::function<void(const QStringList&)> routeFiles;
    std::function<void(const QString&)> openWindow;
    std::function<void()> openSettings;
    std::function<void()> onCheckDocument;
    // Shows an open panel and opens the choice; none: the window's own panel.
    std::function<void()> chooseDocument;
    std::function<void(const std::vector<QUrl>&)> addToBatch;
    // Asks for the documents or folder of a new batch (after the Batch window was opened).
    std::function<void()> chooseBatchDocuments;
    std::function<void(const std::vector<QUrl>&)> showInFolder;
    // The profiles the workbench's "Change Profile" menu offers.
    std::function<std::vector<kit::RedactionProfile>()> profiles;
    ProfileStore* profileStore = nullptr;  // the Rules tab saves rules into it
    // The guided tour: its start command, and the offer made when the start screen comes up.
    std::function<void()> takeTour;
    std::function<void()> inviteTour;
    // Marks the places the tour points at.
    MarkTourSpot markSpot;
    // Extra content under the start screen's commands (the documents waiting for review).
    std::function<QWidget*(QWidget* parent)> startExtra;
  };

  // `host` is the main window this content sits in (toolbar, title, minimum size).
  ReviewWindow(LiveReview& review, Hooks hooks, QMainWindow* host, QWidget* parent = nullptr);
  ~ReviewWindow() override;

  WindowContent content() const { return content_; }
  QWidget* currentView() const;
  ReviewToolbar* toolbar() const { return toolbar_.data(); }
  PageBar* pageBar() const { return pageBar_; }
  PageCanvasView* canvas() const { return canvas_; }
  DocumentViewer* viewer() const { return viewer_; }
  Banners* banners() const { return banners_; }
  ToolStrip* toolStrip() const { return toolStrip_; }
  ReadingView* reading() const { return reading_; }
  FailureView* failure() const { return failure_; }
  QLabel* status() const { return status_; }
  WindowSettings& settings() { return *settings_; }
  DropTargetRing* dropRing() const { return ring_; }
  QDialog* sheet() const { return sheet_; }
  QMessageBox* alert() const { return alert_; }
  // What the title bar shows.
  QString titleText() const;

  // The drop handler: many files keep the set, the first opens (through the model's confirmation).
  void dropFiles(const QStringList& paths);
  // ---- Value picker: opened by the P key and the menus over the page's text selection
  void showValuePicker();
  QWidget* valuePicker() const { return valuePicker_; }
  // ---- End of value picker

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void markSpot(QWidget* host, TourSpot spot) const;
  QWidget* buildStart();
  QWidget* buildReviewLayout();
  void showContent();
  void refreshTitle();
  // Once per turn of the event loop, however many pages changed in it.
  void scheduleTitle();
  void applyZoom();
  void applyTextSize();
  void showSheet();
  void showRenameSheet();
  void askProfile();
  void askOpen();
  void askReplaceReview(const QString& name);
  // The pending open goes ahead when `go` is clicked, and is dropped otherwise.
  void answerPendingOpen(QMessageBox* box, QAbstractButton* go);
  void askDiscardReview(const QString& name);
  void askClose();
  void askRestore();
  void askAreaName();
  void chooseDocument();
  QMessageBox* makeAlert(const QString& title, const QString& message);

  LiveReview& review_;
  ReviewModel& model_;
  ReviewWindowState& state_;
  Hooks hooks_;
  QPointer<QMainWindow> host_;
  std::unique_ptr<WindowSettings> settings_;
  WindowContent content_ = WindowContent::start;
  QStackedWidget* stack_ = nullptr;
  QWidget* start_ = nullptr;
  QWidget* readingHolder_ = nullptr;
  ReadingView* reading_ = nullptr;
  FailureView* failure_ = nullptr;
  QWidget* reviewLayout_ = nullptr;
  SplitPanes* panes_ = nullptr;
  PageSidebar* sidebar_ = nullptr;
  DocumentViewer* viewer_ = nullptr;
  PageCanvasView* canvas_ = nullptr;
  PageBar* pageBar_ = nullptr;
  Banners* banners_ = nullptr;
  ToolStrip* toolStrip_ = nullptr;
  QPointer<ReviewToolbar> toolbar_;
  DropTargetRing* ring_ = nullptr;
  QLabel* status_ = nullptr;
  QPointer<QDialog> sheet_;
  QPointer<QDialog> renameSheet_;
  QPointer<QMessageBox> alert_;
  std::int64_t handledFocusRequest_ = 0;
  QPointer<QWidget> valuePicker_;  // the value picker while it is open
  OncePerTurn title_{this, [this] { refreshTitle(); }};
};

}  // namespace calverin::app
