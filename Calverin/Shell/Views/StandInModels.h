#pragma once
// Small models that hold the shell's place for the review, Office files and batch models until
// those windows are built: they keep what they are given and report nothing unsaved.
#include "Common/Model/AppTargets.h"
#include "Review/Views/Viewer/PdfViewerModel.h"

#include <memory>

#include <QObject>
#include <QStringList>

namespace calverin::app {

class StandInReviewModel : public QObject, public ReviewTarget {
  Q_OBJECT
public:
  using QObject::QObject;
  void noteDroppedDocuments(const QStringList& paths) override;
  void requestOpen(const QString& name, std::function<void()> perform) override;
  void open(const QString& path) override;
  bool isExporting() const override { return false; }
  void saveResumeSnapshot() override {}

  const QString& currentPath() const { return currentPath_; }
  const QStringList& droppedSet() const { return dropped_; }
  const QString& notice() const { return notice_; }
  // The pages of the open document, when it is a PDF that opened.
  PdfViewerModel* viewer() const { return viewer_.get(); }

signals:
  void documentOpened(const QString& path);
  void documentRefused(const QString& path);

private:
  QString currentPath_;
  QStringList dropped_;
  QString notice_;
  std::unique_ptr<PdfViewerModel> viewer_;
};

class StandInOfficeModel : public QObject, public OfficeTarget {
  Q_OBJECT
public:
  using QObject::QObject;
  void addFiles(const QStringList& paths) override;
  bool hasPreparedFiles() const override { return false; }
  const QStringList& files() const { return files_; }

signals:
  void filesChanged();

private:
  QStringList files_;
};

}  // namespace calverin::app
