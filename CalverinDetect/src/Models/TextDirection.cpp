#include "calverin/detect/Models/TextDirection.h"

#include <calverin/platform/vision/PixelBox.h>

namespace calverin::detect::TextDirection {

// Turning the page back by one quarter (anticlockwise) takes the point (x, y) of a W × H image to
// (y, W − x) on the H × W image; half a turn to (W − x, H − y); three quarters to (H − y, x).
Rect toReadingPixels(const Rect& box, int quarterTurns, double width, double height) noexcept {
  const Rect b = box.standardized();
  switch (normalised(quarterTurns)) {
    case 1:
      return {b.y, width - b.x - b.width, b.height, b.width};
    case 2:
      return {width - b.x - b.width, height - b.y - b.height, b.width, b.height};
    case 3:
      return {height - b.y - b.height, b.x, b.height, b.width};
    default:
      return b;
  }
}

Rect fromReadingPixels(const Rect& box, int quarterTurns, double width, double height) noexcept {
  const Rect b = box.standardized();
  const auto placed =
      platform::PixelBox{b.x, b.y, b.width, b.height}.turnedBack(normalised(quarterTurns), width, height);
  return {placed.x, placed.y, placed.width, placed.height};
}

Rect toReading(const Rect& pageBox, int quarterTurns) noexcept { return toReadingPixels(pageBox, quarterTurns, 1, 1); }

Rect fromReading(const Rect& readingBox, int quarterTurns) noexcept {
  return fromReadingPixels(readingBox, quarterTurns, 1, 1);
}

}  // namespace calverin::detect::TextDirection
