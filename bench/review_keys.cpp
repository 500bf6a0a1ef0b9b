// links: calverin_app_views
// The review window for bench/review_keys.sh, driven by real X key events: the app itself, except
// that pages are read from their text layer alone (no recognition, no text model, pages rendered for analysis at 36
// dpi), so a 500-page fixture is ready in seconds instead of the quarter of an hour full reading takes on a loaded
// machine. Key handling, page turning, drawing and the menus are the app's own.
// A heartbeat on the GUI thread writes every gap over 20 ms as "wall-clock-seconds gap-ms
// monotonic-seconds" (the last column lines up with `perf record -k CLOCK_MONOTONIC`). With
// REVIEW_KEYS_SLOW=FILE set, every event that takes over 20 ms to handle is written there as
// "wall-clock-seconds ms event-type receiver-class receiver-name", to say what a stall was. With
// REVIEW_KEYS_PAINTS=FILE set, every widget painted is written there with the microseconds it
// took, to say what a turn of the page draws.
//   review_keys PDF HEARTBEAT_FILE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QTimer>

#include <calverin/kit/Intake/DocumentAnalyser.h>

#include "../Calverin/tests/Review/Views/TextLayerReview.h"
#include "Shell/Views/CalverinApp.h"

using namespace calverin;
using namespace calverin::app;

namespace {

using calverin::app::testing::TextLayerOnly;

double wallSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

double monotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Times the outermost handling of each event.
class TimedApplication : public QApplication {
public:
  TimedApplication(int& argc, char** argv, std::FILE* slow) : QApplication(argc, argv), slow_(slow) {}

  bool notify(QObject* receiver, QEvent* event) override {
    if (paints_ != nullptr && event->type() == QEvent::Paint) return notifyPaint(receiver, event);
    if (slow_ == nullptr || depth_ > 0) return QApplication::notify(receiver, event);
    const int type = event->type();
    const char* kind = receiver->metaObject()->className();
    const QByteArray name = receiver->objectName().toUtf8();
    ++depth_;
    const auto start = std::chrono::steady_clock::now();
    const bool handled = QApplication::notify(receiver, event);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    --depth_;
    if (ms > 20) {
      std::fprintf(slow_, "%.3f %.1f %d %s %s\n", wallSeconds(), ms, type, kind, name.constData());
      std::fflush(slow_);
    }
    return handled;
  }

private:
  // One line a widget painted: microseconds, the widget's path of class:name, the rectangle.
  bool notifyPaint(QObject* receiver, QEvent* event) {
    QString path;
    for (QObject* o = receiver; o != nullptr; o = o->parent())
      path = QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(':') + o->objectName() + QLatin1Char('/') +
             path;
    const auto start = std::chrono::steady_clock::now();
    const bool handled = QApplication::notify(receiver, event);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    const QRect r = static_cast<QPaintEvent*>(event)->rect();
    std::fprintf(paints_, "%.0f %s %d,%d,%dx%d\n", us, path.toUtf8().constData(), r.x(), r.y(), r.width(), r.height());
    return handled;
  }

  std::FILE* slow_;
  std::FILE* paints_ =
      std::getenv("REVIEW_KEYS_PAINTS") != nullptr ? std::fopen(std::getenv("REVIEW_KEYS_PAINTS"), "w") : nullptr;
  int depth_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: review_keys PDF HEARTBEAT_FILE\n");
    return 2;
  }
  const char* slowPath = std::getenv("REVIEW_KEYS_SLOW");
  std::FILE* slow = slowPath != nullptr ? std::fopen(slowPath, "w") : nullptr;
  TimedApplication qt(argc, argv, slow);
  QCoreApplication::setApplicationName(QStringLiteral("Calverin"));
  kit::RecognitionScheduler recognition{1};
  CalverinApp::Options options;
  options.loadTextModel = false;
  options.review.pageReader = std::make_shared<TextLayerOnly>();
  options.review.recognition = &recognition;
  // The analysis renders each page only to look for text in images, which this reader skips.
  options.review.profile.dpi = 36;
  CalverinApp app(std::vector<std::string>{"Calverin", "--render"}, std::move(options));
  app.launch();
  app.review().open(QString::fromLocal8Bit(argv[1]));

  std::FILE* beats = std::fopen(argv[2], "w");
  if (beats == nullptr) return 1;
  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  auto last = std::chrono::steady_clock::now();
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const auto now = std::chrono::steady_clock::now();
    const double gap = std::chrono::duration<double, std::milli>(now - last).count();
    last = now;
    if (gap > 20) {
      std::fprintf(beats, "%.3f %.1f %.3f\n", wallSeconds(), gap, monotonicSeconds());
      std::fflush(beats);
    }
  });
  heartbeat.start(5);
  const int code = QApplication::exec();
  std::fclose(beats);
  if (slow != nullptr) std::fclose(slow);
  return code;
}
