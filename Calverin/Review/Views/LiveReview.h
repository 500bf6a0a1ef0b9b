#pragma once
// The app's one review: the review model with the app's clock, settings and announcer, the
// window's view state, the page viewer's side of it and the window's undo manager. The shell
// reaches it as its review target.
#include "Common/Model/AppTargets.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Model/Window/ReviewWindowState.h"
#include "Review/Views/ReviewViewerModel.h"

#include <QObject>
#include <QSettings>

#include <memory>

namespace calverin::app {

// Announcements go to a live status text and an accessibility alert.
class StatusAnnouncer : public QObject, public Announcer {
  Q_OBJECT
public:
  using QObject::QObject;
  void announce(const QString& text) override;
  const QString& last() const { return last_; }
signals:
  void announced(const QString& text);

private:
  QString last_;
};

class LiveReview : public QObject, public ReviewTarget {
  Q_OBJECT
public:
  struct Options {
    // Reads page images; none means the detection engine does.
    std::shared_ptr<kit::PageImageReader> pageReader;
    kit::RecognitionScheduler* recognition = nullptr;
    std::shared_ptr<const kit::DocumentResume> resumeStore;
    ReviewProfile profile;
    // The app's open panel (review and Office types, several files); none: the review's own.
    std::function<void()> presentOpenPanel;
    // The review's own open panel: one file of the given types; none: a file dialog.
    std::function<std::optional<QUrl>(const QStringList& types)> runOpenPanel;
  };
  explicit LiveReview(Options options, QObject* parent = nullptr);
  explicit LiveReview(QObject* parent = nullptr) : LiveReview(Options{}, parent) {}
  ~LiveReview() override;

  ReviewModel& model() { return *model_; }
  ReviewWindowState& state() { return *state_; }
  ReviewViewerModel& viewer() { return *viewer_; }
  UndoManager& undo() { return *undo_; }
  StatusAnnouncer& announcer() { return announcer_; }

  // A file dialog for one file of the given MIME types; none when cancelled.
  static std::optional<QUrl> runOpenPanel(const QStringList& types);

  // The shell's review target.
  void noteDroppedDocuments(const QStringList& paths) override;
  void requestOpen(const QString& name, std::function<void()> perform) override;
  void open(const QString& path) override;
  bool isExporting() const override;
  void saveResumeSnapshot() override;
  bool hasUnsavedDecisions() const override;

private:
  std::unique_ptr<QSettings> settings_;
  QtScheduler scheduler_;
  StatusAnnouncer announcer_;
  std::unique_ptr<UndoManager> undo_;
  std::unique_ptr<ReviewModel> model_;
  std::unique_ptr<ReviewWindowState> state_;
  std::unique_ptr<ReviewViewerModel> viewer_;
};

}  // namespace calverin::app
