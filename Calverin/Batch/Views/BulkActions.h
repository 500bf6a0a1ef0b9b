#pragma once
// The bar along the foot of the map of values: decides the selected values everywhere they appear,
// says how many occurrences across the set still have no decision, offers Undo, and decides every
// remaining occurrence in one step after a confirmation (which the Batch menu asks for too).
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "Batch/Views/EntityMap.h"

class QGridLayout;
class QLabel;

namespace calverin::app {

class EntityMap::BulkActions : public QWidget {
  Q_OBJECT
public:
  BulkActions(BatchModel& model, QWidget* parent = nullptr);

  // The confirmation's texts for the Redact form (true) or the Leave form (false).
  static QString confirmationTitle(bool redact, long long undecided);
  static QString confirmationMessage(bool redact);
  // "%lld to decide", or "Every occurrence decided" at 0.
  // While the set is still `reading`, no count of 0 means every occurrence is decided.
  static QString countText(long long undecided, bool reading = false);

  QPushButton* redactButton() const { return redact_; }
  QPushButton* leaveButton() const { return leave_; }
  QLabel* countLabel() const { return count_; }
  QPushButton* undoButton() const { return undo_; }
  QPushButton* redactRemainingButton() const { return redactRemaining_; }
  QPushButton* leaveRemainingButton() const { return leaveRemaining_; }
  // The confirmation on screen, if any.
  QMessageBox* confirmation() const { return confirmation_; }
  // Its confirming button ("Redact All" or "Leave All").
  QPushButton* confirmingButton() const { return confirming_; }

  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void refresh();
  void confirmRemaining();
  void place(bool oneRow);
  void fit();

  BatchModel& model_;
  QGridLayout* grid_ = nullptr;
  QWidget* leading_ = nullptr;
  QWidget* trailing_ = nullptr;
  bool oneRow_ = true;
  QPushButton* redact_ = nullptr;
  QPushButton* leave_ = nullptr;
  QLabel* count_ = nullptr;
  QPushButton* undo_ = nullptr;
  QPushButton* redactRemaining_ = nullptr;
  QPushButton* leaveRemaining_ = nullptr;
  QPointer<QMessageBox> confirmation_;
  QPointer<QPushButton> confirming_;
};

}  // namespace calverin::app
