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
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

}  // namespace calverin::platform
