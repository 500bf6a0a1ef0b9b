#pragma once
// The Find tab: what to look for, the pattern or whole-words control, the status line, then the
// matches with their action bar, or the empty state. All state is the review model's.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace calverin::app {

class FindMatchListModel;
class FindMatchView;
class FitLayout;
class ReviewModel;

class FindTab : public QWidget {
  Q_OBJECT
public:
  explicit FindTab(ReviewModel& model, QWidget* parent = nullptr);
  // Brings every control in line with the model now.
  void refresh();

  QComboBox* lookFor() const { return lookFor_; }
  QLineEdit* patternField() const { return pattern_; }
  QLabel* patternProblem() const { return problem_; }
  QCheckBox* wholeWords() const { return wholeWords_; }
  QLabel* status() const { return status_; }
  QLabel* emptyTitle() const { return emptyTitle_; }
  QLabel* emptyDescription() const { return emptyDescription_; }
  FindMatchView* matchList() const { return list_; }
  FindMatchListModel* matchModel() const { return listModel_; }
  bool showsMatches() const;
  // The action bar's buttons in the layout on show.
  QPushButton* redactTicked() const;
  QPushButton* alwaysRedact() const;
  QToolButton* previous() const;
  QToolButton* next() const;
  FitLayout* actionBar() const { return bar_; }

protected:
  void changeEvent(QEvent* event) override;

private:
  QWidget* makeBar(bool oneLine);
  void schedule();
  ReviewModel& model_;
  QComboBox* lookFor_ = nullptr;
  QLineEdit* pattern_ = nullptr;
  QLabel* problem_ = nullptr;
  QCheckBox* wholeWords_ = nullptr;
  QLabel* status_ = nullptr;
  QStackedWidget* results_ = nullptr;
  QLabel* emptyTitle_ = nullptr;
  QLabel* emptyDescription_ = nullptr;
  FindMatchListModel* listModel_ = nullptr;
  FindMatchView* list_ = nullptr;
  FitLayout* bar_ = nullptr;
  struct Bar {
    QToolButton* previous = nullptr;
    QToolButton* next = nullptr;
    QPushButton* always = nullptr;
    QPushButton* redact = nullptr;
  };
  std::vector<Bar> bars_;
  bool pending_ = false;
  bool syncing_ = false;
};

}  // namespace calverin::app
