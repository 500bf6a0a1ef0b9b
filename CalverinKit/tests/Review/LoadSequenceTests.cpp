#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "calverin/kit/Review/LoadSequence.h"
#include "calverin/kit/Review/ViewedPages.h"

using namespace calverin::kit;
using namespace std::chrono_literals;

namespace {

// A GUI thread stand-in: functions run when the test drains the queue.
struct ManualExecutor {
  std::deque<std::function<void()>> queue;
  MainExecutor executor() {
    return [this](std::function<void()> f) { queue.push_back(std::move(f)); };
  }
  void drain() {
    while (!queue.empty()) {
      auto f = std::move(queue.front());
      queue.pop_front();
      f();
    }
  }
};

}  // namespace

TEST(LoadSequence, TheNewestLoadWins) {
  ManualExecutor main;
  LoadSequence loads(main.executor());
  std::vector<LoadSequence::Finished> pending;
  std::vector<std::stop_token> stops;
  std::vector<LoadSequence::Token> tokens;
  std::vector<std::optional<bool>> results(2);
  auto operation = [&](LoadSequence::Token token, std::stop_token stop, LoadSequence::Finished finished) {
    tokens.push_back(token);
    stops.push_back(stop);
    pending.push_back(std::move(finished));
  };
  loads.start(operation, [&](bool current) { results[0] = current; });
  main.drain();
  loads.start(operation, [&](bool current) { results[1] = current; });
  main.drain();
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].value, 1u);
  EXPECT_EQ(tokens[1].value, 2u);
  EXPECT_TRUE(stops[0].stop_requested());
  EXPECT_FALSE(stops[1].stop_requested());
  EXPECT_FALSE(loads.isCurrent(tokens[0]));
  EXPECT_TRUE(loads.isCurrent(tokens[1]));
  pending[0]();
  main.drain();
  EXPECT_EQ(results[0], false);
  EXPECT_TRUE(loads.isRunning());  // the newer load's task stays held
  pending[1]();
  main.drain();
  EXPECT_EQ(results[1], true);
  EXPECT_FALSE(loads.isRunning());
}

TEST(LoadSequence, ALoadFinishingAfterCancelStillCounts) {
  ManualExecutor main;
  LoadSequence loads(main.executor());
  LoadSequence::Finished finished;
  std::stop_token stop;
  std::optional<bool> result;
  loads.start(
      [&](LoadSequence::Token, std::stop_token s, LoadSequence::Finished f) {
        stop = s;
        finished = f;
      },
      [&](bool current) { result = current; });
  main.drain();
  loads.cancel();
  EXPECT_TRUE(stop.stop_requested());
  EXPECT_FALSE(loads.isRunning());
  EXPECT_EQ(loads.latest(), 1u);
  finished();
  main.drain();
  EXPECT_EQ(result, true);
}

TEST(SerialTasks, OperationsRunOneAfterAnother) {
  ManualExecutor main;
  SerialTasks tasks(main.executor());
  bool idle = false;
  tasks.waitUntilIdle([&] { idle = true; });
  EXPECT_TRUE(idle);  // nothing ever enqueued

  std::vector<std::string> log;
  SerialTasks::Finished finishA;
  tasks.enqueue([&](SerialTasks::Finished done) {
    log.push_back("A starts");
    finishA = done;  // A awaits something long
  });
  tasks.enqueue([&](SerialTasks::Finished done) {
    log.push_back("B starts");
    done();
  });
  bool drained = false;
  tasks.waitUntilIdle([&] { drained = true; });
  SerialTasks::Finished finishC;
  tasks.enqueue([&](SerialTasks::Finished done) {
    log.push_back("C starts");
    finishC = done;
  });
  main.drain();
  EXPECT_EQ(log, (std::vector<std::string>{"A starts"}));
  EXPECT_FALSE(drained);
  finishA();  // may come from another thread: it is posted back
  main.drain();
  EXPECT_EQ(log, (std::vector<std::string>{"A starts", "B starts", "C starts"}));
  EXPECT_TRUE(drained);  // C, enqueued after the wait began, is not waited for
  finishC();
  main.drain();
}

TEST(ViewedPages, HalfAPageForOneSecond) {
  const auto t0 = std::chrono::steady_clock::time_point{} + 100s;
  ViewedPages pages;
  EXPECT_TRUE(pages.update({{0, 0.5}, {1, 0.49}, {2, 0.6}}, t0).empty());
  EXPECT_TRUE(pages.update({{0, 0.5}, {1, 0.49}, {2, 0.6}}, t0 + 900ms).empty());
  EXPECT_TRUE(pages.update({{0, 0.5}, {1, 0.49}, {2, 0.4}}, t0 + 950ms).empty());
  EXPECT_EQ(pages.update({{0, 0.5}, {1, 0.49}, {2, 0.6}}, t0 + 1000ms), (std::set<int>{0}));
  EXPECT_TRUE(pages.update({{0, 0.5}, {1, 0.49}, {2, 0.6}}, t0 + 1900ms).empty());
  EXPECT_EQ(pages.update({{0, 0.5}, {1, 1.0}, {2, 0.6}}, t0 + 2000ms), (std::set<int>{2}));
  EXPECT_EQ(pages.update({{0, 0.9}, {1, 1.0}, {2, 0.9}}, t0 + 3000ms), (std::set<int>{1}));
  EXPECT_TRUE(pages.update({{0, 0.9}, {1, 1.0}, {2, 0.9}}, t0 + 5000ms).empty());  // never twice
  EXPECT_EQ(pages.viewed, (std::set<int>{0, 1, 2}));
  pages.markViewed({7});
  EXPECT_TRUE(pages.viewed.contains(7));

  EXPECT_EQ(ViewedPages::visibleFraction(400, 2000, 800), 0.5);
  EXPECT_EQ(ViewedPages::visibleFraction(300, 600, 800), 0.5);
  EXPECT_EQ(ViewedPages::visibleFraction(300, 600, 0), 0);
  EXPECT_EQ(ViewedPages::visibleFraction(-5, 600, 800), 0);
  EXPECT_EQ(ViewedPages::visibleFraction(900, 600, 800), 1);
}
