/*
 * Puts a start screen and a three-pane working layout in one stack and switches between them by
 * whether the model holds documents. User actions call the BatchModel, and its signals, connected
 * late in the constructor, bring the window up to date or open its dialogs. The profile question
 * and the export sheet follow state kept in the model, so the end of each dialog writes that state
 * back. Panes must be built before the toolbar, menu and signals that reach them. Without a host
 * window there is no toolbar or menu, and the methods here check for that.
 */
#include "Batch/Views/BatchWindow.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "Batch/Views/BatchMenu.h"
#include "Batch/Views/BatchPieces.h"
#include "Batch/Views/BatchToolbar.h"
#include "Batch/Views/DocumentList.h"
#include "Batch/Views/EntityMap.h"
#include "Batch/Views/ExportItem.h"
#include "Batch/Views/ExportSummary.h"
#include "Batch/Views/Messages.h"
#include "Batch/Views/NoticeBar.h"
#include "Batch/Views/ValueInspector.h"
#include "Common/Model/Plural.h"
#include "Common/Views/Design/SplitPanes.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Window/StartScreen.h"
#include "Review/Views/Finish/FinishSheet.h"

namespace calverin::app {

namespace fs = std::filesystem;

namespace {
// SplitPanes receives both keys in build(), while the static layout reads and writes them
// directly, so the two layouts share one stored choice.
const QString kShowSidebar = QStringLiteral("batchShowSidebar");
const QString kShowInspector = QStringLiteral("batchShowInspector");
}  // namespace

// The order of steps matters: settings and staticRender_ are settled before build(), which reads
// both, and the model's signals are connected once the widgets they update exist. A null host
// leaves toolbar_ and menu_ null for the window's whole life.
BatchWindow::BatchWindow(BatchModel& model, BatchWindowHooks hooks, QMainWindow* host, UndoManager* undo,
                         QWidget* parent)
    : QWidget(parent), model_(model), hooks_(std::move(hooks)), host_(host), undo_(undo) {
  setObjectName(QStringLiteral("batchWindow"));
  setAcceptDrops(true);
  // Later code dereferences the settings without a check, so a default store fills the gap.
  if (!hooks_.settings) hooks_.settings = std::make_shared<QSettings>();
  staticRender_ = isStaticRender(parent) || (host && isStaticRender(host));
  build();
  if (host_) {
    // Toolbar and menu each get a copy of the same four callbacks. A toggle made in either one
    // therefore runs through this window's setters, which refresh both.
    const BatchPanels panels{[this] { return showsSidebar(); }, [this](bool on) { setShowsSidebar(on); },
                             [this] { return showsInspector(); }, [this](bool on) { setShowsInspector(on); }};
    BatchToolbar::Hooks bar;
    bar.returnToBatch = hooks_.returnToBatch;
    bar.profileStore = hooks_.profileStore;
    bar.profiles = hooks_.profiles;
    bar.reasonCodes = hooks_.reasonCodes;
    bar.evidenceSavePanel = hooks_.evidenceSavePanel;
    bar.panels = panels;
    toolbar_ = new BatchToolbar(model_, *host_, std::move(bar), this);
    BatchMenu::Hooks menu;
    menu.newBatch = hooks_.newBatch;
    menu.exportAll = [this] { exportAll(); };
    menu.panels = panels;
    menu_ = new BatchMenu(model_, *host_, std::move(menu), this);
    // The shared Edit menu undoes the batch while this window is key; only alone does it need its own.
    auto* bar2 = host_->menuBar();
    // Only menus directly under the menu bar count, so a nested menu that happens to carry the
    // same object name does not suppress the window's own Edit menu.
    const bool sharedEdit = bar2->findChild<QMenu*>(QStringLiteral("edit"), Qt::FindDirectChildrenOnly) != nullptr;
    if (undo_ && !sharedEdit) {
      auto* edit = bar2->addMenu(tr("Edit"));
      // The undo manager is the receiver of the action, so Qt drops the connection by itself if
      // the manager is destroyed first.
      auto* undoAction = edit->addAction(tr("Undo"), undo_.data(), &UndoManager::undo);
      undoAction->setShortcut(QKeySequence::Undo);
      auto* redoAction = edit->addAction(tr("Redo"), undo_.data(), &UndoManager::redo);
      redoAction->setShortcut(QKeySequence::Redo);
      connect(undo_.data(), &UndoManager::changed, this, [this, undoAction, redoAction] {
        undoAction->setEnabled(undo_->canUndo());
        undoAction->setText(undo_->canUndo() ? tr("Undo %1").arg(undo_->undoActionName()) : tr("Undo"));
        redoAction->setEnabled(undo_->canRedo());
        redoAction->setText(undo_->canRedo() ? tr("Redo %1").arg(undo_->redoActionName()) : tr("Redo"));
      });
    }
    // The export item belongs to the toolbar and so exists only with a host; the two spots further
    // down are in panes that are built either way.
    if (hooks_.markSpot) hooks_.markSpot(toolbar_->exportItem(), TourSpot::batchExport);
  }
  // ---- Tour spots: the document list and the map of values.
  if (hooks_.markSpot) {
    hooks_.markSpot(documents_, TourSpot::batchDocuments);
    hooks_.markSpot(column_, TourSpot::batchMap);
  }
  // ---- end Tour spots
  // Each time the window opens it hands its undo manager to the model.
  if (undo_) model_.setUndoManager(undo_);

  // One list can hold these signals because their member pointers have the same type. A signal
  // with other parameters needs a connect call of its own.
  for (auto signal : {&BatchModel::documentsChanged, &BatchModel::entitiesVersionChanged,
                      &BatchModel::chosenProfileChanged, &BatchModel::outcomesChanged, &BatchModel::phaseChanged}) {
    connect(&model_, signal, this, &BatchWindow::refresh);
  }
  connect(&model_, &BatchModel::exportProblemChanged, this, &BatchWindow::refreshProblem);
  connect(&model_, &BatchModel::pendingProfileChanged, this, &BatchWindow::askForPendingProfile);
  connect(&model_, &BatchModel::isFinishingChanged, this, &BatchWindow::presentExportSheet);
  // Signals report only later changes, so a model that already holds documents or an export
  // problem has to be shown by these direct calls.
  refresh();
  refreshProblem();
}

// ---- Layout

void BatchWindow::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  outer->addWidget(stack_);

  // Empty state: the notices above the start screen.
  emptyState_ = new QWidget(stack_);
  auto* empty = new QVBoxLayout(emptyState_);
  empty->setContentsMargins(0, 0, 0, 0);
  empty->setSpacing(0);
  emptyMessages_ = new Messages(model_, emptyState_);
  empty->addWidget(emptyMessages_);
  // The button goes straight to the model's chooser. Files dropped on the start screen are turned
  // into paths and take the same dropped() route as files dropped on the window.
  start_ = new StartScreen(
      {{tr("Choose Documents or a Folder…"), batch::keys("Ctrl+Shift+O"), true, [this] { model_.chooseDocuments(); }}},
      [this](const QStringList& files) {
        std::vector<fs::path> paths;
        for (const QString& f : files) paths.emplace_back(f.toStdString());
        dropped(paths);
      },
      emptyState_);
  start_->setDropTitle(tr("Drop a set of documents, or a folder"));
  // Every label of this window shows its text as written; the start screen's are plain already.
  for (auto* label : start_->findChildren<QLabel*>()) {
    // Text that Qt would guess to be rich keeps its format, since plain format would show its tags
    // literally.
    if (!Qt::mightBeRichText(label->text())) label->setTextFormat(Qt::PlainText);
  }
  empty->addWidget(start_, 1);
  stack_->addWidget(emptyState_);

  // Working layout: documents | map of values | inspector.
  const auto openInReview = hooks_.openInReview;
  // The three panes are made without a parent; whichever branch runs below places them.
  documents_ = new DocumentList(model_, openInReview, hooks_.showInFolder);
  column_ = buildMainColumn();
  inspector_ = new ValueInspector(model_, openInReview);
  // This branch leaves panes_ null, and the visibility getters and setters use exactly that to
  // tell the two layouts apart.
  if (staticRender_) {
    // Drawn into a picture: a plain row, the sidebar always shown.
    working_ = new QWidget(stack_);
    auto* row = new QHBoxLayout(working_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    documents_->setParent(working_);
    documents_->setFixedWidth(300);
    row->addWidget(documents_);
    row->addWidget(new Rule(Qt::Vertical, working_));
    row->addWidget(column_, 1);
    auto* divider = new Rule(Qt::Vertical, working_);
    row->addWidget(divider);
    inspector_->setParent(working_);
    inspector_->setFixedWidth(340);
    row->addWidget(inspector_);
    // With nothing stored yet the inspector counts as shown.
    const bool shown = hooks_.settings->value(kShowInspector, true).toBool();
    divider->setVisible(shown);
    inspector_->setVisible(shown);
  } else {
    // Above the standard text size the inspector starts at its narrowest: the values table needs
    // the room more than the inspector's wrapped lines do.
    SplitPaneWidths widths = SplitPaneWidths::batch();
    // At a text scale of 1.25, for example, the ideal width drops to the minimum; at 1.0 it stays
    // as batch() gave it.
    if (SplitPanes::textScale() > 1.0) widths.inspectorIdeal = widths.inspectorMin;
    panes_ = new SplitPanes(QStringLiteral("batch.inspector"), widths, kShowSidebar, kShowInspector, documents_,
                            column_, inspector_, hooks_.settings, stack_);
    // With both layouts reachable through working_, refresh() and showsWorkingLayout() need not
    // know which one was built.
    working_ = panes_;
  }
  stack_->addWidget(working_);
}

// Stacks notices, export problem, export summary and map from top to bottom. Only the map has a
// stretch factor, so it takes the spare height and shrinks when a notice appears above it.
QWidget* BatchWindow::buildMainColumn() {
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("mainColumn"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  messages_ = new Messages(model_, column);
  layout->addWidget(messages_);
  // Keeps the problem's place between the notices and the summary, so refreshProblem() can add a
  // bar later without working out a position in the column.
  problemHolder_ = new QWidget(column);
  auto* holder = new QVBoxLayout(problemHolder_);
  holder->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(problemHolder_);
  summary_ = new ExportSummary(model_, hooks_.showInFolder, column);
  layout->addWidget(summary_);
  // The map asks for the inspector through the window's setter, so that the toolbar and menu
  // toggles follow.
  map_ = new EntityMap(
      model_, [this] { setShowsInspector(true); }, hooks_.reasonCodes, column);
  layout->addWidget(map_, 1);
  return column;
}

bool BatchWindow::showsWorkingLayout() const { return stack_->currentWidget() == working_; }

// Without split panes this answers the stored choice, true when none is stored, and not what is
// drawn.
bool BatchWindow::showsSidebar() const {
  return panes_ ? panes_->showsSidebar() : hooks_.settings->value(kShowSidebar, true).toBool();
}
bool BatchWindow::showsInspector() const {
  return panes_ ? panes_->showsInspector() : hooks_.settings->value(kShowInspector, true).toBool();
}

void BatchWindow::setShowsSidebar(bool shown) {
  if (panes_) {
    panes_->setShowsSidebar(shown);
  } else {
    hooks_.settings->setValue(kShowSidebar, shown);  // the static layout shows it anyway
  }
  // Toolbar and menu read the state back through the callbacks given to them, so they are
  // refreshed after the change. Both may still be null while the constructor runs, or for good
  // without a host.
  if (toolbar_) toolbar_->refresh();
  if (menu_) menu_->refresh();
}

void BatchWindow::setShowsInspector(bool shown) {
  if (panes_) {
    panes_->setShowsInspector(shown);
  } else {
    hooks_.settings->setValue(kShowInspector, shown);
    // The static layout has no SplitPanes to react to the setting, so the pane is shown or hidden
    // by hand.
    inspector_->setVisible(shown);
  }
  if (toolbar_) toolbar_->refresh();
  if (menu_) menu_->refresh();
}

QTableView* BatchWindow::table() const { return map_->table(); }
BatchValuesTable* BatchWindow::values() const { return map_->values(); }
QLineEdit* BatchWindow::searchField() const { return toolbar_ ? toolbar_->searchField() : nullptr; }

// ---- Title, forms and notices

QString BatchWindow::title(const BatchModel& model) {
  if (model.documents().empty()) return tr("Batch");
  // The first document alone names the set: with /work/case-12/a.pdf in front the title is
  // "case-12", even if later documents lie in other folders.
  return batch::qs(model.documents().front().url.parent_path().filename().string());
}

QString BatchWindow::subtitle(const BatchModel& model) {
  // refresh() takes the empty text as a sign to leave out the dash after the title.
  if (model.documents().empty()) return {};
  const auto n = static_cast<long long>(model.documents().size());
  const long long undecided = model.undecidedCount();
  // Open decisions outrank the reading phase. Three documents with five undecided occurrences give
  // "3 documents · 5 to decide" even during analysis; with none undecided the phase chooses
  // between "reading the set" and "every occurrence decided".
  if (undecided > 0) {
    return Plural::format(tr("{0, plural, one {# document} other {# documents}} · {1} to decide"), {n, undecided});
  }
  // While the set is still being read, values may yet come: nothing is decided for them.
  if (model.phase().is(BatchModel::Phase::Kind::analysing))
    return Plural::format(tr("{0, plural, one {# document} other {# documents}} · reading the set"), {n});
  return Plural::format(tr("{0, plural, one {# document} other {# documents}} · every occurrence decided"), {n});
}

// Five signals end here, and everything is worked out anew from the model, so it does not matter
// which of them arrives first or how often.
void BatchWindow::refresh() {
  const bool working = !model_.documents().empty();
  stack_->setCurrentWidget(working ? working_ : emptyState_);
  if (host_) {
    const QString sub = subtitle(model_);
    // A full title reads "case-12 — 3 documents · 5 to decide"; an empty set gives plain "Batch".
    host_->setWindowTitle(sub.isEmpty() ? title(model_) : title(model_) + QStringLiteral(" — ") + sub);
  }
  // Set even while the start screen is hidden, so the line is right when the set becomes empty
  // again.
  start_->setProfileLine(tr("Profile: %1").arg(BatchToolbar::displayName(model_.chosenProfile())));
  summary_->setVisible(!model_.outcomes().empty());
  // The toolbar and its search field come with the working layout.
  if (toolbar_) toolbar_->setShown(working);
}

void BatchWindow::refreshProblem() {
  if (problem_) {
    // Dismiss changes the model, whose signal can lead back here while the bar's own button is
    // still handling the click. Deleting the bar at once would pull it from under that call, so it
    // is hidden now and deleted from the event loop.
    problem_->hide();
    problem_->deleteLater();
    problem_ = nullptr;
  }
  if (!model_.exportProblem()) return;
  problem_ = new NoticeBar(*model_.exportProblem(), DesignSystem::danger(), problemHolder_);
  // Dismissing only clears the model's problem; the bar goes away through the signal that follows.
  problem_->addAction(tr("Dismiss"), [this] { model_.setExportProblem(std::nullopt); });
  problemHolder_->layout()->addWidget(problem_);
}

// ---- Profile change

void BatchWindow::askForPendingProfile() {
  if (!model_.pendingProfile()) {
    if (profileConfirmation_) {
      auto* box = profileConfirmation_.data();
      // close() emits finished, and that handler runs before close() returns. Clearing the member
      // first lets it find nothing left to clear, and the local pointer keeps the box reachable
      // for the last two calls.
      profileConfirmation_ = nullptr;
      box->close();
      box->deleteLater();
    }
    return;
  }
  // A further signal while the question is on screen must not stack a second box on top of it.
  if (profileConfirmation_) return;
  const QString name = BatchToolbar::displayName(*model_.pendingProfile());
  auto* box = new QMessageBox(QMessageBox::Warning, tr("Read the set again under %1?").arg(name),
                              tr("A profile decides the resolution pages are read at and what the detectors look for, "
                                 "so every document in the set is read again. Every decision made so far is "
                                 "discarded."),
                              QMessageBox::NoButton, host_ ? static_cast<QWidget*>(host_.data()) : this);
  box->setObjectName(QStringLiteral("readAgain"));
  // The profile name is free text, so a name such as "<b>A</b>" has to appear as written.
  box->setTextFormat(Qt::PlainText);
  // The constructor put the question in the title and the explanation in the body. From here the
  // body asks the question too, and the explanation moves to the smaller text below it.
  box->setText(tr("Read the set again under %1?").arg(name));
  box->setInformativeText(
      tr("A profile decides the resolution pages are read at and what the detectors look for, so "
         "every document in the set is read again. Every decision made so far is discarded."));
  auto* again = box->addButton(tr("Read Again and Discard"), QMessageBox::DestructiveRole);
  again->setProperty("role", QStringLiteral("destructive"));
  auto* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
  // Enter and Escape both lead to Cancel, so discarding the decisions takes a deliberate choice.
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  profileConfirmation_ = box;
  QPointer<QPushButton> confirm = again;
  connect(box, &QDialog::finished, this, [this, box, confirm] {
    // Closing the box by its frame or from code leaves another button, or none, as the clicked
    // one, and so counts as not confirmed.
    const bool confirmed = confirm && box->clickedButton() == confirm.data();
    // Only this box's own entry is cleared, not that of a newer box opened in the meantime.
    if (profileConfirmation_ == box) profileConfirmation_ = nullptr;
    box->deleteLater();
    // Applied only while a profile is still pending and the batch is not busy (the model checks);
    // the pending one is cleared in every case.
    model_.readAgain(confirmed);
  });
  box->open();
}

// ---- Export

void BatchWindow::exportAll() {
  // With a toolbar the export item runs the export. Without one the steps follow here: the page
  // review is handed back before the flag is set, because the flag's signal is what draws up the
  // sheet's context.
  if (toolbar_) {
    toolbar_->exportItem()->exportAll();
    return;
  }
  if (!model_.canExport()) return;
  if (hooks_.returnToBatch) hooks_.returnToBatch();
  model_.setIsFinishing(true);
}

void BatchWindow::presentExportSheet() {
  // The signal also fires when the flag goes back to false, which must not open a sheet.
  if (!model_.isFinishing()) return;
  const auto context = model_.makeFinishContext();
  // The answer may come long after this call, so it holds a guarded pointer and does nothing once
  // the window is gone.
  QPointer<BatchWindow> self(this);
  auto answer = [self](std::optional<FinishPlan> plan) {
    if (!self) return;
    // Cleared for a cancelled sheet as well as for a plan, so that the next export can raise the
    // flag again and be noticed.
    self->model_.setIsFinishing(false);
    if (!plan) return;
    // Decisions made in a page review while the sheet was open belong in this export.
    if (self->hooks_.returnToBatch) self->hooks_.returnToBatch();
    self->model_.exportPlan(std::move(*plan));
  };
  if (hooks_.presentExportSheet) {
    hooks_.presentExportSheet(context, answer);
  } else {
    presentFinishSheet(context, std::move(answer));
  }
}

void BatchWindow::presentFinishSheet(const FinishContext& context,
                                     std::function<void(std::optional<FinishPlan>)> answer) {
  // Answered exactly once, however the sheet closes.
  auto once = std::make_shared<std::function<void(std::optional<FinishPlan>)>>(std::move(answer));
  auto reply = [once](std::optional<FinishPlan> plan) {
    if (!*once) return;
    // Moved out and emptied before the call, so a reply made from inside the callback is already
    // too late.
    auto callback = std::move(*once);
    *once = nullptr;
    callback(std::move(plan));
  };
  FinishSheet::Callbacks callbacks;
  callbacks.onCancel = [reply] { reply(std::nullopt); };
  callbacks.onExport = [reply](FinishPlan plan) { reply(std::move(plan)); };
  callbacks.chooseFolder = hooks_.chooseExportFolder;
  auto* sheet = new FinishSheet(context, std::make_shared<FinishEnvironment>(model_.services()), std::move(callbacks),
                                host_ ? static_cast<QWidget*>(host_.data()) : this);
  sheet->setObjectName(QStringLiteral("batchFinishSheet"));
  // The sheet deletes itself on closing, and finishSheet_, a QPointer, then becomes null without
  // further work.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  // What the sheet counts follows the batch while it is open.
  BatchModel* model = &model_;
  for (auto changed :
       {&BatchModel::documentsChanged, &BatchModel::entitiesVersionChanged, &BatchModel::chosenProfileChanged,
        &BatchModel::reasonCodeChanged, &BatchModel::valueReasonCodesChanged, &BatchModel::pageReviewsChanged}) {
    // The sheet is the context object, so these connections end with it and no update reaches a
    // deleted sheet.
    connect(model, changed, sheet, [model, sheet] { sheet->setContext(model->makeFinishContext()); });
  }
  // Queued: Export closes the sheet before it hands over its plan, and the plan must win.
  connect(
      sheet, &QDialog::finished, this, [reply] { reply(std::nullopt); }, Qt::QueuedConnection);
  finishSheet_ = sheet;
  sheet->open();
}

// ---- Undo and drops

void BatchWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each time the window opens it hands its undo manager to the model.
  if (undo_) model_.setUndoManager(undo_);
}

void BatchWindow::setDropTarget(bool on) {
  isDropTarget_ = on;
  start_->setDropTargeted(on);
}

void BatchWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Leaving the event unaccepted means that Qt sends no drop for this drag. Any URL passes here;
  // whether it is a local file is settled in dropEvent().
  if (!event->mimeData()->hasUrls()) return;
  event->acceptProposedAction();
  setDropTarget(true);
}

void BatchWindow::dragLeaveEvent(QDragLeaveEvent* event) {
  QWidget::dragLeaveEvent(event);
  setDropTarget(false);
}

void BatchWindow::dropEvent(QDropEvent* event) {
  // Qt sends no leave event after a drop, so the highlight is taken off here, ahead of the early
  // return below.
  setDropTarget(false);
  std::vector<fs::path> files;
  for (const QUrl& url : event->mimeData()->urls()) {
    // A web link dropped together with one local file yields one path; a link alone yields none,
    // and the drop is then left unaccepted.
    if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
  }
  if (files.empty()) return;
  event->acceptProposedAction();
  dropped(files);
}

// Both drop routes meet here. The model gets the Office hook along with the files, so the sorting
// is left to it.
void BatchWindow::dropped(const std::vector<fs::path>& files) { model_.addDropped(files, hooks_.openOfficeFiles); }

}  // namespace calverin::app
