#pragma once
#include <string>

#include <calverin/detect/Models/Rect.h>

namespace calverin::detect {

// A word the page's text layer prints upright (unit box, top-left origin).
struct PrintedWord {
  Rect bounds;
  std::string text;
  friend bool operator==(const PrintedWord&, const PrintedWord&) = default;
};

}  // namespace calverin::detect
