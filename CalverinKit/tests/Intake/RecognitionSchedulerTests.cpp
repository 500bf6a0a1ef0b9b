/*
 * Checks a scheduler that lets a limited number of jobs run at once and makes the rest wait,
 * oldest first. Jobs enter through run or withSlot, which free the slot also when the work throws,
 * or through a bare acquire that needs its own release. The threaded tests move on only when a
 * count shows that the previous step has happened, so they do not depend on timing.
 */
#include <calverin/kit/Intake/RecognitionScheduler.h>

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

using namespace calverin::kit;

namespace {
// Waits (without sleeping a fixed time) until the condition holds.
template <typename P>
void eventually(P predicate) {
  while (!predicate()) std::this_thread::yield();
}
}  // namespace

TEST(RecognitionScheduler, LimitFromProcessors) {
  // {processors, pages the memory holds, slots}
  for (auto [processors, pages, limit] : std::vector<std::tuple<int, int, int>>{
           {1, 100, 2},
           {2, 100, 2},
           {3, 100, 3},
           {4, 100, 4},
           {8, 100, 8},
           {15, 100, 15},
           {64, 100, 64},
           // memory bounds it, but never below 2, nor below a quarter of 12 or more (at most 6)
           {4, 3, 3},
           {8, 1, 2},
           {12, 1, 3},
           {16, 2, 4},
           {24, 5, 6},
           {64, 5, 6},
           {64, 10, 10}}) {
    // For example, 24 processors with memory for 5 pages give 6, a quarter of 24, while 64 with
    // memory for 10 give 10, already above the floor of 6.
    EXPECT_EQ(RecognitionScheduler::limitForProcessors(processors, pages), limit) << processors << " " << pages;
  }
  // Zero and negative limits become 1; with no slot at all, work would wait forever.
  EXPECT_EQ(RecognitionScheduler(0).concurrencyLimit(), 1);
  EXPECT_EQ(RecognitionScheduler(-3).concurrencyLimit(), 1);
  EXPECT_GE(RecognitionScheduler::shared().concurrencyLimit(), 2);
}

TEST(RecognitionScheduler, ThirdRunWaitsForTheFirst) {
  RecognitionScheduler scheduler(2);
  std::promise<void> releaseFirst, releaseSecond;
  auto first = releaseFirst.get_future().share();
  auto second = releaseSecond.get_future().share();
  // Counts work that has actually begun, not calls to run, so a queued job does not show here.
  std::atomic<int> started{0};
  // The async policy forces a new thread; a deferred task would not start until get, and the wait
  // below would spin forever.
  auto a = std::async(std::launch::async, [&] {
    return scheduler.run([&] {
      ++started;
      first.wait();
      return 1;
    });
  });
  eventually([&] { return started == 1; });
  auto b = std::async(std::launch::async, [&] {
    return scheduler.run([&] {
      ++started;
      second.wait();
      return 2;
    });
  });
  // Both slots must be taken before the third job is launched, or it could get one itself.
  eventually([&] { return started == 2; });
  auto c = std::async(std::launch::async, [&] {
    return scheduler.run([&] {
      ++started;
      return 3;
    });
  });
  eventually([&] { return scheduler.waitingCount() == 1; });
  EXPECT_EQ(started.load(), 2);
  EXPECT_EQ(scheduler.activeCount(), 2);
  releaseFirst.set_value();
  EXPECT_EQ(a.get(), 1);
  // The second job is still blocked, so the third can only have run in the slot the first gave
  // back.
  EXPECT_EQ(c.get(), 3);
  EXPECT_EQ(scheduler.activeCount(), 1);
  releaseSecond.set_value();
  EXPECT_EQ(b.get(), 2);
  EXPECT_EQ(scheduler.activeCount(), 0);
  EXPECT_EQ(scheduler.runs(), 3);
}

TEST(RecognitionScheduler, FailingWorkFreesItsSlot) {
  RecognitionScheduler scheduler(1);
  EXPECT_THROW(scheduler.run([]() -> int { throw std::runtime_error("engine"); }), std::runtime_error);
  EXPECT_EQ(scheduler.activeCount(), 0);
  EXPECT_THROW(scheduler.withSlot([]() -> int { throw std::runtime_error("engine"); }), std::runtime_error);
  EXPECT_EQ(scheduler.activeCount(), 0);
  // With a single slot, one lost to either throw above would leave this call waiting forever.
  EXPECT_EQ(scheduler.run([] { return 5; }), 5);
}

TEST(RecognitionScheduler, ReleaseHandsSlotToOldestWaiter) {
  RecognitionScheduler scheduler(1);
  // Holding the only slot here forces all three threads into the queue.
  scheduler.acquire();
  std::vector<int> order;
  std::mutex m;
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    // i is captured by value because the loop changes it while the thread runs.
    threads.emplace_back([&, i] {
      scheduler.acquire();
      {
        std::lock_guard<std::mutex> g(m);
        order.push_back(i);
      }
      scheduler.release();
    });
    // Thread i must be queued before the next one starts; otherwise the arrival order, and so the
    // expected result, would be undefined.
    eventually([&] { return scheduler.waitingCount() == i + 1; });
  }
  // One release sets off the chain: each thread records its number and then passes the slot to the
  // next.
  scheduler.release();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(scheduler.activeCount(), 0);
}
