#pragma once
// The review window's small sheets: redact whole pages by range, and go to a page. Each is built
// afresh when it is raised, so its field starts empty.
#include "Review/Model/Window/ReviewWindowState.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace calverin::app {

class MarkPagesSheet : public QDialog {
  Q_OBJECT
public:
  MarkPagesSheet(ReviewWindowState& state, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  QLabel* problem() const { return problem_; }
  QLabel* footer() const { return footer_; }
  void redact();

private:
  ReviewWindowState& state_;
  QLineEdit* field_ = nullptr;
  QLabel* footer_ = nullptr;
  QLabel* problem_ = nullptr;
};

class GoToPageSheet : public QDialog {
  Q_OBJECT
public:
  GoToPageSheet(ReviewWindowState& state, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  QPushButton* goButton() const { return go_; }
  void go();

private:
  ReviewWindowState& state_;
  QLineEdit* field_ = nullptr;
  QPushButton* go_ = nullptr;
};

}  // namespace calverin::app
