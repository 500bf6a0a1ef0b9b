// Driver for bench/folder_monitor.sh: watches one folder with the standard one-second quiet time,
// says "ready", and once the folder has been quiet for a while after the first call prints the
// number of calls and the CPU time spent since it was ready, as JSON.
// links: calverin_kit
#include <calverin/kit/Batch/FolderMonitor.h>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>

namespace {

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: folder-monitor-bench FOLDER\n";
    return 64;
  }
  std::mutex mutex;
  std::condition_variable called;
  int calls = 0;
  calverin::kit::FolderMonitor monitor(
      argv[1],
      [&] {
        std::lock_guard lock(mutex);
        ++calls;
        called.notify_all();
      },
      [](std::function<void()> work) { work(); });
  monitor.start();
  if (!monitor.isWatching()) return 1;
  const double atStart = cpuSeconds();  // loading the program is not the monitor's work
  std::cout << "ready" << std::endl;
  std::unique_lock lock(mutex);
  called.wait(lock, [&] { return calls > 0; });
  // A second call would come one second after a later change; wait well past that.
  called.wait_for(lock, std::chrono::milliseconds(2500), [&] { return calls > 1; });
  const double total = cpuSeconds();
  std::cout << "{\"calls\":" << calls << ",\"cpuSeconds\":" << total - atStart << ",\"startupCpuSeconds\":" << atStart
            << "}" << std::endl;
  return 0;
}
