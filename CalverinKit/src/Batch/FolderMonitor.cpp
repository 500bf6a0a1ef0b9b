#include "calverin/kit/Batch/FolderMonitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <calverin/platform/Log.h>

namespace calverin::kit {

namespace {

using Clock = std::chrono::steady_clock;

// What counts as a change of the folder's contents. The folder's own removal or move is asked
// for too, so that such a watch can end without a call.
constexpr std::uint32_t kChangeMask =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB;
constexpr std::uint32_t kWatchMask = kChangeMask | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// How long the reader lets events gather after it read some: far below the quiet time.
constexpr int kGatherMilliseconds = 20;

}  // namespace

struct FolderMonitor::State {
  Action onChange;
  Executor executor;
  std::chrono::milliseconds debounce;

  // Guarded by the hub's mutex.
  int wd = -1;
  bool watching = false;
  std::optional<Clock::time_point> deadline;

  // Held while the action runs and while stop() marks the monitor stopped, so that stop() waits
  // for a call running on another thread. Recursive: the action may stop its own monitor.
  std::recursive_mutex callMutex;
  bool stopped = false;
};

namespace folder_monitor_internal {

// The descriptors and registrations the reading thread works on. The thread keeps the core alive
// on its own, so that the last monitor may go away from inside its action.
struct Core {
  int inotifyFd = -1;
  int wakeFd = -1;
  std::mutex mutex;
  std::unordered_map<int, std::vector<std::shared_ptr<FolderMonitor::State>>> watches;
  bool stopping = false;

  ~Core() {
    if (inotifyFd >= 0) ::close(inotifyFd);
    if (wakeFd >= 0) ::close(wakeFd);
  }

  void wake() const noexcept {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
  }

  // Ends every registration of `wd` without a call (the folder itself went away).
  void endWatch(int wd) {
    auto found = watches.find(wd);
    if (found == watches.end()) return;
    for (auto& state : found->second) {
      state->watching = false;
      state->deadline.reset();
      state->wd = -1;
    }
    watches.erase(found);
    ::inotify_rm_watch(inotifyFd, wd);  // a moved folder keeps its watch otherwise
  }

  void changed(int wd, Clock::time_point now) {
    auto found = watches.find(wd);
    if (found == watches.end()) return;
    for (auto& state : found->second) state->deadline = now + state->debounce;
  }

  // Reads what is queued; returns whether there was anything.
  bool readEvents() {
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    bool any = false;
    for (;;) {
      const ssize_t length = ::read(inotifyFd, buffer.data(), buffer.size());
      if (length <= 0) return any;  // EAGAIN: drained
      any = true;
      const auto now = Clock::now();
      std::lock_guard lock(mutex);
      for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
        inotify_event event;
        std::memcpy(&event, buffer.data() + offset, sizeof event);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        if (event.mask & IN_Q_OVERFLOW) {
          // Events were lost: every folder may have changed.
          for (auto& [wd, states] : watches) changed(wd, now);
        } else if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
          endWatch(event.wd);
        } else if (event.mask & kChangeMask) {
          changed(event.wd, now);
        }
      }
    }
  }

  // Takes the calls whose quiet time is over; returns them and the time until the next one.
  std::pair<std::vector<std::shared_ptr<FolderMonitor::State>>, int> due() {
    std::vector<std::shared_ptr<FolderMonitor::State>> ready;
    std::optional<Clock::time_point> next;
    const auto now = Clock::now();
    std::lock_guard lock(mutex);
    for (auto& [wd, states] : watches) {
      for (auto& state : states) {
        if (!state->deadline) continue;
        if (*state->deadline <= now) {
          state->deadline.reset();
          ready.push_back(state);
        } else if (!next || *state->deadline < *next) {
          next = state->deadline;
        }
      }
    }
    int timeout = -1;
    if (next) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
      timeout = static_cast<int>(std::clamp<std::int64_t>(wait, 0, 60'000));
    }
    return {std::move(ready), timeout};
  }

  bool isStopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }
};

void deliver(const std::shared_ptr<FolderMonitor::State>& state) {
  std::weak_ptr<FolderMonitor::State> weak = state;
  auto call = [weak] {
    auto strong = weak.lock();
    if (!strong) return;
    std::lock_guard lock(strong->callMutex);
    if (strong->stopped || !strong->onChange) return;
    strong->onChange();
  };
  try {
    if (state->executor)
      state->executor(std::move(call));
    else
      call();
  } catch (const std::exception&) {
    platform::Log("calverin", "batch").error("a folder change could not be handed to its executor");
  }
}

void run(std::shared_ptr<Core> core) {
  int timeout = -1;
  while (!core->isStopping()) {
    std::array<pollfd, 2> fds{pollfd{core->inotifyFd, POLLIN, 0}, pollfd{core->wakeFd, POLLIN, 0}};
    const int polled = ::poll(fds.data(), fds.size(), timeout);
    if (polled < 0 && errno != EINTR) break;
    if (polled > 0 && (fds[1].revents & POLLIN)) {
      std::uint64_t count = 0;
      [[maybe_unused]] auto got = ::read(core->wakeFd, &count, sizeof count);
    }
    if (polled > 0 && (fds[0].revents & POLLIN) && core->readEvents()) {
      // Let a burst gather in the kernel's queue instead of waking once per file. The quiet
      // time is counted from when events are read, so a call is never early; a queue that
      // overflows meanwhile counts as a change. A stop still wakes the thread at once.
      pollfd wake{core->wakeFd, POLLIN, 0};
      ::poll(&wake, 1, kGatherMilliseconds);
    }
    if (core->isStopping()) break;
    auto [ready, next] = core->due();
    timeout = next;
    // Calls go out without the registry locked: the action may start or stop monitors.
    for (const auto& state : ready) deliver(state);
  }
}

}  // namespace folder_monitor_internal

// Named rather than anonymous: the hub is a member type of the public class and holds a core.
using folder_monitor_internal::Core;
using folder_monitor_internal::run;

class FolderMonitor::Hub {
public:
  Hub() : core_(std::make_shared<Core>()) {
    core_->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    core_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (core_->inotifyFd < 0 || core_->wakeFd < 0) return;
    thread_ = std::thread(run, core_);
  }

  ~Hub() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(core_->mutex);
      core_->stopping = true;
    }
    core_->wake();
    // The last monitor may be released from inside its own action, on the reading thread.
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();
    else
      thread_.join();
  }

  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  static std::shared_ptr<Hub> acquire() {
    static std::mutex mutex;
    static std::weak_ptr<Hub> current;
    std::lock_guard lock(mutex);
    if (auto hub = current.lock()) return hub;
    auto hub = std::make_shared<Hub>();
    if (!hub->thread_.joinable()) return nullptr;
    current = hub;
    return hub;
  }

  bool add(const std::shared_ptr<State>& state, const std::filesystem::path& folder) {
    std::lock_guard lock(core_->mutex);
    const int wd = ::inotify_add_watch(core_->inotifyFd, folder.c_str(), kWatchMask);
    if (wd < 0) return false;
    state->wd = wd;
    state->watching = true;
    core_->watches[wd].push_back(state);
    return true;
  }

  void remove(const std::shared_ptr<State>& state) {
    {
      std::lock_guard lock(core_->mutex);
      state->deadline.reset();
      state->watching = false;
      if (state->wd >= 0) {
        auto found = core_->watches.find(state->wd);
        if (found != core_->watches.end()) {
          auto& states = found->second;
          states.erase(std::remove(states.begin(), states.end(), state), states.end());
          // Another monitor of the same folder shares the watch; it stays while one is left.
          if (states.empty()) {
            core_->watches.erase(found);
            ::inotify_rm_watch(core_->inotifyFd, state->wd);
          }
        }
        state->wd = -1;
      }
    }
    core_->wake();
  }

  bool isWatching(const State& state) const {
    std::lock_guard lock(core_->mutex);
    return state.watching;
  }

private:
  std::shared_ptr<Core> core_;
  std::thread thread_;
};

FolderMonitor::FolderMonitor(std::filesystem::path url, Action onChange, Executor executor,
                             std::chrono::milliseconds debounce)
    : url_(std::move(url)) {
  state_ = std::make_shared<State>();
  state_->onChange = std::move(onChange);
  state_->executor = std::move(executor);
  state_->debounce = debounce;
}

FolderMonitor::~FolderMonitor() { stop(); }

void FolderMonitor::start() {
  if (hub_) return;
  {
    std::lock_guard lock(state_->callMutex);
    state_->stopped = false;
  }
  auto hub = Hub::acquire();
  if (!hub || !hub->add(state_, url_)) return;
  hub_ = std::move(hub);
}

void FolderMonitor::stop() {
  if (!state_) return;
  {
    // Waits for a call running elsewhere; later calls see the flag and do nothing.
    std::lock_guard lock(state_->callMutex);
    state_->stopped = true;
  }
  if (!hub_) return;
  // Release the hub outside the call lock: its thread may be waiting for that lock.
  auto hub = std::move(hub_);
  hub->remove(state_);
}

bool FolderMonitor::isWatching() const { return hub_ && hub_->isWatching(*state_); }

}  // namespace calverin::kit
