/*
 * Holds the paths and the PDF viewer it is given, and reports back through signals and a notice
 * text.
 */
#include "Shell/Views/StandInModels.h"

#include <QFileInfo>

#include "Common/Model/Plural.h"

namespace calverin::app {

void StandInReviewModel::noteDroppedDocuments(const QStringList& paths) {
  dropped_ = paths;
  // The count picks the wording: one path gives "1 document was dropped.", three give "3 documents
  // were dropped."
  notice_ = Plural::format(tr("{0, plural, one {# document was dropped.} other {# documents were dropped.}} The first "
                              "is open here; this window takes one at a time."),
                           {static_cast<long long>(paths.size())});
}

void StandInReviewModel::requestOpen(const QString& /*name*/, std::function<void()> perform) {
  if (perform) perform();
}

void StandInReviewModel::open(const QString& path) {
  // Only regular files are read: a FIFO or device would block or never end.
  if (!QFileInfo(path).isFile()) {
    notice_ = tr("That file could not be read as a document.");
    emit documentRefused(path);
    return;
  }
  auto viewer = PdfViewerModel::open(path);
  if (!viewer) {
    notice_ = tr("That file could not be read as a document.");
    emit documentRefused(path);
    return;
  }
  // Replaced only once the new file has opened, so a refusal keeps the earlier document. The old
  // viewer is destroyed here, so pointers taken from viewer() must be fetched again.
  viewer_ = std::move(viewer);
  currentPath_ = path;
  emit documentOpened(path);
}

void StandInOfficeModel::addFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    if (!files_.contains(path)) files_.append(path);
  }
  emit filesChanged();
}

}  // namespace calverin::app
