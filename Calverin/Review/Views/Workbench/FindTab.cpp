/*
 * Builds the search controls, the empty note and the match list, and keeps them in step with
 * ReviewModel. User input goes straight to the model; the model's signals come back through
 * schedule(), which folds a burst of them into one refresh() on a later event-loop turn. refresh()
 * writes the model's state into the widgets and the list, with syncing_ set so those writes are
 * not sent back as user input. The action bar exists twice, on one line and on two, and both
 * copies are kept up to date.
 */
#include "Review/Views/Workbench/FindTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Common/Views/Design/ViewPieces.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Model/Workbench/FindTabText.h"
#include "Review/Views/Workbench/FindMatchList.h"
#include "Review/Views/Workbench/FitLayout.h"
#include "Review/Views/Workbench/WorkbenchPieces.h"

namespace calverin::app {

FindTab::FindTab(ReviewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("findTab"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The column's own width rules; a long picker title or button row never widens it.
  column->setSizeConstraint(QLayout::SetNoConstraint);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto* controls = new QWidget(this);
  auto* stack = new QVBoxLayout(controls);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(8);
  auto* pickerRow = new QHBoxLayout;
  pickerRow->setSpacing(8);
  auto* lookForLabel = plainLabel(tr("Look for"), DesignSystem::bodyFont(), DesignSystem::ink(), false, controls);
  lookFor_ = new QComboBox(controls);
  lookFor_->setObjectName(QStringLiteral("lookFor"));
  lookFor_->setAccessibleName(tr("Look for"));
  lookForLabel->setBuddy(lookFor_);
  // An item without a kind becomes a separator; the others carry their kind as an int, the form
  // findData looks up in refresh().
  for (const auto& item : FindTabText::pickerItems()) {
    if (item.kind)
      lookFor_->addItem(item.title, static_cast<int>(*item.kind));
    else
      lookFor_->insertSeparator(lookFor_->count());
  }
  pickerRow->addWidget(lookForLabel);
  pickerRow->addWidget(lookFor_, 1);
  stack->addLayout(pickerRow);

  pattern_ = new QLineEdit(controls);
  pattern_->setObjectName(QStringLiteral("findPattern"));
  pattern_->setPlaceholderText(tr("Pattern, such as NGL-\\d{4}"));
  pattern_->setAccessibleName(tr("Pattern"));
  pattern_->setFont(DesignSystem::font(DesignSystem::monoCalloutFont()));
  stack->addWidget(pattern_);
  problem_ = plainLabel({}, DesignSystem::calloutFont(), DesignSystem::danger(), true, controls);
  problem_->setObjectName(QStringLiteral("findPatternProblem"));
  stack->addWidget(problem_);
  wholeWords_ = new QCheckBox(tr("Whole words only"), controls);
  wholeWords_->setObjectName(QStringLiteral("findWholeWords"));
  wholeWords_->setToolTip(tr("On: “Ann” finds Ann and Ann’s, not Annual or Joanne."));
  stack->addWidget(wholeWords_);
  status_ = secondaryLabel({}, controls);
  status_->setObjectName(QStringLiteral("findStatus"));
  stack->addWidget(status_);
  column->addWidget(controls);
  column->addWidget(new Rule(Qt::Horizontal, this));

  // Page 0 is the empty note and page 1 the list; refresh() and showsMatches() rely on this order
  // of adding.
  results_ = new QStackedWidget(this);
  auto* empty = new QWidget(results_);
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->setContentsMargins(16, 24, 16, 16);
  emptyColumn->setSpacing(6);
  auto* glass = new QLabel(empty);
  glass->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(28, 28));
  glass->setAlignment(Qt::AlignHCenter);
  emptyTitle_ = plainLabel({}, DesignSystem::titleFont(), DesignSystem::inkSecondary(), true, empty);
  emptyTitle_->setObjectName(QStringLiteral("findEmptyTitle"));
  emptyTitle_->setAlignment(Qt::AlignHCenter);
  emptyDescription_ = plainLabel({}, DesignSystem::calloutFont(), DesignSystem::inkTertiary(), true, empty);
  emptyDescription_->setObjectName(QStringLiteral("findEmptyDescription"));
  emptyDescription_->setAlignment(Qt::AlignHCenter);
  emptyColumn->addWidget(glass);
  emptyColumn->addWidget(emptyTitle_);
  emptyColumn->addWidget(emptyDescription_);
  emptyColumn->addStretch(1);
  results_->addWidget(empty);

  auto* found = new QWidget(results_);
  auto* foundColumn = new QVBoxLayout(found);
  foundColumn->setContentsMargins(0, 0, 0, 0);
  foundColumn->setSpacing(0);
  listModel_ = new FindMatchListModel(model_, this);
  list_ = new FindMatchView(model_, listModel_, found);
  foundColumn->addWidget(list_, 1);
  foundColumn->addWidget(new Rule(Qt::Horizontal, found));
  bar_ = new FitLayout(found);
  bar_->setObjectName(QStringLiteral("findActionBar"));
  // makeBar appends to bars_, so the order of these two calls makes bars_[0] the one-line bar and
  // bars_[1] the two-line one, matching the order of the alternatives that chosen() refers to.
  bar_->addAlternative(makeBar(true));
  bar_->addAlternative(makeBar(false));
  foundColumn->addWidget(bar_);
  results_->addWidget(found);
  column->addWidget(results_, 1);

  // activated comes from a user's choice, not from setCurrentIndex. An entry without data, such as
  // a separator, is ignored.
  connect(lookFor_, &QComboBox::activated, this, [this](int index) {
    if (syncing_) return;
    const QVariant data = lookFor_->itemData(index);
    if (!data.isValid()) return;
    model_.setFindMode(FindTabText::mode(static_cast<FindTabText::Kind>(data.toInt())));  // same mode: no change
  });
  // textEdited stays silent when refresh() calls setText, so it needs no syncing_ test, unlike
  // toggled below, which setChecked also fires.
  connect(pattern_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setCustomPattern(text); });
  connect(wholeWords_, &QCheckBox::toggled, this, [this](bool on) {
    if (!syncing_) model_.setFindWholeWords(on);
  });
  for (auto signal :
       {&ReviewModel::findModeChanged, &ReviewModel::customPatternChanged, &ReviewModel::patternProblemChanged,
        &ReviewModel::findWholeWordsChanged, &ReviewModel::matchesChanged, &ReviewModel::matchCursorChanged,
        &ReviewModel::searchTermChanged, &ReviewModel::phaseChanged})
    connect(&model_, signal, this, &FindTab::schedule);
  // The cursor signal also goes straight to the list, so the selection moves without waiting for
  // the scheduled refresh.
  connect(&model_, &ReviewModel::matchCursorChanged, list_, &FindMatchView::followCursor);
  // The list model copied the same matches when it was built, so this first sync() makes no reset,
  // and followCursor has to be called by hand.
  refresh();
  list_->followCursor();
}

// Each layout has its own four buttons wired to the same model calls, so it does not matter which
// bar is shown. The suffix keeps the object names apart, as in findRedactTicked and
// findRedactTicked-2.
QWidget* FindTab::makeBar(bool oneLine) {
  auto* bar = new QWidget;
  Bar b;
  b.previous = new QToolButton(bar);
  b.previous->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  b.previous->setToolTip(tr("Previous match (Shift+Ctrl+G)"));
  b.previous->setAccessibleName(tr("Previous match"));
  b.previous->setAutoRaise(true);
  b.next = new QToolButton(bar);
  b.next->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  b.next->setToolTip(tr("Next match (Ctrl+G)"));
  b.next->setAccessibleName(tr("Next match"));
  b.next->setAutoRaise(true);
  b.always = new QPushButton(tr("Always Redact"), bar);
  b.always->setToolTip(FindTabText::alwaysRedactHelp());
  b.redact = new QPushButton(bar);
  b.redact->setDefault(true);
  b.redact->setToolTip(FindTabText::redactTickedHelp());
  const QString suffix = oneLine ? QString() : QStringLiteral("-2");
  b.redact->setObjectName(QStringLiteral("findRedactTicked") + suffix);
  b.always->setObjectName(QStringLiteral("findAlwaysRedact") + suffix);
  connect(b.previous, &QToolButton::clicked, this, [this] { model_.stepMatch(-1); });
  connect(b.next, &QToolButton::clicked, this, [this] { model_.stepMatch(1); });
  connect(b.always, &QPushButton::clicked, this, [this] { FindTabText::alwaysRedact(model_); });
  connect(b.redact, &QPushButton::clicked, this, [this] { model_.redactTickedMatches(); });
  if (oneLine) {
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    row->addWidget(b.previous);
    row->addWidget(b.next);
    row->addStretch(1);
    row->addWidget(b.always);
    row->addWidget(b.redact);
  } else {
    auto* lines = new QVBoxLayout(bar);
    lines->setContentsMargins(12, 12, 12, 12);
    lines->setSpacing(8);
    auto* steps = new QHBoxLayout;
    steps->addWidget(b.previous);
    steps->addWidget(b.next);
    steps->addStretch(1);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(b.always);
    actions->addWidget(b.redact);
    lines->addLayout(steps);
    lines->addLayout(actions);
  }
  bars_.push_back(b);
  return bar;
}

// pending_ stays set until refresh() runs, so three signals in one turn start one timer. The work
// waits until control is back in the event loop.
void FindTab::schedule() {
  if (pending_) return;
  pending_ = true;
  QPointer<FindTab> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->refresh();
  });
}

bool FindTab::showsMatches() const { return results_->currentIndex() == 1; }

// Takes the button from the bar the layout has chosen; a negative choice falls back to index 0,
// the one-line bar.
QPushButton* FindTab::redactTicked() const {
  return bars_[static_cast<std::size_t>(std::max(0, bar_->chosen()))].redact;
}
QPushButton* FindTab::alwaysRedact() const {
  return bars_[static_cast<std::size_t>(std::max(0, bar_->chosen()))].always;
}
QToolButton* FindTab::previous() const { return bars_[static_cast<std::size_t>(std::max(0, bar_->chosen()))].previous; }
QToolButton* FindTab::next() const { return bars_[static_cast<std::size_t>(std::max(0, bar_->chosen()))].next; }

void FindTab::refresh() {
  // Cleared first, so a signal raised during the refresh queues another pass instead of being
  // lost.
  pending_ = false;
  syncing_ = true;
  const auto kind = FindTabText::kind(model_.findMode());
  // A kind the picker does not list gives -1, which leaves the box without a choice.
  const int at = lookFor_->findData(static_cast<int>(kind));
  if (lookFor_->currentIndex() != at) lookFor_->setCurrentIndex(at);
  const bool custom = kind == FindTabText::Kind::custom;
  pattern_->setVisible(custom);
  // Written only when different: setText moves the text cursor to the end, which would disturb
  // typing in the middle of a pattern.
  if (pattern_->text() != model_.customPattern()) pattern_->setText(model_.customPattern());
  // A pattern problem the model still holds stays hidden while another kind is chosen.
  problem_->setVisible(custom && model_.patternProblem().has_value());
  problem_->setText(model_.patternProblem().value_or(QString()));
  wholeWords_->setVisible(kind == FindTabText::Kind::text);
  wholeWords_->setChecked(model_.findWholeWords());
  const auto status = FindTabText::status(model_);
  status_->setText(status.text);
  setLabelColor(status_, status.warning ? DesignSystem::warning() : DesignSystem::inkSecondary());

  const bool any = !model_.matches().empty();
  const auto empty = FindTabText::emptyState(model_);
  emptyTitle_->setText(empty.title);
  emptyDescription_->setText(empty.description);
  results_->setCurrentIndex(any ? 1 : 0);
  // Until this call, matchAt() gives null for rows whose match has moved. Changed ids reset the
  // list, which in turn runs followCursor.
  listModel_->sync();

  const auto toRedact = model_.matchesToRedactCount();
  const bool small = FindTabText::smallControls(DesignSystem::textSizeStep());
  // The bar that is not shown is updated too, so the layout can switch at a new width with texts
  // and states already right. With nothing to redact, the button is disabled.
  for (auto& b : bars_) {
    b.always->setVisible(FindTabText::showsAlwaysRedact(model_));
    b.redact->setText(FindTabText::redactTickedTitle(toRedact));
    b.redact->setEnabled(toRedact > 0);
    for (QWidget* w : {static_cast<QWidget*>(b.previous), static_cast<QWidget*>(b.next),
                       static_cast<QWidget*>(b.always), static_cast<QWidget*>(b.redact)}) {
      QFont f = DesignSystem::font(small ? DesignSystem::subheadlineFont() : DesignSystem::bodyFont());
      w->setFont(f);
    }
  }
  syncing_ = false;
}

// Label colors and button fonts are set by refresh(), so a new palette or style needs another
// pass, scheduled rather than run inside the event.
void FindTab::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) schedule();
}

}  // namespace calverin::app
