/*
 * Checks that a burst of changes in a watched folder leads to one callback, made once the folder
 * has been quiet for a set time, and that none comes after the monitor is stopped or destroyed.
 * The tests change real temporary folders and record each callback with its time in Calls. Where a
 * callback is due they wait for it with a long limit; where none may come they sleep past the
 * quiet time and then check the count. Some also compare the number of open descriptors before and
 * after, to show that a watch gives back what it opened.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "calverin/kit/Batch/FolderMonitor.h"

using namespace calverin::kit;
using calverin::platform::testing::TempFolder;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Short quiet time so that tests wait for milliseconds, not seconds.
constexpr auto kDebounce = 80ms;
// How long a test waits for a call that must come (generous for a loaded machine).
constexpr auto kPatience = 10s;

// Collects callback times for the test thread to wait on. Callbacks may come from another thread,
// so the times are only touched under the mutex.
class Calls {
public:
  void record() {
    std::lock_guard lock(mutex_);
    times_.push_back(Clock::now());
    changed_.notify_all();
  }
  // Waits until at least `count` calls arrived, or the patience ran out.
  bool waitFor(std::size_t count,
               std::chrono::milliseconds patience = std::chrono::duration_cast<std::chrono::milliseconds>(kPatience)) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so a call that came before waitFor() still counts
    // and a spurious wake-up does not end the wait.
    return changed_.wait_for(lock, patience, [&] { return times_.size() >= count; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return times_.size();
  }
  // Needs at least one recorded call, since front() of an empty vector is undefined. Tests assert
  // waitFor(1) first.
  Clock::time_point first() {
    std::lock_guard lock(mutex_);
    return times_.front();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Clock::time_point> times_;
};

// Runs the work at once on the thread that hands it over, so no event loop is needed.
FolderMonitor::Executor inlineExecutor() {
  return [](std::function<void()> work) { work(); };
}

// The stream is a temporary, so the file is already closed when this returns and the monitor sees
// a finished write.
void touch(const fs::path& file, const std::string& text = "x") { std::ofstream(file) << text; }

// Listing the directory opens a descriptor of its own, which is counted as well. It is there in
// both the earlier and the later count, so comparisons still hold.
std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A quiet period long enough that a call that was going to come would have come.
void settle() { std::this_thread::sleep_for(kDebounce * 3); }

}  // namespace

TEST(FolderMonitor, BurstOfEventsGivesOneCallAfterTheQuietTime) {
  TempFolder folder;
  Calls calls;
  FolderMonitor monitor(
      folder.path(), [&] { calls.record(); }, inlineExecutor(), kDebounce);
  monitor.start();
  ASSERT_TRUE(monitor.isWatching());
  for (int i = 0; i < 5; ++i) touch(folder / ("file" + std::to_string(i) + ".pdf"));
  const auto lastEvent = Clock::now();
  ASSERT_TRUE(calls.waitFor(1));
  // The clock is read after the last touch() returns, slightly later than the event itself. The
  // measured gap can thus fall a little short of the quiet time, hence the 5 ms allowance.
  EXPECT_GE(calls.first() - lastEvent, kDebounce - 5ms);
  settle();
  EXPECT_EQ(calls.count(), 1u);
}

TEST(FolderMonitor, FileWrittenInChunksWithShortPausesGivesOneCallAfterClose) {
  TempFolder folder;
  Calls calls;
  FolderMonitor monitor(
      folder.path(), [&] { calls.record(); }, inlineExecutor(), 300ms);
  monitor.start();
  {
    std::ofstream out(folder / "scan.pdf", std::ios::binary);
    const std::string chunk(256 * 1024, 'p');
    // Twelve writes with 4 ms pauses keep events coming well within the 300 ms quiet time, so each
    // one should push the call back.
    for (int i = 0; i < 12; ++i) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      out.flush();
      std::this_thread::sleep_for(4ms);  // pauses far below the quiet time
    }
  }
  const auto closed = Clock::now();
  ASSERT_TRUE(calls.waitFor(1));
  EXPECT_GE(calls.first() - closed, 300ms - 5ms);
  // settle() lasts 3 x 80 = 240 ms, which is too short for this monitor's quiet time of 300 ms.
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(calls.count(), 1u);
}

TEST(FolderMonitor, MoveIntoTheFolderGivesOneCall) {
  TempFolder outside, folder;
  // The file is written before the monitor exists, so the rename is the only change in the watched
  // folder.
  touch(outside / "incoming.pdf");
  Calls calls;
  FolderMonitor monitor(
      folder.path(), [&] { calls.record(); }, inlineExecutor(), kDebounce);
  monitor.start();
  fs::rename(outside / "incoming.pdf", folder / "incoming.pdf");
  ASSERT_TRUE(calls.waitFor(1));
  settle();
  EXPECT_EQ(calls.count(), 1u);
}

TEST(FolderMonitor, RemovingTheFolderGivesNoCallAndEndsTheWatch) {
  TempFolder parent;
  const fs::path folder = parent / "watched";
  fs::create_directory(folder);
  for (int i = 0; i < 3; ++i) touch(folder / ("f" + std::to_string(i)));
  const std::size_t before = openDescriptors();
  Calls calls;
  {
    FolderMonitor monitor(
        folder, [&] { calls.record(); }, inlineExecutor(), kDebounce);
    monitor.start();
    ASSERT_TRUE(monitor.isWatching());
    // The files are deleted before the folder itself, so changes are seen first and a call may
    // already be pending. It has to be dropped when the folder goes.
    fs::remove_all(folder);
    settle();
    EXPECT_FALSE(monitor.isWatching());
    monitor.stop();
  }
  EXPECT_EQ(calls.count(), 0u);
  EXPECT_EQ(openDescriptors(), before);
}

TEST(FolderMonitor, StopWhileACallIsPendingPreventsIt) {
  TempFolder folder;
  Calls calls;
  FolderMonitor monitor(
      folder.path(), [&] { calls.record(); }, inlineExecutor(), kDebounce);
  monitor.start();
  touch(folder / "a.pdf");
  monitor.stop();
  monitor.stop();  // may be repeated
  settle();
  EXPECT_EQ(calls.count(), 0u);
  EXPECT_FALSE(monitor.isWatching());
}

TEST(FolderMonitor, QueuedCallDoesNothingOnceStopped) {
  // The executor holds the call back, as a busy GUI thread would; stop() comes first.
  TempFolder folder;
  Calls calls;
  // These objects are declared before the monitor and so outlive it, which matters because its
  // executor refers to them.
  std::mutex heldMutex;
  std::vector<std::function<void()>> held;
  std::condition_variable arrived;
  FolderMonitor monitor(
      folder.path(), [&] { calls.record(); },
      [&](std::function<void()> work) {
        std::lock_guard lock(heldMutex);
        held.push_back(std::move(work));
        arrived.notify_all();
      },
      kDebounce);
  monitor.start();
  touch(folder / "a.pdf");
  {
    std::unique_lock lock(heldMutex);
    ASSERT_TRUE(arrived.wait_for(lock, kPatience, [&] { return !held.empty(); }));
  }
  monitor.stop();
  // The work was queued before stop(), so the check for a stopped monitor has to happen when the
  // work runs, not only when it is queued.
  for (auto& work : held) work();
  EXPECT_EQ(calls.count(), 0u);
}

TEST(FolderMonitor, MissingFolderIsNeverReportedOn) {
  TempFolder parent;
  Calls calls;
  const std::size_t before = openDescriptors();
  FolderMonitor monitor(
      parent / "missing", [&] { calls.record(); }, inlineExecutor(), kDebounce);
  monitor.start();
  EXPECT_FALSE(monitor.isWatching());
  // The folder appears only after start() has failed to find it. The monitor does not pick it up
  // later, even when a file is written there.
  fs::create_directory(parent / "missing");
  touch(parent / "missing" / "a.pdf");
  settle();
  monitor.stop();
  EXPECT_EQ(calls.count(), 0u);
  EXPECT_EQ(openDescriptors(), before);
}

TEST(FolderMonitor, ReleasingARunningMonitorClosesItsDescriptors) {
  TempFolder folder;
  const std::size_t before = openDescriptors();
  Calls calls;
  {
    FolderMonitor monitor(
        folder.path(), [&] { calls.record(); }, inlineExecutor(), kDebounce);
    monitor.start();
    // Shows that a running monitor does hold descriptors, which gives the equality check after its
    // destruction a meaning.
    EXPECT_GT(openDescriptors(), before);
    touch(folder / "a.pdf");
  }
  EXPECT_EQ(openDescriptors(), before);
  settle();
  EXPECT_EQ(calls.count(), 0u);
}

TEST(FolderMonitor, ChangeDuringTheActionIsANewBurst) {
  TempFolder folder;
  Calls calls;
  int round = 0;
  FolderMonitor monitor(
      folder.path(),
      [&] {
        // Only the first round writes a file. That change starts a second burst, whose action
        // writes nothing, so the count settles at two instead of growing without end.
        if (round++ == 0) touch(folder / "written-by-the-action");
        calls.record();
      },
      inlineExecutor(), kDebounce);
  monitor.start();
  touch(folder / "a.pdf");
  ASSERT_TRUE(calls.waitFor(2));
  settle();
  EXPECT_EQ(calls.count(), 2u);
}

TEST(FolderMonitor, ActionMayStopItsOwnMonitor) {
  TempFolder folder;
  Calls calls;
  // Declared empty first so that the action can refer to the monitor it belongs to.
  std::unique_ptr<FolderMonitor> monitor;
  monitor = std::make_unique<FolderMonitor>(
      folder.path(),
      [&] {
        // With the inline executor, stop() runs inside the monitor's own callback. It must not
        // wait for that callback to finish, or it would wait for itself.
        monitor->stop();
        calls.record();
      },
      inlineExecutor(), kDebounce);
  monitor->start();
  touch(folder / "a.pdf");
  ASSERT_TRUE(calls.waitFor(1));
  touch(folder / "b.pdf");
  settle();
  EXPECT_EQ(calls.count(), 1u);
}

TEST(FolderMonitor, TwoMonitorsOfOneFolderAreIndependent) {
  TempFolder folder;
  Calls first, second;
  FolderMonitor a(
      folder.path(), [&] { first.record(); }, inlineExecutor(), kDebounce);
  FolderMonitor b(
      folder.path(), [&] { second.record(); }, inlineExecutor(), kDebounce);
  a.start();
  b.start();
  a.stop();  // the shared watch stays for b
  touch(folder / "a.pdf");
  ASSERT_TRUE(second.waitFor(1));
  settle();
  EXPECT_EQ(first.count(), 0u);
  EXPECT_EQ(second.count(), 1u);
}
