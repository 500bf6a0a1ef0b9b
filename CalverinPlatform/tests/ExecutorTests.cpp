/*
 * Exercises the thread pool, task groups and serial executors with real threads, using atomics,
 * futures and stop tokens to see what ran, where and in which order. Work enters a ThreadPool
 * directly, or through a TaskGroup or SerialExecutor placed on top of one. Results come back
 * through futures, wait(), run() or counters read once the work has ended. Objects captured by
 * reference must outlive the tasks, so several tests declare counters outside the scope whose end
 * destroys the pool, group or executor.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <set>
#include <thread>

#include "calverin/platform/Executor.h"
#include "calverin/platform/ExecutorDrain.h"

using namespace calverin::platform;
using namespace std::chrono_literals;

namespace {

// Blocks until the token is stopped; returns whether it was (the bound only keeps a broken
// implementation from hanging the suite).
bool waitForStop(const std::stop_token& token) {
  // Nobody else can reach this mutex or condition variable, so no notification ever comes. The
  // wait ends through the token, which condition_variable_any watches itself, or after 30 s. The
  // predicate stays false, so a spurious wakeup goes back to waiting.
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  cv.wait_for(lock, token, 30s, [] { return false; });
  return token.stop_requested();
}

}  // namespace

TEST(ThreadPoolTest, RunsSubmittedWorkAndCarriesExceptions) {
  ThreadPool pool(3);
  EXPECT_EQ(pool.size(), 3u);
  std::vector<std::future<int>> results;
  for (int i = 0; i < 100; ++i) results.push_back(pool.submit([i] { return i * i; }));
  // Futures are read in submission order, so the check holds whichever of the three workers
  // finishes first.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(results[static_cast<std::size_t>(i)].get(), i * i);
  auto failing = pool.submit([]() -> int { throw std::runtime_error("boom"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
  EXPECT_TRUE(pool.submit([] { return ThreadPool::isWorkerThread(); }).get());
  EXPECT_FALSE(ThreadPool::isWorkerThread());
  EXPECT_GE(ThreadPool::shared().size(), 2u);
}

TEST(ThreadPoolTest, DrainWaitsForRunningWorkAndWhatItPosts) {
  std::atomic<int> done{0};
  auto& pool = ThreadPool::shared();
  for (int i = 0; i < 3; ++i) {
    pool.post([&done, &pool] {
      std::this_thread::sleep_for(20ms);
      // The follow-up is posted from inside a running task, after the sleep, when the queue may
      // already look empty. A drain that only checked the queue could return before it exists.
      // Three tasks plus three follow-ups give the 6 expected below.
      pool.post([&done] { done.fetch_add(1); });
      done.fetch_add(1);
    });
  }
  EXPECT_TRUE(drainSharedPool(1min));
  EXPECT_EQ(done.load(), 6);

  // From a worker it cannot wait for itself; a task that outlives the limit makes it say so.
  EXPECT_FALSE(pool.submit([] { return drainSharedPool(1min); }).get());
  std::atomic<bool> release{false};
  pool.post([&release] {
    while (!release.load()) std::this_thread::sleep_for(1ms);
  });
  EXPECT_FALSE(drainSharedPool(50ms));
  release = true;
  // This drain must succeed before the test returns, because the spinning task still reads the
  // local release flag by reference.
  EXPECT_TRUE(drainSharedPool(1min));
}

TEST(ThreadPoolTest, DestructionFinishesQueuedTasks) {
  std::atomic<int> ran{0};
  {
    ThreadPool pool(1);
    for (int i = 0; i < 50; ++i) pool.post([&ran] { ran.fetch_add(1); });
    // A posted task has no future to carry its exception. One that escaped the worker's thread
    // function would end the process through std::terminate.
    pool.post([] { throw std::runtime_error("logged, not fatal"); });
  }
  EXPECT_EQ(ran.load(), 50);
}

TEST(TaskGroupTest, RunsEveryTask) {
  TaskGroup group;
  std::vector<int> slots(200, 0);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // Each task writes only its own preallocated element, so no lock is needed. Storing i + 1
    // keeps index 0 distinct from the initial 0 of a task that never ran.
    group.run([&slots, i](std::stop_token) { slots[i] = static_cast<int>(i) + 1; });
  }
  group.wait();
  for (std::size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i], static_cast<int>(i) + 1);
  EXPECT_FALSE(group.isCancelled());
}

TEST(TaskGroupTest, FirstFailureCancelsTheRestAndIsRethrown) {
  // Four workers let the three waiters and the failing task run at the same time, which the start
  // count below relies on.
  ThreadPool pool(4);
  TaskGroup group(pool);
  std::atomic<int> sawStop{0};
  std::atomic<int> started{0};
  constexpr int kWaiters = 3;
  for (int i = 0; i < kWaiters; ++i) {
    group.run([&](std::stop_token token) {
      started.fetch_add(1);
      if (waitForStop(token)) sawStop.fetch_add(1);
      throw CancellationError();  // later failures do not replace the first
    });
  }
  group.run([&](std::stop_token) {
    // Fail only once every waiter is running, so each must see the stop request.
    while (started.load() < kWaiters) std::this_thread::yield();
    throw std::invalid_argument("first failure");
  });
  try {
    group.wait();
    FAIL() << "wait() must rethrow";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "first failure");
  }
  EXPECT_EQ(sawStop.load(), kWaiters);
  EXPECT_TRUE(group.isCancelled());

  // Work added after cancellation is skipped.
  std::atomic<bool> ran{false};
  group.run([&](std::stop_token) { ran = true; });
  // A second rethrow here would escape the test body and fail it.
  group.wait();  // the failure was reported once
  EXPECT_FALSE(ran.load());
}

TEST(TaskGroupTest, ParentStopAndExplicitCancel) {
  std::stop_source parent;
  TaskGroup group(parent.get_token());
  std::atomic<bool> stopped{false};
  std::atomic<bool> started{false};
  group.run([&](std::stop_token token) {
    started = true;
    stopped = waitForStop(token);
  });
  while (!started.load()) std::this_thread::yield();
  parent.request_stop();
  group.wait();
  EXPECT_TRUE(stopped.load());
  EXPECT_TRUE(group.isCancelled());

  std::stop_source already;
  // The stop is requested before the group exists, so the group has to notice a token that is
  // already stopped.
  already.request_stop();
  TaskGroup late(already.get_token());
  EXPECT_TRUE(late.isCancelled());

  TaskGroup explicitCancel;
  explicitCancel.cancel();
  std::atomic<bool> ran{false};
  explicitCancel.run([&](std::stop_token) { ran = true; });
  explicitCancel.wait();
  EXPECT_FALSE(ran.load());
}

TEST(TaskGroupTest, NestedGroupsDoNotExhaustTheirPool) {
  // Eight outer tasks, each waiting on inner groups that wait in turn, share two workers. If
  // waiting merely blocked a worker, both could be stuck while the leaves stayed queued and the
  // test would hang.
  ThreadPool pool(2);
  std::atomic<int> leaves{0};
  TaskGroup outer(pool);
  for (int i = 0; i < 8; ++i) {
    outer.run([&](std::stop_token token) {
      TaskGroup inner(token, pool);
      for (int j = 0; j < 8; ++j) {
        inner.run([&](std::stop_token innerToken) {
          TaskGroup innermost(innerToken, pool);
          for (int k = 0; k < 4; ++k) innermost.run([&](std::stop_token) { leaves.fetch_add(1); });
          innermost.wait();
        });
      }
      inner.wait();
    });
  }
  outer.wait();
  EXPECT_EQ(leaves.load(), 8 * 8 * 4);
}

TEST(TaskGroupTest, DestructorCancelsAndWaitsWithoutThrowing) {
  std::atomic<bool> finished{false};
  std::atomic<bool> started{false};
  {
    TaskGroup group;
    group.run([&](std::stop_token token) {
      started = true;
      waitForStop(token);
      finished = true;
    });
    while (!started.load()) std::this_thread::yield();
    // This failure is never collected by wait(). Letting it out of the destructor would terminate
    // the process, since destructors are noexcept by default.
    group.run([](std::stop_token) { throw std::runtime_error("ignored in destructor"); });
  }
  EXPECT_TRUE(finished.load());
}

TEST(SerialExecutorTest, RunsOneAtATimeInOrder) {
  ThreadPool pool(4);
  SerialExecutor serial(pool);
  std::atomic<int> inFlight{0};
  std::atomic<int> overlaps{0};
  std::vector<int> order;  // touched only on the executor
  TaskGroup posters(pool);
  for (int p = 0; p < 4; ++p) {
    posters.run([&, p](std::stop_token) {
      for (int i = 0; i < 250; ++i) {
        serial.post([&, p, i] {
          // fetch_add returns the earlier value, so anything but 0 means another task was inside
          // at that moment.
          if (inFlight.fetch_add(1) != 0) overlaps.fetch_add(1);
          // Poster and sequence share one number: item 37 of poster 2 is 2037, and 2037 / 1000
          // gives 2 while 2037 % 1000 gives 37. This works because i stays below 1000.
          order.push_back(p * 1000 + i);
          inFlight.fetch_sub(1);
        });
      }
    });
  }
  posters.wait();
  // All posts are made by now, so this call queues behind them and reads the vector on the
  // executor, after the last push_back.
  const std::size_t count = serial.run([&] { return order.size(); });
  EXPECT_EQ(count, 1000u);
  EXPECT_EQ(overlaps.load(), 0);
  // Each poster's tasks ran in the order it posted them.
  std::vector<int> last(4, -1);
  for (int v : order) {
    EXPECT_GT(v % 1000, last[static_cast<std::size_t>(v / 1000)]);
    last[static_cast<std::size_t>(v / 1000)] = v % 1000;
  }
}

TEST(SerialExecutorTest, RunReturnsRethrowsAndNestsInline) {
  SerialExecutor serial;
  EXPECT_EQ(serial.run([] { return 41 + 1; }), 42);
  EXPECT_THROW(serial.run([]() -> int { throw std::logic_error("no"); }), std::logic_error);
  EXPECT_FALSE(serial.isCurrent());
  // The inner call is already on the executor. Queued behind the outer one, it would wait for a
  // task that cannot end before it does.
  const bool nested = serial.run([&] { return serial.run([&] { return serial.isCurrent(); }); });
  EXPECT_TRUE(nested);
  auto future = serial.submit([] { return std::string("done"); });
  EXPECT_EQ(future.get(), "done");
}

TEST(SerialExecutorTest, BlockingCallsFromEveryPoolWorkerDoNotDeadlock) {
  ThreadPool pool(2);
  SerialExecutor serial(pool);
  int counter = 0;  // guarded by the executor
  TaskGroup callers(pool);
  for (int c = 0; c < 6; ++c) {
    callers.run([&](std::stop_token) {
      // Each of the six callers blocks its thread in run(), while the serial work needs the same
      // two workers to make progress. The plain int is enough because increments happen one at a
      // time on the executor: 6 * 200 = 1200.
      for (int i = 0; i < 200; ++i) serial.run([&] { ++counter; });
    });
  }
  callers.wait();
  EXPECT_EQ(serial.run([&] { return counter; }), 1200);
}

TEST(SerialExecutorTest, DedicatedThreadKeepsOneThread) {
  std::set<std::thread::id> threads;
  {
    SerialExecutor serial{SerialExecutor::DedicatedThread{}};
    TaskGroup callers;
    for (int c = 0; c < 4; ++c) {
      callers.run([&](std::stop_token) {
        for (int i = 0; i < 50; ++i) serial.run([&] { threads.insert(std::this_thread::get_id()); });
      });
    }
    callers.wait();
    for (int i = 0; i < 50; ++i) serial.post([&] { threads.insert(std::this_thread::get_id()); });
  }  // destruction runs the posted tasks first
  // The set is read without a lock, which is sound only because the executor has been destroyed
  // and no task can still insert.
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(SerialExecutorTest, DestructionRunsPendingWork) {
  std::atomic<int> ran{0};
  {
    // The pool is declared first so that it is destroyed last; the executor's destructor still
    // needs a worker to run its pending tasks.
    ThreadPool pool(1);
    SerialExecutor serial(pool);
    pool.post([] { std::this_thread::sleep_for(5ms); });  // keep the only worker busy
    for (int i = 0; i < 100; ++i) serial.post([&] { ran.fetch_add(1); });
  }
  EXPECT_EQ(ran.load(), 100);
}
