#pragma once
// The two lists that build a project's mapping in Pseudonymise mode: the values suggested from
// the selected file, and the project's values with their placeholders, name links and a row for
// typing a new value.
#include "Office/Model/OfficeWindowState.h"
#include "Office/Model/ReziModel.h"
#include "Office/Views/OfficeViewKit.h"

class QComboBox;
class QLineEdit;

namespace calverin::app {

class SuggestedValues : public office::FilePane {
  Q_OBJECT
public:
  SuggestedValues(ReziModel& model, ReziModel::Id id, QWidget* parent = nullptr);

protected:
  void build() override;

private:
  // The rows as last shown, by suggestion id: a value added from the list keeps its row (marked
  // added) and every other row its place, so the next button does not move under the pointer.
  std::vector<duzadezi::Suggestions::Suggestion> shownRows_;
};

class ValuesList : public office::Pane {
  Q_OBJECT
public:
  ValuesList(ReziModel& model, OfficeWindowState& state, QWidget* parent = nullptr);
  QLineEdit* spellingsField() const { return spellings_; }
  QComboBox* typeMenu() const { return type_; }
  QPushButton* addButton() const { return add_; }
  void addTypedValue();

protected:
  void build() override;

private:
  ReziModel& model_;
  OfficeWindowState& state_;
  // Kept across refreshes so typing is never interrupted by the model's updates.
  QWidget* typingRow_ = nullptr;
  QComboBox* type_ = nullptr;
  QLineEdit* spellings_ = nullptr;
  QPushButton* add_ = nullptr;
};

}  // namespace calverin::app
