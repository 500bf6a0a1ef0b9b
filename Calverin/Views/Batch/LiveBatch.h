#pragma once
// The app's one batch: the model with its undo manager on the app's event loop, as the shell
// sees it (unexported changes, document count), and the small export sheet the Batch window
// shows until the shared finish sheet is wired in.
#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QObject>

#include "App/AppTargets.h"
#include "Models/Batch/BatchModel.h"

class QLineEdit;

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

// Where a batch is exported: a folder, and a passphrase when pseudonyms are written.
class BatchExportSheet : public QDialog {
  Q_OBJECT
public:
  BatchExportSheet(const FinishContext& context, QWidget* parent = nullptr);
  // The plan, or none when the sheet was cancelled or the folder is empty.
  std::optional<FinishPlan> plan() const;
  static void present(const FinishContext& context, QWidget* parent,
                      std::function<void(std::optional<FinishPlan>)> answer);

private:
  QLineEdit* folder_ = nullptr;
  QLineEdit* passphrase_ = nullptr;
};

}  // namespace calverin::app
