#pragma once
// The small searchable list over selected page text: which value the text belongs to, or which
// kind of new value it starts. A popup frame; choosing runs the entry and closes it.
#include <QFrame>

#include <functional>
#include <vector>

#include "Review/Model/Workbench/ValuePickerEntries.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace calverin::app {

class ReviewModel;

class ValuePicker : public QFrame {
  Q_OBJECT
public:
  ValuePicker(ReviewModel& model, std::function<void()> close, QWidget* parent = nullptr);

  QLineEdit* search() const { return search_; }
  QListWidget* list() const { return list_; }
  QLabel* emptyNote() const { return empty_; }
  int chosen() const { return chosen_; }
  const std::vector<ValuePickerEntries::Entry>& entries() const { return entries_; }
  // Runs the highlighted entry, when there is one, then closes.
  void submit();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void rebuild();
  void choose(int index);
  void highlight();
  ReviewModel& model_;
  std::function<void()> close_;
  QLineEdit* search_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* empty_ = nullptr;
  std::vector<ValuePickerEntries::Entry> entries_;
  int chosen_ = 0;
};

}  // namespace calverin::app
