#pragma once
// The process-wide bound on concurrent text recognition: slots handed out strictly in arrival
// order, and a pool of its own on which blocking recognition work runs.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include <calverin/platform/Executor.h>

namespace calverin::kit {

class RecognitionScheduler {
public:
  // `limit` below 1 counts as 1.
  explicit RecognitionScheduler(std::int64_t limit);
  RecognitionScheduler(const RecognitionScheduler&) = delete;
  RecognitionScheduler& operator=(const RecognitionScheduler&) = delete;

  // The process-wide instance, its limit read once from the processors this process may run on
  // (its affinity mask) and the memory set aside for page pixels.
  static RecognitionScheduler& shared();
  // One reading at a time on each processor, at least 2; from 12 processors on never fewer than
  // processors / 4 (at most 6); and no more than `pagesInMemory` pages of pixels held at once.
  static std::int64_t limitForProcessors(std::int64_t processors, std::int64_t pagesInMemory) noexcept;
  // The processors this process may run on.
  static std::int64_t usableProcessors() noexcept;

  // Runs `work` on the scheduler's own pool inside a slot; the slot is given back whether the work
  // returned or threw, then the value is returned or the error rethrown.
  template <typename F>
  auto run(F&& work) -> std::invoke_result_t<std::decay_t<F>> {
    ++runs_;
    acquire();
    Release guard{*this};
    return pool().submit(std::forward<F>(work)).get();
  }

  // Runs `operation` on the calling thread inside a slot.
  template <typename F>
  auto withSlot(F&& operation) -> std::invoke_result_t<std::decay_t<F>> {
    acquire();
    Release guard{*this};
    return std::forward<F>(operation)();
  }

  // Blocks until a slot is free; waiting callers are served first come, first served. Waiting
  // cannot be cancelled. Every acquire() needs exactly one release().
  void acquire();
  void release();

  std::int64_t activeCount() const;
  std::int64_t waitingCount() const;
  std::int64_t concurrencyLimit() const noexcept { return limit_; }
  std::int64_t runs() const noexcept { return runs_.load(); }

private:
  struct Release {
    RecognitionScheduler& scheduler;
    ~Release() { scheduler.release(); }
  };
  struct Waiter {
    bool granted = false;
  };
  platform::ThreadPool& pool();

  const std::int64_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t active_ = 0;
  std::deque<std::shared_ptr<Waiter>> waiting_;
  std::atomic<std::int64_t> runs_{0};
  std::once_flag poolOnce_;
  std::unique_ptr<platform::ThreadPool> pool_;
};

}  // namespace calverin::kit
