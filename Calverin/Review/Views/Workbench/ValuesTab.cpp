/*
 * Builds and drives a tab that shows the model's values as a filtered list, with merge proposals
 * in a scroll area above it. Model signals mark what is out of date and queue one rebuild, which
 * reads the model, refreshes the cards and hands the rows to the list. User actions go the other
 * way: typing, the choice box, card buttons and the current row write to the model, whose signals
 * bring the tab up to date. A guard flag keeps a rebuild's own selection changes from being
 * written back as user choices. Everything here runs on the event loop, so flags set by signals
 * are read a turn later.
 */
#include "Review/Views/Workbench/ValuesTab.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Wording/PackageText.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Views/Workbench/ValueRow.h"
#include "Review/Views/Workbench/WorkbenchPieces.h"

namespace calverin::app {

namespace {

QPushButton* cardButton(const QString& title, bool small, QWidget* parent) {
  auto* b = new QPushButton(title, parent);
  b->setAccessibleName(title);
  b->setFont(DesignSystem::font(small ? DesignSystem::calloutFont() : DesignSystem::bodyFont()));
  // Inside a dialog a push button is auto-default unless told otherwise, and Enter would then
  // press it whenever it has the focus.
  b->setAutoDefault(false);
  return b;
}

// A card on the fill colour of rows and chips.
class Card : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DesignSystem::resolve(DesignSystem::mutedFill()));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
};

}  // namespace

// ---- Suggestions

Suggestions::Suggestions(ReviewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("suggestions"));
  setAccessibleName(tr("Suggested"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
}

// Null for an index outside the cards now shown. Don't hold on to the pointer: a rebuild that
// changes the block makes new buttons.
QPushButton* Suggestions::keepButton(int index) const {
  return index >= 0 && index < static_cast<int>(keep_.size()) ? keep_[static_cast<std::size_t>(index)] : nullptr;
}

QPushButton* Suggestions::mergeButton(int index) const {
  return index >= 0 && index < static_cast<int>(merge_.size()) ? merge_[static_cast<std::size_t>(index)] : nullptr;
}

void Suggestions::rebuild() {
  auto next = SuggestionCards::block(model_);
  // An unchanged block keeps its cards, and with them the keyboard focus. The count check lets the
  // first call through even if the new block equals the default one.
  if (next == block_ && column_->count() > 0) return;
  block_ = std::move(next);
  clearLayout(column_);
  // These are bare pointers to the old cards' buttons, so they are emptied along with the layout.
  // Refilled in card order, they let index 0 mean the first card in both lists.
  keep_.clear();
  merge_.clear();
  const bool small = DesignSystem::textSizeStep() < 1;
  for (const auto& card : block_.cards) {
    auto* frame = new Card(this);
    auto* inner = columnOn(frame, {8, 8, 8, 8}, 4);
    const QString reason = PackageText::linkReason(card.suggestion, card.fromLabel, card.intoLabel);
    // Value labels are document text: shown literally.
    auto* text = plainLabel(reason, DesignSystem::calloutFont(), DesignSystem::ink(), true, frame);
    // Overrides the text's own minimum width, so a long label can't force the column wider than
    // the tab.
    text->setMinimumWidth(1);
    frame->setAccessibleName(reason);
    inner->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* keep = cardButton(tr("Keep Separate"), small, frame);
    auto* merge = cardButton(tr("Merge"), small, frame);
    merge->setDefault(true);  // the prominent one
    buttons->addWidget(keep);
    buttons->addWidget(merge);
    inner->addLayout(buttons);
    // The handlers take a copy, since the next rebuild replaces the block that the loop's
    // reference points into.
    const auto suggestion = card.suggestion;
    connect(keep, &QPushButton::clicked, this,
            [this, suggestion] { SuggestionCards::keepSeparate(model_, suggestion); });
    connect(merge, &QPushButton::clicked, this, [this, suggestion] { SuggestionCards::merge(model_, suggestion); });
    keep_.push_back(keep);
    merge_.push_back(merge);
    column_->addWidget(frame);
  }
  // Either line may be absent; a missing one adds no label and so leaves no gap.
  for (const auto& line : {block_.moreLine, block_.otherScriptsNote})
    if (line) {
      auto* label = plainLabel(*line, DesignSystem::calloutFont(), DesignSystem::inkTertiary(), true, this);
      label->setMinimumWidth(1);
      column_->addWidget(label);
    }
}

// ---- The tab

ValuesTab::ValuesTab(ReviewModel& model, WorkbenchHooks hooks, QWidget* parent)
    : QWidget(parent), model_(model), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("valuesTab"));
  setAccessibleName(tr("Values"));
  auto* column = columnOn(this, {0, 0, 0, 0}, 0);

  auto* header = new QWidget(this);
  auto* row = rowOn(header, {12, 12, 12, 12}, 8);
  filter_ = new QLineEdit(header);
  filter_->setObjectName(QStringLiteral("valuesFilter"));
  filter_->setPlaceholderText(tr("Filter values"));
  filter_->setAccessibleName(tr("Filter values"));
  filter_->setClearButtonEnabled(true);
  row->addWidget(filter_, 1);
  show_ = new QComboBox(header);
  show_->setObjectName(QStringLiteral("valuesShow"));
  show_->setAccessibleName(tr("Show"));
  // Each entry carries its filter as item data, and both reading and writing go through that data.
  // The order of the entries can change without touching the handlers.
  for (const auto f : {ValuesFilter::all, ValuesFilter::toReview, ValuesFilter::lowConfidence, ValuesFilter::redacted,
                       ValuesFilter::left})
    show_->addItem(title(f), static_cast<int>(f));
  show_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  row->addWidget(show_);
  column->addWidget(header);
  column->addWidget(new Rule(Qt::Horizontal, this));

  stack_ = new QStackedWidget(this);
  // The empty state: every value of the document counts, not the filtered list.
  empty_ = new QWidget(stack_);
  {
    auto* e = new QVBoxLayout(empty_);
    e->setContentsMargins(24, 24, 24, 24);
    e->addStretch(1);
    auto* t = plainLabel(tr("No values found"), DesignSystem::titleFont(), DesignSystem::inkSecondary(), true, empty_);
    t->setAlignment(Qt::AlignCenter);
    auto* d = plainLabel(tr("Use Find to look for a name or number you know is there."), DesignSystem::bodyFont(),
                         DesignSystem::inkTertiary(), true, empty_);
    d->setAlignment(Qt::AlignCenter);
    e->addWidget(t);
    e->addWidget(d);
    e->addStretch(2);
    empty_->setObjectName(QStringLiteral("valuesEmpty"));
  }
  // The page order matters: this is page 0 and the content added below is page 1, which rebuild
  // fetches by number.
  stack_->addWidget(empty_);

  auto* content = new QWidget(stack_);
  auto* contentColumn = columnOn(content, {0, 0, 0, 0}, 0);
  // The proposals scroll on their own and never take more than half the tab from the list.
  auto* suggestedScroll = new QScrollArea(content);
  suggestedScroll->setWidgetResizable(true);
  suggestedScroll->setFrameShape(QFrame::NoFrame);
  suggestedScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area takes the keyboard: a screen reader names it.
  suggestedScroll->setAccessibleName(tr("Suggestions"));
  suggested_ = suggestedScroll;
  auto* suggestedBody = new QWidget(suggestedScroll);
  suggestedScroll->setWidget(suggestedBody);
  auto* suggestedColumn = columnOn(suggestedBody, {12, 8, 12, 8}, 6);
  suggestedColumn->addWidget(plainLabel(tr("Suggested"), DesignSystem::subheadlineSemiboldFont(),
                                        DesignSystem::inkSecondary(), false, suggestedBody));
  suggestions_ = new Suggestions(model_, suggestedBody);
  suggestedColumn->addWidget(suggestions_);
  // Cards made while the tab is on screen show a turn later; only then does their height count.
  suggestedBody->installEventFilter(this);
  contentColumn->addWidget(suggested_);
  list_ = new ValueListView(model_, hooks_.renameValue, content);
  contentColumn->addWidget(list_, 1);
  stack_->addWidget(content);
  column->addWidget(stack_, 1);

  // textEdited and activated fire for user input only. The setText and setCurrentIndex calls in
  // rebuild therefore don't come back here as new choices.
  connect(filter_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setValuesFilterText(text); });
  connect(show_, &QComboBox::activated, this,
          [this](int index) { model_.setValuesFilter(static_cast<ValuesFilter>(show_->itemData(index).toInt())); });
  connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, &ValuesTab::selectionMoved);

  // Typing refilters at once; everything else is read once per turn of the event loop.
  connect(&model_, &ReviewModel::valuesFilterTextChanged, this, &ValuesTab::rebuild);
  connect(&model_, &ReviewModel::valuesFilterChanged, this, &ValuesTab::rebuild);
  // These may fire several times for one action, so they only queue a rebuild. The two loops below
  // set flags for some of the same signals; the queued rebuild runs in a later turn and finds them
  // set, whatever the order of the connections.
  for (auto signal : {&ReviewModel::valueGroupsChanged, &ReviewModel::valueSuggestionsChanged,
                      &ReviewModel::namesInOtherScriptsChanged, &ReviewModel::areaNamesChanged,
                      &ReviewModel::unitsChanged, &ReviewModel::phaseChanged, &ReviewModel::handlingChanged,
                      &ReviewModel::entitiesChanged, &ReviewModel::selectionChanged})
    connect(&model_, signal, this, &ValuesTab::scheduleRebuild);
  // A decision changes one value: only its row is drawn again. Anything else that changes how
  // rows look lays the list out anew.
  for (auto signal : {&ReviewModel::valueGroupsChanged, &ReviewModel::unitsChanged})
    connect(&model_, signal, this, [this] { valuesStale_ = true; });
  for (auto signal : {&ReviewModel::areaNamesChanged, &ReviewModel::unitsChanged, &ReviewModel::phaseChanged,
                      &ReviewModel::handlingChanged, &ReviewModel::entitiesChanged})
    connect(&model_, signal, this, [this] { resetRows_ = true; });
  connect(&model_, &ReviewModel::focusedValueChanged, this, [this] {
    // After the list has caught up, so the row exists.
    QTimer::singleShot(0, this, &ValuesTab::followFocusedValue);
  });
  // Both stale flags start out true, so this first call fills the index and resets the list,
  // unless the empty state shows.
  rebuild();
}

// Five signals in one turn give one rebuild. If a direct rebuild comes first it clears the flag,
// and the timer then does nothing. While the tab is hidden the flag stays set, so later signals
// start no more timers until showEvent rebuilds.
void ValuesTab::scheduleRebuild() {
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    if (pending_ && !waitsHidden()) rebuild();
  });
}

// False while the window itself is not shown, so a tab in a window not yet on screen still
// rebuilds.
bool ValuesTab::waitsHidden() const { return window()->isVisible() && !isVisible(); }

void ValuesTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  rebuild();
  QTimer::singleShot(0, this, &ValuesTab::followFocusedValue);
}

// The height is what the cards need at this width, capped at half the tab but with a cap of at
// least 80. In a tab 600 high, cards needing 420 get 300 and scroll; cards needing 50 get 50. The
// scroll bar's width is taken off first, so text wrapped beside it is not measured too short.
void ValuesTab::fitSuggestions() {
  auto* scroll = static_cast<QScrollArea*>(suggested_);
  const int width = std::max(100, this->width() - scroll->verticalScrollBar()->sizeHint().width());
  const int forWidth = scroll->widget()->heightForWidth(width);
  // heightForWidth gives -1 when the layout's height doesn't depend on its width; the size hint
  // serves then.
  const int wanted = forWidth > 0 ? forWidth : scroll->widget()->sizeHint().height();
  scroll->setFixedHeight(std::min(wanted, std::max(80, height() / 2)));
}

bool ValuesTab::eventFilter(QObject* watched, QEvent* event) {
  // A burst of layout requests leads to one fitting. The flag drops before the fitting, so a
  // request caused by it can queue another. The event is only watched and still reaches the
  // widget.
  if (event->type() == QEvent::LayoutRequest && suggested_ &&
      watched == static_cast<QScrollArea*>(suggested_)->widget() && !fitQueued_) {
    fitQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      fitQueued_ = false;
      if (!model_.valueSuggestions().empty()) fitSuggestions();
    });
  }
  return QWidget::eventFilter(watched, event);
}

void ValuesTab::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width wraps the cards differently and a new height moves the cap, so both need a new
  // fitting.
  if (!model_.valueSuggestions().empty()) fitSuggestions();
}

bool ValuesTab::showsEmptyState() const { return stack_->currentWidget() == empty_; }

void ValuesTab::rebuild() {
  pending_ = false;
  // Setting the text moves the cursor to the end, so it is left alone while the user is typing and
  // the two already agree.
  if (filter_->text() != model_.valuesFilterText()) filter_->setText(model_.valuesFilterText());
  const int shown = show_->findData(static_cast<int>(model_.valuesFilter()));
  if (shown != show_->currentIndex()) show_->setCurrentIndex(shown);
  const bool empty = ValueRows::showsEmptyState(model_);
  stack_->setCurrentWidget(empty ? empty_ : stack_->widget(1));
  // Leaves the stale flags as they are, so the next rebuild with values to show still does the
  // work they ask for.
  if (empty) return;

  suggested_->setVisible(!model_.valueSuggestions().empty());
  if (!model_.valueSuggestions().empty()) {
    suggestions_->rebuild();
    fitSuggestions();
  }

  // From here until it is cleared, selectionMoved ignores changes of the current row, which come
  // from the rebuild and not from the user.
  restoring_ = true;
  const int scrolled = list_->verticalScrollBar()->value();
  list_->rowDelegate()->refreshStyle();
  // Only changed values renew the index; typing in the filter just asks it for rows again.
  if (valuesStale_) {
    index_.update(model_);
    valuesStale_ = false;
  }
  auto rows = index_.rows(model_);
  if (resetRows_) {
    list_->rows()->setRows(std::move(rows));
    resetRows_ = false;
  } else {
    list_->rows()->syncRows(std::move(rows));
  }
  // The selection is the focused value, kept by id across the reset.
  if (model_.focusedValue()) {
    // -1 means the focused value has no row now, for instance when filtered out. The model keeps
    // its focus, so the row is selected again once it returns.
    const int row = list_->rows()->rowOfValue(*model_.focusedValue());
    if (row >= 0) list_->setCurrentIndex(list_->rows()->index(row));
  }
  // Comes last, because both a reset and setting the current row can scroll the list.
  list_->verticalScrollBar()->setValue(scrolled);
  restoring_ = false;
}

void ValuesTab::followFocusedValue() {
  // A hidden tab neither reads the values nor scrolls: showing it does both.
  if (waitsHidden()) return;
  if (!model_.focusedValue() || pending_) {
    // The list may be older than the focused value, so a waiting rebuild runs first and the row
    // lookup below sees current rows. The focus is then checked again, as this branch is also
    // entered without one.
    if (pending_) rebuild();
    if (!model_.focusedValue()) return;
  }
  const int row = list_->rows()->rowOfValue(*model_.focusedValue());
  if (row < 0) return;  // filtered out: not shown, not scrolled to
  const QModelIndex index = list_->rows()->index(row);
  restoring_ = true;
  if (list_->currentIndex() != index) list_->setCurrentIndex(index);
  restoring_ = false;
  list_->scrollTo(index, QAbstractItemView::EnsureVisible);
}

void ValuesTab::selectionMoved() {
  if (restoring_) return;
  const ValueRows::Row* row = list_->rows()->row(list_->currentIndex().row());
  // Moving onto a header or a drawn box leaves the model's focused value as it was.
  if (row == nullptr || row->kind != ValueRows::Row::Kind::value) return;
  // Writing only a different id stops the round trip between the list and the model.
  if (model_.focusedValue() != row->group().id) model_.setFocusedValue(row->group().id);
}

}  // namespace calverin::app
