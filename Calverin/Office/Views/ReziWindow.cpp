/*
 * Builds the Office Files window once in the constructor and afterwards redraws it from the model.
 * User actions call model operations; the model's signals come back to rebuild(), which refreshes
 * the title, toolbar, file list, bars and document column, then checks whether a preview has to
 * start. Changes in the window's own state take a shorter path through rebuildDocument(). Because
 * redrawing sets the same controls the user operates, the code keeps such updates from being taken
 * for user input. The window also owns an undo list, which it lends to the model when shown and
 * takes back on destruction.
 */
#include "Office/Views/ReziWindow.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QUrl>
#include <QTextEdit>
#include <QAction>
#include <QResizeEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/SplitPanes.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Window/StartScreen.h"
#include "Common/Views/Window/WindowFocus.h"
#include "Office/Views/DocumentPane.h"
#include "Office/Views/OfficeViewKit.h"
#include "Office/Views/OfficeWording.h"
#include "Office/Views/RestoreView.h"
#include "Office/Views/ReziWorkbench.h"

namespace calverin::app {

namespace {

using Mode = ReziModel::Mode;
// The order here is the order of the buttons in the toolbar strip, and rebuild() walks the same
// array to update them. A mode left out would get no button.
constexpr Mode kModes[] = {Mode::inspect, Mode::clean, Mode::pseudonymize, Mode::restore};

const QString kShowWorkbench = QStringLiteral("reziShowWorkbench");
const QString kShowSidebar = QStringLiteral("reziShowSidebar");

// The Office window kit's own helpers, so a neighbour compiled with this file finds the same ones.
using office::fileName;
using office::words;

QWidget* barFrame(QWidget* parent) {
  auto* bar = new QWidget(parent);
  setFill(bar, DesignSystem::panel());
  return bar;
}

// The button's text is only a cross sign, so the accessible name gives a screen reader a word to
// speak. Each caller connects the click to its own model operation.
QToolButton* dismissButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(QStringLiteral("✕"));
  button->setAutoRaise(true);
  button->setToolTip(words(QStringLiteral("Dismiss")));
  button->setAccessibleName(words(QStringLiteral("Dismiss")));
  return button;
}

using office::plainToolTip;
using office::revealInFolder;

}  // namespace

// The model must not be null: it is dereferenced at once for the window state and the child views.
// The order of construction matters, since state_ has to exist before the document column and the
// workbench take references to it, and rebuild() may run only when every widget is in place.
ReziWindow::ReziWindow(ReziModel* model, std::shared_ptr<QSettings> settings, QWidget* parent, MarkTourSpot markSpot)
    : QMainWindow(parent), model_(model), settings_(std::move(settings)), markSpot_(std::move(markSpot)) {
  // A main window always starts as a window of its own. Inside the app's scene window it must be
  // a plain child: as a window it is never shown there, and screen readers find nothing in it.
  if (parent) setWindowFlag(Qt::Window, false);
  setObjectName(QStringLiteral("rezi"));
  state_ = std::make_unique<OfficeWindowState>(*model_);
  setWindowTitle(words(QStringLiteral("Office Files")));
  setMinimumSize(960, 600);
  setAcceptDrops(true);

  buildToolbar();
  auto* sidebar = buildFileList();
  auto* document = buildDocumentColumn();

  // --- workbench ---
  workbench_ = new ReziWorkbench(*model_, *state_);
  if (markSpot_) markSpot_(workbench_, TourSpot::officeWorkbench);
  auto* workbench = workbench_;

  // SplitPanes holds the shown or hidden state of the two side columns; this window keeps no copy
  // and asks it each time through showsSidebar() and showsWorkbench().
  panes_ = new SplitPanes(QStringLiteral("office"), SplitPaneWidths::office(), kShowSidebar, kShowWorkbench, sidebar,
                          document, workbench, settings_);
  columns_ = panes_;
  // Connected only now because the handlers use panes_, which did not exist while buildToolbar()
  // created the buttons.
  connect(sidebarButton_, &QToolButton::toggled, this, [this](bool on) { setShowsSidebar(on); });
  connect(workbenchButton_, &QToolButton::toggled, this, [this](bool on) { setShowsWorkbench(on); });

  // The start screen's actions only change the model. Adding files or entering Restore mode then
  // makes rebuild() swap this screen for the columns.
  auto* start =
      new StartScreen({{words(QStringLiteral("Open an Office File…")), {}, true, [this] { model_->chooseFiles(); }},
                       {words(QStringLiteral("Restore an Answer…")),
                        {},
                        false,
                        [this] {
                          if (model_->mode() != Mode::restore) model_->setMode(Mode::restore);
                        }}},
                      [this](const QStringList& files) {
                        std::vector<std::filesystem::path> urls;
                        for (const QString& file : files) urls.emplace_back(file.toStdString());
                        if (!urls.empty()) model_->add(urls);
                      });

  // The start screen is shared with the review window; its drop title, shown and read out, names
  // Office files here.
  start->setDropTitle(words(QStringLiteral("Drop a Word, Excel or LibreOffice file")));
  empty_ = start;

  // Announcements go to a live status label, read out by the screen reader.
  live_ = new QLabel(this);
  live_->setTextFormat(Qt::PlainText);  // announcements name files and values
  live_->setAccessibleName(words(QStringLiteral("Status")));
  statusBar();
  statusBar()->addWidget(live_, 1);

  stack_ = new QStackedWidget(this);
  stack_->addWidget(empty_);
  stack_->addWidget(columns_);
  setCentralWidget(stack_);

  // The loop works because these signals all share one member pointer type; a signal with another
  // signature needs its own connect. Each signal causes a full rebuild, so an operation that emits
  // two of them redraws twice.
  for (auto signal : {&ReziModel::itemsChanged, &ReziModel::selectionChanged, &ReziModel::modeChanged,
                      &ReziModel::dropNoticeChanged, &ReziModel::projectChanged, &ReziModel::pseudonymOutcomesChanged,
                      &ReziModel::cleanAllChanged, &ReziModel::stopsChanged, &ReziModel::textsChanged,
                      &ReziModel::projectsChanged, &ReziModel::restoreChanged, &ReziModel::exportFolderChanged}) {
    connect(model_, signal, this, &ReziWindow::rebuild);
  }
  // Window state does not affect the file list or the bars, so only the document column and the
  // workbench are redrawn.
  connect(state_.get(), &OfficeWindowState::changed, this, &ReziWindow::rebuildDocument);
  // Each change the model records is its own undo step: the group closes on the next turn.
  for (auto signal : {&ReziModel::itemsChanged, &ReziModel::projectChanged}) {
    connect(model_, signal, this, [this] {
      // The zero timer lets the current operation finish first, so steps it registers after this
      // signal still join the same group. An operation that emits both signals queues two
      // closings. Passing this as the context drops a pending call if the window is destroyed
      // before it runs.
      QTimer::singleShot(0, this, [this] {
        undo_.closeEventGroup();
        refreshUndoActions();
      });
    });
  }
  undoAction_ = new QAction(words(QStringLiteral("Undo")), this);
  undoAction_->setObjectName(QStringLiteral("undo"));
  undoAction_->setShortcut(QKeySequence::Undo);
  connect(undoAction_, &QAction::triggered, this, [this] {
    undo_.undo();
    refreshUndoActions();
  });
  addAction(undoAction_);
  redoAction_ = new QAction(words(QStringLiteral("Redo")), this);
  redoAction_->setObjectName(QStringLiteral("redo"));
  redoAction_->setShortcut(QKeySequence::Redo);
  connect(redoAction_, &QAction::triggered, this, [this] {
    undo_.redo();
    refreshUndoActions();
  });
  addAction(redoAction_);
  refreshUndoActions();
  // The model asks by raising a flag and emitting cleanAllChanged. The same signal also reports
  // other Clean All changes, so the flag is checked before a dialog opens.
  connect(model_, &ReziModel::cleanAllChanged, this, [this] {
    if (model_->isAskingAboutUndecided()) askAboutUndecided();
  });
  WindowFocus::shared().registerWindow(this, WindowFocus::Kind::office);
  // Over everything, and never in the way of the mouse.
  ring_ = new DropTargetRing(this);
  // The ring belongs to no layout, so it gets its size by hand here and again in resizeEvent().
  ring_->setGeometry(rect());
  ring_->raise();
  // Taken before the first rebuild(), so that updatePreviewKey() finds nothing changed and
  // previewRestarts_ starts from 0.
  previewKey_ = PreviewKey::of(*model_);
  rebuild();
}

// The toolbar: sidebar, the four modes, Add Files and the workbench.
void ReziWindow::buildToolbar() {
  // The object name is how rebuild() finds the toolbar again to hide it; the two strings must stay
  // the same.
  auto* toolbar = addToolBar(words(QStringLiteral("Office Files")));
  toolbar->setObjectName(QStringLiteral("rezi"));
  toolbar->setMovable(false);
  sidebarButton_ = new QToolButton(toolbar);
  sidebarButton_->setText(words(QStringLiteral("Sidebar")));
  sidebarButton_->setAccessibleName(words(QStringLiteral("Sidebar")));
  sidebarButton_->setCheckable(true);
  toolbar->addWidget(sidebarButton_);
  toolbar->addSeparator();
  modes_ = new QButtonGroup(this);
  modes_->setExclusive(true);
  // The four modes sit in one strip, so the tour can point at the picker as a whole.
  auto* picker = new QWidget(toolbar);
  picker->setObjectName(QStringLiteral("modePicker"));
  auto* pickerLayout = rowOn(picker, {0, 0, 0, 0}, 2);
  for (const Mode mode : kModes) {
    auto* button = new QToolButton(picker);
    button->setText(QString::fromStdString(ReziModel::title(mode)));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolTip(
        words(QStringLiteral("Inspect what is hidden, clean it, pseudonymise names, or restore an answer")));
    // The mode's integer value is the button's id. The click handler casts it back to a Mode and
    // modeButton() looks buttons up by it, so the values must be distinct and not negative: Qt
    // reads -1 as a request to assign an id itself.
    modes_->addButton(button, static_cast<int>(mode));
    pickerLayout->addWidget(button);
  }
  toolbar->addWidget(picker);
  if (markSpot_) markSpot_(picker, TourSpot::officeMode);
  // idClicked reports clicks, not setChecked(), so rebuild() can mark the current mode without
  // calling setMode() again.
  connect(modes_, &QButtonGroup::idClicked, this, [this](int id) { model_->setMode(static_cast<Mode>(id)); });
  toolbar->addSeparator();
  auto* add = new QToolButton(toolbar);
  add->setText(words(QStringLiteral("Add Files")));
  add->setAccessibleName(words(QStringLiteral("Add Files")));
  add->setToolTip(words(QStringLiteral("Add Word, Excel or LibreOffice files (%1)"))
                      .arg(QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText)));
  connect(add, &QToolButton::clicked, this, [this] { model_->chooseFiles(); });
  toolbar->addWidget(add);
  workbenchButton_ = new QToolButton(toolbar);
  workbenchButton_->setText(words(QStringLiteral("Workbench")));
  workbenchButton_->setAccessibleName(words(QStringLiteral("Workbench")));
  workbenchButton_->setCheckable(true);
  toolbar->addWidget(workbenchButton_);
}

// The file list column, with Clean All and its progress below the list.
QWidget* ReziWindow::buildFileList() {
  // Created without a parent; the constructor hands the finished column to SplitPanes.
  auto* sidebar = new QWidget;
  auto* sidebarLayout = columnOn(sidebar, {0, 0, 0, 0}, 0);
  sidebarLayout->addWidget(new SectionLabel(words(QStringLiteral("Files"))));
  list_ = new QListWidget(sidebar);
  list_->setAccessibleName(words(QStringLiteral("Files")));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setWordWrap(true);
  list_->setFont(DesignSystem::font(DesignSystem::bodyFont()));
  sidebarLayout->addWidget(list_, 1);
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Clearing and refilling the list also moves the current row, and rebuildingList_ keeps those
    // moves from changing the model's selection. Row -1 means no current row. The upper bound
    // protects the index, since rows map to items by position.
    if (rebuildingList_ || row < 0 || row >= static_cast<int>(model_->items().size())) return;
    model_->setSelection(model_->items()[static_cast<std::size_t>(row)].id);
  });
  connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A right click below the last entry hits no item, which gives row -1 and no menu.
    const int row = list_->row(list_->itemAt(at));
    if (row < 0 || row >= static_cast<int>(model_->items().size())) return;
    // A copy, not a reference: menu.exec() runs its own event loop, during which the model's list
    // may change. Removal goes by id for the same reason, since the row may mean another file by
    // then.
    const ReziModel::Item item = model_->items()[static_cast<std::size_t>(row)];
    QMenu menu(this);
    menu.addAction(words(QStringLiteral("Show in Folder")), this, [item] { revealInFolder(item.url); });
    auto* remove =
        menu.addAction(words(QStringLiteral("Remove from List")), this, [this, id = item.id] { model_->remove(id); });
    // A file being worked on cannot be removed. The state is the one at the moment the menu
    // opened.
    remove->setEnabled(!item.working);
    // For scroll areas Qt gives the position in viewport coordinates, so the viewport has to do
    // the mapping; the list's own mapping would be off by its frame.
    menu.exec(list_->viewport()->mapToGlobal(at));
  });
  // Holds both faces of Clean All: the button while idle, and the bar, label and Stop while
  // running. rebuildList() switches between them.
  cleanAllBar_ = new QWidget(sidebar);
  auto* barLayout = columnOn(cleanAllBar_, {12, 12, 12, 12}, 8);
  cleanAll_ = new QPushButton(words(QStringLiteral("Clean All…")), cleanAllBar_);
  cleanAll_->setToolTip(words(QStringLiteral("Clean and verify every file that is ready, into one folder")));
  connect(cleanAll_, &QPushButton::clicked, this, [this] { model_->requestCleanAll(); });
  progress_ = new QProgressBar(cleanAllBar_);
  progress_->setAccessibleName(words(QStringLiteral("Clean All progress")));
  progressLabel_ = new QLabel(cleanAllBar_);
  progressLabel_->setTextFormat(Qt::PlainText);  // names a file
  stop_ = new QPushButton(words(QStringLiteral("Stop")), cleanAllBar_);
  stop_->setToolTip(words(QStringLiteral("Stop after the file being cleaned; it is finished and verified first.")));
  connect(stop_, &QPushButton::clicked, this, [this] { model_->stopCleanAll(); });
  barLayout->addWidget(cleanAll_);
  barLayout->addWidget(progress_);
  barLayout->addWidget(progressLabel_);
  barLayout->addWidget(stop_);
  sidebarLayout->addWidget(new Rule);
  sidebarLayout->addWidget(cleanAllBar_);
  return sidebar;
}

// The document column: the drop notice, Clean All's summary, and the selected file or restore.
QWidget* ReziWindow::buildDocumentColumn() {
  auto* document = new QWidget;
  auto* documentLayout = columnOn(document, {0, 0, 0, 0}, 0);
  // Both bars are filled and shown or hidden by rebuildBars(). They sit above the content stack,
  // so they stay in view whichever page is showing.
  noticeBar_ = barFrame(document);
  {
    auto* row = rowOn(noticeBar_, {16, 8, 16, 8}, 8);
    noticeText_ = new QLabel(noticeBar_);
    noticeText_->setTextFormat(Qt::PlainText);  // names dropped files as they are named
    noticeText_->setWordWrap(true);
    row->addWidget(noticeText_, 1);
    auto* dismiss = dismissButton(noticeBar_);
    connect(dismiss, &QToolButton::clicked, this, [this] { model_->clearDropNotice(); });
    row->addWidget(dismiss, 0, Qt::AlignTop);
  }
  summaryBar_ = barFrame(document);
  {
    auto* row = rowOn(summaryBar_, {16, 8, 16, 8}, 12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    summaryHeadline_ = new QLabel(summaryBar_);
    summaryDetail_ =
        new QLabel(words(QStringLiteral("Select a file in the list to see what happened to it.")), summaryBar_);
    for (auto* label : {summaryHeadline_, summaryDetail_}) label->setTextFormat(Qt::PlainText);
    texts->addWidget(summaryHeadline_);
    texts->addWidget(summaryDetail_);
    row->addLayout(texts, 1);
    auto* show = new QPushButton(words(QStringLiteral("Show in Folder")), summaryBar_);
    show->setObjectName(QStringLiteral("summaryShow"));
    // Reads the summary at the time of the click instead of capturing it, so the button opens the
    // folder of the latest run and does nothing once the summary is gone.
    connect(show, &QPushButton::clicked, this, [this] {
      if (const auto& summary = model_->cleanAllSummary()) revealInFolder(summary->folder);
    });
    row->addWidget(show, 0, Qt::AlignTop);
    auto* dismiss = dismissButton(summaryBar_);
    connect(dismiss, &QToolButton::clicked, this, [this] { model_->dismissCleanAllSummary(); });
    row->addWidget(dismiss, 0, Qt::AlignTop);
  }
  documentLayout->addWidget(noticeBar_);
  documentLayout->addWidget(summaryBar_);
  content_ = new QStackedWidget(document);
  auto* choose = new QLabel(words(QStringLiteral("Choose a file")));
  choose->setObjectName(QStringLiteral("chooseFile"));
  choose->setTextFormat(Qt::PlainText);
  choose->setAlignment(Qt::AlignCenter);
  choose->setFont(DesignSystem::font(DesignSystem::titleFont()));
  // This must stay the first page: rebuildDocument() selects it as index 0 when no file is
  // selected.
  content_->addWidget(choose);
  documentPane_ = new DocumentPane(*model_, *state_);
  content_->addWidget(documentPane_);
  restoreView_ = new RestoreView(*model_);
  content_->addWidget(restoreView_);
  documentLayout->addWidget(content_, 1);
  return document;
}

// Needed after everything that changes the undo list, because the texts and enabled states are
// copied, not bound. A step named Remove gives "Undo Remove"; an empty name leaves plain "Undo".
void ReziWindow::refreshUndoActions() {
  const QString undoName = QString::fromStdString(undo_.undoActionName());
  const QString redoName = QString::fromStdString(undo_.redoActionName());
  undoAction_->setText(undoName.isEmpty() ? words(QStringLiteral("Undo"))
                                          : words(QStringLiteral("Undo %1")).arg(undoName));
  redoAction_->setText(redoName.isEmpty() ? words(QStringLiteral("Redo"))
                                          : words(QStringLiteral("Redo %1")).arg(redoName));
  undoAction_->setEnabled(undo_.canUndo());
  redoAction_->setEnabled(undo_.canRedo());
}

bool ReziWindow::showsWorkbench() const { return panes_->showsInspector(); }
bool ReziWindow::showsSidebar() const { return panes_->showsSidebar(); }
// The rebuild() brings the toolbar button and its tooltip into line, so calling this from code has
// the same result as pressing the button.
void ReziWindow::setShowsWorkbench(bool shown) {
  panes_->setShowsInspector(shown);
  rebuild();
}
void ReziWindow::setShowsSidebar(bool shown) {
  panes_->setShowsSidebar(shown);
  rebuild();
}

// Gives null for a mode that has no button. rebuild() uses the result unchecked, which holds
// because it asks only for modes in kModes.
QAbstractButton* ReziWindow::modeButton(ReziModel::Mode mode) const { return modes_->button(static_cast<int>(mode)); }

// Redraws everything from the model's current state and is meant to be repeatable: it takes no
// account of which signal led here.
void ReziWindow::rebuild() {
  // Restore mode works without any listed file, so an empty list leads to the start screen only in
  // the other modes.
  const bool empty = model_->items().empty() && model_->mode() != Mode::restore;
  stack_->setCurrentWidget(empty ? empty_ : columns_);
  findChild<QToolBar*>(QStringLiteral("rezi"))->setVisible(!empty);
  const QString subtitle = OfficeText::subtitle(*model_);
  title_ = subtitle.isEmpty() ? words(QStringLiteral("Office Files"))
                              : words(QStringLiteral("Office Files")) + QStringLiteral(" — ") + subtitle;
  setWindowTitle(title_);
  // Inside the app's scene window the title goes on that window.
  if (window() != this) window()->setWindowTitle(title_);
  for (const Mode mode : kModes) {
    auto* button = modeButton(mode);
    const bool current = model_->mode() == mode;
    // In an exclusive group Qt ignores unchecking the button that is checked. Going from Inspect
    // to Restore, the false for Inspect has no effect, and Inspect is released when the loop
    // reaches Restore and checks it.
    button->setChecked(current);
    // The state in words as well as in the pressed look.
    const QString title = QString::fromStdString(ReziModel::title(mode));
    button->setAccessibleName(current ? words(QStringLiteral("%1, current mode")).arg(title) : title);
  }
  // setChecked() would emit toggled, whose handler calls rebuild() again. The blockers hold until
  // this method returns.
  const QSignalBlocker blockSidebar(sidebarButton_);
  const QSignalBlocker blockWorkbench(workbenchButton_);
  sidebarButton_->setChecked(showsSidebar());
  workbenchButton_->setChecked(showsWorkbench());
  // Only writes the key in the platform's notation for the tooltip; changing it here changes the
  // hint, not a key.
  const QString ctrlCmd = QKeySequence(Qt::CTRL | Qt::META | Qt::Key_S).toString(QKeySequence::NativeText);
  sidebarButton_->setToolTip(showsSidebar() ? words(QStringLiteral("Hide the sidebar (%1)")).arg(ctrlCmd)
                                            : words(QStringLiteral("Show the sidebar (%1)")).arg(ctrlCmd));
  const QString ctrlI = QKeySequence(Qt::CTRL | Qt::META | Qt::Key_I).toString(QKeySequence::NativeText);
  workbenchButton_->setToolTip(showsWorkbench() ? words(QStringLiteral("Hide the workbench (%1)")).arg(ctrlI)
                                                : words(QStringLiteral("Show the workbench (%1)")).arg(ctrlI));
  // The preview check comes last, so any signal it causes meets a window that is already up to
  // date.
  rebuildList();
  rebuildBars();
  rebuildDocument();
  updatePreviewKey();
}

// Refills the list from scratch, one row per item in the model's order, which the row handlers
// rely on. The outcome of pseudonymising is looked up by id and stays empty for files that have
// none.
void ReziWindow::rebuildList() {
  rebuildingList_ = true;
  list_->clear();
  int selectedRow = -1;
  for (const auto& item : model_->items()) {
    FileRow row{item, std::nullopt};
    if (const auto it = model_->pseudonymOutcomes().find(item.id); it != model_->pseudonymOutcomes().end()) {
      row.outcome = it->second;
    }
    const QString status = words(OfficeText::statusLine(row));
    auto* entry =
        new QListWidgetItem(fileName(item.url) + (status.isEmpty() ? QString() : QStringLiteral("\n") + status));
    entry->setForeground(DesignSystem::resolve(tintToken(row.tint())));
    entry->setToolTip(plainToolTip(words(OfficeText::rowHelp(item))));
    // The shown text puts the status on a second line; the spoken one joins both with a comma, as
    // in "a.docx, Ready".
    entry->setData(Qt::AccessibleTextRole,
                   status.isEmpty() ? fileName(item.url) : fileName(item.url) + QStringLiteral(", ") + status);
    list_->addItem(entry);
    if (model_->selection() == item.id) selectedRow = list_->count() - 1;
  }
  // If no item matches the selection, selectedRow is still -1, which clears the current row. The
  // flag is lowered only after this call, so restoring the selection is not reported back to the
  // model.
  list_->setCurrentRow(selectedRow);
  rebuildingList_ = false;

  const bool showBar = model_->hasSeveralCleanable() && model_->mode() != Mode::restore;
  cleanAllBar_->setVisible(showBar);
  const auto& progress = model_->cleanAllProgress();
  cleanAll_->setVisible(!progress);
  progress_->setVisible(progress.has_value());
  progressLabel_->setVisible(progress.has_value());
  stop_->setVisible(progress.has_value());
  if (progress) {
    // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum is at least 1.
    // With total 0 the range is 0 to 1; with 3 of 5 done it is 0 to 5 at value 3. The value is
    // capped too, because QProgressBar ignores one outside its range.
    progress_->setRange(0, std::max(1, progress->total));
    progress_->setValue(std::min(progress->done, std::max(1, progress->total)));
    progressLabel_->setText(words(OfficeText::cleanAllLabel(*progress)));
    stop_->setEnabled(!progress->stopping);
  } else {
    const auto candidates = model_->cleanAllCandidates();
    // Undecided files alone are enough to enable the button, since pressing it can lead to the
    // question about them.
    cleanAll_->setEnabled(!candidates.ready.empty() || !candidates.undecided.empty());
  }
}

void ReziWindow::rebuildBars() {
  const auto& notice = model_->dropNotice();
  noticeBar_->setVisible(notice.has_value());
  if (notice) noticeText_->setText(words(QString::fromStdString(*notice)));
  const auto& summary = model_->cleanAllSummary();
  summaryBar_->setVisible(summary.has_value());
  if (summary) {
    summaryHeadline_->setText(words(OfficeText::summaryHeadline(*summary)));
    summaryDetail_->setVisible(OfficeText::summaryNeedsSecondLine(*summary));
    // The folder button appears only when at least one file was cleaned or withheld: 0 cleaned and
    // 1 withheld shows it, 0 and 0 hides it.
    summaryBar_->findChild<QPushButton*>(QStringLiteral("summaryShow"))
        ->setVisible(summary->cleaned + summary->withheld >= 1);
  }
}

// Restore mode takes precedence over a selected file. The workbench is rebuilt in every case, also
// when no file is selected.
void ReziWindow::rebuildDocument() {
  if (model_->mode() == Mode::restore) {
    content_->setCurrentWidget(restoreView_);
    restoreView_->refresh();
  } else if (const auto* item = model_->selectedItem()) {
    content_->setCurrentWidget(documentPane_);
    documentPane_->showFile(item->id);
  } else {
    content_->setCurrentIndex(0);
  }
  workbench_->rebuild();
}

// Starts preview work only when the key differs from the last one seen, so the many rebuilds that
// leave it alone cost nothing here.
void ReziWindow::updatePreviewKey() {
  const PreviewKey key = PreviewKey::of(*model_);
  if (key == previewKey_) return;
  // Stored before any work starts, so that a signal sent straight from readText() or preview()
  // re-enters with an equal key and stops. The counter rises with each new key, even in modes
  // where no preview follows.
  previewKey_ = key;
  ++previewRestarts_;
  // The preview task: in Pseudonymise mode the selected file's text is read, then its preview is
  // brought up to the current mapping. Results come back to the model by id, so a file removed
  // meanwhile is simply not found.
  if (model_->mode() != Mode::pseudonymize || !key.id) return;
  // The preview needs the text first. Once it has been read, textsChanged triggers a rebuild that
  // comes back here, and the next step can follow.
  if (!key.hasText) {
    model_->readText(*key.id);
    return;
  }
  if (key.active) model_->preview(*key.id);
}

// Returns at once; the answer arrives through the finished signal. The name lookup keeps a second
// cleanAllChanged from opening another box while one is up.
void ReziWindow::askAboutUndecided() {
  if (findChild<QMessageBox*>(QStringLiteral("undecided"))) return;
  const auto question = OfficeText::undecidedQuestion(model_->cleanAllCandidates());
  auto* box =
      new QMessageBox(QMessageBox::Question, words(question.title), words(question.title), QMessageBox::NoButton, this);
  box->setObjectName(QStringLiteral("undecided"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->setInformativeText(question.message);
  // Without wording for it the clean button is left out and stays null, so the handler tests the
  // pointer before comparing.
  QPushButton* clean =
      question.cleanButton.isEmpty() ? nullptr : box->addButton(words(question.cleanButton), QMessageBox::AcceptRole);
  QPushButton* decide = box->addButton(words(QStringLiteral("Decide First")), QMessageBox::ActionRole);
  box->addButton(QMessageBox::Cancel);
  connect(box, &QMessageBox::finished, this, [this, box, clean, decide] {
    QAbstractButton* chosen = box->clickedButton();
    // Lowered for every answer, Cancel included, and before the chosen action runs, so a
    // cleanAllChanged from that action does not ask again. Cancel does nothing more.
    model_->setAskingAboutUndecided(false);
    if (clean && chosen == clean)
      model_->cleanAll();
    else if (chosen == decide)
      model_->showFirstUndecided();
  });
  box->open();
}

// The model outlives its windows: it must not keep steps on, or a pointer to, this one's list.
ReziWindow::~ReziWindow() {
  // Another window may have lent the model its own list since, so only this window's list is
  // withdrawn. model_ turns null by itself if the model was destroyed first.
  if (model_ && model_->undoManager() == &undo_) model_->setUndoManager(nullptr);
}

void ReziWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Each time the window is shown: the stored projects, the saved profiles, and its undo list.
  model_->refreshProjects();
  state_->refreshProfiles();
  // The window shown last provides the list, so the model's steps go to that window's Undo and
  // Redo.
  model_->setUndoManager(&undo_);
}

void ReziWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Without acceptance Qt sends no drop, so dragged text or other content without URLs never
  // reaches dropEvent().
  if (!event->mimeData()->hasUrls()) return;
  event->acceptProposedAction();
  ring_->setTargeted(true);
}

void ReziWindow::dragLeaveEvent(QDragLeaveEvent* /*event*/) { ring_->setTargeted(false); }

void ReziWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // A resize can arrive while the constructor is still running, before the ring exists.
  if (!ring_) return;
  ring_->setGeometry(rect());
  ring_->raise();
}

void ReziWindow::dropEvent(QDropEvent* event) {
  // A drop ends the drag without a leave event, so the highlight has to be taken off here as well.
  ring_->setTargeted(false);
  std::vector<std::filesystem::path> urls;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) urls.emplace_back(url.toLocalFile().toStdString());
  }
  if (!urls.empty()) model_->add(urls);
  event->acceptProposedAction();
}

}  // namespace calverin::app
