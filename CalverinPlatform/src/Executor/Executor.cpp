/*
 * Runs tasks on threads in three layers. A pool of workers takes tasks from one queue; a group
 * adds waiting, cancellation and failure reporting; a serial executor runs its tasks one at a time
 * in posting order. Groups and serial executors keep their own queues and post small turns to the
 * pool that pull from them, so a waiting thread can often run queued work itself. Their state is
 * shared with these turns and outlives the object when a turn comes late.
 */
#include "calverin/platform/Executor.h"

#include <algorithm>

#include "calverin/platform/Log.h"

namespace calverin::platform {

namespace {

// Set by workerLoop, so it is true in the workers of every ThreadPool, a SerialExecutor's
// dedicated thread included.
thread_local bool tlsIsWorker = false;

const Log& executorLog() {
  static const Log log("calverin", "executor");
  return log;
}

void runLoggingFailure(const std::function<void()>& task) noexcept {
  try {
    task();
  } catch (const std::exception& e) {
    executorLog().fault("a posted task threw: {}", e.what());
  } catch (...) {
    executorLog().fault("a posted task threw a non-standard exception");
  }
}

}  // namespace

// ThreadPool --------------------------------------------------------------------------------

ThreadPool::ThreadPool(std::size_t threadCount) {
  threadCount = std::max<std::size_t>(threadCount, 1);
  workers_.reserve(threadCount);
  // The destructor does not run when the constructor throws, and destroying a joinable std::thread
  // terminates the process. Workers already started are therefore stopped and joined here.
  try {
    for (std::size_t i = 0; i < threadCount; ++i) workers_.emplace_back([this] { workerLoop(); });
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    available_.notify_all();
    for (auto& worker : workers_) worker.join();
    throw;
  }
}

ThreadPool::~ThreadPool() {
  {
    // Setting the flag under the mutex keeps a worker from missing the wake-up between testing its
    // condition and sleeping. Workers empty the queue before they leave, so tasks already posted
    // still run.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  available_.notify_all();
  for (auto& worker : workers_) worker.join();
}

ThreadPool& ThreadPool::shared() {
  // hardware_concurrency may return 0 when the number is unknown; the pool then gets 2 threads.
  static ThreadPool pool(std::max(2u, std::thread::hardware_concurrency()));
  return pool;
}

bool ThreadPool::isWorkerThread() noexcept { return tlsIsWorker; }

void ThreadPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      queue_.push_back(std::move(task));
      available_.notify_one();
      return;
    }
  }
  // Only during shutdown: nobody is left to run it, so run it here.
  runLoggingFailure(task);
}

void ThreadPool::workerLoop() {
  tlsIsWorker = true;
  for (;;) {
    // Declared inside the loop so that the captures are destroyed before the worker waits again.
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      available_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping and drained
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    runLoggingFailure(task);
  }
}

// TaskGroup ---------------------------------------------------------------------------------

struct TaskGroup::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void(std::stop_token)>> queue;
  std::size_t unfinished = 0;  // queued + running
  std::exception_ptr firstFailure;
  std::stop_source stop;

  // Runs one queued task if there is one; returns false when the queue was empty.
  bool runOne() {
    std::function<void(std::stop_token)> task;
    {
      std::lock_guard lock(mutex);
      if (queue.empty()) return false;
      task = std::move(queue.front());
      queue.pop_front();
    }
    // After a stop, queued tasks are still removed and counted down, but not called. If the first
    // of three throws before the others start, those two are skipped and unfinished still falls
    // from 3 to 0.
    if (!stop.stop_requested()) {
      try {
        task(stop.get_token());
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!firstFailure) firstFailure = std::current_exception();
        stop.request_stop();
      }
    }
    task = nullptr;  // release captures before reporting completion
    {
      std::lock_guard lock(mutex);
      --unfinished;
    }
    changed.notify_all();
    return true;
  }
};

TaskGroup::TaskGroup(ThreadPool& pool) : pool_(pool), state_(std::make_shared<State>()) {}

TaskGroup::TaskGroup(std::stop_token parent, ThreadPool& pool) : TaskGroup(pool) {
  // If the parent has already stopped, the callback runs during this construction and the group
  // begins cancelled.
  std::weak_ptr<State> weak = state_;
  parentLink_ = std::make_unique<std::stop_callback<std::function<void()>>>(std::move(parent), [weak] {
    if (auto state = weak.lock()) state->stop.request_stop();
  });
}

// Unfinished work is cancelled and waited for; a stored failure is dropped, as waitAll does not
// throw it.
TaskGroup::~TaskGroup() {
  bool idle;
  {
    std::lock_guard lock(state_->mutex);
    idle = state_->unfinished == 0;
  }
  if (!idle) cancel();
  waitAll();
  parentLink_.reset();
}

void TaskGroup::run(std::function<void(std::stop_token)> task) {
  {
    std::lock_guard lock(state_->mutex);
    // Queued and counted under one lock, so a waiter cannot see unfinished at 0 while this task is
    // queued.
    state_->queue.push_back(std::move(task));
    ++state_->unfinished;
  }
  // The pool token may find the queue empty when a waiter already ran the task: harmless.
  std::shared_ptr<State> state = state_;
  pool_.post([state] { state->runOne(); });
}

void TaskGroup::waitAll() noexcept {
  for (;;) {
    // The waiting thread runs queued tasks itself, so a wait inside a pool worker can get on while
    // the other workers are busy.
    while (state_->runOne()) {}
    std::unique_lock lock(state_->mutex);
    if (state_->unfinished == 0) return;
    if (!state_->queue.empty()) continue;
    state_->changed.wait(lock, [this] { return state_->unfinished == 0 || !state_->queue.empty(); });
  }
}

void TaskGroup::wait() {
  waitAll();
  std::exception_ptr failure;
  {
    std::lock_guard lock(state_->mutex);
    // Taken out, so a second wait does not throw it again. The stop request remains, and tasks
    // added later are skipped.
    failure = std::exchange(state_->firstFailure, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

void TaskGroup::cancel() noexcept { state_->stop.request_stop(); }

bool TaskGroup::isCancelled() const noexcept { return state_->stop.stop_requested(); }

std::stop_token TaskGroup::stopToken() const noexcept { return state_->stop.get_token(); }

// SerialExecutor ----------------------------------------------------------------------------

namespace {
thread_local const void* tlsCurrentSerial = nullptr;
constexpr int kBatch = 32;  // tasks per turn on the pool before yielding to other work
}  // namespace

struct SerialExecutor::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> queue;
  // Tasks run in submission order, so task n is done once completed reaches n.
  std::uint64_t submitted = 0;
  std::uint64_t completed = 0;
  bool draining = false;   // some thread is running tasks now
  bool scheduled = false;  // a drain turn is queued on the pool
  bool allowInline = true;
  ThreadPool* pool = nullptr;

  // Caller holds the lock. Queues a drain turn on the pool when work waits and none is queued.
  void scheduleIfNeeded(std::shared_ptr<State> self) {
    if (!queue.empty() && !draining && !scheduled) {
      scheduled = true;
      pool->post([self] { self->poolTurn(self); });
    }
  }

  // Caller holds the lock, has set draining and knows the queue is not empty. The lock is released
  // while the task runs so that it can post here; draining keeps other threads from starting the
  // next task.
  void runFront(std::unique_lock<std::mutex>& lock) {
    std::function<void()> task = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    // Restored afterwards because calls nest: a task of one executor may wait on another and run
    // that one's tasks on the same thread.
    const void* saved = tlsCurrentSerial;
    tlsCurrentSerial = this;
    runLoggingFailure(task);
    task = nullptr;
    tlsCurrentSerial = saved;
    lock.lock();
    ++completed;
    changed.notify_all();
  }

  void poolTurn(const std::shared_ptr<State>& self) {
    std::unique_lock lock(mutex);
    scheduled = false;
    if (draining) return;  // the active drainer reschedules when it stops
    draining = true;
    // With 70 tasks waiting, the turns run 32, 32 and 6.
    for (int n = 0; n < kBatch && !queue.empty(); ++n) runFront(lock);
    draining = false;
    scheduleIfNeeded(self);
    changed.notify_all();
  }

  // Caller holds the lock: runs tasks in order until task number `target` has completed.
  void drainInlineUntil(std::unique_lock<std::mutex>& lock, std::uint64_t target, const std::shared_ptr<State>& self) {
    // With completed at 3, target 5 and tasks 4 to 6 queued, an inline caller runs 4 and 5 and
    // leaves 6 to a pool turn. If another thread is draining, the caller sleeps and looks again
    // after each task, ready to take over.
    while (completed < target) {
      if (!draining && allowInline) {
        draining = true;
        while (completed < target && !queue.empty()) runFront(lock);
        draining = false;
        scheduleIfNeeded(self);
        changed.notify_all();
      } else {
        changed.wait(lock);
      }
    }
  }
};

SerialExecutor::SerialExecutor(ThreadPool& pool) : pool_(pool), state_(std::make_shared<State>()) {
  state_->pool = &pool_;
}

SerialExecutor::SerialExecutor(DedicatedThread)
    : ownPool_(std::make_unique<ThreadPool>(1)), pool_(*ownPool_), state_(std::make_shared<State>()) {
  state_->pool = &pool_;
  state_->allowInline = false;
}

SerialExecutor::~SerialExecutor() {
  {
    std::unique_lock lock(state_->mutex);
    state_->drainInlineUntil(lock, state_->submitted, state_);
    // Wait out a drain turn that is still finishing its bookkeeping.
    state_->changed.wait(lock, [this] { return !state_->draining; });
  }
  ownPool_.reset();  // joins the dedicated thread after its queued turn (now a no-op)
}

void SerialExecutor::post(std::function<void()> task) {
  std::lock_guard lock(state_->mutex);
  state_->queue.push_back(std::move(task));
  ++state_->submitted;
  state_->scheduleIfNeeded(state_);
}

// Earlier tasks run first, possibly on this thread. An exception from the task is logged and does
// not reach the caller.
void SerialExecutor::runAndWait(std::function<void()> task) {
  std::unique_lock lock(state_->mutex);
  state_->queue.push_back(std::move(task));
  const std::uint64_t target = ++state_->submitted;
  // An inline caller needs no turn: it runs the queue itself or wakes when the active drainer
  // stops.
  if (!state_->allowInline) state_->scheduleIfNeeded(state_);
  state_->drainInlineUntil(lock, target, state_);
}

bool SerialExecutor::isCurrent() const noexcept { return tlsCurrentSerial == state_.get(); }

}  // namespace calverin::platform
