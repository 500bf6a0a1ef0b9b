#pragma once
// The selected finding at the top of the inspector column: what it is, how it was found, its
// decision, the words around it, how often its value occurs, and the buttons that decide it.
#include <QWidget>

#include <optional>

#include "Review/Model/Workbench/SelectionSummary.h"

class QVBoxLayout;

namespace calverin::app {

class FitLayout;
class ReviewModel;

class SelectionPanel : public QWidget {
  Q_OBJECT
public:
  SelectionPanel(ReviewModel& model, bool singleKeys, QWidget* parent = nullptr);
  void setSingleKeys(bool on);
  // Builds the panel again, unless what it would show is what it shows: moving between pages
  // leaves the selection as it was, and rebuilding its widgets on every turn showed nothing new.
  void rebuild();

  const std::optional<SelectionSummary>& summary() const { return summary_; }
  FitLayout* occurrenceLine() const { return occurrences_; }
  FitLayout* findingButtons() const { return buttons_; }

protected:
  void changeEvent(QEvent* event) override;

private:
  // What the widgets on show were built from.
  struct Built {
    std::optional<SelectionSummary> summary;
    int textSizeStep = 0;
    bool singleKeys = true;
    bool operator==(const Built&) const = default;
  };
  void build();
  QWidget* valueButtons(bool small);
  QWidget* findingButtonRow(bool keys, bool small);
  ReviewModel& model_;
  bool singleKeys_ = true;
  std::optional<SelectionSummary> summary_;
  std::optional<Built> built_;
  QVBoxLayout* column_ = nullptr;
  FitLayout* occurrences_ = nullptr;
  FitLayout* buttons_ = nullptr;
};

}  // namespace calverin::app
