#pragma once
// What the shell needs of the review, Office files and batch models. The shell talks to them
// only through these, so routing, launching and quitting are testable with small fakes.
#include <QString>
#include <QStringList>

#include <functional>

namespace calverin::app {

class ReviewTarget {
public:
  virtual ~ReviewTarget() = default;
  // Keeps several dropped documents as the dropped set and tells the user only one opens here.
  virtual void noteDroppedDocuments(const QStringList& paths) = 0;
  // Runs `perform` now, or parks it while an export runs or a restore offer waits.
  virtual void requestOpen(const QString& name, std::function<void()> perform) = 0;
  virtual void open(const QString& path) = 0;
  virtual bool isExporting() const = 0;
  virtual void saveResumeSnapshot() = 0;
  // Decisions that no saved review holds: quitting would lose them.
  virtual bool hasUnsavedDecisions() const { return false; }
};

class OfficeTarget {
public:
  virtual ~OfficeTarget() = default;
  virtual void addFiles(const QStringList& paths) = 0;
  virtual bool hasPreparedFiles() const = 0;
};

class BatchTarget {
public:
  virtual ~BatchTarget() = default;
  virtual bool changedSinceExport() const = 0;
  virtual int documentCount() const = 0;
};

}  // namespace calverin::app
