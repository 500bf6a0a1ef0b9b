#pragma once
// The Values tab: the document's values by category with a filter field and a "Show" choice, the
// name-link proposals on top and the boxes drawn over no text at the end. Its selection is the
// model's focused value, so the page, the menus and this list always agree.
#include <QWidget>

#include <functional>
#include <string>

#include "Review/Model/Workbench/SuggestionCards.h"
#include "Review/Model/Workbench/ValueRows.h"
#include "Review/Views/Workbench/WorkbenchHooks.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace calverin::app {

class ReviewModel;
class ValueListView;

// The proposals block: at most three cards with "Keep Separate" and "Merge", then the count of
// those not shown and the other-scripts note.
class Suggestions : public QWidget {
  Q_OBJECT
public:
  explicit Suggestions(ReviewModel& model, QWidget* parent = nullptr);
  void rebuild();
  const SuggestionCards::Block& block() const { return block_; }
  // The buttons of card `index`, for tests and the keyboard.
  QPushButton* keepButton(int index) const;
  QPushButton* mergeButton(int index) const;

private:
  ReviewModel& model_;
  QVBoxLayout* column_ = nullptr;
  SuggestionCards::Block block_;
  std::vector<QPushButton*> keep_, merge_;
};

class ValuesTab : public QWidget {
  Q_OBJECT
public:
  ValuesTab(ReviewModel& model, WorkbenchHooks hooks, QWidget* parent = nullptr);
  // Reads the model again now (the tab otherwise catches up once per event-loop turn).
  void rebuild();

  QLineEdit* filterField() const { return filter_; }
  QComboBox* showChoice() const { return show_; }
  ValueListView* list() const { return list_; }
  Suggestions* suggestions() const { return suggestions_; }
  QWidget* suggestedSection() const { return suggested_; }
  // Whether "No values found" is showing.
  bool showsEmptyState() const;

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The proposals' own layout changing (cards made, shown or worded anew) fits their area again.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void scheduleRebuild();
  // Behind another tab of a shown column the tab waits: showing it rebuilds.
  bool waitsHidden() const;
  void fitSuggestions();
  void followFocusedValue();
  void selectionMoved();
  ReviewModel& model_;
  WorkbenchHooks hooks_;
  QLineEdit* filter_ = nullptr;
  QComboBox* show_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* empty_ = nullptr;
  QWidget* suggested_ = nullptr;
  Suggestions* suggestions_ = nullptr;
  ValueListView* list_ = nullptr;
  ValueRows::Index index_;
  bool valuesStale_ = true;  // the values changed since the index took them
  bool resetRows_ = true;    // something besides the values changed how rows look
  bool pending_ = false;
  bool restoring_ = false;
  bool fitQueued_ = false;
};

}  // namespace calverin::app
