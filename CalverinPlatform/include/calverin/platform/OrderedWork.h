#pragma once
// The items of a sequence worked on side by side and handed on in their own order: the pages of
// one document read or produced several at a time, while what follows from them (records,
// progress, the pages written) still goes page by page.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <vector>

#include <calverin/platform/Executor.h>

namespace calverin::platform {

// Works on items 0 … count − 1 on a pool and hands their results to the caller in order: take(0),
// take(1), … in turn. At most `atOnce` items are between the start of their work and the moment
// they are taken, so what an item holds while it is worked on (a page's pixels) is bounded by
// `atOnce`, never by `count`; item i + atOnce is not started before item i is taken. take(i) works
// on item i itself when no worker has started it yet, so a busy pool never stalls the sequence.
// An item's failure is rethrown by its take(), and no item after it is started any more (those
// already running finish, and are never handed on). Items not started when the parent token is
// stopped never run; their take() throws CancellationError. Destruction skips every item not
// started, stops the running ones through their token and waits for them.
template <typename T>
class OrderedWork {
public:
  using Work = std::function<T(std::int64_t index, std::stop_token stop)>;

  OrderedWork(std::int64_t count, std::int64_t atOnce, Work work, std::stop_token parent = {},
              ThreadPool& pool = ThreadPool::shared())
      : state_(std::make_shared<State>()), pool_(pool) {
    state_->work = std::move(work);
    state_->items.resize(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    atOnce_ = std::max<std::int64_t>(atOnce, 1);
    std::weak_ptr<State> weak = state_;
    parentLink_.emplace(std::move(parent), [weak] {
      if (auto state = weak.lock()) state->stop.request_stop();
    });
    const auto first = std::min<std::int64_t>(atOnce_, state_->count());
    for (std::int64_t i = 0; i < first; ++i) post(i);
  }

  ~OrderedWork() {
    std::unique_lock lock(state_->mutex);
    state_->closed = true;
    state_->stop.request_stop();
    state_->changed.wait(lock, [this] { return state_->running == 0; });
  }

  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  std::int64_t atOnce() const noexcept { return atOnce_; }

  // The most items that were started and not yet taken at any one time.
  std::int64_t mostHeld() const {
    std::lock_guard lock(state_->mutex);
    return state_->mostHeld;
  }

  // Item `index`'s result, once its work has ended; items are taken in order, each once.
  T take(std::int64_t index) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    if (index != s.taken || index >= s.count()) throw std::logic_error("items are taken once each, in order");
    Item& item = s.items[static_cast<std::size_t>(index)];
    if (item.stage == Stage::queued) {
      lock.unlock();
      s.runItem(index);
      lock.lock();
    }
    s.changed.wait(lock, [&] { return item.stage == Stage::done; });
    ++s.taken;
    std::optional<T> value = std::move(item.value);
    std::exception_ptr failure = std::exchange(item.failure, nullptr);
    item.value.reset();
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
    if (!value) throw CancellationError();
    if (index + atOnce_ < s.count()) post(index + atOnce_);
    return std::move(*value);
  }

private:
  enum class Stage { waiting, queued, running, done };
  struct Item {
    Stage stage = Stage::waiting;
    std::optional<T> value;
    std::exception_ptr failure;
  };
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Item> items;
    Work work;
    std::stop_source stop;
    std::int64_t running = 0;
    std::int64_t started = 0;
    std::int64_t taken = 0;
    std::int64_t mostHeld = 0;
    std::int64_t firstFailed = -1;
    bool closed = false;

    std::int64_t count() const noexcept { return static_cast<std::int64_t>(items.size()); }

    // Runs item `index` unless another thread has, the work is closed, or it is to be skipped.
    void runItem(std::int64_t index) {
      Item& item = items[static_cast<std::size_t>(index)];
      {
        std::lock_guard lock(mutex);
        if (item.stage != Stage::queued || closed) return;
        const bool skipped = stop.stop_requested() || (firstFailed >= 0 && index > firstFailed);
        if (skipped) {
          item.stage = Stage::done;
          changed.notify_all();
          return;
        }
        item.stage = Stage::running;
        ++running;
        ++started;
        mostHeld = std::max(mostHeld, started - taken);
      }
      std::optional<T> value;
      std::exception_ptr failure;
      try {
        value.emplace(work(index, stop.get_token()));
      } catch (...) {
        failure = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        item.value = std::move(value);
        item.failure = failure;
        if (failure && (firstFailed < 0 || index < firstFailed)) firstFailed = index;
        item.stage = Stage::done;
        --running;
      }
      changed.notify_all();
    }
  };

  void post(std::int64_t index) {
    {
      std::lock_guard lock(state_->mutex);
      state_->items[static_cast<std::size_t>(index)].stage = Stage::queued;
    }
    std::shared_ptr<State> state = state_;
    try {
      pool_.post([state, index] { state->runItem(index); });
    } catch (...) {
      // No worker to hand it to: take() works on it.
    }
  }

  std::shared_ptr<State> state_;
  ThreadPool& pool_;
  std::int64_t atOnce_ = 1;
  std::optional<std::stop_callback<std::function<void()>>> parentLink_;
};

}  // namespace calverin::platform
