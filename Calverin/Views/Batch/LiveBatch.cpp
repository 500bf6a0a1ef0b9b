// The app's batch; see LiveBatch.h.
#include "Batch/LiveBatch.h"

#include <QFileDialog>

namespace calverin::app {

LiveBatch::LiveBatch(std::shared_ptr<ExportServices> services, QObject* parent) : QObject(parent) {
  scheduler_ = std::make_unique<QtScheduler>(this);
  undo_ = std::make_unique<UndoManager>(nullptr, scheduler_.get());
  BatchModel::Environment env;
  // The environment borrows the scheduler as a raw pointer, so scheduler_ has to outlive model_.
  env.scheduler = scheduler_.get();
  env.services = std::move(services);
  // A cancelled dialog gives an empty list of files, and so an empty vector.
  env.runOpenPanel = [] {
    std::vector<std::filesystem::path> chosen;
    const QStringList files = QFileDialog::getOpenFileNames(
        nullptr, tr("Choose documents, or a folder of them."), QString(),
        tr("Documents") + QStringLiteral(" (*.pdf *.png *.jpg *.jpeg *.tif *.tiff *.heic)"));
    for (const QString& f : files) chosen.emplace_back(f.toStdString());
    return chosen;
  };
  model_ = std::make_unique<BatchModel>(std::move(env));
}

// The model goes first, while the scheduler it points to still exists.
LiveBatch::~LiveBatch() { model_.reset(); }

}  // namespace calverin::app
