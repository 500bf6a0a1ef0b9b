#pragma once
// Timers of the review model behind one interface, so tests drive time by hand. Every callback
// runs on the model's thread; a cancelled or replaced timer never fires.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QObject;

namespace calverin::app {

class Scheduler {
public:
  using Clock = std::chrono::steady_clock;
  using Duration = std::chrono::duration<double>;
  using TimerID = std::uint64_t;

  virtual ~Scheduler() = default;
  virtual Clock::time_point now() const = 0;
  // Runs `task` once after `delay`; the id cancels it.
  virtual TimerID schedule(Duration delay, std::function<void()> task) = 0;
  virtual void cancel(TimerID id) = 0;
  // Runs `task` on the next turn of the event loop.
  virtual void post(std::function<void()> task) = 0;
};

// A cancellable, replaceable pending timer, as the debounced tasks of the model keep them.
class TimerHandle {
public:
  TimerHandle() = default;
  explicit TimerHandle(Scheduler* scheduler) : scheduler_(scheduler) {}
  void replace(Scheduler::Duration delay, std::function<void()> task);
  void cancel();
  bool isPending() const noexcept { return *pending_; }

private:
  Scheduler* scheduler_ = nullptr;
  Scheduler::TimerID id_ = 0;
  std::shared_ptr<bool> pending_ = std::make_shared<bool>(false);
};

// Time moves only when the test says so. Posting is safe from any thread; everything runs on the
// thread that calls advance, runPosted or runUntil.
class ManualScheduler : public Scheduler {
public:
  Clock::time_point now() const override { return now_; }
  TimerID schedule(Duration delay, std::function<void()> task) override;
  void cancel(TimerID id) override;
  void post(std::function<void()> task) override;
  // Moves the clock forward, running every timer that falls due on the way, in time order, and
  // the posted tasks they leave behind.
  void advance(Duration by);
  // Runs the posted tasks, including those posted while running.
  void runPosted();
  // Runs posted tasks (waiting for work that background threads post) until `done` holds or
  // `limit` passes without it; false on the latter.
  bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60));
  std::size_t pendingTimers() const noexcept { return timers_.size(); }
  // How many posted tasks have run: a test waits for a background result to have come back.
  std::size_t postedRun() const noexcept { return ran_; }

private:
  struct Timer {
    Clock::time_point due;
    std::function<void()> task;
  };
  Clock::time_point now_{};
  TimerID next_ = 1;
  std::map<TimerID, Timer> timers_;
  std::mutex postedMutex_;
  std::condition_variable postedArrived_;
  std::vector<std::function<void()>> posted_;  // posted from any thread
  std::size_t ran_ = 0;
};

// The event loop of the running app (QTimer under the hood).
class QtScheduler : public Scheduler {
public:
  explicit QtScheduler(QObject* context) : context_(context) {}
  Clock::time_point now() const override { return Clock::now(); }
  TimerID schedule(Duration delay, std::function<void()> task) override;
  void cancel(TimerID id) override;
  void post(std::function<void()> task) override;

private:
  QObject* context_;
  TimerID next_ = 1;
  std::map<TimerID, std::shared_ptr<bool>> live_;
};

}  // namespace calverin::app
