#pragma once
// The sheet over the review window that gives one pseudonymised value a placeholder name of the
// reviewer's own, or returns it to the automatic one. The review model checks the name and
// records the change with undo; the sheet adds the form, a live preview and the refusals' wording.
#include <functional>
#include <optional>
#include <string>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "calverin/kit/Profiles/PlaceholderName.h"
#include "Review/Model/ReviewModel.h"

namespace calverin::app {

class RenamePlaceholderSheet : public QDialog {
  Q_OBJECT
public:
  // `close` clears the window's renaming value, which closes the sheet.
  RenamePlaceholderSheet(ReviewModel& model, std::string value, std::function<void()> close, QWidget* parent = nullptr);

  // The stored form of a typed name, unchecked: trimmed, one pair of enclosing parentheses
  // dropped, upper-cased, in parentheses.
  static QString writtenForm(const QString& typed);
  static QString message(kit::PlaceholderName::Problem::Kind problem);

  void rename();
  void useAutomaticName();

  QLineEdit* nameField() const { return field_; }
  QLabel* preview() const { return preview_; }
  QLabel* problemLabel() const { return problem_; }
  QLabel* currentLabel() const { return current_; }
  QPushButton* automaticButton() const { return automatic_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* renameButton() const { return rename_; }
  const std::optional<kit::PlaceholderName::Problem::Kind>& problem() const noexcept { return problemKind_; }

private:
  void refresh();

  ReviewModel& model_;
  std::string value_;
  std::function<void()> close_;
  std::optional<kit::PlaceholderName::Problem::Kind> problemKind_;
  QLabel* current_ = nullptr;
  QLineEdit* field_ = nullptr;
  QLabel* preview_ = nullptr;
  QLabel* problem_ = nullptr;
  QPushButton* automatic_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* rename_ = nullptr;
};

}  // namespace calverin::app
