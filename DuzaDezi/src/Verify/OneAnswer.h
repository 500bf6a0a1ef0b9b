#pragma once
// Turns an operation that answers through a callback (from any thread, maybe
// never, maybe more than once) into one value, with a deadline and with
// cancellation of the waiting thread. The first answer wins; later ones are dropped.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace duzadezi::OneAnswer {

template <typename T>
class Slot {
public:
  // Offers an answer; only the first one is kept. Returns whether it was kept.
  bool answer(T value) {
    {
      std::lock_guard lock(mutex_);
      if (answered_) return false;
      answered_ = true;
      value_ = std::move(value);
    }
    ready_.notify_all();
    return true;
  }

  bool answered() const {
    std::lock_guard lock(mutex_);
    return answered_;
  }

  // Blocks until an answer is there or `until` passes; then offers `late` and
  // returns whatever won.
  T take(std::optional<std::chrono::steady_clock::time_point> until, const T& late) {
    std::unique_lock lock(mutex_);
    if (until) {
      if (!ready_.wait_until(lock, *until, [this] { return answered_; })) {
        answered_ = true;
        value_ = late;
      }
    } else {
      ready_.wait(lock, [this] { return answered_; });
    }
    return *value_;
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  bool answered_ = false;
  std::optional<T> value_;
};

// Waits for the operation's first answer. `timedOut` is returned when
// `deadline` seconds pass first (without calling `onStop`); `stopped` when
// `stop` is requested first, after `onStop` was called. `beforeStart` runs
// once before the operation is started, unless an answer is already there.
template <typename T>
T wait(std::optional<double> deadline, T timedOut, T stopped, std::function<void()> onStop,
       std::function<void()> beforeStart, const std::function<void(std::function<void(T)>)>& operation,
       std::stop_token stop = {}) {
  auto slot = std::make_shared<Slot<T>>();
  // The callback may outlive the wait; it keeps the slot alive by itself.
  std::stop_callback onCancel(stop, [slot, onStop, stopped] {
    if (onStop) onStop();
    slot->answer(stopped);
  });
  if (!slot->answered()) {
    if (beforeStart) beforeStart();
    if (!slot->answered()) operation([slot](T value) { slot->answer(std::move(value)); });
  }
  std::optional<std::chrono::steady_clock::time_point> until;
  if (deadline)
    until = std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(*deadline));
  return slot->take(until, timedOut);
}

template <typename T>
T wait(std::optional<double> deadline, T timedOut, T stopped, std::function<void()> onStop,
       const std::function<void(std::function<void(T)>)>& operation, std::stop_token stop = {}) {
  return wait<T>(deadline, std::move(timedOut), std::move(stopped), std::move(onStop), {}, operation, std::move(stop));
}

}  // namespace duzadezi::OneAnswer
