// The Batch window; see BatchWindow.h.
#include "Batch/BatchWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <calverin/kit/Evidence/OutputFolder.h>

#include "Design/DesignSystem.h"
#include "Design/ViewPieces.h"
#include "Finish/EvidenceMenu.h"
#include "Finish/FinishSheet.h"
#include "Commands/MenuFill.h"
#include "Models/Commands/ReasonCodeMenu.h"
#include "Models/Profiles/ReasonCodeStore.h"
#include "Design/SplitPanes.h"
#include "Tour/TourAnchors.h"

namespace calverin::app {

namespace fs = std::filesystem;
using BatchPhase = BatchModel::Phase;  // the review model's Phase is also in scope

namespace {

// The model keeps its text as UTF-8 std::string. Ids go through here into item data and come back
// with toStdString, so they must survive the round trip unchanged.
QString qs(const std::string& s) { return QString::fromStdString(s); }

QColor tone(const ColorToken& token) { return DesignSystem::resolve(token); }

// Labels here show values found in documents, file and profile names and error texts: what is in
// the file is shown as written, never read as markup ("<b>x</b>" stays those eight characters).
QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}
QLabel* plainLabel(QWidget* parent) { return plainLabel(QString(), parent); }

// A word-wrapped label that asks for the height its text needs at its present width. Inside the
// window's stacked pages a wrapped label otherwise keeps the height of a wider guess, and a long
// sentence (the needs-attention warning) is cut off mid-line.
class WrappingLabel : public QLabel {
public:
  explicit WrappingLabel(QWidget* parent) : WrappingLabel(QString(), parent) {}
  WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
  }
  // Use this instead of setText once the label is on screen: new text at an unchanged width brings
  // no resize event, so the minimum height would still be that of the old text.
  void setWrappedText(const QString& text) {
    setText(text);
    fit();
  }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    fit();
  }

private:
  // Sets the minimum height to what the text needs at this width. It can go down as well as up:
  // text needing 48 pixels when narrow and 16 when wide gets each in turn. Setting it only when it
  // differs keeps a resize from starting another round of layout for nothing. heightForWidth gives
  // a negative number when there is no answer, and that is skipped.
  void fit() {
    if (width() <= 0) return;
    const int needed = heightForWidth(width());
    if (needed > 0 && needed != minimumHeight()) setMinimumHeight(needed);
  }
};

// A notice: its text and a Dismiss button, tinted as a problem or as information.
QWidget* noticeRow(const QString& text, bool problem, std::function<void()> dismiss, QWidget* parent) {
  auto* row = new QFrame(parent);
  row->setObjectName(QStringLiteral("notice"));
  // Without this the row would not paint its own background, and the tint put into the palette
  // below would not show.
  row->setAutoFillBackground(true);
  QPalette p = row->palette();
  QColor fill = tone(problem ? DesignSystem::danger() : DesignSystem::accent());
  fill.setAlphaF(0.12f);
  p.setColor(QPalette::Window, fill);
  row->setPalette(p);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(12, 6, 12, 6);
  auto* label = new WrappingLabel(text, row);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(label, 1);
  auto* button = new QPushButton(BatchWindow::tr("Dismiss"), row);
  // Several notices can be up at once, each with a Dismiss button, so the accessible name carries
  // the notice's text to tell them apart.
  button->setAccessibleName(BatchWindow::tr("Dismiss: %1").arg(text));
  // The row is the connection's context, so the callback can't run once the row is gone.
  QObject::connect(button, &QPushButton::clicked, row, [dismiss] { dismiss(); });
  layout->addWidget(button);
  return row;
}

// Empties a layout for refilling. takeAt hands over the item but not the widget inside it, so both
// have to be disposed of; it returns null when the layout is empty, which ends the loop.
void clearLayout(QVBoxLayout* layout) {
  while (auto* item = layout->takeAt(0)) {
    // Hidden at once: until it is deleted, a removed notice would still be drawn under its successor.
    if (auto* w = item->widget()) {
      w->hide();
      // Deletion has to wait for the event loop: dismissing a notice can lead to refreshNotices
      // while the notice's own button is still delivering its click, and deleting it there would
      // pull the sender away.
      w->deleteLater();
    }
    delete item;
  }
}

// The action is tied to the life of `parent`, not only of the button, so `parent` must be a real
// object and whatever the action captures must last as long as it does.
QPushButton* button(const QString& text, QWidget* parent, std::function<void()> action) {
  auto* b = new QPushButton(text, parent);
  b->setAccessibleName(text);
  QObject::connect(b, &QPushButton::clicked, parent, [action] { action(); });
  return b;
}

}  // namespace

// ---- The map's table

BatchValuesTable::BatchValuesTable(BatchModel& model, QObject* parent) : QAbstractTableModel(parent), model_(model) {
  // Once per change of the values; a filter keystroke or a sort reuses what was made for them.
  connect(&model_, &BatchModel::entitiesChanged, this, [this] {
    // The list was replaced under the rows: none is shown until they are rebuilt.
    beginResetModel();
    rows_.reset();
    endResetModel();
  });
  // The model's two signals split the work: entitiesChanged above only drops the old rows, while
  // this one builds the new ones from the values as they now stand.
  connect(&model_, &BatchModel::entitiesVersionChanged, this, &BatchValuesTable::valuesChanged);
  connect(&model_, &BatchModel::filterChanged, this, &BatchValuesTable::rebuildRows);
  // The Code column alone reads the model live.
  const auto codes = [this] {
    // Only the cells of one column are announced, so the selection and scroll position survive,
    // which a reset would lose. With 5 rows the range is rows 0 to 4; with none the last row would
    // be -1, so nothing is sent.
    if (rowTotal() > 0) emit dataChanged(index(0, code), index(static_cast<int>(rowTotal()) - 1, code));
  };
  connect(&model_, &BatchModel::valueReasonCodesChanged, this, codes);
  connect(&model_, &BatchModel::reasonCodeChanged, this, codes);
  valuesChanged();
}

// Dropping the rows forces rebuildRows to read the values again. The filter and sort paths call
// rebuildRows directly and keep them.
void BatchValuesTable::valuesChanged() {
  rows_.reset();
  rebuildRows();
}

// Brings the visible rows in line with the filter and the sort order. The rows are made from the
// model's values only when there are none; otherwise they are just filtered and ordered again. The
// selection is pruned after the reset has ended, because writing it to the model sends signals
// whose handlers read this table, and they must find the finished rows.
void BatchValuesTable::rebuildRows() {
  beginResetModel();
  if (!rows_) rows_ = std::make_unique<batch::MapRows>(model_.entities());
  rows_->rebuild(model_.filter(), sortOrder_);
  endResetModel();
  if (auto pruned = rows_->prunedSelection(model_.selectedValues())) model_.setSelectedValues(std::move(*pruned));
}

int BatchValuesTable::rowCount(const QModelIndex& parent) const {
  // A valid parent asks for the children of a cell. A flat table has none, and answering 0 keeps
  // views from treating it as a tree.
  return parent.isValid() ? 0 : static_cast<int>(rowTotal());
}
int BatchValuesTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnTotal; }

QVariant BatchValuesTable::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case value:
      return tr("Value");
    case category:
      return tr("Category");
    case documents:
      return tr("Documents");
    case occurrences:
      return tr("Occurrences");
    case decision:
      return tr("Decision");
    case code:
      return tr("Code");
    default:
      return {};
  }
}

QVariant BatchValuesTable::data(const QModelIndex& index, int role) const {
  // A view can still hold an index from before the rows were replaced by fewer, so the row is
  // checked against the present total before it is read.
  if (!index.isValid() || index.row() >= static_cast<int>(rowTotal())) return {};
  const auto& e = row(static_cast<std::size_t>(index.row()));
  // The id is given for whichever column is asked. It is how the window gets from a table row back
  // to a value, since row numbers change with every sort and filter.
  if (role == Qt::UserRole) return qs(e.id);
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case value: {
        QString text = batch::batchLabel(e);
        // The count is added only from two spellings up: a value with 3 shows its label followed
        // by "3 spellings", one with a single spelling shows the label alone.
        if (e.spellings.size() >= 2)
          text += QStringLiteral("  ") + tr("%1 spellings").arg(static_cast<qint64>(e.spellings.size()));
        return text;
      }
      case category:
        return batch::categoryName(e.category);
      case documents:
        return static_cast<qint64>(e.documentIDs().size());
      case occurrences:
        return static_cast<qint64>(e.occurrenceCount());
      case decision:
        return batch::decisionLabel(e);
      case code: {
        // This is the code that applies to the value, which may come from the batch's default. The
        // colour chosen further down tells the two apart: full ink when the value has an entry of
        // its own, the faintest ink otherwise.
        const auto c = model_.reasonCode(e.id);
        return c ? qs(*c) : QStringLiteral("—");
      }
      default:
        return {};
    }
  }
  // A screen reader that rests on the first column hears the decision too, without having to move
  // across the row.
  if (role == Qt::AccessibleTextRole && index.column() == value) {
    return batch::batchLabel(e) + QStringLiteral(", ") + batch::decisionLabel(e);
  }
  if (role == Qt::ForegroundRole) {
    if (index.column() == decision) return tone(e.approved ? DesignSystem::inkSecondary() : DesignSystem::warning());
    if (index.column() == category) return tone(DesignSystem::inkSecondary());
    if (index.column() == code) {
      return tone(model_.valueReasonCodes().contains(e.id) ? DesignSystem::ink() : DesignSystem::inkTertiary());
    }
  }
  if (role == Qt::ToolTipRole && index.column() == category) return batch::categoryName(e.category);
  if (role == Qt::TextAlignmentRole && (index.column() == documents || index.column() == occurrences)) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  return {};
}

// Puts the chosen column in front of the earlier ones instead of replacing them, so earlier
// choices go on settling ties. The view calls this when the sort indicator changes.
void BatchValuesTable::sort(int column, Qt::SortOrder order) {
  using C = batch::SortKey::Column;
  C key;
  switch (column) {
    case value:
      key = C::value;
      break;
    case category:
      key = C::category;
      break;
    case documents:
      key = C::documents;
      break;
    case occurrences:
      key = C::occurrences;
      break;
    case decision:
      key = C::decision;
      break;
    default:
      return;  // the Code column does not sort
  }
  const bool ascending = order == Qt::AscendingOrder;
  // A column may stand in the order only once, so its old entry goes before the new one is put
  // first. Sorting by category and then by occurrences gives occurrences, category; choosing
  // category again gives category, occurrences.
  std::erase_if(sortOrder_, [&](const batch::SortKey& k) { return k.column == key; });
  sortOrder_.insert(sortOrder_.begin(), batch::SortKey{key, ascending});
  rebuildRows();
}

// ---- The window

BatchWindow::BatchWindow(BatchModel& model, BatchWindowHooks hooks, QMainWindow* host, UndoManager* undo,
                         QWidget* parent)
    : QWidget(parent), model_(model), hooks_(std::move(hooks)), host_(host), undo_(undo) {
  setAcceptDrops(true);
  // build() passes the settings on to the panes, so a default store has to exist before it runs. A
  // caller can supply its own store to keep this window's layout apart.
  if (!hooks_.settings) hooks_.settings = std::make_shared<QSettings>();
  // Made before build(), which hands it to the table view and sorts it at once. It also connects
  // to the model here, ahead of the window's own connections below.
  values_ = new BatchValuesTable(model_, this);
  build();
  // Toolbar and menu belong to the host window. Without a host neither exists, so their members
  // stay null and the refresh methods have to test for that. Both come after build() because their
  // actions use the panes.
  if (host_) {
    buildToolbar();
    buildMenu();
  }
  // ---- Tour spots: the document list, the centre column and the export control.
  TourAnchors::shared().attach(documentList_, TourSpot::batchDocuments);
  // Widget 1 of the splitter is the centre column, by the order in which build() hands the three
  // panes over.
  TourAnchors::shared().attach(panes_->splitter()->widget(1), TourSpot::batchMap);
  if (exportButton_) TourAnchors::shared().attach(exportButton_, TourSpot::batchExport);
  // ---- end Tour spots
  // Each time the window opens it hands its undo manager to the model.
  if (undo_) model_.setUndoManager(undo_);

  // Whatever changes, the whole window is redrawn from the model, so no signal needs to know which
  // parts it touches. Direct connections run in the order they were made: for a change of values
  // or filter the table has already rebuilt its rows when refresh counts them. Connecting these
  // before the table exists would show the old count.
  for (auto signal :
       {&BatchModel::phaseChanged, &BatchModel::documentsChanged, &BatchModel::entitiesVersionChanged,
        &BatchModel::outcomesChanged, &BatchModel::exportProblemChanged, &BatchModel::messagesChanged,
        &BatchModel::pageReviewsChanged, &BatchModel::chosenProfileChanged, &BatchModel::isStoppingChanged,
        &BatchModel::keyWrittenChanged, &BatchModel::exportsFolderChanged, &BatchModel::dismissedSuggestionsChanged,
        &BatchModel::nameSuggestionsChanged, &BatchModel::selectedValuesChanged, &BatchModel::filterChanged}) {
    connect(&model_, signal, this, &BatchWindow::refresh);
  }
  // These three touch only the toolbar's reason code button, so the full refresh is spared; the
  // table listens for code changes itself.
  for (auto signal :
       {&BatchModel::reasonCodeChanged, &BatchModel::reasonCodeSetChanged, &BatchModel::valueReasonCodesChanged}) {
    connect(&model_, signal, this, &BatchWindow::refreshReasonCode);
  }
  connect(&model_, &BatchModel::pendingProfileChanged, this, &BatchWindow::askForPendingProfile);
  connect(&model_, &BatchModel::confirmingRemainingChanged, this, &BatchWindow::askForRemaining);
  // The model's finishing flag opens the export sheet, whoever raised it. The answer lowers the
  // flag again, which sends this same signal, and the first test makes that second call do
  // nothing.
  connect(&model_, &BatchModel::isFinishingChanged, this, [this] {
    if (!model_.isFinishing()) return;
    const auto context = model_.makeFinishContext();
    QPointer<BatchWindow> self(this);
    auto answer = [self](std::optional<FinishPlan> plan) {
      // The sheet can outlive the window or answer late, so the window is held weakly and an
      // answer that comes after it is gone is dropped.
      if (!self) return;
      // The flag is lowered for a cancel as well as for a plan. If it stayed up, the next request
      // to export would be no change and might open no sheet. The export starts only after it is
      // down.
      self->model_.setIsFinishing(false);
      if (plan) self->model_.exportPlan(std::move(*plan));
    };
    // A caller can put its own sheet in place of the built-in one; it gets the same context and
    // must call the same answer.
    if (hooks_.presentExportSheet) {
      hooks_.presentExportSheet(context, answer);
    } else {
      presentFinishSheet(context, std::move(answer));
    }
  });
  // No signal has arrived yet, so the first state is drawn by hand.
  refresh();
}

// Page 0 is the empty state and page 1 the panes, in the order build() adds them; refresh()
// chooses between them by whether there are documents.
bool BatchWindow::showsWorkingLayout() const { return stack_->currentIndex() == 1; }

QString BatchWindow::title(const BatchModel& model) {
  if (model.documents().empty()) return tr("Batch");
  // A batch is named after the folder of its first document: "/home/u/Case 12/a.pdf" gives "Case
  // 12", even when later documents come from other folders.
  return qs(model.documents().front().url.parent_path().filename().string());
}

QString BatchWindow::subtitle(const BatchModel& model) {
  if (model.documents().empty()) return {};
  const auto n = static_cast<qint64>(model.documents().size());
  const auto undecided = model.undecidedCount();
  // The first number counts documents and the second occurrences, so "2 documents · 40 to decide"
  // is quite possible.
  if (undecided > 0) return tr("%1 documents · %2 to decide").arg(n).arg(undecided);
  return tr("%1 documents · every occurrence decided").arg(n);
}

// Makes the widgets once and wires them to the model; what they show is filled in by the refresh
// methods. User actions go one way: a widget changes the model, the model signals, and refresh()
// brings the widgets up to date. Handlers here therefore don't touch other widgets to show a
// result.
void BatchWindow::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  outer->addWidget(stack_);

  // Empty state: the notices above the start screen.
  emptyState_ = new QWidget(stack_);
  auto* emptyLayout = new QVBoxLayout(emptyState_);
  emptyNotices_ = new QVBoxLayout;
  emptyLayout->addLayout(emptyNotices_);
  emptyLayout->addStretch(1);
  auto* choose = button(tr("Choose Documents or a Folder…"), emptyState_, [this] { model_.chooseDocuments(); });
  choose->setDefault(true);
  choose->setToolTip(tr("Choose Documents or a Folder… (%1)")
                         .arg(QKeySequence(QStringLiteral("Ctrl+Shift+O")).toString(QKeySequence::NativeText)));
  auto* dropTitle = plainLabel(tr("Drop a set of documents, or a folder"), emptyState_);
  dropTitle->setAlignment(Qt::AlignCenter);
  dropTitle->setFont(DesignSystem::font(DesignSystem::titleFont()));
  auto* profileLine = plainLabel(emptyState_);
  // refresh() finds this label by its object name, as no member points to it, so the name must
  // stay the same in both places.
  profileLine->setObjectName(QStringLiteral("profileLine"));
  profileLine->setAlignment(Qt::AlignCenter);
  emptyLayout->addWidget(dropTitle, 0, Qt::AlignCenter);
  emptyLayout->addWidget(choose, 0, Qt::AlignCenter);
  emptyLayout->addWidget(profileLine, 0, Qt::AlignCenter);
  emptyLayout->addStretch(2);
  stack_->addWidget(emptyState_);

  // Working layout: documents | map of values | inspector.
  documentList_ = new QListWidget;
  documentList_->setAccessibleName(tr("Documents"));
  documentList_->setWordWrap(true);
  documentList_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Choosing a document narrows the map to its values, and clearing the choice lifts that limit.
  // The filter is copied, changed in this one field and set again, so the text, category and
  // decision filters stay as they are. The handlers of the other filters work the same way.
  connect(documentList_, &QListWidget::itemSelectionChanged, this, [this] {
    auto f = model_.filter();
    const auto items = documentList_->selectedItems();
    f.documentID =
        items.isEmpty() ? std::nullopt : std::optional(items.front()->data(Qt::UserRole).toString().toStdString());
    model_.setFilter(f);
  });
  connect(documentList_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    const std::string id = item->data(Qt::UserRole).toString().toStdString();
    for (const auto& d : model_.documents()) {
      // Only a document in the reviewable state opens. Double-clicking one that is unread or
      // failed does nothing, and so does every double-click when no hook is given.
      if (d.id == id && hooks_.openInReview && d.state.kind == kit::BatchDocumentState::Kind::reviewable) {
        hooks_.openInReview(d);
      }
    }
  });
  connect(documentList_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    auto* item = documentList_->itemAt(at);
    if (!item) return;
    const std::string id = item->data(Qt::UserRole).toString().toStdString();
    // The list item carries only an id. The document is looked up afresh, since it can have left
    // the batch since the list was drawn.
    const auto d =
        std::find_if(model_.documents().begin(), model_.documents().end(), [&](const auto& x) { return x.id == id; });
    if (d == model_.documents().end()) return;
    // A copy, because the menu runs its own event loop: the model can replace its documents while
    // the menu is open, which would leave a reference or iterator dangling.
    const kit::BatchDocument document = *d;
    QMenu menu(this);
    if (hooks_.openInReview) {
      menu.addAction(tr("Review Pages"), this, [this, document] { hooks_.openInReview(document); })
          ->setEnabled(document.state.kind == kit::BatchDocumentState::Kind::reviewable);
    }
    if (hooks_.showInFolder) {
      menu.addAction(tr("Show in Folder"), this, [this, document] { hooks_.showInFolder({document.url}); });
      const auto o = model_.outcomes().find(document.id);
      // An outcome can exist without a file having been written, so the entry appears only for the
      // written kind. The file list is copied for the same reason as the document.
      if (o != model_.outcomes().end() && o->second.kind == kit::BatchExport::Outcome::Kind::written) {
        const auto files = o->second.files;
        menu.addAction(tr("Show Written File in Folder"), this, [this, files] { hooks_.showInFolder(files); });
      }
    }
    menu.addSeparator();
    menu.addAction(tr("Remove from Batch"), this, [this, document] { model_.remove(document); })
        ->setEnabled(!model_.phase().isBusy());
    menu.exec(documentList_->viewport()->mapToGlobal(at));
  });

  auto* column = new QWidget;
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->setSpacing(0);
  notices_ = new QVBoxLayout;
  columnLayout->addLayout(notices_);
  problemBar_ = new QFrame(column);
  {
    auto* l = new QHBoxLayout(problemBar_);
    // The member is a plain QLabel pointer, but refreshNotices casts it to WrappingLabel to set
    // its text. This label and the two summary labels must therefore stay of this type.
    problemText_ = new WrappingLabel(problemBar_);
    setInk(problemText_, DesignSystem::danger());
    l->addWidget(problemText_, 1);
    l->addWidget(button(tr("Dismiss"), problemBar_, [this] { model_.setExportProblem(std::nullopt); }));
  }
  columnLayout->addWidget(problemBar_);
  summary_ = new QFrame(column);
  {
    auto* l = new QHBoxLayout(summary_);
    l->setContentsMargins(16, 8, 16, 8);
    auto* texts = new QVBoxLayout;
    summaryLine_ = new WrappingLabel(summary_);
    summaryLine_->setFont(DesignSystem::font(DesignSystem::bodyMediumFont()));
    summaryDetail_ = new WrappingLabel(summary_);
    texts->addWidget(summaryLine_);
    texts->addWidget(summaryDetail_);
    l->addLayout(texts, 1);
    showFolder_ = button(tr("Show in Folder"), summary_, [this] {
      // The folder is read from the model at the click rather than stored in the button, so the
      // latest export's folder is the one shown.
      if (model_.exportsFolder() && hooks_.showInFolder) hooks_.showInFolder({*model_.exportsFolder()});
    });
    l->addWidget(showFolder_, 0, Qt::AlignTop);
  }
  columnLayout->addWidget(summary_);
  suggestions_ = new QFrame(column);
  {
    auto* l = new QHBoxLayout(suggestions_);
    suggestionText_ = plainLabel(suggestions_);
    suggestionText_->setWordWrap(true);
    l->addWidget(suggestionText_, 1);
    l->addWidget(button(tr("Merge"), suggestions_, [this] {
      // Suggestions are shown one at a time, the first visible one. Both buttons read that first
      // one again when clicked, and do nothing if none is left. Once it is merged or dismissed,
      // the next in line takes its place on refresh.
      const auto visible = model_.visibleSuggestions();
      if (!visible.empty()) model_.acceptSuggestion(visible.front());
    }));
    l->addWidget(button(tr("Keep Separate"), suggestions_, [this] {
      const auto visible = model_.visibleSuggestions();
      if (!visible.empty()) model_.dismissSuggestion(visible.front());
    }));
  }
  columnLayout->addWidget(suggestions_);

  auto* filterBar = new QWidget(column);
  {
    auto* l = new QHBoxLayout(filterBar);
    categoryFilter_ = new QComboBox(filterBar);
    categoryFilter_->setAccessibleName(tr("Category"));
    decisionFilter_ = new QComboBox(filterBar);
    decisionFilter_->setAccessibleName(tr("Decision"));
    // The order of these four items is a contract: the item's index picks from the filter's list
    // of decisions when the user chooses, and the filter's decision is cast back to an index in
    // refresh(). An item moved here alone would filter by the wrong decision.
    decisionFilter_->addItem(tr("All decisions"));
    decisionFilter_->addItem(tr("To decide"));
    decisionFilter_->addItem(tr("Redact"));
    decisionFilter_->addItem(tr("Leave visible"));
    shownCount_ = plainLabel(filterBar);
    l->addWidget(categoryFilter_);
    l->addWidget(decisionFilter_);
    l->addStretch(1);
    l->addWidget(shownCount_);
    // `activated` fires only for a choice by the user. refresh() refills and sets both boxes in
    // code, and with a signal for every index change that would write to the filter again and
    // start another refresh.
    connect(decisionFilter_, &QComboBox::activated, this, [this](int i) {
      auto f = model_.filter();
      f.decision = kit::EntityFilter::allDecisions[static_cast<std::size_t>(std::clamp(i, 0, 3))];
      model_.setFilter(f);
    });
    connect(categoryFilter_, &QComboBox::activated, this, [this](int i) {
      auto f = model_.filter();
      const QVariant raw = categoryFilter_->itemData(i);
      // "All categories" is added without data, so its invalid value becomes no category filter at
      // all. The other items carry the category's raw name, which is turned back into the category
      // here.
      f.category = raw.isValid() ? detect::piiCategoryFromRaw(raw.toString().toStdString()) : std::nullopt;
      model_.setFilter(f);
    });
  }
  columnLayout->addWidget(filterBar);

  // Page 0 explains why there is nothing to see and page 1 is the table; refresh() switches by
  // these numbers, so the order of the two addWidget calls matters.
  content_ = new QStackedWidget(column);
  auto* stateBox = new QWidget(content_);
  {
    auto* l = new QVBoxLayout(stateBox);
    l->addStretch(1);
    contentState_ = plainLabel(stateBox);
    contentState_->setAlignment(Qt::AlignCenter);
    contentState_->setWordWrap(true);
    l->addWidget(contentState_);
    // A default filter clears all conditions at once: document, category, decision and text.
    showAll_ = button(tr("Show All Values"), stateBox, [this] { model_.setFilter(kit::EntityFilter{}); });
    l->addWidget(showAll_, 0, Qt::AlignCenter);
    l->addStretch(1);
  }
  content_->addWidget(stateBox);
  table_ = new QTableView(content_);
  table_->setModel(values_);
  table_->setAccessibleName(tr("Values found across every document"));
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Rows are chosen with the arrows; Tab leaves the map for the next control instead of walking
  // every cell of every value.
  table_->setTabKeyNavigation(false);
  // Sorting is switched on before the indicator is placed, so that placing it also sorts the
  // model. The map thus opens with the most frequent values on top.
  table_->setSortingEnabled(true);
  table_->horizontalHeader()->setSortIndicator(BatchValuesTable::occurrences, Qt::DescendingOrder);
  // The value column takes the room the others leave, and they fit their contents. Column numbers
  // come from the table's own enum, with value as the one left out of the loop below.
  table_->horizontalHeader()->setSectionResizeMode(BatchValuesTable::value, QHeaderView::Stretch);
  table_->horizontalHeader()->setMinimumSectionSize(60);
  for (int c = BatchValuesTable::category; c < BatchValuesTable::columnTotal; ++c) {
    table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  }
  table_->verticalHeader()->hide();
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(table_, &QTableView::customContextMenuRequested, this, &BatchWindow::showRowMenu);
  connect(table_, &QTableView::doubleClicked, this, [this] {
    // This runs long after build(), when the panes exist; at the time the table is made they do
    // not.
    if (panes_) panes_->setShowsInspector(true);
  });
  // The selection model belongs to the data model, so this connection has to come after setModel.
  // The flag is up while syncSelectionFromModel sets rows in code; without it that selection would
  // be written back as if the user had made it.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (syncingSelection_) return;
    const auto ids = selectedRowIDs();
    model_.setSelectedValues(std::set<std::string>(ids.begin(), ids.end()));
  });
  // A model reset clears the view's selection, and every filter or sort is a reset. The chosen
  // values are kept by id in the model and are put back on their new rows each time.
  connect(values_, &QAbstractItemModel::modelReset, this, &BatchWindow::syncSelectionFromModel);
  content_->addWidget(table_);
  columnLayout->addWidget(content_, 1);

  auto* bulk = new QWidget(column);
  {
    auto* rows = new QVBoxLayout(bulk);
    bulkStatus_ = plainLabel(bulk);
    rows->addWidget(bulkStatus_);
    auto* l = new QHBoxLayout;
    rows->addLayout(l);
    bulkRedact_ = button(tr("Redact"), bulk, [this] { model_.decide(model_.selectedValues(), true); });
    bulkLeave_ = button(tr("Leave Visible"), bulk, [this] { model_.decide(model_.selectedValues(), false); });
    // These two buttons only raise a question: the value is the decision to be confirmed, true for
    // redact and false for leave. askForRemaining shows it and applies the decision after a yes.
    redactRemaining_ = button(tr("Redact All Remaining…"), bulk, [this] { model_.setConfirmingRemaining(true); });
    leaveRemaining_ = button(tr("Leave All Remaining…"), bulk, [this] { model_.setConfirmingRemaining(false); });
    for (auto* b : {bulkRedact_, bulkLeave_}) l->addWidget(b);
    l->addStretch(1);
    for (auto* b : {redactRemaining_, leaveRemaining_}) l->addWidget(b);
  }
  columnLayout->addWidget(bulk);

  auto* inspector = new QWidget;
  {
    auto* l = new QVBoxLayout(inspector);
    inspectorTitle_ = plainLabel(inspector);
    inspectorTitle_->setFont(DesignSystem::font(DesignSystem::titleFont()));
    inspectorTitle_->setWordWrap(true);
    inspectorTitle_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inspectorDetail_ = plainLabel(inspector);
    inspectorDetail_->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    // The inspector's buttons act on the whole selection, but refreshInspector enables them only
    // when exactly one value is shown, so in effect they decide that one.
    inspectorRedact_ = button(tr("Redact"), inspector, [this] {
      model_.decide(std::vector<std::string>(model_.selectedValues().begin(), model_.selectedValues().end()), true);
    });
    inspectorRedact_->setAccessibleName(tr("Redact this value"));
    inspectorLeave_ = button(tr("Leave Visible"), inspector, [this] {
      model_.decide(std::vector<std::string>(model_.selectedValues().begin(), model_.selectedValues().end()), false);
    });
    inspectorLeave_->setAccessibleName(tr("Leave this value visible"));
    buttons->addWidget(inspectorRedact_);
    buttons->addWidget(inspectorLeave_);
    places_ = new QListWidget(inspector);
    places_->setAccessibleName(tr("Where the value appears"));
    places_->setWordWrap(true);
    l->addWidget(inspectorTitle_);
    l->addWidget(inspectorDetail_);
    l->addLayout(buttons);
    l->addWidget(places_, 1);
  }

  // The panes go in from left to right: documents, centre column, inspector. The three texts are
  // the keys under which the layout is kept in the settings, so changing one would lose what the
  // user had arranged.
  panes_ =
      new SplitPanes(QStringLiteral("batch.inspector"), SplitPaneWidths::batch(), QStringLiteral("batchShowSidebar"),
                     QStringLiteral("batchShowInspector"), documentList_, column, inspector, hooks_.settings, stack_);
  stack_->addWidget(panes_);
}

// Adds the toolbar to the host window. Labels and enabled states are left to refresh() and
// refreshReasonCode(), as they depend on the phase. The menus of the profile and reason code
// buttons are filled each time they open, so profiles and code sets added meanwhile appear without
// a signal.
void BatchWindow::buildToolbar() {
  auto* bar = host_->addToolBar(tr("Batch"));
  bar->setObjectName(QStringLiteral("batch"));
  bar->setMovable(false);
  addAction_ = bar->addAction(tr("Add Documents"), this, [this] { model_.chooseDocuments(); });
  addAction_->setToolTip(tr("Add documents, or a folder of them (%1)")
                             .arg(QKeySequence(QStringLiteral("Ctrl+Shift+O")).toString(QKeySequence::NativeText)));
  profileButton_ = new QToolButton(bar);
  profileButton_->setPopupMode(QToolButton::InstantPopup);
  profileButton_->setToolTip(
      tr("Resolution, compression, detection settings, naming and evidence options. Changing it "
         "reads the set again."));
  auto* profileMenu = new QMenu(profileButton_);
  connect(profileMenu, &QMenu::aboutToShow, this, [this, profileMenu] {
    profileMenu->clear();
    std::vector<kit::RedactionProfile> profiles{kit::RedactionProfile::standard()};
    // Without a hook the standard profile is the only one offered; with one, its list replaces
    // that entry altogether.
    if (hooks_.profiles) profiles = hooks_.profiles();
    for (const auto& p : profiles) {
      // The profile is copied into the action, because the list it came from is gone by the time
      // the user picks one. A profile without a name is shown by its id.
      auto* a =
          profileMenu->addAction(qs(p.name.empty() ? p.id : p.name), this, [this, p] { model_.selectProfile(p); });
      a->setCheckable(true);
      a->setChecked(p.id == model_.chosenProfile().id);
    }
  });
  profileButton_->setMenu(profileMenu);
  bar->addWidget(profileButton_);

  // The batch's default reason code: "None", then every set the app knows.
  reasonCodeButton_ = new QToolButton(bar);
  reasonCodeButton_->setObjectName(QStringLiteral("reasonCode"));
  reasonCodeButton_->setPopupMode(QToolButton::InstantPopup);
  auto* codeMenu = new QMenu(reasonCodeButton_);
  connect(codeMenu, &QMenu::aboutToShow, this, [this, codeMenu] {
    codeMenu->clear();
    fillMenu(*codeMenu, defaultReasonCodeEntries());
  });
  reasonCodeButton_->setMenu(codeMenu);
  bar->addWidget(reasonCodeButton_);
  // Each evidence document of the last export, written again.
  evidenceButton_ = new QToolButton(bar);
  evidenceButton_->setObjectName(QStringLiteral("evidence"));
  evidenceButton_->setText(tr("Evidence"));
  evidenceButton_->setAccessibleName(tr("Evidence"));
  evidenceButton_->setPopupMode(QToolButton::InstantPopup);
  evidenceMenu_ = new EvidenceMenu(model_.evidence(), evidenceButton_, hooks_.evidenceSavePanel);
  evidenceButton_->setMenu(evidenceMenu_);
  connect(evidenceMenu_, &QMenu::aboutToShow, evidenceMenu_, &EvidenceMenu::refresh);
  bar->addWidget(evidenceButton_);
  bar->addSeparator();
  exportButton_ = new QToolButton(bar);
  exportButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // One button serves as Export and Stop. The phase is read at the click, not taken from the
  // label, so the action fits the model's state even if the phase has just changed. Stop covers
  // reading as well as exporting.
  connect(exportButton_, &QToolButton::clicked, this, [this] {
    if (model_.phase().isBusy()) {
      model_.stop();
    } else {
      exportAll();
    }
  });
  bar->addWidget(exportButton_);
  progress_ = new QProgressBar(bar);
  progress_->setAccessibleName(tr("Progress"));
  progress_->setMaximumWidth(160);
  // A widget in a toolbar is shown and hidden through the action that addWidget returns, so that
  // action is kept beside the bar itself.
  progressAction_ = bar->addWidget(progress_);
  inspectorAction_ = bar->addAction(tr("Inspector"), this, [this] {
    panes_->setShowsInspector(!panes_->showsInspector());
    // Showing or hiding the pane changes nothing in the model, so no signal would come to renew
    // the tooltip.
    refresh();
  });
  search_ = new QLineEdit(bar);
  search_->setPlaceholderText(tr("Filter values"));
  search_->setAccessibleName(tr("Filter values"));
  search_->setClearButtonEnabled(true);
  search_->setMaximumWidth(240);
  // Each keystroke sets the filter, and the refresh that follows compares the text before writing
  // it back, so the cursor stays where the user is typing.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    auto f = model_.filter();
    f.text = text.toStdString();
    model_.setFilter(f);
  });
  bar->addWidget(search_);
}

void BatchWindow::buildMenu() {
  // The window's own menu bar: its shortcuts act only while this window is in front.
  auto* menuBar = host_->menuBar();
  // With the app's shared menus in place, the Batch menu goes before their Window menu.
  batchMenu_ = new QMenu(tr("Batch"), menuBar);
  batchMenu_->setObjectName(QStringLiteral("batch"));
  // The name is the one installMenus gives its Window menu, so the app's menus have to be in the
  // bar before this window is made; otherwise the Batch menu simply goes at the end.
  if (auto* windows = menuBar->findChild<QMenu*>(QStringLiteral("window"), Qt::FindDirectChildrenOnly)) {
    menuBar->insertMenu(windows->menuAction(), batchMenu_);
  } else {
    menuBar->addMenu(batchMenu_);
  }
  menuAdd_ = batchMenu_->addAction(tr("Add Documents…"), this, [this] { model_.chooseDocuments(); });
  menuAdd_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+O")));
  batchMenu_->addSeparator();
  menuRedact_ = batchMenu_->addAction(tr("Redact"), this, [this] { model_.decide(model_.selectedValues(), true); });
  menuRedact_->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
  menuLeave_ =
      batchMenu_->addAction(tr("Leave Visible"), this, [this] { model_.decide(model_.selectedValues(), false); });
  menuLeave_->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
  batchMenu_->addSeparator();
  menuRedactRemaining_ =
      batchMenu_->addAction(tr("Redact All Remaining…"), this, [this] { model_.setConfirmingRemaining(true); });
  menuLeaveRemaining_ =
      batchMenu_->addAction(tr("Leave All Remaining…"), this, [this] { model_.setConfirmingRemaining(false); });
  batchMenu_->addSeparator();
  menuStop_ = batchMenu_->addAction(tr("Stop Reading"), this, [this] { model_.stop(); });
  menuStop_->setShortcut(QKeySequence(QStringLiteral("Ctrl+.")));
  menuExport_ = batchMenu_->addAction(tr("Export All…"), this, &BatchWindow::exportAll);
  menuExport_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+E")));
  // Covers just the Batch menu's actions, so it has to follow the last addAction above. An action
  // added later would need its context set separately.
  for (auto* a : batchMenu_->actions()) a->setShortcutContext(Qt::WindowShortcut);
  connect(batchMenu_, &QMenu::aboutToShow, this, &BatchWindow::refreshMenu);
  // The shared Edit menu undoes the batch while this window is key; only alone does it need its own.
  const bool sharedEdit = menuBar->findChild<QMenu*>(QStringLiteral("edit"), Qt::FindDirectChildrenOnly) != nullptr;
  // With two Undo actions on the same key in one window, Qt would call the shortcut ambiguous and
  // run neither, so a second Edit menu is made only when the shared one is absent.
  if (undo_ && !sharedEdit) {
    auto* edit = menuBar->addMenu(tr("Edit"));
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
}

// Runs when the menu opens and also at the end of every refresh(). The second is needed for the
// shortcuts: they work with the menu closed, and a disabled action ignores its key, so its state
// must be right at all times.
void BatchWindow::refreshMenu() {
  if (!batchMenu_) return;
  const auto& phase = model_.phase();
  // Values can be decided while documents are still being read, but not during an export. The same
  // rule holds for the bulk buttons and the inspector.
  const bool canDecide = !phase.is(BatchPhase::Kind::exporting) && !model_.entities().empty();
  const auto n = static_cast<qint64>(model_.selectedValues().size());
  menuAdd_->setEnabled(phase.is(BatchPhase::Kind::empty) || phase.is(BatchPhase::Kind::reviewing));
  // No selection and one value share the plain wording; from two up the number is shown, so 3
  // gives "Redact 3 Values". With none the item is disabled just below.
  menuRedact_->setText(n < 2 ? tr("Redact") : tr("Redact %1 Values").arg(n));
  menuLeave_->setText(n < 2 ? tr("Leave Visible") : tr("Leave %1 Values Visible").arg(n));
  menuRedact_->setEnabled(canDecide && n > 0);
  menuLeave_->setEnabled(canDecide && n > 0);
  menuRedactRemaining_->setEnabled(canDecide && model_.undecidedCount() > 0);
  menuLeaveRemaining_->setEnabled(canDecide && model_.undecidedCount() > 0);
  menuStop_->setText(phase.is(BatchPhase::Kind::exporting) ? tr("Stop Export") : tr("Stop Reading"));
  menuStop_->setEnabled(phase.isBusy());
  menuExport_->setEnabled(model_.canExport());
}

const ReasonCodeStore& BatchWindow::reasonCodeStore() const {
  // A store given by the caller wins over the shared one. The default menu and the row menu both
  // come through here, so they offer the same sets.
  return hooks_.reasonCodes ? *hooks_.reasonCodes : ReasonCodeStore::shared();
}

// Lists "None" first, which clears both code and set, and then the codes of each set. The
// callbacks hold the window weakly, since the menu entries can be kept longer than the window
// lives.
std::vector<MenuEntry> BatchWindow::defaultReasonCodeEntries() {
  QPointer<BatchWindow> self(this);
  std::vector<MenuEntry> entries{MenuEntry::item(tr("None"), true, [self] {
    if (self) self->model_.setReasonCode(std::nullopt, std::nullopt);
  })};
  // Once a value carries its own code, only the batch's set can give the default.
  const auto inUse = model_.valueReasonCodes().empty() ? std::nullopt : model_.reasonCodeSet();
  auto sections = ReasonCodeSections::make(
      ReasonCodeMenu::storeSets(reasonCodeStore()), inUse,
      [self](const kit::ReasonCode& code, const kit::ReasonCodeSet& set) {
        if (self) self->model_.setReasonCode(code.code, set);
      },
      ReasonCodeSections::preferredLanguage());
  entries.insert(entries.end(), std::make_move_iterator(sections.begin()), std::make_move_iterator(sections.end()));
  return entries;
}

void BatchWindow::refreshReasonCode() {
  // The button exists only with a host, and refresh() calls this in either case.
  if (!reasonCodeButton_) return;
  const auto& code = model_.reasonCode();
  // The second text passed to tr is a note for translators that sets this "None" apart from
  // others; it is not shown.
  reasonCodeButton_->setText(tr("Reason Code: %1").arg(code ? qs(*code) : tr("None", "No reason code")));
  reasonCodeButton_->setAccessibleName(reasonCodeButton_->text());
  const auto& set = model_.reasonCodeSet();
  reasonCodeButton_->setToolTip(
      set ? tr("Drawn in every box whose value has no code of its own, from %1.").arg(qs(set->name))
          : tr("No reason code is drawn in the boxes."));
  reasonCodeButton_->setEnabled(!model_.phase().is(BatchPhase::Kind::exporting));
}

// Shows the built-in export sheet without blocking, so the answer comes through the callback
// later. There are three ways to it: Cancel, Export, and the sheet being closed by other means.
// All go through the one reply function, which lets the first through and ignores the rest.
void BatchWindow::presentFinishSheet(const FinishContext& context,
                                     std::function<void(std::optional<FinishPlan>)> answer) {
  // Answered exactly once, however the sheet closes.
  auto once = std::make_shared<std::function<void(std::optional<FinishPlan>)>>(std::move(answer));
  auto reply = [once](std::optional<FinishPlan> plan) {
    if (!*once) return;
    // The callback is taken out and the shared slot emptied before it runs. If the answer itself
    // causes another reply, for example by closing the sheet, that one finds the slot empty.
    auto callback = std::move(*once);
    *once = nullptr;
    callback(std::move(plan));
  };
  FinishSheet::Callbacks callbacks;
  callbacks.onCancel = [reply] { reply(std::nullopt); };
  callbacks.onExport = [reply](FinishPlan plan) { reply(std::move(plan)); };
  callbacks.chooseFolder = hooks_.chooseExportFolder;
  // The sheet sits over the host window when there is one, so that being window-modal blocks the
  // toolbar and menus too.
  auto* sheet = new FinishSheet(context, std::make_shared<FinishEnvironment>(model_.services()), std::move(callbacks),
                                host_ ? static_cast<QWidget*>(host_.data()) : this);
  sheet->setObjectName(QStringLiteral("batchFinishSheet"));
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  // What the sheet counts follows the batch while it is open.
  BatchModel* model = &model_;
  for (auto changed :
       {&BatchModel::documentsChanged, &BatchModel::entitiesVersionChanged, &BatchModel::chosenProfileChanged,
        &BatchModel::reasonCodeChanged, &BatchModel::valueReasonCodesChanged, &BatchModel::pageReviewsChanged}) {
    // The sheet is the connection's context: when it closes and deletes itself, these connections
    // end with it, and the captured pointer is never used afterwards.
    connect(model, changed, sheet, [model, sheet] { sheet->setContext(model->makeFinishContext()); });
  }
  // Queued: Export closes the sheet before it hands over its plan, and the plan must win.
  connect(
      sheet, &QDialog::finished, this, [reply] { reply(std::nullopt); }, Qt::QueuedConnection);
  finishSheet_ = sheet;
  sheet->open();
}

// Only raises the finishing flag; the handler set up in the constructor opens the sheet. The test
// is repeated here although the button and menu item are disabled when export is impossible. The
// batch view is brought back first so the sheet opens over it.
void BatchWindow::exportAll() {
  if (!model_.canExport()) return;
  if (hooks_.returnToBatch) hooks_.returnToBatch();
  model_.setIsFinishing(true);
}

// Redraws the window from the model and changes nothing in the model itself. It is called for many
// signals, often several for one action, so it must give the same result however often it runs.
// Parts that would send signals while being refilled are blocked or only written when different.
void BatchWindow::refresh() {
  const auto& phase = model_.phase();
  const bool working = !model_.documents().empty();
  stack_->setCurrentIndex(working ? 1 : 0);
  if (host_) {
    const QString sub = subtitle(model_);
    host_->setWindowTitle(sub.isEmpty() ? title(model_) : title(model_) + QStringLiteral(" — ") + sub);
  }
  if (auto* line = emptyState_->findChild<QLabel*>(QStringLiteral("profileLine"))) {
    line->setText(
        tr("Profile: %1")
            .arg(qs(model_.chosenProfile().name.empty() ? model_.chosenProfile().id : model_.chosenProfile().name)));
  }
  refreshReasonCode();
  refreshNotices();
  refreshDocuments();
  refreshSuggestions();
  refreshBulk();
  refreshInspector();

  // The content: the table, or why there is none.
  const bool reading = phase.is(BatchPhase::Kind::analysing);
  // Both tests are needed: values can exist while the filter hides them all. Then the text says
  // that none match and offers to show all. With no values at all, the text depends on whether
  // reading is still going on and whether at least one document did not fail.
  if (!model_.entities().empty() && values_->rowTotal() > 0) {
    content_->setCurrentIndex(1);
  } else {
    content_->setCurrentIndex(0);
    showAll_->setVisible(!model_.entities().empty());
    if (!model_.entities().empty()) {
      contentState_->setText(tr("No values match"));
    } else if (reading) {
      contentState_->setText(tr("Reading the set") + QStringLiteral("\n") +
                             tr("Values appear here as each document is read."));
    } else if (std::any_of(model_.documents().begin(), model_.documents().end(),
                           [](const auto& d) { return d.state.kind != kit::BatchDocumentState::Kind::failed; })) {
      contentState_->setText(tr("No values were found") + QStringLiteral("\n") +
                             tr("Review Pages shows each page, to check for anything the detectors missed."));
    } else {
      contentState_->setText(tr("No document could be read") + QStringLiteral("\n") +
                             tr("The list says why for each."));
    }
  }
  shownCount_->setText(
      tr("%1 of %2 values").arg(values_->rowCount()).arg(static_cast<qint64>(model_.entities().size())));
  // Categories present, kept in step with the values.
  {
    std::set<detect::PIICategory> present;
    for (const auto& e : model_.entities()) present.insert(e.category);
    // Clearing the box loses its choice, so the chosen category is read first and looked up again
    // after refilling. The set gives each category once, in a fixed order, however many values
    // share it.
    const QVariant current = categoryFilter_->currentData();
    categoryFilter_->clear();
    categoryFilter_->addItem(tr("All categories"));
    for (auto c : present) categoryFilter_->addItem(batch::categoryName(c), qs(std::string(detect::rawValue(c))));
    const int at = current.isValid() ? categoryFilter_->findData(current) : 0;
    categoryFilter_->setCurrentIndex(std::max(0, at));
    decisionFilter_->setCurrentIndex(static_cast<int>(model_.filter().decision));
  }

  // The toolbar's members are null without a host, so this whole part is skipped then.
  if (host_ && addAction_) {
    addAction_->setEnabled(!phase.isBusy());
    profileButton_->setEnabled(!phase.isBusy());
    profileButton_->setText(
        tr("Profile: %1")
            .arg(qs(model_.chosenProfile().name.empty() ? model_.chosenProfile().id : model_.chosenProfile().name)));
    profileButton_->setAccessibleName(profileButton_->text());
    if (phase.isBusy()) {
      exportButton_->setText(model_.isStopping() ? tr("Stopping…") : tr("Stop"));
      // Stopping takes effect after a while, so the button is disabled once it has been asked for
      // and says that it is under way.
      exportButton_->setEnabled(!model_.isStopping());
      progressAction_->setVisible(true);
      // A progress bar with the range 0 to 0 shows endless movement in Qt. When the total isn't
      // known yet, the range 0 to 1 keeps it standing at the start.
      progress_->setRange(0, std::max(1, phase.of));
      progress_->setValue(phase.done);
      progress_->setFormat(phase.is(BatchPhase::Kind::exporting)
                               ? tr("Writing %1 of %2").arg(phase.done).arg(phase.of)
                               : tr("Reading %1 of %2").arg(phase.done).arg(phase.of));
    } else {
      exportButton_->setText(tr("Export All…"));
      exportButton_->setEnabled(model_.canExport());
      progressAction_->setVisible(false);
    }
    exportButton_->setAccessibleName(exportButton_->text());
    inspectorAction_->setToolTip(panes_->showsInspector() ? tr("Hide the inspector") : tr("Show the inspector"));
    // Setting the text moves the cursor to the end and fires textChanged, so it is done only when
    // the filter was changed from elsewhere, such as by Show All Values.
    if (search_->text().toStdString() != model_.filter().text) search_->setText(qs(model_.filter().text));
    // Shown with the working layout only.
    for (auto* a : host_->findChildren<QToolBar*>()) a->setVisible(working);
  }
  refreshMenu();
}

// Rebuilds the messages on both pages, since only one of them is visible and a message may arrive
// on either. The offer to read or remove unread documents goes to the working page alone, as it
// makes sense only with documents there.
void BatchWindow::refreshNotices() {
  for (auto* layout : {notices_, emptyNotices_}) {
    clearLayout(layout);
    for (const auto& m : model_.messages()) {
      // The id is copied for the click, which comes long after the loop; the message itself may
      // have been replaced in the model by then.
      const auto id = m.id;
      layout->addWidget(noticeRow(
          m.text, m.isProblem, [this, id] { model_.dismissMessage(id); }, this));
    }
    if (model_.unreadCount() > 0 && layout == notices_) {
      auto* row = new QFrame(this);
      auto* l = new QHBoxLayout(row);
      l->addWidget(plainLabel(tr("%1 documents were not read.").arg(model_.unreadCount()), row), 1);
      l->addWidget(button(tr("Read Them"), row, [this] { model_.readUnread(); }));
      l->addWidget(button(tr("Remove Them"), row, [this] { model_.removeUnread(); }));
      layout->addWidget(row);
    }
  }
  // The bar is shown for as long as the model holds a problem. Its Dismiss button clears the
  // problem there, and the signal brings this line round again to hide it.
  problemBar_->setVisible(model_.exportProblem().has_value());
  if (model_.exportProblem()) static_cast<WrappingLabel*>(problemText_)->setWrappedText(*model_.exportProblem());
  summary_->setVisible(!model_.outcomes().empty());
  if (!model_.outcomes().empty()) {
    static_cast<WrappingLabel*>(summaryLine_)
        ->setWrappedText(batch::summaryLine(model_.writtenCount(), model_.needsAttentionCount(), model_.failedCount()));
    QStringList lines;
    // The detail line is put together from up to two parts, the warning and the note on the saved
    // key. When neither applies it is hidden, so that it leaves no gap under the summary.
    if (model_.needsAttentionCount() > 0) lines << batch::needsAttentionWarning();
    if (model_.keyWritten()) {
      lines << tr("Pseudonym key saved as %1 in Calverin on this computer, never with the export. Restore True Values "
                  "opens it; Settings › Stored lists it and deletes it.")
                   .arg(qs(model_.keyWritten()->filename().string()));
    }
    static_cast<WrappingLabel*>(summaryDetail_)->setWrappedText(lines.join(QStringLiteral("\n")));
    summaryDetail_->setVisible(!lines.isEmpty());
    showFolder_->setVisible(model_.exportsFolder().has_value());
  }
}

void BatchWindow::refreshDocuments() {
  // Clearing the list and selecting an item both send itemSelectionChanged. Unblocked, the
  // clearing alone would remove the document filter and start a refresh in the middle of this one.
  const QSignalBlocker block(documentList_);
  documentList_->clear();
  const bool reading = model_.phase().is(BatchPhase::Kind::analysing);
  for (const auto& d : model_.documents()) {
    const auto o = model_.outcomes().find(d.id);
    const auto r = model_.pageReviews().find(d.id);
    // An outcome or a page review may not exist yet for a document, and stateLine then gets an
    // empty optional instead. It makes the choice of wording, and its flag for a problem colours
    // the line below.
    const auto line =
        batch::stateLine(d, o == model_.outcomes().end() ? std::nullopt : std::optional(o->second),
                         r == model_.pageReviews().end() ? std::nullopt : std::optional(r->second), reading,
                         [this](const QString& p) { return model_.exportServices().checkProblem(p); });
    QString text = qs(d.name) + QStringLiteral("\n") + line.text;
    // A document with a page count of 0 gets no page text at all, so no "0 pages" appears.
    if (d.pageCount == 1)
      text += QStringLiteral("  ·  ") + tr("1 page");
    else if (d.pageCount > 1)
      text += QStringLiteral("  ·  ") + tr("%1 pages").arg(static_cast<qint64>(d.pageCount));
    auto* item = new QListWidgetItem(text, documentList_);
    item->setData(Qt::UserRole, qs(d.id));
    if (line.problem) item->setForeground(tone(DesignSystem::danger()));
    item->setData(Qt::AccessibleTextRole, qs(d.name) + QStringLiteral(", ") + line.text);
    // The selection went with the old items and is restored from the filter, which is what
    // remembers the chosen document.
    if (model_.filter().documentID == d.id) item->setSelected(true);
  }
}

void BatchWindow::refreshSuggestions() {
  const auto visible = model_.visibleSuggestions();
  // Suggestions are held back during an export, since accepting one would change the values being
  // written.
  const bool shown = !visible.empty() && !model_.phase().is(BatchPhase::Kind::exporting);
  suggestions_->setVisible(shown);
  if (!shown) return;
  const auto& s = visible.front();
  // A suggestion names its two values by id. If a label is missing, an empty text goes to the
  // explanation instead of reading past the end of the map.
  const auto from = model_.labels().find(s.from);
  const auto into = model_.labels().find(s.into);
  suggestionText_->setText(qs(s.explanation(from == model_.labels().end() ? "" : from->second,
                                            into == model_.labels().end() ? "" : into->second)));
}

// Two different counts are at work: the first pair of buttons goes by the number of selected
// values, the second by the number of undecided occurrences. With 3 values selected and nothing
// undecided, the first pair is enabled and the second is not.
void BatchWindow::refreshBulk() {
  const bool exporting = model_.phase().is(BatchPhase::Kind::exporting);
  const auto n = static_cast<qint64>(model_.selectedValues().size());
  const auto undecided = model_.undecidedCount();
  bulkStatus_->setText(undecided > 0 ? tr("%1 occurrences to decide").arg(undecided) : tr("Every occurrence decided"));
  bulkRedact_->setText(n < 2 ? tr("Redact") : tr("Redact %1 Values").arg(n));
  bulkLeave_->setText(n < 2 ? tr("Leave Visible") : tr("Leave %1 Values Visible").arg(n));
  bulkRedact_->setAccessibleName(bulkRedact_->text());
  bulkLeave_->setAccessibleName(bulkLeave_->text());
  bulkRedact_->setEnabled(!exporting && n > 0);
  bulkLeave_->setEnabled(!exporting && n > 0);
  redactRemaining_->setEnabled(!exporting && undecided > 0);
  leaveRemaining_->setEnabled(!exporting && undecided > 0);
}

// Shows details for exactly one selected value; for none or several it shows a line of text and
// empties the rest. The heading is renewed on every refresh, but the list of places is loaded only
// when the value or the version of the values has changed, as its words arrive later through a
// callback.
void BatchWindow::refreshInspector() {
  const auto& selected = model_.selectedValues();
  const kit::EntityIndex::Entity* shown = nullptr;
  if (selected.size() == 1) {
    // The search goes through the model's values, not the table's rows. The pointer found is good
    // only within this call, so what the callback needs is copied below.
    for (const auto& e : model_.entities()) {
      if (e.id == *selected.begin()) shown = &e;
    }
  }
  const bool exporting = model_.phase().is(BatchPhase::Kind::exporting);
  inspectorRedact_->setEnabled(shown && !exporting);
  inspectorLeave_->setEnabled(shown && !exporting);
  if (!shown) {
    inspectorTitle_->setText(selected.empty() ? tr("No value selected")
                                              : tr("%1 values selected").arg(static_cast<qint64>(selected.size())));
    inspectorDetail_->clear();
    places_->clear();
    // Forgetting the identity does two things: an answer still on its way no longer matches and is
    // dropped, and choosing the same value again loads its places anew.
    contextsFor_.clear();
    return;
  }
  inspectorTitle_->setText(batch::batchLabel(*shown));
  inspectorDetail_->setText(batch::categoryName(shown->category) + QStringLiteral(" · ") +
                            batch::decisionLabel(*shown) + QStringLiteral(" · ") +
                            tr("%1 occurrences in %2 documents")
                                .arg(static_cast<qint64>(shown->occurrenceCount()))
                                .arg(static_cast<qint64>(shown->documentIDs().size())));
  // Each load carries the value and the version it was asked for; an answer for another is dropped.
  const std::string identity = shown->id + "#" + std::to_string(model_.entitiesVersion());
  // refresh() comes here for every small change. Without this return the list would be emptied and
  // the same words asked for each time, and the user would lose the place scrolled to.
  if (identity == contextsFor_) return;
  contextsFor_ = identity;
  places_->clear();
  const auto groups = batch::documentGroups(*shown, model_.documents());
  // At most `listedOccurrences` places are asked for, counted from the first. The smaller of limit
  // and size is taken, since a value with fewer occurrences would otherwise put the end of the
  // range past the vector's end.
  std::vector<kit::EntityIndex::Occurrence> asked(
      shown->occurrences.begin(),
      shown->occurrences.begin() +
          static_cast<std::ptrdiff_t>(std::min(batch::listedOccurrences, shown->occurrences.size())));
  QPointer<BatchWindow> self(this);
  model_.surroundingWords(asked, [self, identity, groups](BatchModel::Words words) {
    if (!self || self->contextsFor_ != identity) return;
    self->places_->clear();
    for (const auto& g : groups) {
      auto* header = new QListWidgetItem(qs(g.name), self->places_);
      header->setFont(DesignSystem::font(DesignSystem::bodyMediumFont()));
      for (const auto& item : g.items) {
        QString context = QStringLiteral(" ");
        // A position counts along the list that was asked for, so it picks the matching answer.
        // Beyond the answers only a blank follows the page number. An empty answer in range is
        // different: it means that the box has no text under it.
        if (item.position < words.size()) {
          const auto& w = words[item.position];
          if (!w) {
            context = tr("No text under this box");
          } else {
            context.clear();
            // The ellipsis stands only on a side that has words: "…paid to Smith on Monday…" with
            // both, and just "Smith on Monday…" when nothing comes before.
            if (!w->before.empty()) context += QStringLiteral("…") + qs(w->before) + QStringLiteral(" ");
            context += qs(w->match);
            if (!w->after.empty()) context += QStringLiteral(" ") + qs(w->after) + QStringLiteral("…");
          }
        }
        new QListWidgetItem(
            tr("Page %1").arg(static_cast<qint64>(item.occurrence.unitIndex) + 1) + QStringLiteral("   ") + context,
            self->places_);
      }
    }
  });
}

std::vector<std::string> BatchWindow::selectedRowIDs() const {
  std::vector<std::string> ids;
  // selectedRows lists a row only when all its columns are selected. The view selects whole rows,
  // and syncSelectionFromModel has to do the same.
  for (const auto& index : table_->selectionModel()->selectedRows()) {
    ids.push_back(values_->data(values_->index(index.row(), 0), Qt::UserRole).toString().toStdString());
  }
  return ids;
}

// Carries the model's selection into the table, the opposite way to the selectionChanged handler.
// The flag surrounds the change so that the handler doesn't write it back. Chosen values without a
// visible row are passed over.
void BatchWindow::syncSelectionFromModel() {
  syncingSelection_ = true;
  QItemSelection selection;
  for (std::size_t i = 0; i < values_->rowTotal(); ++i) {
    if (model_.selectedValues().contains(values_->row(i).id)) {
      // The range runs from the first column to the last, because selectedRowIDs would not see a
      // row that is only partly selected.
      selection.select(values_->index(static_cast<int>(i), 0),
                       values_->index(static_cast<int>(i), BatchValuesTable::columnTotal - 1));
    }
  }
  table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  syncingSelection_ = false;
}

// Decides first which values the menu is for. A click on a selected row means the whole selection
// and one on another row means that row alone; a click beside the rows means what the model holds
// as selected. With A and B selected, a click on B targets both, while a click on C targets only
// C.
void BatchWindow::showRowMenu(const QPoint& at) {
  std::set<std::string> ids;
  const QModelIndex clicked = table_->indexAt(at);
  if (clicked.isValid()) {
    const auto id = values_->data(values_->index(clicked.row(), 0), Qt::UserRole).toString().toStdString();
    const auto selected = selectedRowIDs();
    if (std::find(selected.begin(), selected.end(), id) != selected.end()) {
      ids.insert(selected.begin(), selected.end());
    } else {
      ids.insert(id);
    }
  } else {
    ids = model_.selectedValues();
  }
  // The targets are copied, as the rows may be rebuilt while the menu is open. Walking the rows
  // puts them in the order on screen and leaves out values that the filter hides. The merge below
  // counts on this order.
  std::vector<kit::EntityIndex::Entity> targets;
  for (std::size_t i = 0; i < values_->rowTotal(); ++i) {
    if (ids.contains(values_->row(i).id)) targets.push_back(values_->row(i));
  }
  QMenu menu(this);
  const auto n = static_cast<qint64>(targets.size());
  std::vector<std::string> targetIDs;
  for (const auto& t : targets) targetIDs.push_back(t.id);
  menu.addAction(n < 2 ? tr("Redact") : tr("Redact %1 Values").arg(n), this,
                 [this, targetIDs] { model_.decide(targetIDs, true); });
  menu.addAction(n < 2 ? tr("Leave Visible") : tr("Leave %1 Values Visible").arg(n), this,
                 [this, targetIDs] { model_.decide(targetIDs, false); });
  auto* codes = menu.addMenu(tr("Reason Code"));
  const std::set<std::string> idSet(targetIDs.begin(), targetIDs.end());
  // Without a code the values fall back to the batch's default. The set of ids limits the change
  // to the targets; the default itself stays.
  codes->addAction(tr("Batch Default"), this,
                   [this, idSet] { model_.setReasonCode(std::nullopt, idSet, std::nullopt); });
  QPointer<BatchWindow> self(this);
  fillMenu(*codes, ReasonCodeSections::make(
                       ReasonCodeMenu::storeSets(reasonCodeStore()), model_.reasonCodeSet(),
                       [self, idSet](const kit::ReasonCode& code, const kit::ReasonCodeSet& set) {
                         if (self) self->model_.setReasonCode(code.code, idSet, set);
                       },
                       ReasonCodeSections::preferredLanguage()));
  codes->setEnabled(!model_.phase().is(BatchPhase::Kind::exporting));
  menu.addSeparator();
  // Splitting needs one single value with at least two spellings; with one spelling there would be
  // nothing to separate.
  if (n == 1 && targets.front().spellings.size() >= 2) {
    const auto id = targets.front().id;
    menu.addAction(tr("Split by Spelling"), this, [this, id] { model_.splitBySpelling(id); });
  }
  // Values can be merged only when all of them have spellings or none has, so a mixed selection
  // gets no merge entry. Both tests are true for an empty list, which is why the count is tested
  // as well.
  const bool allText = std::all_of(targets.begin(), targets.end(), [](const auto& t) { return !t.spellings.empty(); });
  const bool noneText = std::all_of(targets.begin(), targets.end(), [](const auto& t) { return t.spellings.empty(); });
  if (n >= 2 && (allText || noneText)) {
    const auto into = targets.front().id;
    std::vector<std::string> others(targetIDs.begin() + 1, targetIDs.end());
    menu.addAction(tr("Merge into “%1”").arg(batch::batchLabel(targets.front())), this, [this, into, others] {
      // One after another, each awaited, folded into the first target in row order.
      auto next = std::make_shared<std::function<void(std::size_t)>>();
      QPointer<BatchWindow> self(this);
      *next = [self, next, into, others](std::size_t i) {
        // The chain also ends here if the window has gone between two merges. With three targets
        // `others` holds two ids: steps 0 and 1 merge, and step 2 stops.
        if (!self || i >= others.size()) {
          *next = nullptr;
          return;
        }
        self->model_.merge(others[i], into, [next, i] {
          if (*next) (*next)(i + 1);
        });
      };
      (*next)(0);
    });
  }
  // With no target, or during an export, the whole menu is disabled but still opens, so the user
  // sees what it would offer.
  menu.setEnabled(n > 0 && !model_.phase().is(BatchPhase::Kind::exporting));
  menu.exec(table_->viewport()->mapToGlobal(at));
}

void BatchWindow::askForPendingProfile() {
  // The dialog runs its own event loop, and the model may signal again while it is open. The flag
  // keeps a second dialog from opening over the first. The signal also comes when the pending
  // profile is cleared, and then there is nothing to ask.
  if (!model_.pendingProfile() || askingProfile_) return;
  askingProfile_ = true;
  const auto& p = *model_.pendingProfile();
  QMessageBox box(QMessageBox::Warning, tr("Read the set again under %1?").arg(qs(p.name.empty() ? p.id : p.name)),
                  tr("A profile decides the resolution pages are read at and what the detectors look for, so every "
                     "document in the set is read again. Every decision made so far is discarded."),
                  QMessageBox::NoButton, this);
  auto* again = box.addButton(tr("Read Again and Discard"), QMessageBox::DestructiveRole);
  box.addButton(QMessageBox::Cancel);
  box.exec();
  // Lowered before the model gets its answer, so that a profile that becomes pending during that
  // call can be asked about.
  askingProfile_ = false;
  // The model is answered either way. Cancel, Escape and closing the box all arrive as false,
  // since only the one button counts as consent to discard the decisions.
  model_.readAgain(box.clickedButton() == again);
}

void BatchWindow::askForRemaining() {
  // The model's value has three states: none, true for redact and false for leave. This tests
  // whether there is a question at all, so false must not be mistaken for none.
  if (!model_.confirmingRemaining() || askingRemaining_) return;
  askingRemaining_ = true;
  // Copied out because the question is cleared in the model before the decision is applied.
  const bool redact = *model_.confirmingRemaining();
  const auto n = model_.undecidedCount();
  QMessageBox box(QMessageBox::Question,
                  redact ? tr("Redact all remaining occurrences?") : tr("Leave all remaining occurrences visible?"),
                  tr("%1 occurrences have no decision yet.").arg(n), QMessageBox::NoButton, this);
  auto* yes = box.addButton(redact ? tr("Redact All Remaining") : tr("Leave All Remaining"), QMessageBox::AcceptRole);
  box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(yes);
  box.exec();
  askingRemaining_ = false;
  // The question is cleared after every answer, a cancel included, so that asking the same thing
  // again counts as a change. That it happens before deciding means the refreshes that follow find
  // no question open.
  model_.setConfirmingRemaining(std::nullopt);
  if (box.clickedButton() == yes) model_.decideAllRemaining(redact);
}

void BatchWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Links are accepted here whatever they point to, as the pointer is only passing over; dropEvent
  // sorts out what is usable.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void BatchWindow::dropEvent(QDropEvent* event) {
  std::vector<fs::path> files;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Web addresses and other links that aren't local files are left out. If nothing remains the
    // drop isn't accepted, and a mixed drop goes on with its files alone.
    if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
  }
  if (files.empty()) return;
  event->acceptProposedAction();
  // Folders are passed on like files. The hook goes along for the model to use, so this window
  // needs no rule of its own about office files.
  model_.addDropped(files, hooks_.openOfficeFiles);
}

}  // namespace calverin::app
