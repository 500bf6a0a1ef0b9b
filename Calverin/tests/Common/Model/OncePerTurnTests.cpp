// Work asked for several times in one turn runs once on the next; a direct run cancels the queued
// one; work whose owner is gone never runs.
#include <gtest/gtest.h>

#include "Common/Model/OncePerTurn.h"

#include <QCoreApplication>
#include <QObject>

#include <memory>

namespace calverin::app {
namespace {

void nextTurn() { QCoreApplication::sendPostedEvents(); }

TEST(OncePerTurn, ManyAsksInOneTurnRunOnceOnTheNext) {
  QObject owner;
  int runs = 0;
  OncePerTurn turn(&owner, [&] { ++runs; });
  turn.schedule();
  turn.schedule();
  turn.schedule();
  EXPECT_TRUE(turn.pending());
  EXPECT_EQ(runs, 0) << "nothing runs inside the turn that asked";
  nextTurn();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(turn.pending());
  turn.schedule();
  nextTurn();
  EXPECT_EQ(runs, 2) << "a later turn's ask runs again";
}

TEST(OncePerTurn, ADirectRunCancelsTheQueuedOne) {
  QObject owner;
  int runs = 0;
  OncePerTurn turn(&owner, [&] { ++runs; });
  turn.schedule();
  turn.cancel();
  nextTurn();
  EXPECT_EQ(runs, 0);
  // Asked again after the cancel, before the first queued call was delivered: one run, not two.
  turn.schedule();
  turn.cancel();
  turn.schedule();
  nextTurn();
  EXPECT_EQ(runs, 1);
}

TEST(OncePerTurn, WorkWhoseOwnerIsGoneNeverRuns) {
  int runs = 0;
  {
    auto owner = std::make_unique<QObject>();
    auto turn = std::make_unique<OncePerTurn>(owner.get(), [&] { ++runs; });
    turn->schedule();
    owner.reset();
    turn.reset();
  }
  nextTurn();
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace calverin::app
