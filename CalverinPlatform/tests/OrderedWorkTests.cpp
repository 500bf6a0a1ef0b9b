#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "calverin/platform/OrderedWork.h"

using namespace calverin::platform;
using namespace std::chrono_literals;

namespace {

// Counts arrivals; wait() returns once `expected` have arrived, or false after a long bound that
// only keeps a broken implementation from hanging the suite.
class Arrivals {
public:
  explicit Arrivals(int expected) : expected_(expected) {}
  bool arriveAndWait() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    return changed_.wait_for(lock, 30s, [this] { return arrived_ >= expected_; });
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int expected_;
  int arrived_ = 0;
};

}  // namespace

TEST(OrderedWorkTest, ItemsRunSideBySideAndAreHandedOnInOrderWithinTheirWindow) {
  ThreadPool pool(8);
  constexpr std::int64_t count = 40, atOnce = 3;
  std::atomic<std::int64_t> takenSoFar{0};
  std::atomic<bool> outsideWindow{false};
  std::atomic<int> runs{0};
  Arrivals firstThree(atOnce);
  std::atomic<bool> together{true};
  OrderedWork<std::string> work(
      count, atOnce,
      [&](std::int64_t i, std::stop_token) {
        runs.fetch_add(1);
        // Item i + atOnce may start once take(i) has been called, before takenSoFar says so.
        if (i > takenSoFar.load() + atOnce) outsideWindow = true;
        if (i < atOnce && !firstThree.arriveAndWait()) together = false;
        return "item " + std::to_string(i);
      },
      {}, pool);
  for (std::int64_t i = 0; i < count; ++i) {
    EXPECT_EQ(work.take(i), "item " + std::to_string(i));
    takenSoFar = i + 1;
  }
  EXPECT_EQ(runs.load(), count);
  EXPECT_TRUE(together.load()) << "the first items never ran at the same time";
  EXPECT_FALSE(outsideWindow.load());
  EXPECT_EQ(work.mostHeld(), atOnce);
  // Out of order, or twice, is a mistake of the caller.
  EXPECT_THROW(work.take(0), std::logic_error);
}

TEST(OrderedWorkTest, AFailureEndsTheSequenceAtItsItemAndLaterItemsAreNotStarted) {
  ThreadPool pool(4);
  constexpr std::int64_t count = 30, atOnce = 4, failing = 5;
  std::atomic<std::int64_t> highest{-1};
  std::vector<std::int64_t> handed;
  {
    OrderedWork<std::int64_t> work(
        count, atOnce,
        [&](std::int64_t i, std::stop_token) {
          std::int64_t seen = highest.load();
          while (i > seen && !highest.compare_exchange_weak(seen, i)) {}
          if (i == failing) throw std::runtime_error("page 5 could not be read");
          return i;
        },
        {}, pool);
    try {
      for (std::int64_t i = 0; i < count; ++i) handed.push_back(work.take(i));
      ADD_FAILURE() << "the failure was not rethrown";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "page 5 could not be read");
    }
  }
  EXPECT_EQ(handed, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
  // Only items already in the window when the failure happened may have run.
  EXPECT_LT(highest.load(), failing + atOnce);
}

TEST(OrderedWorkTest, StoppingSkipsItemsNotStartedAndWaitsForTheRunningOnes) {
  ThreadPool pool(2);
  std::stop_source parent;
  std::atomic<int> started{0};
  std::atomic<bool> sawStop{false};
  std::atomic<bool> finished{false};
  Arrivals running(2);
  {
    OrderedWork<int> work(
        10, 2,
        [&](std::int64_t i, std::stop_token stop) {
          started.fetch_add(1);
          if (i == 1) {
            running.arriveAndWait();
            // Stopped from outside while running: it sees its token and ends early.
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock lock(m);
            cv.wait_for(lock, stop, 30s, [] { return false; });
            sawStop = stop.stop_requested();
            finished = true;
            throw CancellationError();
          }
          return static_cast<int>(i);
        },
        parent.get_token(), pool);
    EXPECT_EQ(work.take(0), 0);
    running.arriveAndWait();
    parent.request_stop();
    EXPECT_THROW(work.take(1), CancellationError);
  }
  EXPECT_TRUE(sawStop.load());
  EXPECT_TRUE(finished.load());
  // Item 2 entered the window once item 0 was taken; nothing after it ever started.
  EXPECT_LE(started.load(), 3);
}

TEST(OrderedWorkTest, WithEveryWorkerBusyTheCallerWorksTheItemsItself) {
  ThreadPool pool(1);
  std::mutex gate;
  std::unique_lock closed(gate);
  pool.post([&gate] { std::lock_guard wait(gate); });  // the only worker waits for the end of the test
  std::vector<int> handed;
  {
    OrderedWork<int> work(
        5, 3, [](std::int64_t i, std::stop_token) { return static_cast<int>(i * 10); }, {}, pool);
    for (std::int64_t i = 0; i < 5; ++i) handed.push_back(work.take(i));
  }
  closed.unlock();
  EXPECT_EQ(handed, (std::vector<int>{0, 10, 20, 30, 40}));
}
