/*
 * Shows the entries that match a search text and runs the one chosen by Enter or a click. Typing,
 * or a change of the value groups, calls rebuild(), which replaces entries_ and the list items
 * together, so a list row and an index into entries_ mean the same entry. chosen_ is the
 * highlighted index; the arrow keys move it while the keyboard stays in the search field. Both
 * ways of choosing end in choose(), which runs the entry and then the close action.
 */
#include "Review/Views/Workbench/ValuePicker.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "Review/Model/ReviewModel.h"
#include "Review/Views/Workbench/WorkbenchPieces.h"

namespace calverin::app {

ValuePicker::ValuePicker(ReviewModel& model, std::function<void()> close, QWidget* parent)
    : QFrame(parent, Qt::Popup), model_(model), close_(std::move(close)) {
  setObjectName(QStringLiteral("valuePicker"));
  setAccessibleName(tr("Value picker"));
  setFixedWidth(300);
  setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  search_ = new QLineEdit(this);
  search_->setPlaceholderText(tr("Find a value"));
  search_->setAccessibleName(tr("Find a value"));
  // The search field holds the focus, so the arrow keys arrive there and have to be caught for the
  // list.
  search_->installEventFilter(this);
  column->addWidget(search_);
  list_ = new QListWidget(this);
  list_->setFixedHeight(220);
  list_->setAccessibleName(tr("Values"));
  list_->setUniformItemSizes(true);
  column->addWidget(list_);
  empty_ =
      plainLabel(tr("No value has this text."), DesignSystem::bodyFont(), DesignSystem::inkSecondary(), true, this);
  empty_->setContentsMargins(8, 8, 8, 8);
  column->addWidget(empty_);
  connect(search_, &QLineEdit::textChanged, this, [this] {
    // A new text gives a new list, so the highlight goes back to the first entry before the list
    // is rebuilt.
    chosen_ = 0;
    rebuild();
  });
  connect(search_, &QLineEdit::returnPressed, this, &ValuePicker::submit);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(list_->row(item)); });
  // The list follows the model while the picker is open; the highlight keeps its number.
  connect(&model_, &ReviewModel::valueGroupsChanged, this, &ValuePicker::rebuild);
  connect(&model_, &ReviewModel::phaseChanged, this, [this] { setEnabled(model_.isReviewing()); });
  setEnabled(model_.isReviewing());
  rebuild();
}

void ValuePicker::rebuild() {
  entries_ = ValuePickerEntries::entries(model_, search_->text());
  list_->clear();
  for (const auto& entry : entries_) {
    // Value labels are document text: an item shows them as plain text.
    auto* item = new QListWidgetItem(entry.title, list_);
    item->setData(Qt::UserRole, QString::fromStdString(entry.id));
  }
  list_->setVisible(!entries_.empty());
  empty_->setVisible(entries_.empty());
  highlight();
}

void ValuePicker::highlight() {
  // The number can lie outside the list after entries disappear: with chosen_ at 5 and three
  // entries left nothing is highlighted, and choose() turns the same index down.
  if (chosen_ >= 0 && chosen_ < list_->count()) {
    list_->setCurrentRow(chosen_);
    list_->scrollToItem(list_->item(chosen_));
  }
}

void ValuePicker::choose(int index) {
  // The picker is disabled while the model is not reviewing, so no entry runs then. An empty list
  // is caught here too, since index 0 is not below size 0.
  if (!isEnabled() || index < 0 || index >= static_cast<int>(entries_.size())) return;
  const auto run = entries_[static_cast<std::size_t>(index)].run;  // the list may change under it
  run(model_);
  if (close_) close_();
}

void ValuePicker::submit() { choose(chosen_); }

bool ValuePicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_ && event->type() == QEvent::KeyPress) {
    const auto key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
      chosen_ = ValuePickerEntries::step(chosen_, key == Qt::Key_Down ? 1 : -1, static_cast<int>(entries_.size()));
      highlight();
      // Handled here, so the search field does not see the arrow key as well.
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

void ValuePicker::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  // The field takes the keyboard as soon as the popup is shown, so typing filters at once.
  search_->setFocus();
}

}  // namespace calverin::app
