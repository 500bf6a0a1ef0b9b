#include "calverin/platform/ExecutorDrain.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "calverin/platform/Executor.h"

namespace calverin::platform {

bool drainSharedPool(std::chrono::milliseconds limit) {
  if (ThreadPool::isWorkerThread()) return false;
  ThreadPool& pool = ThreadPool::shared();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // One marker per worker, queued behind everything posted so far. Once every worker sits in a
  // marker, every earlier task has ended. A second round catches what the last tasks posted.
  struct Barrier {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t arrived = 0;
    bool open = false;
  };
  const std::size_t workers = pool.size();
  for (int round = 0; round < 2; ++round) {
    auto barrier = std::make_shared<Barrier>();
    for (std::size_t i = 0; i < workers; ++i) {
      pool.post([barrier] {
        std::unique_lock lock(barrier->mutex);
        ++barrier->arrived;
        barrier->changed.notify_all();
        barrier->changed.wait(lock, [&] { return barrier->open; });
      });
    }
    std::unique_lock lock(barrier->mutex);
    const bool all = barrier->changed.wait_until(lock, deadline, [&] { return barrier->arrived == workers; });
    barrier->open = true;
    barrier->changed.notify_all();
    if (!all) return false;
  }
  return true;
}

}  // namespace calverin::platform
