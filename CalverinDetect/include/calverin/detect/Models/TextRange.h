#pragma once
// A range of a text that was read, shared by the name tagger and the recognisers it reads with.
#include <cstdint>

namespace calverin::detect {

// A half-open range of UTF-16 code units of the text that was read.
struct TextRange {
  int32_t lower = 0;
  int32_t upper = 0;
  int32_t length() const noexcept { return upper - lower; }
  bool overlaps(const TextRange& other) const noexcept {
    return length() > 0 && other.length() > 0 && lower < other.upper && other.lower < upper;
  }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

}  // namespace calverin::detect
