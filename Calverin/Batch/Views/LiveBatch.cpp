// The app's batch; see LiveBatch.h.
#include "Batch/Views/LiveBatch.h"

#include <QAbstractItemView>
#include <QFileInfo>

#include <algorithm>

namespace calverin::app {

DocumentPanel::DocumentPanel(QWidget* parent) : QFileDialog(parent, tr("Choose documents, or a folder of them.")) {
  setOption(QFileDialog::DontUseNativeDialog, true);
  // Folder mode lets a folder be chosen; with folders-only off it lists the documents too.
  setFileMode(QFileDialog::Directory);
  setOption(QFileDialog::ShowDirsOnly, false);
  setNameFilter(tr("Documents") + QStringLiteral(" (*.pdf *.png *.jpg *.jpeg *.tif *.tiff *.heic)"));
  setLabelText(QFileDialog::Accept, tr("Choose"));
  for (auto* view : findChildren<QAbstractItemView*>()) view->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void DocumentPanel::accept() {
  const QStringList selected = selectedFiles();
  // Files and folders both count. Anything missing is left to the panel's own message.
  if (!selected.isEmpty() &&
      std::all_of(selected.begin(), selected.end(), [](const QString& path) { return QFileInfo::exists(path); })) {
    chosen_ = selected;
    QDialog::accept();
    return;
  }
  QFileDialog::accept();
}

std::vector<std::filesystem::path> DocumentPanel::choose(QWidget* parent) {
  DocumentPanel panel(parent);
  std::vector<std::filesystem::path> chosen;
  if (panel.exec() != QDialog::Accepted) return chosen;
  for (const QString& path : panel.chosen()) chosen.emplace_back(path.toStdString());
  return chosen;
}

LiveBatch::LiveBatch(std::shared_ptr<ExportServices> services, QObject* parent) : QObject(parent) {
  scheduler_ = std::make_unique<QtScheduler>(this);
  undo_ = std::make_unique<UndoManager>(nullptr, scheduler_.get());
  BatchModel::Environment env;
  env.scheduler = scheduler_.get();
  env.services = std::move(services);
  env.runOpenPanel = [] { return DocumentPanel::choose(); };
  model_ = std::make_unique<BatchModel>(std::move(env));
}

LiveBatch::~LiveBatch() { model_.reset(); }

}  // namespace calverin::app
