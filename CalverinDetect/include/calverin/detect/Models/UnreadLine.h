#pragma once
// One text line that holds glyphs without a trusted reading.
#include <vector>

#include <calverin/detect/Models/Rect.h>

namespace calverin::detect {

struct UnreadLine {
  std::vector<Rect> runs;   // one per run of uncovered glyphs, left to right
  std::vector<Rect> words;  // word boxes within those runs
  friend bool operator==(const UnreadLine&, const UnreadLine&) = default;
};

}  // namespace calverin::detect
