#pragma once
// Tells its owner that the contents of one folder changed, once the changes have been quiet for a
// while (one second by default). It knows nothing about files: only that something changed.
//
// One inotify descriptor serves every monitor of the process and one thread reads it; the thread
// exists while at least one monitor is watching. The owner's action runs on the executor the
// owner passes (the app passes its GUI thread). After stop() or destruction no call is ever
// delivered, and the watch is gone.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace calverin::kit {

class FolderMonitor {
public:
  using Action = std::function<void()>;
  // Runs the given work somewhere: a GUI thread's queue, a serial executor, or inline.
  using Executor = std::function<void(std::function<void()>)>;

  static constexpr std::chrono::milliseconds defaultDebounce{1000};

  // Stores the folder and the action; watching does not begin. `debounce` is how long the folder
  // must stay quiet before the call; tests shorten it.
  FolderMonitor(std::filesystem::path url, Action onChange, Executor executor,
                std::chrono::milliseconds debounce = defaultDebounce);
  // Stops first.
  ~FolderMonitor();
  FolderMonitor(const FolderMonitor&) = delete;
  FolderMonitor& operator=(const FolderMonitor&) = delete;

  // Begins watching. A folder that cannot be watched (missing, not a folder, not readable) is
  // simply never reported on. A second start on a running monitor does nothing.
  void start();
  // Ends watching and cancels a pending call. Allowed in any state, also from inside the action,
  // and may be repeated. When it returns, no call is running on another thread or will begin.
  void stop();

  const std::filesystem::path& url() const noexcept { return url_; }
  // True from a successful start until stop, or until the folder itself went away.
  bool isWatching() const;

  // Shared with the reading thread; defined in the source.
  struct State;
  class Hub;

private:
  std::filesystem::path url_;
  std::shared_ptr<State> state_;
  std::shared_ptr<Hub> hub_;
};

}  // namespace calverin::kit
