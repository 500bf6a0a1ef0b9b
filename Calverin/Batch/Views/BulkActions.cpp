/*
 * Draws the bar that decides the selected values or all undecided ones, and shows how much is
 * left. Buttons only call the model, and its signals lead back to refresh(), which sets texts,
 * visibility and enabled state together. Deciding everything left takes two steps: a button stores
 * the wanted direction in the model, the resulting signal opens a question, and only its
 * confirming button carries the decision out. The two button groups share one line or take two,
 * depending on the width.
 */
#include "Batch/Views/BulkActions.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "Batch/Views/BatchPieces.h"
#include "Common/Model/Plural.h"
#include "Common/Views/Design/ViewPieces.h"

namespace calverin::app {

// The number picks the wording: redacting 1 gives "Redact 1 undecided occurrence?", while leaving
// 4 gives "Leave 4 undecided occurrences visible?".
QString EntityMap::BulkActions::confirmationTitle(bool redact, long long undecided) {
  return redact ? Plural::format(tr("{0, plural, one {Redact # undecided occurrence?} "
                                    "other {Redact # undecided occurrences?}}"),
                                 {undecided})
                : Plural::format(tr("{0, plural, one {Leave # undecided occurrence visible?} "
                                    "other {Leave # undecided occurrences visible?}}"),
                                 {undecided});
}

QString EntityMap::BulkActions::confirmationMessage(bool redact) {
  return redact ? tr("Every value nobody has looked at is redacted across the whole set.")
                : tr("Every value nobody has looked at stays visible in the output. This is the choice that leaves "
                     "things in the documents.");
}

QString EntityMap::BulkActions::countText(long long undecided, bool reading) {
  // A count other than zero wins over reading, so 12 gives "12 to decide" in either case. At zero,
  // reading decides the text, because values may still turn up and the set cannot yet be called
  // decided.
  if (undecided != 0) return Plural::format(tr("{0} to decide"), {static_cast<long long>(undecided)});
  return reading ? tr("Reading the set") : tr("Every occurrence decided");
}

EntityMap::BulkActions::BulkActions(BatchModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("bulkActions"));
  setFill(this, DesignSystem::panel());
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(16, 8, 16, 8);
  grid_->setHorizontalSpacing(8);
  grid_->setVerticalSpacing(6);
  // Each group is a widget of its own, so place() can move it as a whole without touching its
  // buttons.
  leading_ = new QWidget(this);
  auto* row = new QHBoxLayout(leading_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  trailing_ = new QWidget(this);
  auto* end = new QHBoxLayout(trailing_);
  end->setContentsMargins(0, 0, 0, 0);
  end->setSpacing(8);
  redact_ = batch::pushButton(tr("Redact"), this, [this] {
    // The selection as it is when the button is pressed.
    model_.decide(model_.selectedValues(), true);
  });
  redact_->setToolTip(tr("Redact the selected values everywhere they appear (%1)").arg(batch::keys("Ctrl+R")));
  leave_ = batch::pushButton(tr("Leave"), this, [this] { model_.decide(model_.selectedValues(), false); });
  leave_->setToolTip(tr("Leave the selected values visible everywhere they appear (%1)").arg(batch::keys("Ctrl+L")));
  count_ = batch::plainLabel(QString(), DesignSystem::calloutFont(), DesignSystem::warning(), this);
  undo_ = batch::pushButton(tr("Undo"), this, [this] {
    // The model may have no undo manager, in which case the press does nothing.
    if (auto* manager = model_.undoManager()) manager->undo();
  });
  // Nothing is decided here. The model's optional flag carries the question: true for redact,
  // false for leave, empty when nothing is being asked.
  redactRemaining_ =
      batch::pushButton(tr("Redact All Remaining…"), this, [this] { model_.setConfirmingRemaining(true); });
  leaveRemaining_ =
      batch::pushButton(tr("Leave All Remaining…"), this, [this] { model_.setConfirmingRemaining(false); });
  row->addWidget(redact_);
  row->addWidget(leave_);
  row->addWidget(count_);
  for (auto* b : {undo_, redactRemaining_, leaveRemaining_}) end->addWidget(b);
  // Column 1 stays empty and takes the spare width, which keeps the groups in columns 0 and 2 at
  // opposite ends.
  grid_->setColumnStretch(1, 1);
  place(true);

  for (auto signal : {&BatchModel::selectedValuesChanged, &BatchModel::entitiesVersionChanged,
                      &BatchModel::canUndoChanged, &BatchModel::phaseChanged}) {
    connect(&model_, signal, this, &BulkActions::refresh);
  }
  connect(&model_, &BatchModel::confirmingRemainingChanged, this, &BulkActions::confirmRemaining);
  refresh();
}

void EntityMap::BulkActions::place(bool oneRow) {
  // removeWidget() only takes a group out of the grid; it stays a child of the bar. Without this
  // step a group would be entered in the grid twice.
  grid_->removeWidget(leading_);
  grid_->removeWidget(trailing_);
  grid_->addWidget(leading_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
  if (oneRow) {
    grid_->addWidget(trailing_, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
  } else {
    grid_->addWidget(trailing_, 1, 0, 1, 3, Qt::AlignRight | Qt::AlignVCenter);
  }
  oneRow_ = oneRow;
}

void EntityMap::BulkActions::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit();
}

void EntityMap::BulkActions::fit() {
  // In a narrow pane the All Remaining buttons go to a second line rather than being cut off.
  const auto margins = grid_->contentsMargins();
  // Columns 0 to 2 have two gaps between them, hence twice the spacing. With groups of 200 and
  // 300, gaps of 8 and side margins of 16, the need is 200 + 300 + 16 + 32 = 548: a width of 548
  // keeps one line, 547 breaks it.
  const int needed = leading_->sizeHint().width() + trailing_->sizeHint().width() + 2 * grid_->horizontalSpacing() +
                     margins.left() + margins.right();
  const bool oneRow = width() >= needed;
  // Moves the groups only when the arrangement really changes, not on each resize.
  if (oneRow != oneRow_) place(oneRow);
}

QSize EntityMap::BulkActions::minimumSizeHint() const {
  const auto margins = grid_->contentsMargins();
  // Takes the wider group instead of the sum, 300 + 32 = 332 in the same example. A minimum for
  // one full line would keep the pane from ever getting narrow enough for the second line.
  return {std::max(leading_->minimumSizeHint().width(), trailing_->minimumSizeHint().width()) + margins.left() +
              margins.right(),
          QWidget::minimumSizeHint().height()};
}

void EntityMap::BulkActions::refresh() {
  const auto n = static_cast<long long>(model_.selectedValues().size());
  redact_->setVisible(n > 0);
  leave_->setVisible(n > 0);
  // One selected value needs no number; three give "Redact 3". The text for zero is never seen, as
  // the button is hidden then.
  redact_->setText(n == 1 ? tr("Redact") : Plural::format(tr("Redact {0}"), {n}));
  leave_->setText(n == 1 ? tr("Leave") : Plural::format(tr("Leave {0}"), {n}));
  redact_->setAccessibleName(redact_->text());
  leave_->setAccessibleName(leave_->text());
  const long long undecided = model_.undecidedCount();
  count_->setText(countText(undecided, model_.phase().is(BatchModel::Phase::Kind::analysing)));
  setInk(count_, undecided > 0 ? DesignSystem::warning() : DesignSystem::inkTertiary());
  undo_->setVisible(model_.canUndo());
  redactRemaining_->setEnabled(undecided != 0);
  leaveRemaining_->setEnabled(undecided != 0);
  // Disables the whole bar during an export. Qt keeps each button's own state underneath, so the
  // two remaining buttons come back as set above.
  setEnabled(!model_.phase().is(BatchModel::Phase::Kind::exporting));
  // New texts and hidden buttons change the space needed, so the line break is checked again even
  // though the width is the same.
  if (width() > 0) fit();
}

void EntityMap::BulkActions::confirmRemaining() {
  const auto asked = model_.confirmingRemaining();
  if (!asked) {
    // Closed elsewhere (a button, Escape): nothing stays on screen.
    if (confirmation_) {
      auto* box = confirmation_.data();
      // Cleared before close(), whose finished signal runs the handler below at once.
      confirmation_ = nullptr;
      box->close();
      box->deleteLater();
    }
    return;
  }
  if (confirmation_) confirmation_->deleteLater();
  const bool redact = *asked;
  auto* box = new QMessageBox(QMessageBox::Question, confirmationTitle(redact, model_.undecidedCount()),
                              confirmationMessage(redact), QMessageBox::NoButton, window());
  box->setObjectName(QStringLiteral("allRemaining"));
  // The title is the question itself: shown in the box, not only in its frame.
  box->setText(confirmationTitle(redact, model_.undecidedCount()));
  box->setInformativeText(confirmationMessage(redact));
  box->setTextFormat(Qt::PlainText);
  confirming_ = box->addButton(redact ? tr("Redact All") : tr("Leave All"),
                               redact ? QMessageBox::AcceptRole : QMessageBox::DestructiveRole);
  confirming_->setProperty("role", redact ? QString() : QStringLiteral("destructive"));
  auto* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
  // Enter confirms redaction, but for leaving values visible it cancels, so that outcome needs a
  // deliberate press.
  box->setDefaultButton(redact ? confirming_.data() : cancel);
  box->setEscapeButton(cancel);
  confirmation_ = box;
  // A copy for this box alone; the member is overwritten when another question opens.
  QPointer<QPushButton> confirming = confirming_;
  connect(box, &QMessageBox::buttonClicked, this, [this, confirming](QAbstractButton* clicked) {
    if (clicked == confirming.data()) {
      // The direction has to be read before the flag is emptied two lines down.
      const bool flag = model_.confirmingRemaining() == std::optional<bool>(true);
      // Emptying the flag signals confirmRemaining() again, which would close this box in the
      // middle of its own click if it were still registered.
      confirmation_ = nullptr;
      model_.setConfirmingRemaining(std::nullopt);
      model_.decideAllRemaining(flag);
    } else if (model_.confirmingRemaining()) {
      model_.setConfirmingRemaining(std::nullopt);
    }
  });
  // Closed without a button: the same as Cancel.
  connect(box, &QDialog::finished, this, [this, box] {
    // Qt emits finished after buttonClicked, so after a button press the flag is usually empty
    // already and the check below avoids a second change.
    if (confirmation_ == box) confirmation_ = nullptr;
    box->deleteLater();
    if (model_.confirmingRemaining()) model_.setConfirmingRemaining(std::nullopt);
  });
  box->open();
}

}  // namespace calverin::app
