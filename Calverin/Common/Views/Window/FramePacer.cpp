/*
 * Filters events to remember when a key last arrived and to decide, for each window's
 * UpdateRequest, whether it goes through or is swallowed. A swallowed request leaves its window
 * waiting until a timer posts a new one, which comes back through the same filter marked as due.
 * Paint state is kept per window, while the time of the last key is shared by all of them.
 */
#include "Common/Views/Window/FramePacer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace calverin::app {

FramePacer::FramePacer(std::function<qint64()> now, QObject* parent) : QObject(parent), now_(std::move(now)) {
  if (!now_) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    now_ = [clock] { return clock->elapsed(); };
  }
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
      keyed_ = true;
      lastKey_ = now_();
      return false;
    case QEvent::UpdateRequest:
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
        return holdPaint(static_cast<QWidget*>(watched));
      return false;
    default:
      return false;
  }
}

bool FramePacer::holdPaint(QWidget* window) {
  auto found = windows_.find(window);
  if (found == windows_.end()) {
    // Entries are keyed by address, so one must go with its window, or a later widget at that
    // address would inherit its state.
    connect(window, &QObject::destroyed, this, [this, window] { windows_.erase(window); });
    found = windows_.emplace(window, Window{}).first;
    // Backdated by a full frame so that a window's first paint is not held.
    found->second.lastPaint = now_() - kFrameMs;
  }
  Window& state = found->second;
  const qint64 now = now_();
  if (state.due) {
    state.due = false;
  } else if (state.waiting) {
    // Already put off: the timer's request paints everything asked for meanwhile.
    return true;
  } else if (keyed_ && now - lastKey_ < kFrameMs && now - state.lastPaint < kFrameMs) {
    state.waiting = true;
    ++deferred_;
    // With a paint at 100, a key at 105 and this request at 106, the wait is 100 + 16 - 106 = 10
    // ms.
    const auto wait = static_cast<int>(std::clamp<qint64>(state.lastPaint + kFrameMs - now, 0, kFrameMs));
    QTimer::singleShot(wait, Qt::PreciseTimer, this, [this, target = QPointer<QWidget>(window)] {
      if (!target) return;
      const auto kept = windows_.find(target.data());
      if (kept == windows_.end()) return;
      kept->second.waiting = false;
      kept->second.due = true;
      QCoreApplication::postEvent(target.data(), new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    });
    return true;
  }
  state.lastPaint = now;
  return false;
}

}  // namespace calverin::app
