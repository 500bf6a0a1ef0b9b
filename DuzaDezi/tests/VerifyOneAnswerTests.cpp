// One answer out of a callback-based operation: first answer wins, deadline, cancellation.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

#include "Verify/OneAnswer.h"

namespace OA = duzadezi::OneAnswer;
using Answer = std::function<void(std::string)>;

TEST(OneAnswer, DeadlineWithoutAnswer) {
  int stops = 0;
  std::string got = OA::wait<std::string>(
      0.05, "timeout", "stopped", [&] { ++stops; }, [](Answer) {});
  EXPECT_EQ(got, "timeout");
  EXPECT_EQ(stops, 0);
}

TEST(OneAnswer, CancellationEndsAWaitWithoutDeadline) {
  std::stop_source source;
  std::atomic<int> stops = 0;
  // Declared outside the operation because a jthread joins when destroyed. It is destroyed before
  // source and stops, which stand above it, so its thread has finished before they go.
  std::jthread canceller;
  std::string got = OA::wait<std::string>(
      std::nullopt, "timeout", "stopped", [&] { ++stops; }, {},
      [&](Answer) { canceller = std::jthread([&] { source.request_stop(); }); }, source.get_token());
  EXPECT_EQ(got, "stopped");
  EXPECT_EQ(stops.load(), 1);
}

TEST(OneAnswer, FirstAnswerWinsAndLateAnswersAreDropped) {
  // Outlives the wait, so the callback can be called again after the wait has returned.
  Answer kept;
  std::string got = OA::wait<std::string>(std::nullopt, "timeout", "stopped", {}, [&](Answer answer) {
    kept = answer;
    answer("first");
    answer("second");
  });
  EXPECT_EQ(got, "first");
  kept("after");  // no effect, no crash

  std::jthread worker;
  got = OA::wait<std::string>(5.0, "timeout", "stopped", {}, [&](Answer answer) {
    worker = std::jthread([answer] { answer("from another thread"); });
  });
  EXPECT_EQ(got, "from another thread");
}

TEST(OneAnswer, CancelledBeforeTheWait) {
  std::stop_source source;
  source.request_stop();
  int stops = 0, starts = 0, operations = 0;
  std::string got = OA::wait<std::string>(
      std::nullopt, "timeout", "stopped", [&] { ++stops; }, [&] { ++starts; }, [&](Answer) { ++operations; },
      source.get_token());
  EXPECT_EQ(got, "stopped");
  EXPECT_EQ(stops, 1);
  // The start callback and the operation are both skipped when the stop request came first.
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(operations, 0);
}

TEST(OneAnswer, RaceBetweenAnswerAndDeadlineGivesOne) {
  for (int i = 0; i < 20; ++i) {
    std::jthread worker;
    std::string got = OA::wait<std::string>(
        0.001, "timeout", "stopped", {}, [&](Answer answer) { worker = std::jthread([answer] { answer("answer"); }); });
    // Either result is right, since thread start and deadline compete. The worker is joined at the
    // end of each round, so a late answer may arrive after the wait is over.
    EXPECT_TRUE(got == "timeout" || got == "answer") << got;
  }
}
