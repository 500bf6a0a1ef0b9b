#include <calverin/platform/PageMemory.h>
#include <calverin/platform/Sanitizers.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#if CALVERIN_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#define CALVERIN_POISON(bytes, size) ASAN_POISON_MEMORY_REGION(bytes, size)
#define CALVERIN_UNPOISON(bytes, size) ASAN_UNPOISON_MEMORY_REGION(bytes, size)
#else
#define CALVERIN_POISON(bytes, size) ((void)(bytes), (void)(size))
#define CALVERIN_UNPOISON(bytes, size) ((void)(bytes), (void)(size))
#endif

namespace calverin::platform {

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;

// Blocks are whole huge pages, asked for as such: the first touch of a fresh block then costs a
// few faults instead of thousands, and blocks for pages of nearly the same size round alike.
std::size_t rounded(std::size_t size) { return (size + hugePage - 1) / hugePage * hugePage; }

std::uint8_t* fresh(std::size_t capacity) {
  void* memory = nullptr;
  if (posix_memalign(&memory, hugePage, capacity) != 0) return nullptr;
  madvise(memory, capacity, MADV_HUGEPAGE);
  return static_cast<std::uint8_t*>(memory);
}

void freeBlock(std::uint8_t* bytes, std::size_t capacity) noexcept {
  CALVERIN_UNPOISON(bytes, capacity);
  std::free(bytes);
}

class Pool {
public:
  static Pool& shared() {
    // Never torn down: images held by other static objects may hand their blocks back at exit.
    static auto* pool = new Pool();
    return *pool;
  }

  // A kept block for `capacity` bytes and its own capacity, or null. A block at most a quarter
  // larger serves, so a grey page never takes the block a colour page would reuse.
  std::uint8_t* take(std::size_t& capacity) {
    const std::lock_guard lock(mutex_);
    auto best = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->capacity < capacity || it->capacity > capacity + capacity / 4) continue;
      if (best == kept_.end() || it->capacity < best->capacity) best = it;
    }
    if (best == kept_.end()) return nullptr;
    std::uint8_t* bytes = best->bytes;
    capacity = best->capacity;
    keptBytes_ -= capacity;
    kept_.erase(best);
    ++reused_;
    CALVERIN_UNPOISON(bytes, capacity);
    return bytes;
  }

  void give(std::uint8_t* bytes, std::size_t capacity) noexcept {
    if (capacity > PageMemory::keptBytesLimit) {
      freeBlock(bytes, capacity);
      return;
    }
    CALVERIN_POISON(bytes, capacity);
    Block dropped[PageMemory::keptLimit + 1];
    std::size_t drops = 0;
    {
      const std::lock_guard lock(mutex_);
      kept_.push_back(Block{bytes, capacity});  // never grows past its reserve
      keptBytes_ += capacity;
      // The oldest go first: their size is the one least likely to come back.
      while (kept_.size() > PageMemory::keptLimit || keptBytes_ > PageMemory::keptBytesLimit) {
        dropped[drops++] = kept_.front();
        keptBytes_ -= kept_.front().capacity;
        kept_.erase(kept_.begin());
      }
    }
    for (std::size_t i = 0; i < drops; ++i) freeBlock(dropped[i].bytes, dropped[i].capacity);
  }

  PageMemory::Counts counts() {
    const std::lock_guard lock(mutex_);
    return PageMemory::Counts{kept_.size(), keptBytes_, reused_};
  }

  void releaseKept() noexcept {
    Block dropped[PageMemory::keptLimit + 1];
    std::size_t drops = 0;
    {
      const std::lock_guard lock(mutex_);
      for (const Block& block : kept_) dropped[drops++] = block;
      kept_.clear();  // keeps its reserve
      keptBytes_ = 0;
    }
    for (std::size_t i = 0; i < drops; ++i) freeBlock(dropped[i].bytes, dropped[i].capacity);
  }

private:
  struct Block {
    std::uint8_t* bytes = nullptr;
    std::size_t capacity = 0;
  };

  Pool() { kept_.reserve(PageMemory::keptLimit + 1); }

  std::mutex mutex_;
  std::vector<Block> kept_;  // oldest first
  std::size_t keptBytes_ = 0;
  std::size_t reused_ = 0;
};

}  // namespace

const std::size_t PageMemory::keptBytesLimit = std::size_t{192} << 20;

void PageMemory::Release::operator()(std::uint8_t* bytes) const noexcept {
  if (bytes == nullptr) return;
  if (capacity == 0) {
    std::free(bytes);
  } else {
    Pool::shared().give(bytes, capacity);
  }
}

PageMemory::Bytes PageMemory::take(std::size_t size) {
  if (size < pooledFrom) {
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(size, 1)));
    if (bytes == nullptr) throw std::bad_alloc();
    return Bytes(bytes, Release{0});
  }
  if (size > std::numeric_limits<std::size_t>::max() - hugePage) throw std::bad_alloc();
  std::size_t capacity = rounded(size);
  Pool& pool = Pool::shared();
  if (std::uint8_t* kept = pool.take(capacity)) return Bytes(kept, Release{capacity});
  std::uint8_t* bytes = fresh(capacity);
  if (bytes == nullptr) {
    // What waits for reuse goes before a page fails for want of memory.
    pool.releaseKept();
    bytes = fresh(capacity);
  }
  if (bytes == nullptr) throw std::bad_alloc();
  return Bytes(bytes, Release{capacity});
}

PageMemory::Counts PageMemory::counts() { return Pool::shared().counts(); }

void PageMemory::releaseKept() noexcept { Pool::shared().releaseKept(); }

}  // namespace calverin::platform
