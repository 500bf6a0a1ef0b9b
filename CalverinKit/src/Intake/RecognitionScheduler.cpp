#include <calverin/kit/Intake/RecognitionScheduler.h>

#include <sched.h>

#include <algorithm>

namespace calverin::kit {

RecognitionScheduler::RecognitionScheduler(std::int64_t limit) : limit_(std::max<std::int64_t>(1, limit)) {}

std::int64_t RecognitionScheduler::limitForProcessors(std::int64_t processors) noexcept {
  if (processors < 12) return 2;
  return std::min<std::int64_t>(processors / 4, 6);
}

RecognitionScheduler& RecognitionScheduler::shared() {
  static RecognitionScheduler* instance = [] {
    // Active processors: those this process may run on.
    cpu_set_t set;
    CPU_ZERO(&set);
    std::int64_t processors = 1;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) processors = CPU_COUNT(&set);
    return new RecognitionScheduler(limitForProcessors(processors));
  }();
  return *instance;
}

platform::ThreadPool& RecognitionScheduler::pool() {
  std::call_once(poolOnce_,
                 [this] { pool_ = std::make_unique<platform::ThreadPool>(static_cast<std::size_t>(limit_)); });
  return *pool_;
}

void RecognitionScheduler::acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (active_ < limit_) {
    ++active_;
    return;
  }
  auto waiter = std::make_shared<Waiter>();
  waiting_.push_back(waiter);
  changed_.wait(lock, [&] { return waiter->granted; });
}

void RecognitionScheduler::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!waiting_.empty()) {
    // The slot passes straight to the oldest waiter, so a later caller cannot overtake it.
    waiting_.front()->granted = true;
    waiting_.pop_front();
    changed_.notify_all();
    return;
  }
  if (active_ > 0) --active_;
}

std::int64_t RecognitionScheduler::activeCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}

std::int64_t RecognitionScheduler::waitingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<std::int64_t>(waiting_.size());
}

}  // namespace calverin::kit
