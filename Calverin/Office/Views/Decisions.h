#pragma once
// What the Office Files window shows for one file before a cleaned or pseudonymised copy is
// written: a starting point, one question per kind of hidden content, saved profiles, notes on
// macros and formulas, and the buttons that start, stop or copy.
#include <QButtonGroup>

#include <functional>
#include <vector>

#include "Office/Model/OfficeWindowState.h"
#include "Office/Model/ReziModel.h"
#include "Office/Views/OfficeViewKit.h"

namespace calverin::app {

// One question with a segmented choice; no segment is down while the question is open.
class ChoiceRow : public QWidget {
  Q_OBJECT
public:
  // `selection` is the position of the answer the file holds, or -1.
  ChoiceRow(const QString& question, const QString& detail, const QStringList& options, int selection,
            std::function<void(int)> choose, const QString& name, QWidget* parent = nullptr);
  QAbstractButton* segment(int index) const { return group_->button(index); }
  int selection() const { return group_->checkedId(); }

private:
  QButtonGroup* group_;
};

class Decisions : public office::FilePane {
  Q_OBJECT
public:
  enum class Action { clean, pseudonymize };
  Decisions(ReziModel& model, OfficeWindowState& state, ReziModel::Id id, Action action, QWidget* parent = nullptr);
  Action action() const { return action_; }
  // Shows the profile-naming dialog; `answer` stands in for the person in tests.
  void nameProfile(std::function<int(class QDialog&)> answer = {});

protected:
  void build() override;

private:
  void refreshImpactIfNeeded();
  void addProfilesRow(QVBoxLayout* body);
  void addActionStrip(QVBoxLayout* body, const ReziModel::Item& item);

  OfficeWindowState& state_;
  Action action_;
  std::optional<duzadezi::CleanChoices> impactAskedFor_;
};

}  // namespace calverin::app
