#pragma once
// Memory for page-sized pixels. A page drawn or converted at scan resolution is tens of megabytes;
// asked for fresh, each one is a new mapping whose first touch faults in and clears every page of
// it, which cost more than drawing the page. Blocks handed back are kept in one small pool shared
// by the process, a few pages' worth, and the next page of about the same size takes one of them.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace calverin::platform {

class PageMemory {
public:
  // Blocks of at least this many bytes are pooled (a grey A4 page at 300 dpi is 8.7 MB); smaller
  // ones are malloc's.
  static constexpr std::size_t pooledFrom = std::size_t{4} << 20;
  // At most this many blocks, of at most keptBytesLimit bytes together, wait for reuse. The bytes
  // are set beside the pool, where they are weighed against peak memory.
  static constexpr std::size_t keptLimit = 6;
  static const std::size_t keptBytesLimit;

  // Hands a pooled block back (or frees it when the pool is full), frees a malloc'd one.
  struct Release {
    std::size_t capacity = 0;  // a pooled block's size; 0 for malloc's blocks
    void operator()(std::uint8_t* bytes) const noexcept;
  };
  using Bytes = std::unique_ptr<std::uint8_t, Release>;

  // At least `size` bytes, left as they are: a block reused holds an earlier page's pixels, so the
  // caller writes every byte it exposes before anything reads it. Throws std::bad_alloc.
  static Bytes take(std::size_t size);

  struct Counts {
    std::size_t kept = 0;       // blocks waiting
    std::size_t keptBytes = 0;  // their bytes
    std::size_t reused = 0;     // blocks taken from the pool since the start
  };
  static Counts counts();
  // Frees every block waiting (the system is short of memory).
  static void releaseKept() noexcept;
};

}  // namespace calverin::platform
