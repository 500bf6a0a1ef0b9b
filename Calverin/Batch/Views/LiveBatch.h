#pragma once
// The app's one batch: the model with its undo manager on the app's event loop, as the shell
// sees it (unexported changes, document count).
#include <functional>
#include <memory>
#include <optional>

#include <QFileDialog>
#include <QObject>

#include "Batch/Model/BatchModel.h"
#include "Common/Model/AppTargets.h"

namespace calverin::app {

// The Open panel of a batch: documents and folders alike, several at once. The platform's own
// panels choose either files or one folder, so this is the toolkit's panel, listing files and
// taking whatever is selected or typed.
class DocumentPanel : public QFileDialog {
  Q_OBJECT
public:
  explicit DocumentPanel(QWidget* parent = nullptr);
  // Shows the panel; the chosen files and folders, none when it was cancelled.
  static std::vector<std::filesystem::path> choose(QWidget* parent = nullptr);
  const QStringList& chosen() const noexcept { return chosen_; }

public slots:
  void accept() override;

private:
  QStringList chosen_;
};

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
