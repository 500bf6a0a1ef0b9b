/*
 * Splits incoming paths by file extension into Office files and the rest, and hands each group to
 * its own target. A choice made in the open panel passes through the same split as a direct call,
 * so one mixed selection can bring up both windows. The window is asked for before its target
 * hears of the files, and the callbacks hold the targets weakly, so one that runs after its target
 * is gone does nothing.
 */
#include "Shell/Views/AppRouter.h"

#include "Office/Model/ReziModel.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QMimeType>
#include <QTimer>

namespace calverin::app {

AppRouter::AppRouter(std::shared_ptr<ReviewTarget> review, std::shared_ptr<OfficeTarget> rezi,
                     std::shared_ptr<BatchTarget> batch, QObject* parent)
    : QObject(parent), review_(std::move(review)), rezi_(std::move(rezi)), batch_(std::move(batch)) {}

QStringList AppRouter::officeTypes() {
  static const QStringList types = [] {
    QStringList known;
    for (const std::string& type : ReziModel::officeTypes()) known.append(QString::fromStdString(type));
    return known;
  }();
  return types;
}

QStringList AppRouter::readableTypes() {
  return {QStringLiteral("application/pdf"), QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
          QStringLiteral("image/tiff"), QStringLiteral("image/heic")};
}

bool AppRouter::isOfficeDocument(const QString& path) {
  // Only the part after the last dot counts: "A.PDF.DOCX" gives "docx" and is looked up as
  // "x.docx".
  const QString extension = QFileInfo(path).suffix().toLower();
  if (extension.isEmpty()) return false;
  const QMimeDatabase database;
  // Only the name is consulted: the file is never opened.
  const QMimeType type = database.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
  // An unknown extension still yields a valid type, the database's default one, so both tests are
  // needed.
  if (!type.isValid() || type.isDefault()) return false;
  for (const QString& office : officeTypes()) {
    // Also accepts types the MIME database derives from an Office type.
    if (type.inherits(office)) return true;
  }
  return false;
}

void AppRouter::setOpenWindow(OpenWindow action) {
  openWindow_ = std::move(action);
  emit openWindowChanged();
}

void AppRouter::openWindow(const QString& identifier) const {
  if (openWindow_) openWindow_(identifier);
}

void AppRouter::open(const QStringList& paths) {
  QStringList office;
  QStringList others;
  for (const QString& path : paths) (isOfficeDocument(path) ? office : others).append(path);

  if (!office.isEmpty()) {
    openWindow(QStringLiteral("rezi"));
    // Added on a later turn of the main thread, after this call has returned.
    std::weak_ptr<OfficeTarget> weakRezi = rezi_;
    // With the router as context, the call is dropped if the router is destroyed first.
    QTimer::singleShot(0, this, [weakRezi, office] {
      if (auto rezi = weakRezi.lock()) rezi->addFiles(office);
    });
  }
  if (!others.isEmpty()) {
    const QString first = others.front();
    openWindow(QStringLiteral("review"));
    // The list includes the first document, the only one opened below: for b.pdf and c.png both
    // are noted and b.pdf is opened.
    if (others.size() > 1) review_->noteDroppedDocuments(others);
    std::weak_ptr<ReviewTarget> weakReview = review_;
    review_->requestOpen(QFileInfo(first).fileName(), [weakReview, first] {
      if (auto review = weakReview.lock()) review->open(first);
    });
  }
}

void AppRouter::presentOpenPanel() {
  const QStringList types = readableTypes() + officeTypes();
  if (openPanel_) {
    const QStringList chosen = openPanel_(types);
    if (!chosen.isEmpty()) open(chosen);
    return;
  }
  const QMimeDatabase database;
  QStringList patterns;
  for (const QString& name : types) {
    const QMimeType type = database.mimeTypeForName(name);
    for (const QString& glob : type.globPatterns()) {
      // Types can share a pattern; each is listed once in the filter.
      if (!patterns.contains(glob)) patterns.append(glob);
    }
  }
  const QString filter = tr("Documents") + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
  const QStringList chosen = QFileDialog::getOpenFileNames(QApplication::activeWindow(), tr("Open"), QString(), filter);
  if (!chosen.isEmpty()) open(chosen);
}

}  // namespace calverin::app
