#pragma once
// The toolbar menu in which the batch's default reason code is picked: the legal ground drawn into
// every box whose value has no code of its own. "None", then every code of every set the app
// knows, grouped by set; once a value carries a code of its own only the batch's set is open.
#include <vector>

#include <QToolButton>

#include "Batch/Model/BatchModel.h"
#include "Review/Model/Commands/MenuEntry.h"

namespace calverin::app {

class ReasonCodeStore;

class BatchReasonCodeMenu : public QToolButton {
  Q_OBJECT
public:
  // `store` none: the app's shared store.
  BatchReasonCodeMenu(BatchModel& model, const ReasonCodeStore* store, QWidget* parent = nullptr);
  // The menu's content as it is now: "None", then a section per set.
  std::vector<MenuEntry> entries();

private:
  void refresh();
  const ReasonCodeStore& store() const;

  BatchModel& model_;
  const ReasonCodeStore* store_ = nullptr;
};

}  // namespace calverin::app
