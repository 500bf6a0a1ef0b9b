// links: calverin_app_views
// Driver for bench/review_window.sh: the app as a user starts it (its own page reader, recognition
// scheduler and text model), its review window opening one document. The clock runs from the open
// until the review model's phase is reviewing, while the window shows the reading progress and the
// thumbnails of the pages read. A 5 ms timer on the GUI thread records the event loop's longest gap,
// while reading and over the first half second of the review that follows.
//   review_window PDF
// prints "seconds=… reading_stall_ms=… review_stall_ms=… busiest_gap_cpu_ms=… review_gap_cpu_ms=…
// review_cpu_ms=… pages=… thumbnails_shown=… languages=…" (review_cpu_ms: all the GUI thread's
// processor time entering the review and over its first half second, however it was split between
// turns of the event loop); gaps over 50 ms go to stderr with the GUI thread's processor time in them,
// when they ended and the phase then, to find what blocked.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <ctime>

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QTimer>

#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/platform/ExecutorDrain.h>

#include "Review/Views/PhaseViews.h"
#include "Shell/Views/CalverinApp.h"

using namespace calverin;
using namespace calverin::app;
using Clock = std::chrono::steady_clock;

namespace {

// The GUI thread's own processor time: a gap it spent working is its own stall, one it spent
// waiting for a core is the machine's load.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

double msSince(Clock::time_point from, Clock::time_point to = Clock::now()) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string phaseText(const Phase& phase) {
  if (phase.is(Phase::Kind::analysing)) return "reading " + std::to_string(phase.page) + "/" + std::to_string(phase.of);
  if (phase.is(Phase::Kind::reviewing)) return "reviewing";
  if (phase.is(Phase::Kind::failed)) return "failed";
  return "other";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: review_window PDF\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Calverin"));
  // What main() builds, without update checks.
  CalverinApp app(std::vector<std::string>{"Calverin", "--render"});
  app.launch();
  SceneWindow* window = app.window(QStringLiteral("review"));
  if (window == nullptr) {
    std::fprintf(stderr, "the review window did not open\n");
    return 1;
  }
  window->resize(1280, 800);
  // The start screen is drawn before the clock starts.
  for (int i = 0; i < 10; ++i) QApplication::processEvents();

  ReviewModel& model = app.review().model();
  auto last = Clock::now();
  double lastCpu = threadCpuMs();
  double busiest = 0;        // the most processor time the GUI thread spent in one gap
  double reviewBusiest = 0;  // the same, entering the review
  double reviewedCpu = 0;    // the GUI thread's processor time at the heartbeat before the review
  double readingStall = 0;
  double reviewStall = 0;
  bool reviewing = false;
  int thumbnailsShown = 0;
  Clock::time_point start;
  Clock::time_point reviewedAt;

  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  heartbeat.setInterval(5);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    const double gap = msSince(last, now);
    const double cpu = threadCpuMs();
    const double busy = cpu - lastCpu;
    last = now;
    lastCpu = cpu;
    busiest = std::max(busiest, busy);
    if (reviewing) reviewBusiest = std::max(reviewBusiest, busy);
    (reviewing ? reviewStall : readingStall) = std::max(reviewing ? reviewStall : readingStall, gap);
    if (gap > 50)
      std::fprintf(stderr, "gap %.0f ms (GUI thread busy %.0f ms) ending at %.3f s (%s)\n", gap, busy,
                   msSince(start, now) / 1000, phaseText(model.phase()).c_str());
    if (reviewing && msSince(reviewedAt, now) > 500) QApplication::quit();
  });

  // The window's reading view is what the user watches: count the thumbnail cells it has drawn
  // (connected after the view's own slot, so each count follows its redraw).
  QPointer<ReadingView> watched;
  const auto watchReadingView = [&] {
    auto* reading = window->findChild<ReadingView*>();
    if (reading == nullptr || reading == watched) return;
    watched = reading;
    QObject::connect(&model, &ReviewModel::readingThumbnailsChanged, reading, [&, reading] {
      if (!reading->isVisible()) return;
      int drawn = 0;
      for (int row = 0; row < reading->grid()->count(); ++row)
        drawn += reading->grid()->item(row)->data(Qt::UserRole).isValid() ? 0 : 1;  // not the page being read
      thumbnailsShown = std::max(thumbnailsShown, drawn);
    });
  };
  int exitCode = 0;
  QObject::connect(&model, &ReviewModel::phaseChanged, &heartbeat, [&] {
    if (reviewing) return;
    if (model.phase().is(Phase::Kind::analysing)) watchReadingView();
    if (model.phase().is(Phase::Kind::reviewing)) {
      reviewedAt = Clock::now();
      // From the last heartbeat: the window may have done its part of the change already.
      reviewedCpu = lastCpu;
      reviewing = true;
    } else if (model.phase().is(Phase::Kind::failed)) {
      std::fprintf(stderr, "the document failed to open: %s\n", model.phase().message.c_str());
      exitCode = 1;
      QApplication::quit();
    }
  });
  QTimer::singleShot(std::chrono::minutes(30), &heartbeat, [&] {
    std::fprintf(stderr, "gave up at %s\n", phaseText(model.phase()).c_str());
    exitCode = 1;
    QApplication::quit();
  });

  start = Clock::now();
  last = start;
  lastCpu = threadCpuMs();
  heartbeat.start();
  app.review().open(QString::fromLocal8Bit(argv[1]));
  QApplication::exec();
  heartbeat.stop();
  const double reviewCpu = reviewing ? threadCpuMs() - reviewedCpu : 0;
  const auto finish = [&](int code) {
    // Work still on the shared pool ends before the app's models go, as when the app quits.
    platform::drainSharedPool(std::chrono::seconds(30));
    return code;
  };
  if (exitCode != 0) return finish(exitCode);

  std::string languages;
  if (model.analyser())
    for (const auto& language : model.analyser()->recognitionLanguages())
      languages += (languages.empty() ? "" : ",") + language;
  std::printf(
      "seconds=%.3f reading_stall_ms=%.1f review_stall_ms=%.1f busiest_gap_cpu_ms=%.1f review_gap_cpu_ms=%.1f "
      "review_cpu_ms=%.1f pages=%zu thumbnails_shown=%d languages=%s\n",
      msSince(start, reviewedAt) / 1000, readingStall, reviewStall, busiest, reviewBusiest, reviewCpu,
      model.units().size(), thumbnailsShown, languages.c_str());
  return finish(0);
}
