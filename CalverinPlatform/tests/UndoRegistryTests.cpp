/*
 * Drives an UndoRegistry by registering actions, closing the event group around them and then
 * undoing or redoing. A small counter supplies most of the actions: undoing one calls the same
 * setter again, so the registry receives a fresh registration while it is still undoing and has to
 * file it for redo. Each test builds its own registry, so no state passes between tests.
 */
#include <calverin/platform/UndoRegistry.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using calverin::platform::UndoRegistry;

namespace {

// A counter whose every change registers its own inverse, as the review model's edits do.
struct Counter {
  // Held by reference, and the closures below capture this counter's address: the registry must
  // outlive the calls to set, and the counter must not move while its actions are pending.
  UndoRegistry& undo;
  int value = 0;
  void set(int next, const std::string& name) {
    const int old = value;
    value = next;
    // The old value is captured by copy, since value has changed by the time the action runs. The
    // name travels along so that redo carries it too.
    undo.registerUndo(this, [this, old, name] { set(old, name); });
    undo.setActionName(name);
  }
};

}  // namespace

TEST(UndoRegistry, InverseRegisteredDuringUndoBecomesRedoUnderTheSameName) {
  UndoRegistry undo;
  Counter counter{undo};
  counter.set(5, "Move Box");
  undo.closeEventGroup();
  EXPECT_TRUE(undo.canUndo());
  EXPECT_EQ(undo.undoActionName(), "Move Box");
  undo.undo();
  EXPECT_EQ(counter.value, 0);
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(undo.redoActionName(), "Move Box");
  undo.redo();
  EXPECT_EQ(counter.value, 5);
  EXPECT_EQ(undo.undoActionName(), "Move Box");
  EXPECT_FALSE(undo.canRedo());
  undo.undo();
  EXPECT_EQ(counter.value, 0);
}

TEST(UndoRegistry, ActionsOfOneEventFormOneGroupUndoneNewestFirst) {
  UndoRegistry undo;
  std::vector<int> order;
  undo.registerUndo(nullptr, [&] { order.push_back(1); });
  undo.registerUndo(nullptr, [&] { order.push_back(2); });
  undo.setActionName("Both");
  EXPECT_EQ(undo.groupingLevel(), 1);
  undo.closeEventGroup();
  EXPECT_EQ(undo.groupingLevel(), 0);
  EXPECT_EQ(undo.undoCount(), 1u);
  undo.undo();
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(UndoRegistry, UndoClosesAnOpenEventGroupButNotAnExplicitOne) {
  UndoRegistry undo;
  Counter counter{undo};
  counter.set(1, "A");
  undo.undo();  // the event group is still open: undo closes it first
  EXPECT_EQ(counter.value, 0);

  undo.beginUndoGrouping();
  counter.set(2, "B");
  undo.undo();
  EXPECT_EQ(counter.value, 2) << "inside an explicit group nothing is undone";
  undo.endUndoGrouping();
  undo.undo();
  EXPECT_EQ(counter.value, 0);
}

TEST(UndoRegistry, NewRegistrationEmptiesRedoButRedoingDoesNot) {
  UndoRegistry undo;
  Counter counter{undo};
  counter.set(1, "A");
  undo.closeEventGroup();
  counter.set(2, "B");
  undo.closeEventGroup();
  undo.undo();
  undo.undo();
  // Both inverses ran set during undo, so two groups wait for redo. Redoing "A" registers again
  // yet leaves "B" waiting; only the fresh set to 7 clears it.
  EXPECT_EQ(undo.redoCount(), 2u);
  undo.redo();
  EXPECT_EQ(undo.redoCount(), 1u);
  counter.set(7, "C");
  undo.closeEventGroup();
  EXPECT_EQ(undo.redoCount(), 0u);
}

TEST(UndoRegistry, LevelsDropTheOldestGroups) {
  UndoRegistry undo;
  undo.setLevelsOfUndo(3);
  Counter counter{undo};
  for (int i = 1; i <= 5; ++i) {
    counter.set(i, "Step " + std::to_string(i));
    undo.closeEventGroup();
  }
  EXPECT_EQ(undo.undoCount(), 3u);
  while (undo.canUndo()) undo.undo();
  // With three levels the groups of steps 1 and 2 are gone; undoing 5, 4 and 3 stops at 2, the
  // value before step 3.
  EXPECT_EQ(counter.value, 2);
}

TEST(UndoRegistry, RemovingATargetsActionsKeepsOthersAndDropsEmptyGroups) {
  UndoRegistry undo;
  Counter mine{undo};
  Counter theirs{undo};
  mine.set(1, "Mine");
  undo.closeEventGroup();
  theirs.set(1, "Theirs");
  mine.set(2, "Theirs");
  undo.closeEventGroup();
  // The first group held only this target's action and disappears; the second keeps the other
  // counter's.
  undo.removeAllActions(&mine);
  EXPECT_EQ(undo.undoCount(), 1u);
  undo.undo();
  EXPECT_EQ(theirs.value, 0);
  EXPECT_EQ(mine.value, 2);
  EXPECT_FALSE(undo.canUndo());
}

TEST(UndoRegistry, AnActionThatThrowsLeavesTheRegistryUsable) {
  UndoRegistry undo;
  undo.registerUndo(nullptr, [] { throw std::runtime_error("broken"); });
  undo.closeEventGroup();
  EXPECT_THROW(undo.undo(), std::runtime_error);
  // Were the undoing state left set, the next registration would be filed for redo, and the undo
  // below would find nothing.
  EXPECT_FALSE(undo.isUndoing());
  EXPECT_EQ(undo.groupingLevel(), 0);
  Counter counter{undo};
  counter.set(3, "A");
  undo.undo();
  EXPECT_EQ(counter.value, 0);
}
