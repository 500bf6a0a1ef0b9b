#pragma once
// The panel headed "Possibly the same person" at the top of the map of values: pairs of person
// names that may name one person, each with why, "Keep Separate" and "Merge"; at most six rows, the
// rest counted; and a note that names in other scripts are not linked.
#include <QWidget>

#include "Batch/Views/EntityMap.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace calverin::app {

class SectionLabel;

class EntityMap::NameSuggestions : public QWidget {
  Q_OBJECT
public:
  static constexpr int kRows = 6;
  NameSuggestions(BatchModel& model, QWidget* parent = nullptr);

  // One row of the panel, for tests and assistive technologies.
  struct Row {
    QWidget* view = nullptr;
    QString names;  // "“a” could be “b”"
    QString help;
    bool checkFirst = false;
    QPushButton* keepSeparate = nullptr;
    QPushButton* merge = nullptr;
  };
  const std::vector<Row>& rows() const { return rows_; }
  SectionLabel* heading() const { return heading_; }
  // "%lld more after these." when shown.
  QLabel* moreLabel() const { return more_; }
  // "Names in other scripts are not linked." when shown.
  QLabel* otherScriptsLabel() const { return otherScripts_; }
  // The shown label of a value id: its label, or the id itself.
  QString shownLabel(const std::string& id) const;

private:
  void refresh();

  BatchModel& model_;
  SectionLabel* heading_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QLabel* more_ = nullptr;
  QLabel* otherScripts_ = nullptr;
  std::vector<Row> rows_;
};

}  // namespace calverin::app
