/*
 * Assembles one review and forwards the shell's calls to its model. The constructor hands the
 * scheduler, announcer, settings and the caller's options to the model in one environment, then
 * builds the window state and the viewer on top of that model. The model is given plain pointers
 * to members of this object, so those members have to outlive it. Opening a path checks it first
 * and reports a refusal as a phase of the model.
 */
#include "Review/Views/LiveReview.h"

#include "Common/Model/AppSettings.h"
#include "Common/Views/Window/WindowFocus.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>

namespace calverin::app {

void StatusAnnouncer::announce(const QString& text) {
  // Stored before the signal goes out, so a slot that calls last() already sees the new text.
  last_ = text;
  emit announced(text);
}

LiveReview::LiveReview(Options options, QObject* parent)
    : QObject(parent), settings_(userSettings()), scheduler_(this) {
  undo_ = std::make_unique<UndoManager>(nullptr, &scheduler_);
  ReviewModel::Environment env;
  env.scheduler = &scheduler_;
  env.announcer = &announcer_;
  env.settings = settings_.get();
  env.pageReader = std::move(options.pageReader);
  env.recognition = options.recognition;
  env.resumeStore = std::move(options.resumeStore);
  env.autosaveInBackground = true;
  env.presentOpenPanel = std::move(options.presentOpenPanel);
  // Without a caller's panel the static file dialog below is used, so this entry is always set.
  env.runOpenPanel = options.runOpenPanel ? std::move(options.runOpenPanel)
                                          : [](const QStringList& types) { return LiveReview::runOpenPanel(types); };
  env.pageAreaFocused = [] { return WindowFocus::shared().pageArea(); };
  env.screenReaderRunning = [] { return QAccessible::isActive(); };
  model_ = std::make_unique<ReviewModel>(env, std::move(options.profile));
  model_->setUndoManager(undo_.get());
  state_ = std::make_unique<ReviewWindowState>(model_.get());
  viewer_ = std::make_unique<ReviewViewerModel>(model_.get());
}

LiveReview::~LiveReview() {
  // The viewer and window state watch the model: they go first.
  viewer_.reset();
  state_.reset();
  model_.reset();
}

std::optional<QUrl> LiveReview::runOpenPanel(const QStringList& types) {
  const QMimeDatabase database;
  QStringList patterns;
  for (const QString& name : types) {
    for (const QString& glob : database.mimeTypeForName(name).globPatterns()) {
      // Types can share a glob; each glob goes into the filter once, as in "Documents (*.png
      // *.jpg)".
      if (!patterns.contains(glob)) patterns.append(glob);
    }
  }
  const QString filter = QCoreApplication::translate("ReviewWindow", "Documents") + QStringLiteral(" (") +
                         patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
  const QString path = QFileDialog::getOpenFileName(
      QApplication::activeWindow(), QCoreApplication::translate("ReviewWindow", "Open"), QString(), filter);
  // An empty path is how the dialog reports a cancel.
  if (path.isEmpty()) return std::nullopt;
  return QUrl::fromLocalFile(path);
}

void LiveReview::noteDroppedDocuments(const QStringList& paths) {
  std::vector<QUrl> urls;
  for (const QString& path : paths) urls.push_back(QUrl::fromLocalFile(path));
  model_->noteDroppedDocuments(urls);
}

void LiveReview::requestOpen(const QString& name, std::function<void()> perform) {
  model_->requestOpen(name, std::move(perform));
}

void LiveReview::open(const QString& path) {
  // Only regular files are read: a FIFO or device would block or never end.
  if (!QFileInfo(path).isFile()) {
    // The refusal is shown through the phase and names the file without its folder. A missing path
    // or a directory ends here too, before the model's open is called.
    model_->setPhase(
        Phase::failed(QCoreApplication::translate("ReviewWindow", "%1 is not a file that can be read as a document.")
                          .arg(QFileInfo(path).fileName())
                          .toStdString()));
    return;
  }
  model_->open(QUrl::fromLocalFile(path));
}

bool LiveReview::isExporting() const { return model_->phase().is(Phase::Kind::exporting); }

void LiveReview::saveResumeSnapshot() { model_->saveResumeSnapshot(); }

bool LiveReview::hasUnsavedDecisions() const { return model_->closingLosesDecisions(); }

}  // namespace calverin::app
