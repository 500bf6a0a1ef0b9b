#pragma once
// A rectangle in the pixels of one image: origin at the top left, y downwards.
#include <algorithm>

namespace calverin::platform {

struct PixelBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double maxX() const noexcept { return x + width; }
  double maxY() const noexcept { return y + height; }
  PixelBox united(const PixelBox& o) const noexcept {
    const double l = std::min(x, o.x), t = std::min(y, o.y);
    return {l, t, std::max(maxX(), o.maxX()) - l, std::max(maxY(), o.maxY()) - t};
  }
  // This box, read on the image after `quarterTurns` (0 to 3) turns that stood its text upright,
  // placed on the image before turning, which is `imageWidth` × `imageHeight`. Other counts leave it
  // as it is.
  PixelBox turnedBack(int quarterTurns, double imageWidth, double imageHeight) const noexcept {
    switch (quarterTurns) {
      case 1:
        return {imageWidth - y - height, x, height, width};
      case 2:
        return {imageWidth - x - width, imageHeight - y - height, width, height};
      case 3:
        return {y, imageHeight - x - width, height, width};
      default:
        return *this;
    }
  }
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

}  // namespace calverin::platform
