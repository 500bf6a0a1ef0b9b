#pragma once
// The app's one batch: the model with its undo manager on the app's event loop, as the shell
// sees it (unexported changes, document count).
#include <functional>
#include <memory>
#include <optional>

#include <QObject>

#include "App/AppTargets.h"
#include "Models/Batch/BatchModel.h"

namespace calverin::app {

class LiveBatch : public QObject, public BatchTarget {
  Q_OBJECT
public:
  explicit LiveBatch(std::shared_ptr<ExportServices> services, QObject* parent = nullptr);
  ~LiveBatch() override;

  BatchModel& model() { return *model_; }
  UndoManager& undo() { return *undo_; }
  bool changedSinceExport() const override { return model_->changedSinceExport(); }
  int documentCount() const override { return static_cast<int>(model_->documents().size()); }

private:
  std::unique_ptr<QtScheduler> scheduler_;
  std::unique_ptr<UndoManager> undo_;
  std::unique_ptr<BatchModel> model_;
};

}  // namespace calverin::app
