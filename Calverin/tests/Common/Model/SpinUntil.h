#pragma once
// Runs the event loop until a condition holds: results of background work arrive as queued events.
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace calverin::app::testing {

inline bool spinUntil(const std::function<bool()>& done, int seconds = 120) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace calverin::app::testing
