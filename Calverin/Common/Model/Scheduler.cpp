/*
 * Implements cancellable one-shot timers over a hand-driven clock for tests and over Qt's event
 * loop. TimerHandle keeps at most one live task on either, sharing a flag with the scheduled
 * callback. ManualScheduler takes posts under a mutex, while its timers and clock have no lock and
 * belong to the driving thread.
 */
#include "Common/Model/Scheduler.h"

#include <algorithm>

#include <QObject>
#include <QTimer>

namespace calverin::app {

void TimerHandle::replace(Scheduler::Duration delay, std::function<void()> task) {
  cancel();
  if (!scheduler_) return;
  auto pending = std::make_shared<bool>(true);
  pending_ = pending;
  id_ = scheduler_->schedule(delay, [pending, task = std::move(task)] {
    // Each replace makes a new flag, so an earlier callback cannot mistake the newer timer for its
    // own.
    if (!*pending) return;
    *pending = false;
    // The flag is already down here, so the task may call replace on the same handle to start
    // again.
    task();
  });
}

void TimerHandle::cancel() {
  if (*pending_ && scheduler_) scheduler_->cancel(id_);
  *pending_ = false;
}

Scheduler::TimerID ManualScheduler::schedule(Duration delay, std::function<void()> task) {
  const auto due = now_ + std::chrono::duration_cast<Clock::duration>(delay);
  timers_.emplace(next_, Timer{due, std::move(task)});
  return next_++;
}

void ManualScheduler::cancel(TimerID id) { timers_.erase(id); }

void ManualScheduler::post(std::function<void()> task) {
  {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(task));
  }
  postedArrived_.notify_all();
}

void ManualScheduler::runPosted() {
  for (;;) {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(postedMutex_);
      // Swapping the batch out lets tasks run without the mutex, so a task may itself post; the
      // loop then picks that up.
      tasks.swap(posted_);
    }
    if (tasks.empty()) return;
    for (auto& task : tasks) {
      task();
      ++ran_;
    }
  }
}

bool ManualScheduler::runUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    runPosted();
    if (done()) return true;
    std::unique_lock lock(postedMutex_);
    // The predicate is tested under the lock, so a post made since runPosted is not missed. Timers
    // do not fire here.
    if (!postedArrived_.wait_until(lock, deadline, [this] { return !posted_.empty(); })) return done();
  }
}

void ManualScheduler::advance(Duration by) {
  const auto end = now_ + std::chrono::duration_cast<Clock::duration>(by);
  runPosted();
  for (;;) {
    auto next = std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
      return a.second.due < b.second.due || (a.second.due == b.second.due && a.first < b.first);
    });
    if (next == timers_.end() || next->second.due > end) break;
    // An overdue timer must not turn the clock back. With timers at 1 s and 2 s, advancing by 3 s
    // runs them at 1 and 2, then leaves the clock at 3.
    now_ = std::max(now_, next->second.due);
    auto task = std::move(next->second.task);
    // Erased before it runs, because the task may schedule or cancel and so change the map.
    timers_.erase(next);
    task();
    runPosted();
  }
  now_ = end;
}

Scheduler::TimerID QtScheduler::schedule(Duration delay, std::function<void()> task) {
  const TimerID id = next_++;
  auto live = std::make_shared<bool>(true);
  live_[id] = live;
  // Negative delays become 0 and fractions of a millisecond are cut off: 0.0015 s gives 1 ms.
  const int ms = static_cast<int>(std::max(0.0, delay.count() * 1000.0));
  QTimer::singleShot(ms, context_, [this, id, live, task = std::move(task)] {
    if (!*live) return;
    live_.erase(id);
    task();
  });
  return id;
}

void QtScheduler::cancel(TimerID id) {
  auto it = live_.find(id);
  if (it == live_.end()) return;
  *it->second = false;
  live_.erase(it);
}

void QtScheduler::post(std::function<void()> task) {
  QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

}  // namespace calverin::app
