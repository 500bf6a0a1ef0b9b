#include <calverin/kit/Intake/RecognitionScheduler.h>

#include <sched.h>

#include <algorithm>
#include <limits>

#include <calverin/kit/Intake/PageBudget.h>

namespace calverin::kit {

RecognitionScheduler::RecognitionScheduler(std::int64_t limit) : limit_(std::max<std::int64_t>(1, limit)) {}

// A quarter of the processors, at most 6, was set for a recogniser that spreads one request over
// about four processors. Tesseract reads a request on one, so here each processor gets a reading
// of its own; the memory of the pages being read bounds it, never below 2 or the quarter.
std::int64_t RecognitionScheduler::limitForProcessors(std::int64_t processors, std::int64_t pagesInMemory) noexcept {
  const std::int64_t floor = processors < 12 ? 2 : std::min<std::int64_t>(processors / 4, 6);
  return std::max(floor, std::min(processors, pagesInMemory));
}

std::int64_t RecognitionScheduler::usableProcessors() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

RecognitionScheduler& RecognitionScheduler::shared() {
  static RecognitionScheduler* instance = [] {
    // A page of A4 drawn at the rasteriser's standard 300 dpi.
    constexpr std::int64_t standardPagePixels = std::int64_t{2480} * 3508;
    const std::int64_t pages = PageBudget{}.pages(standardPagePixels, std::numeric_limits<std::int64_t>::max());
    return new RecognitionScheduler(limitForProcessors(usableProcessors(), pages));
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
