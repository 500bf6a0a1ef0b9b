/*
 * Builds a stack of four pages once, then lets signals from the model and the window state drive
 * it: a new phase turns the stack, and a pending question or sheet opens a dialog. User actions
 * travel the other way, as calls on the model or values set in the state. Closing a dialog resets
 * the value that opened it; the signal for that reset leads back to the same method, which finds
 * nothing pending and returns. Sheets and questions are shown with open(), so their answers arrive
 * later, in handlers of the finished signal. Files dropped here or picked in the window's own
 * panel pass through dropFiles, which hands them to the router hook or asks the model to open the
 * first.
 */
#include "Review/Views/ReviewWindow.h"

#include "Review/Views/Finish/FinishSheet.h"
#include "Review/Views/RenamePlaceholderSheet.h"

#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/SplitPanes.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Window/StartScreen.h"
#include "Common/Views/Window/WindowFocus.h"
#include "Review/Model/Window/ToolbarItems.h"
#include "Review/Views/PhaseViews.h"
#include "Review/Views/ReviewBars.h"
#include "Review/Views/ReviewSheets.h"
#include "Review/Views/ReviewToolbar.h"
#include "Review/Views/Viewer/DocumentViewer.h"
#include "Review/Views/Viewer/PageCanvasView.h"
#include "Review/Views/Viewer/PageSidebar.h"
#include "Review/Views/Workbench/ReviewProgress.h"
#include "Review/Views/Workbench/ValuePicker.h"
#include "Review/Views/Workbench/ValuePickerPopup.h"
#include "Review/Views/Workbench/Workbench.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace calverin::app {

namespace {

// One local file among the URLs is enough: a drag with a web link and a file on disk counts. Null
// data and data without URLs give false, so the drag handlers can pass on what the event holds
// unchecked.
bool hasLocalFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return true;
  return false;
}

// The colour is resolved at the moment of the call and stored in the widget's palette. Without the
// auto-fill flag a plain QWidget would not paint that colour itself.
void paintCanvas(QWidget* widget) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, DesignSystem::resolve(DesignSystem::canvas()));
  widget->setPalette(palette);
}

}  // namespace

// The order in the body matters. The four pages, the ring and the toolbar exist before the model's
// signals are connected, because the slots use them without building them. settings_ is made in
// the initialiser list, since both build methods read it. The calls at the end bring the window
// level with a model that may already be past its start phase.
ReviewWindow::ReviewWindow(LiveReview& review, Hooks hooks, QMainWindow* host, QWidget* parent)
    : QWidget(parent),
      review_(review),
      model_(review.model()),
      state_(review.state()),
      hooks_(std::move(hooks)),
      host_(host),
      settings_(std::make_unique<WindowSettings>()) {
  setObjectName(QStringLiteral("reviewWindow"));
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_, 1);
  // Announcements: a live status line that screen readers are alerted to.
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setAccessibleName(tr("Status"));
  // At zero height the label takes no room on screen, yet it stays a real, visible widget that
  // assistive technology can find.
  status_->setMaximumHeight(0);
  layout->addWidget(status_);
  connect(&review.announcer(), &StatusAnnouncer::announced, this, [this](const QString& text) {
    status_->setText(text);
    status_->setAccessibleDescription(text);
    // The new text and description are set before the alert goes out, so a screen reader that
    // queries the label on this event finds the new announcement and not the last one.
    QAccessibleEvent event(status_, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
  });

  start_ = buildStart();
  stack_->addWidget(start_);
  // The stack keeps this empty holder for good, while the ReadingView inside it is made and
  // deleted by showContent. That way the order and number of the stack's pages stay fixed.
  readingHolder_ = new QWidget(stack_);
  paintCanvas(readingHolder_);
  new QVBoxLayout(readingHolder_);
  readingHolder_->layout()->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(readingHolder_);
  failure_ = new FailureView([this] { chooseDocument(); }, stack_);
  paintCanvas(failure_);
  stack_->addWidget(failure_);
  reviewLayout_ = buildReviewLayout();
  stack_->addWidget(reviewLayout_);

  ring_ = new DropTargetRing(this);
  // The ring covers the whole window, so without this attribute it would take the clicks meant for
  // the widgets beneath it.
  ring_->setAttribute(Qt::WA_TransparentForMouseEvents);
  ring_->raise();

  // A window without a host gets no toolbar and no minimum size, and refreshTitle then returns
  // early. Code that uses toolbar_ has to allow for null.
  if (host_) {
    toolbar_ = new ReviewToolbar(
        state_, *settings_,
        {hooks_.openWindow, hooks_.openSettings, [this] { model_.cancelExport(); }, hooks_.markSpot}, host_);
    host_->addToolBar(Qt::TopToolBarArea, toolbar_);
    host_->setMinimumSize(960, 640);
  }

  // The page's right-click menus reach the clipboard, the value picker and the rename sheet.
  ReviewMenuItems::Hooks menuHooks;
  menuHooks.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  menuHooks.showValuePicker = [this] { showValuePicker(); };
  // Setting the value in the state is enough: renamingValueChanged leads to showRenameSheet, which
  // opens the dialog. The workbench's rename hook takes the same path.
  menuHooks.renameValue = [this](const std::string& value) { state_.setRenamingValue(value); };
  review_.viewer().setMenuHooks(std::move(menuHooks));

  // showContent is connected to phaseChanged before refreshTitle, and Qt calls slots in the order
  // they were connected, so the right page is in front by the time the title is set.
  connect(&model_, &ReviewModel::phaseChanged, this, &ReviewWindow::showContent);
  for (auto signal :
       {&ReviewModel::documentNameChanged, &ReviewModel::phaseChanged, &ReviewModel::documentURLChanged}) {
    connect(&model_, signal, this, &ReviewWindow::refreshTitle);
  }
  // Each page's findings announce a change: with a document's worth at once, counting what is left
  // to review for every one of them held the window for seconds. Page turns and decisions come in
  // bursts of keys too, and each title set is a trip to the window system: once per turn of the
  // event loop is enough.
  connect(&review.viewer(), &ViewerModel::pageChanged, this, &ReviewWindow::scheduleTitle);
  for (auto signal :
       {&ReviewModel::currentIndexChanged, &ReviewModel::unitsChanged, &ReviewModel::hasUnexportedChangesChanged}) {
    connect(&model_, signal, this, &ReviewWindow::scheduleTitle);
  }
  connect(&state_, &ReviewWindowState::sheetChanged, this, &ReviewWindow::showSheet);
  connect(&state_, &ReviewWindowState::renamingValueChanged, this, &ReviewWindow::showRenameSheet);
  connect(&model_, &ReviewModel::namingAreaChanged, this, &ReviewWindow::askAreaName);
  connect(&model_, &ReviewModel::pendingProfileChanged, this, &ReviewWindow::askProfile);
  connect(&model_, &ReviewModel::pendingOpenChanged, this, &ReviewWindow::askOpen);
  connect(&model_, &ReviewModel::pendingCloseChanged, this, &ReviewWindow::askClose);
  connect(&model_, &ReviewModel::offerQuestionChanged, this, &ReviewWindow::askRestore);
  // Opening the search brings the workbench into view as well as choosing its tab, since the tab
  // alone would stay unseen in a hidden column. Closing the search asks for the keyboard to go
  // back to the pages.
  connect(&model_, &ReviewModel::isSearchPresentedChanged, this, [this] {
    if (model_.isSearchPresented()) {
      settings_->setShowWorkbench(true);
      model_.setWorkbenchTab(WorkbenchTab::find);
    } else {
      model_.requestPageFocus();
    }
  });
  connect(&model_, &ReviewModel::pageFocusRequestChanged, this, [this] {
    // Requests are told apart by number. With 4 handled, a signal that still reads 4 is ignored,
    // and one that reads 5 moves the focus once.
    if (model_.pageFocusRequest() == handledFocusRequest_) return;
    handledFocusRequest_ = model_.pageFocusRequest();
    // The focus moves on a later turn of the event loop, after the handler that asked for it has
    // finished, so focus changes made by that handler do not override it. Visibility is tested at
    // that later moment, because another page of the stack may be in front by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (canvas_ && canvas_->isVisible()) canvas_->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
  });
  // Takes the current number as already handled, so a request made before this window was built
  // does not pull the focus on the next signal.
  handledFocusRequest_ = model_.pageFocusRequest();
  applyTextSize();
  showContent();
  refreshTitle();
}

// The toolbar lives in the host window; it goes with this content (the host may be half gone).
ReviewWindow::~ReviewWindow() { delete toolbar_.data(); }

// Does nothing when no hook was given, so the build methods can mark their spots without testing
// for a tour.
void ReviewWindow::markSpot(QWidget* host, TourSpot spot) const {
  if (hooks_.markSpot) hooks_.markSpot(host, spot);
}

// Turns the start rows into commands for the StartScreen. The row list is told whether the tour
// and check hooks exist. The profile line and the recent documents are filled once here and then
// refreshed by signals from the model.
QWidget* ReviewWindow::buildStart() {
  auto* holder = new QWidget(stack_);
  holder->setObjectName(QStringLiteral("start"));
  paintCanvas(holder);
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  std::vector<StartScreen::Command> commands;
  int tourRow = -1;
  for (const StartRow& row : startRows(static_cast<bool>(hooks_.takeTour), static_cast<bool>(hooks_.onCheckDocument))) {
    std::function<void()> action;
    switch (row.action) {
      case StartRow::Action::open:
        action = [this] { chooseDocument(); };
        break;
      case StartRow::Action::tour:
        action = hooks_.takeTour;
        break;
      case StartRow::Action::batch:
        // "New Batch from a Folder…" asks for the folder at once, in the Batch window.
        action = [this] {
          if (hooks_.openWindow) hooks_.openWindow(QStringLiteral("batch"));
          if (hooks_.chooseBatchDocuments) hooks_.chooseBatchDocuments();
        };
        break;
      case StartRow::Action::check:
        action = hooks_.onCheckDocument;
        break;
      case StartRow::Action::office:
        action = [this] {
          if (hooks_.openWindow) hooks_.openWindow(QStringLiteral("rezi"));
        };
        break;
      case StartRow::Action::settings:
        action = hooks_.openSettings;
        break;
    }
    // The index is taken before the push, so it is the place the row is about to get: with two
    // commands already in the list the tour row gets 2. It stays -1 when there is no tour row.
    if (row.action == StartRow::Action::tour) tourRow = static_cast<int>(commands.size());
    // The shortcut is passed as display text in the platform's own style: Ctrl+O in Qt's notation
    // reads as ⌘O on macOS.
    commands.push_back({row.title, QKeySequence(row.keys).toString(QKeySequence::NativeText), row.prominent, action});
  }
  auto* screen = new StartScreen(
      std::move(commands), [this](const QStringList& paths) { dropFiles(paths); }, holder);
  screen->setDropTitle(tr("Drop a PDF, a scan, an image or an Office file"));
  // Relies on commandRows() keeping the order of the commands passed to the constructor, because
  // the index was counted in that list.
  if (tourRow >= 0) markSpot(screen->commandRows()[static_cast<std::size_t>(tourRow)], TourSpot::takeTour);
  if (hooks_.inviteTour) whenShown(holder, hooks_.inviteTour);
  layout->addWidget(screen, 1);
  // The documents waiting for review, when watched folders delivered some.
  if (hooks_.startExtra) screen->setWaiting(hooks_.startExtra(screen));
  const auto updateProfile = [this, screen] {
    screen->setProfileLine(
        profileLine(QString::fromStdString(model_.chosenProfile().name), model_.chosenProfile().country));
  };
  updateProfile();
  // The screen is the context object of the connection, so the lambda that captures it is
  // disconnected when the screen is destroyed.
  connect(&model_, &ReviewModel::chosenProfileChanged, screen, updateProfile);
  const auto updateRecent = [this, screen] {
    QPointer<ReviewModel> model(&model_);
    // The setting is read again on each refresh. When remembering is off the screen gets an empty
    // list, whatever the model still holds.
    screen->setRecent(settings_->rememberRecentDocuments() ? model_.recentDocuments() : std::vector<QUrl>{},
                      [model](const QUrl& url) {
                        if (!model) return;
                        // The click and the opening can lie apart in time, as the model may first
                        // ask about the current review. Both lambdas therefore hold a guarded
                        // pointer to the model and test it for themselves.
                        model->requestOpen(url.fileName(), [model, url] {
                          if (model) model->open(url);
                        });
                      });
  };
  updateRecent();
  connect(&model_, &ReviewModel::recentDocumentsChanged, screen, updateRecent);
  return holder;
}

// Builds the centre column from top to bottom as banners, page area and page bar, then the sidebar
// and the workbench, and hands all three columns to SplitPanes. The panes are the stack's page
// too: reviewLayout_ and panes_ point at the same widget.
QWidget* ReviewWindow::buildReviewLayout() {
  auto* centre = new QWidget;
  centre->setObjectName(QStringLiteral("centre"));
  auto* column = new QVBoxLayout(centre);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // A withheld export can be kept anyway, in the needs-attention folder beside the export.
  banners_ = new Banners(
      model_, {hooks_.openWindow, hooks_.addToBatch, hooks_.showInFolder, [this] { model_.keepWithheldOutputs(); }},
      centre);
  column->addWidget(banners_);
  auto* pageArea = new QWidget(centre);
  auto* grid = new QGridLayout(pageArea);
  grid->setContentsMargins(0, 0, 0, 0);
  // The page area reads the stored viewing choices itself and follows them when they change.
  viewer_ = new DocumentViewer(&review_.viewer(), settings_->store(), pageArea);
  viewer_->setZoom(state_.zoom());
  // canvas_ is taken from the viewer and not created here, so the viewer has to come first.
  canvas_ = viewer_->interactive();
  canvas_->setObjectName(QStringLiteral("pages"));
  canvas_->setAccessibleName(tr("Pages"));
  // The page view's viewport takes the keyboard too: a screen reader names it as the pages.
  canvas_->viewport()->setAccessibleName(tr("Pages"));
  // Zoom runs in a loop of two values: the state's zoom goes to the viewer through applyZoom, and
  // the scale the viewer arrives at comes back here as the display scale. They are separate
  // properties, so the report does not set the zoom again.
  connect(viewer_, &DocumentViewer::displayScaleChanged, &state_, &ReviewWindowState::setDisplayScale);
  grid->addWidget(viewer_, 0, 0);
  // The tool strip lies over the bottom edge of the pages.
  toolStrip_ = new ToolStrip(model_, pageArea);
  // Shares grid cell 0,0 with the viewer, so it overlaps the pages and takes no height from them.
  // It is added after the viewer and so lies above it.
  grid->addWidget(toolStrip_, 0, 0, Qt::AlignBottom);
  column->addWidget(pageArea, 1);
  markSpot(pageArea, TourSpot::page);
  pageBar_ = new PageBar(state_, *settings_, centre);
  column->addWidget(pageBar_);

  sidebar_ = new PageSidebar(&review_.viewer());
  sidebar_->setAccessibleName(tr("Pages sidebar"));
  // ---- Workbench column
  WorkbenchHooks workbenchHooks;
  workbenchHooks.settings = settings_->store().get();
  // The workbench does not open the sheet itself: it sets the state, and sheetChanged brings
  // showSheet into play.
  workbenchHooks.openFinishSheet = [this] { state_.setSheet(Sheet::finish); };
  workbenchHooks.batchReview = [this] { return model_.batchReview().has_value(); };
  workbenchHooks.showInFolder = hooks_.showInFolder;
  workbenchHooks.profiles = hooks_.profiles;
  workbenchHooks.profileStore = hooks_.profileStore;
  workbenchHooks.renameValue = [this](const std::string& value) { state_.setRenamingValue(value); };
  auto* workbench = new Workbench(model_, std::move(workbenchHooks));
  markSpot(workbench->progress(), TourSpot::progress);
  // ---- End of workbench column
  // The workbench widens with the text: at the largest size its tabs stay on one row and its
  // values keep their names.
  panes_ = new SplitPanes(
      QStringLiteral("review"), SplitPaneWidths::review().withInspectorScaled(SplitPanes::textScale()),
      QStringLiteral("showSidebar"), QStringLiteral("showWorkbench"), sidebar_, centre, workbench, settings_->store());
  // The stored settings are the source for which panes show. Code that wants a column opened
  // changes the setting, as the search handler does with setShowWorkbench, and the panes follow.
  connect(settings_.get(), &WindowSettings::panesChanged, panes_, [this] {
    panes_->setShowsSidebar(settings_->showSidebar());
    panes_->setShowsInspector(settings_->showWorkbench());
  });
  for (auto changed : {&WindowSettings::drawingChanged, &WindowSettings::viewModeChanged})
    connect(settings_.get(), changed, viewer_, &DocumentViewer::reloadSettings);
  connect(&state_, &ReviewWindowState::zoomChanged, this, &ReviewWindow::applyZoom);
  return panes_;
}

QWidget* ReviewWindow::currentView() const { return stack_->currentWidget(); }

// Maps the phase to one of four contents and turns the stack to it. It runs for each phase change,
// including those that keep the same content, so one-time work hangs on the comparison with the
// previous content_.
void ReviewWindow::showContent() {
  const Phase& phase = model_.phase();
  const WindowContent content = contentFor(phase);
  if (content == WindowContent::reading) {
    // The progress view is built on entering the reading content. Later reading phases just pass
    // on the numbers: going from page 3 of 12 to page 4 of 12 calls setPage(4, 12) on the same
    // widget. Deleting a null reading_ is harmless.
    if (content_ != WindowContent::reading || reading_ == nullptr) {
      delete reading_;
      reading_ = new ReadingView(
          model_, [this] { model_.loads().cancel(); }, readingHolder_);
      readingHolder_->layout()->addWidget(reading_);
    } else {
      reading_->setPage(phase.page, phase.of);
    }
  } else if (reading_ != nullptr) {
    // Once reading is over the view goes at once, and the pointer is cleared so that reading()
    // does not hand out a dead widget.
    delete reading_;
    reading_ = nullptr;
  }
  if (content == WindowContent::failure) failure_->setMessage(QString::fromStdString(phase.message));
  // Must be worked out before content_ is overwritten; after that the two are equal and entering
  // would be false each time.
  const bool entering = content_ != content;
  content_ = content;
  switch (content) {
    case WindowContent::start:
      stack_->setCurrentWidget(start_);
      break;
    case WindowContent::reading:
      stack_->setCurrentWidget(readingHolder_);
      break;
    case WindowContent::failure:
      stack_->setCurrentWidget(failure_);
      break;
    case WindowContent::review:
      stack_->setCurrentWidget(reviewLayout_);
      break;
  }
  // The toolbar belongs to the review layout only.
  if (toolbar_) toolbar_->setVisible(content == WindowContent::review);
  // Zoom and focus are applied on entry alone, so a phase change within the review layout does not
  // take the keyboard from the field in use. The call is queued so that it runs after the stack
  // has turned and the handlers of this signal are done.
  if (entering && content == WindowContent::review) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          applyZoom();
          if (canvas_->isVisible()) canvas_->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
  }
}

// Built afresh from the model on each call, including the count of what is left to review. That
// count is the reason frequent signals go through scheduleTitle.
QString ReviewWindow::titleText() const {
  const QString title = WindowTitles::title(model_.documentName());
  const QString subtitle = WindowTitles::subtitle(
      model_.phase(), model_.currentIndex(), static_cast<std::int64_t>(model_.units().size()), model_.toReviewCount());
  return WindowTitles::joined(title, subtitle);
}

void ReviewWindow::scheduleTitle() { title_.schedule(); }

void ReviewWindow::refreshTitle() {
  // Drops a refresh that is still waiting, since this one already shows the latest state.
  title_.cancel();
  if (!host_) return;
  // The placeholder shows the edited mark while decisions are not exported yet. Each of these goes
  // to the window system even when it is unchanged, and the title is refreshed on every turn of the
  // page: only what changed is set.
  const bool modified = model_.hasUnexportedChanges();
  // Qt replaces the [*] with the platform's mark while the window is flagged as modified. The
  // title is set before the flag because Qt expects the placeholder to be there when the flag is
  // raised.
  const QString title = titleText() + (modified ? QStringLiteral("[*]") : QString());
  if (host_->windowTitle() != title) host_->setWindowTitle(title);
  if (host_->isWindowModified() != modified) host_->setWindowModified(modified);
  if (!host_->windowFilePath().isEmpty()) host_->setWindowFilePath(QString());
  // No proxy icon here: the full path is the title's tooltip.
  const auto& url = model_.documentURL();
  // A document without a URL, or with one that is not a local file, gives an empty text, which
  // clears the tooltip left by the document before it.
  const QString tip = url && url->isLocalFile() ? url->toLocalFile() : QString();
  if (host_->toolTip() != tip) host_->setToolTip(tip);
}

void ReviewWindow::applyZoom() {
  // The viewer works the magnification out for its size and reports it as the display scale.
  if (viewer_ != nullptr) viewer_->setZoom(state_.zoom());
}

// Scales from the application's font and not the widget's own, so a repeated call does not
// compound: with a scale of 1.2, a 10 point font becomes 12 points each time.
void ReviewWindow::applyTextSize() {
  const TextSize size = textSizeFor(settings_->textSizeStep());
  QFont font = QApplication::font();
  font.setPointSizeF(font.pointSizeF() * size.fontScale);
  setFont(font);
  // The toolbar sits in the host window, outside this widget's children, so it does not inherit
  // the font set here.
  if (toolbar_) toolbar_->setFont(font);
}

// With a router hook the whole list goes there and nothing more happens here. Otherwise, of three
// dropped files, all three are noted as a set and the first is put to the model for opening. A
// single file is not noted as a set.
void ReviewWindow::dropFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  if (hooks_.routeFiles) {
    hooks_.routeFiles(paths);
    return;
  }
  if (paths.size() > 1) review_.noteDroppedDocuments(paths);
  const QUrl url = QUrl::fromLocalFile(paths.front());
  QPointer<ReviewModel> model(&model_);
  QPointer<LiveReview> review(&review_);
  const QString path = paths.front();
  // The model may run this after a question has been answered, so it carries its own copy of the
  // path and a guarded pointer to the review, and does nothing if the review has gone.
  model_.requestOpen(url.fileName(), [review, path] {
    if (review) review->open(path);
  });
}

// The hook replaces the panel entirely. Without it the chosen path goes through dropFiles, so it
// meets the same routing and the same confirmation as a dropped file. A cancelled panel gives an
// empty path and changes nothing.
void ReviewWindow::chooseDocument() {
  if (hooks_.chooseDocument) {
    hooks_.chooseDocument();
    return;
  }
  const QString path = QFileDialog::getOpenFileName(this, tr("Open a Document"), QString(),
                                                    tr("Documents (*.pdf *.png *.jpg *.jpeg *.tif *.tiff *.heic)"));
  if (!path.isEmpty()) dropFiles({path});
}

void ReviewWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags that carry local files are taken, and only they light the window up.
  if (!hasLocalFile(event->mimeData())) return;
  // Accepting the enter event is what makes Qt send this widget the leave and drop events that put
  // the ring out again.
  event->acceptProposedAction();
  ring_->setTargeted(true);
}

void ReviewWindow::dragLeaveEvent(QDragLeaveEvent* /*event*/) { ring_->setTargeted(false); }

void ReviewWindow::dropEvent(QDropEvent* event) {
  // The ring goes out before the data is looked at, so the early return below cannot leave it lit.
  ring_->setTargeted(false);
  if (!hasLocalFile(event->mimeData())) return;
  event->acceptProposedAction();
  collectDroppedURLs(*event->mimeData(), [this](const QStringList& paths) { dropFiles(paths); });
}

void ReviewWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The ring is in no layout, so it is fitted to the window by hand, then raised to stay above
  // siblings.
  ring_->setGeometry(rect());
  ring_->raise();
}

// Makes the dialog match the state's sheet. An earlier sheet is put away first, then an empty
// value ends the method and any other value builds a new dialog.
void ReviewWindow::showSheet() {
  if (sheet_) {
    // hide() does not emit finished, so replacing a sheet does not clear the new value in the
    // state. Deletion is deferred because this method can be running inside the old dialog's own
    // finished signal.
    sheet_->hide();
    sheet_->deleteLater();
  }
  const auto& which = state_.sheet();
  if (!which) return;
  QDialog* dialog = nullptr;
  switch (*which) {
    case Sheet::markPages:
      dialog = new MarkPagesSheet(state_, this);
      break;
    case Sheet::goToPage:
      dialog = new GoToPageSheet(state_, this);
      break;
    case Sheet::finish: {
      // ---- Finish sheet: planned here, exported by the model.
      FinishSheet::Callbacks callbacks;
      // The callbacks hold the model, not the window: a sheet destroyed with the window still
      // leaves its draft with a live model.
      ReviewModel* model = &model_;
      callbacks.onExport = [model](FinishPlan plan) { model->exportPlan(std::move(plan)); };
      callbacks.onReview = [model] { model->selectNextToReview(1); };
      // The draft goes in when the sheet is built and comes back through keepDraft, so the choices
      // outlive the dialog, which is made anew each time.
      callbacks.draft = model_.finishDraft();
      callbacks.keepDraft = [model](FinishDraft draft) { model->setFinishDraft(std::move(draft)); };
      // The values list shows the chosen project's placeholders while the sheet is open.
      callbacks.onProjectChosen = [model](std::optional<std::string> project) {
        model->setPlaceholderProject(std::move(project));
      };
      auto* finish =
          new FinishSheet(model_.makeFinishContext(), std::make_shared<FinishEnvironment>(model_.exportServices()),
                          std::move(callbacks), this);
      // What the sheet shows follows the review while it is open.
      for (auto changed :
           {&ReviewModel::unitsChanged, &ReviewModel::valueGroupsChanged, &ReviewModel::handlingChanged,
            &ReviewModel::rulesChanged, &ReviewModel::entitiesChanged, &ReviewModel::chosenProfileChanged}) {
        // The sheet is the context object, so these connections end when it is destroyed and the
        // captured pointer is not used after that.
        connect(&model_, changed, finish, [model, finish] { finish->setContext(model->makeFinishContext()); });
      }
      dialog = finish;
      break;
    }
  }
  sheet_ = dialog;
  dialog->setWindowModality(Qt::WindowModal);
  // Closing the sheet any way clears the model's property.
  connect(dialog, &QDialog::finished, this, [this, dialog] {
    // Clears the state only while this dialog is the current one. If the finish sheet has already
    // taken the place of the go-to-page sheet, a late finish of the older one must not close its
    // successor. When the value is cleared, showSheet runs again and disposes of the dialog.
    if (sheet_ == dialog) state_.setSheet(std::nullopt);
  });
  dialog->open();
}

// ---- Value picker
void ReviewWindow::showValuePicker() {
  // One picker at a time: valuePicker_ is a guarded pointer that turns null when the picker is
  // destroyed, and from then on a new one can open.
  if (valuePicker_ || canvas_ == nullptr) return;
  valuePicker_ = openValuePicker(model_, *canvas_);
}
// ---- End of value picker

void ReviewWindow::showRenameSheet() {
  if (renameSheet_) renameSheet_->deleteLater();
  // An empty value means the renaming is over. The dialog's finished handler sets it, and the
  // signal brings control back here, where the sheet has just been marked for deletion.
  if (!state_.renamingValue()) return;
  auto* dialog = new RenamePlaceholderSheet(
      model_, *state_.renamingValue(), [this] { state_.setRenamingValue(std::nullopt); }, this);
  connect(dialog, &QDialog::finished, this, [this] { state_.setRenamingValue(std::nullopt); });
  renameSheet_ = dialog;
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
}

// Prepares a window-modal warning that deletes itself on closing. The caller adds the buttons,
// connects to finished and then calls open(), in that order. The guarded alert_ follows the newest
// box and turns null once that box is destroyed.
QMessageBox* ReviewWindow::makeAlert(const QString& title, const QString& message) {
  auto* box = new QMessageBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->setWindowTitle(title);
  // The question is repeated as the main text because macOS does not show the window title of a
  // message box.
  box->setText(title);
  box->setInformativeText(message);
  box->setIcon(QMessageBox::Warning);
  alert_ = box;
  return box;
}

// Runs on each change of the area being named, including the reset when the dialog finishes, which
// stops at the first check.
void ReviewWindow::askAreaName() {
  const auto area = model_.namingArea();
  if (!area) return;
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("nameArea"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(tr("Name this area"));
  auto* layout = new QVBoxLayout(dialog);
  auto* message =
      new QLabel(tr("A signature, a paragraph: what you will look for in the Values tab. The name is for this "
                    "review only; it is not saved with it or written into the report."),
                 dialog);
  message->setWordWrap(true);
  layout->addWidget(message);
  auto* field = new QLineEdit(dialog);
  field->setAccessibleName(tr("Name"));
  const auto known = model_.areaNames().find(*area);
  // An area that already has a name starts with it in the field, so the same dialog serves for
  // renaming.
  if (known != model_.areaNames().end()) field->setText(known->second);
  layout->addWidget(field);
  auto* buttons = new QDialogButtonBox(dialog);
  buttons->addButton(tr("Name"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, field] {
    // The name has to be stored before accept(): accepting emits finished, whose handler clears
    // the area, and this check would then find nothing to name. The area is read again from the
    // model because it may have changed while the dialog was open.
    if (const auto current = model_.namingArea()) model_.nameArea(*current, field->text());
    dialog->accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // Finished covers both buttons and Escape, so the model is not left with an area still waiting
  // for a name.
  connect(dialog, &QDialog::finished, this, [this] { model_.setNamingArea(std::nullopt); });
  dialog->open();
}

// Asks before a change of profile, since the new reading throws the decisions away. The chosen
// profile stays as it is until the destructive button is clicked.
void ReviewWindow::askProfile() {
  const auto& pending = model_.pendingProfile();
  if (!pending) return;
  const QString name = QCoreApplication::translate("Profiles", pending->name.c_str());
  auto* box = makeAlert(tr("Read this document again under %1?").arg(name),
                        tr("A profile decides the resolution pages are read at and what the detectors look for, so the "
                           "document has to be read again. Every decision made so far is discarded."));
  QAbstractButton* again = box->addButton(tr("Read Again and Discard"), QMessageBox::DestructiveRole);
  box->addButton(tr("Cancel"), QMessageBox::RejectRole);
  connect(box, &QMessageBox::finished, this, [this, box, again] {
    const auto chosen = model_.pendingProfile();
    // The conditions are tested when the answer comes, not when the question was put. If an
    // analysis or an export has begun in the meantime, the click merely drops the pending profile.
    if (box->clickedButton() == again && chosen && !model_.isAnalysing() &&
        !model_.phase().is(Phase::Kind::exporting)) {
      model_.setPendingProfile(std::nullopt);
      // The copy in chosen is what makes this work, as the pending value has just been cleared.
      model_.setChosenProfile(*chosen);
      return;
    }
    model_.setPendingProfile(std::nullopt);
  });
  box->open();
}

// Sorts the pending open by its reason. Replacing a review and losing decisions have their own
// questions; a running export and the remaining case share the box below, with wording picked by
// the exporting flag.
void ReviewWindow::askOpen() {
  const auto& pending = model_.pendingOpen();
  if (!pending) return;
  const bool exporting = pending->reason == ReviewModel::PendingOpenReason::exporting;
  if (pending->reason == ReviewModel::PendingOpenReason::replacesReview) {
    askReplaceReview(pending->name);
    return;
  }
  if (pending->reason == ReviewModel::PendingOpenReason::losesDecisions) {
    askDiscardReview(pending->name);
    return;
  }
  auto* box = makeAlert(
      exporting ? tr("Stop the export and open %1?").arg(pending->name)
                : tr("Open %1 without saving your recent decisions?").arg(pending->name),
      exporting ? tr("Nothing of this export is written if it stops now.")
                : tr("This document's earlier review is still on offer, so what you decided since opening it has not "
                     "been saved. Restore or start fresh first to keep it."));
  QAbstractButton* go =
      box->addButton(exporting ? tr("Stop and Open") : tr("Open Without Saving"), QMessageBox::DestructiveRole);
  box->setDefaultButton(box->addButton(tr("Cancel"), QMessageBox::RejectRole));
  answerPendingOpen(box, go);
}

// Shared ending of the open questions. It connects before it opens the box, and the box is still
// alive in the handler because deletion on close is deferred.
void ReviewWindow::answerPendingOpen(QMessageBox* box, QAbstractButton* go) {
  connect(box, &QMessageBox::finished, this, [this, box, go] {
    if (box->clickedButton() == go) {
      model_.proceedWithPendingOpen();
    } else if (model_.pendingOpen()) {
      // Cancel and Escape arrive here. Clearing the value lets a later request start clean, and
      // the signal it causes ends at the first check in askOpen.
      model_.setPendingOpen(std::nullopt);
    }
  });
  box->open();
}

void ReviewWindow::askReplaceReview(const QString& name) {
  // Both names go in through one arg call, which fills the places in a single pass. With two
  // chained calls, a file named "a%2.pdf" would have its own %2 replaced by the second name.
  auto* box = makeAlert(tr("Open %1 in place of %2?").arg(name, model_.documentName()),
                        tr("Your decisions on %1 are kept: open it again to go on where you left off. No exported "
                           "file holds them yet.")
                            .arg(model_.documentName()));
  box->setObjectName(QStringLiteral("replaceQuestion"));
  QAbstractButton* go = box->addButton(tr("Open"), QMessageBox::AcceptRole);
  // Return keeps the review: going to another document is never the unthinking answer.
  box->setDefaultButton(box->addButton(tr("Cancel"), QMessageBox::RejectRole));
  answerPendingOpen(box, go);
}

// The name belongs to the model's pending open, so it is used while the texts are built and not
// captured by the answer, which can come when the pending value has gone.
void ReviewWindow::askDiscardReview(const QString& name) {
  const QString current = model_.documentName();
  auto* box = makeAlert(tr("Discard the review of %1?").arg(current),
                        tr("Your decisions on %1 are in no exported file, and Calverin could not save them to go "
                           "on later. Opening %2 discards them; export first to keep them.")
                            .arg(current, name));
  box->setObjectName(QStringLiteral("discardQuestion"));
  QAbstractButton* go = box->addButton(tr("Discard and Open"), QMessageBox::DestructiveRole);
  box->setDefaultButton(box->addButton(tr("Cancel"), QMessageBox::RejectRole));
  answerPendingOpen(box, go);
}

// pendingClose is a plain flag: true asks, and the reset to false after the answer comes back here
// and returns at once.
void ReviewWindow::askClose() {
  if (!model_.pendingClose()) return;
  // Two situations end in the same question. While an earlier review is still on offer, new
  // decisions are held back from saving; without such an offer, the text says that saving failed.
  const bool unsaved = model_.resumeOffer().has_value();
  auto* box = makeAlert(
      tr("Close %1 without saving your recent decisions?").arg(model_.documentName()),
      unsaved ? tr("This document's earlier review is still on offer, so what you decided since opening it has not "
                   "been saved. Restore or start fresh first to keep it.")
              : tr("Your review of this document could not be saved, so closing it loses your decisions. Export "
                   "first to keep them."));
  box->setObjectName(QStringLiteral("closeQuestion"));
  QAbstractButton* close = box->addButton(tr("Close Without Saving"), QMessageBox::DestructiveRole);
  box->setDefaultButton(box->addButton(tr("Cancel"), QMessageBox::RejectRole));
  connect(box, &QMessageBox::finished, this, [this, box, close] {
    if (box->clickedButton() == close) {
      model_.proceedWithPendingClose();
    } else if (model_.pendingClose()) {
      model_.setPendingClose(false);
    }
  });
  box->open();
}

// Three ways out: restore, start fresh, or put the question away. Not Now and Escape call neither
// operation, so the offer itself stays open and just the question ends.
void ReviewWindow::askRestore() {
  if (!model_.offerQuestion()) return;
  auto* box =
      makeAlert(tr("Restore your earlier review first?"),
                tr("This document has a saved review you haven't restored, and nothing you decide is saved over "
                   "it until you answer. Restoring brings back its decisions; starting fresh deletes it and "
                   "saves from here."));
  QAbstractButton* restore = box->addButton(tr("Restore"), QMessageBox::AcceptRole);
  QAbstractButton* fresh = box->addButton(tr("Start Fresh"), QMessageBox::DestructiveRole);
  box->addButton(tr("Not Now"), QMessageBox::RejectRole);
  connect(box, &QMessageBox::finished, this, [this, box, restore, fresh] {
    if (box->clickedButton() == restore) {
      model_.restoreResumeSnapshot();
    } else if (box->clickedButton() == fresh) {
      model_.declineResumeOffer();
    }
    // Runs after each of the three answers and comes last, once the chosen operation has been
    // carried out.
    model_.setOfferQuestion(false);
  });
  box->open();
}

}  // namespace calverin::app
