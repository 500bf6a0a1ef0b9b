#pragma once
// Concurrency: one shared thread pool, task groups whose first failure cancels the rest, and
// serial executors for classes that own state like actors. Cancellation is an explicit
// std::stop_token handed to each task.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <vector>

namespace calverin::platform {

// Thrown by checkCancellation() and by code that stops early because it was asked to.
class CancellationError : public std::runtime_error {
public:
  CancellationError() : std::runtime_error("cancelled") {}
};

inline void checkCancellation(const std::stop_token& token) {
  if (token.stop_requested()) throw CancellationError();
}

// Posts `function` to `executor` and returns the future of its result (or its exception).
template <typename Target, typename F>
auto submitThrough(Target& executor, F&& function) -> std::future<std::invoke_result_t<std::decay_t<F>>> {
  using R = std::invoke_result_t<std::decay_t<F>>;
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(function));
  auto future = task->get_future();
  executor.post([task] { (*task)(); });
  return future;
}

class ThreadPool {
public:
  explicit ThreadPool(std::size_t threadCount);
  // Finishes the queued tasks, then joins the workers.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The process-wide pool, one worker per hardware thread (at least two).
  static ThreadPool& shared();

  std::size_t size() const noexcept { return workers_.size(); }
  // True on a worker of any pool.
  static bool isWorkerThread() noexcept;

  // Fire and forget; an exception escaping the task is logged and dropped.
  void post(std::function<void()> task);

  template <typename F>
  auto submit(F&& function) {
    return submitThrough(*this, std::forward<F>(function));
  }

private:
  void workerLoop();

  std::mutex mutex_;
  std::condition_variable available_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// A set of tasks run on a pool. The first task that throws requests stop for all others (tasks
// not yet started are skipped; running ones see their stop_token), and wait() rethrows that
// first exception. Waiting helps run the group's queued tasks, so groups nest without
// exhausting the pool.
class TaskGroup {
public:
  explicit TaskGroup(ThreadPool& pool = ThreadPool::shared());
  // Also stops when `parent` is stopped (for example the caller's own cancellation).
  explicit TaskGroup(std::stop_token parent, ThreadPool& pool = ThreadPool::shared());
  // Cancels and waits for whatever is still queued or running; never throws.
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  void run(std::function<void(std::stop_token)> task);
  // Blocks until every task has finished or been skipped; rethrows the first failure.
  void wait();
  void cancel() noexcept;
  bool isCancelled() const noexcept;
  std::stop_token stopToken() const noexcept;

private:
  struct State;
  void waitAll() noexcept;

  ThreadPool& pool_;
  std::shared_ptr<State> state_;
  std::unique_ptr<std::stop_callback<std::function<void()>>> parentLink_;
};

// Runs its tasks one at a time, in submission order, on a pool (or on one thread of its own).
// A blocking run() from any thread never waits for a free pool worker: when nothing is running
// on the executor, the caller takes its turn itself.
class SerialExecutor {
public:
  explicit SerialExecutor(ThreadPool& pool = ThreadPool::shared());
  // An executor with one dedicated thread, for libraries that must stay on one thread.
  struct DedicatedThread {};
  explicit SerialExecutor(DedicatedThread);
  // Runs what is still queued, then returns. Must not be called from one of its own tasks.
  ~SerialExecutor();
  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;

  // Fire and forget; an exception escaping the task is logged and dropped.
  void post(std::function<void()> task);

  template <typename F>
  auto submit(F&& function) {
    return submitThrough(*this, std::forward<F>(function));
  }

  // Runs `function` on the executor and returns its result (or rethrows its exception).
  // Called from one of this executor's own tasks, it runs inline.
  template <typename F>
  auto run(F&& function) -> std::invoke_result_t<std::decay_t<F>> {
    using R = std::invoke_result_t<std::decay_t<F>>;
    if (isCurrent()) return std::forward<F>(function)();
    std::packaged_task<R()> task(std::forward<F>(function));
    auto future = task.get_future();
    runAndWait([&task] { task(); });
    return future.get();
  }

  // True while the calling thread is running one of this executor's tasks.
  bool isCurrent() const noexcept;

private:
  struct State;
  void runAndWait(std::function<void()> task);

  std::unique_ptr<ThreadPool> ownPool_;
  ThreadPool& pool_;
  std::shared_ptr<State> state_;
};

}  // namespace calverin::platform
