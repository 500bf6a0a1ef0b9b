#pragma once
// A rectangle in normalised page coordinates: 0 to 1 across the image that was read,
// origin at the top left, y growing downwards.
#include <algorithm>
#include <optional>

namespace calverin::detect {

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double minX() const noexcept { return std::min(x, x + width); }
  double maxX() const noexcept { return std::max(x, x + width); }
  double minY() const noexcept { return std::min(y, y + height); }
  double maxY() const noexcept { return std::max(y, y + height); }
  double midX() const noexcept { return (minX() + maxX()) / 2; }
  double midY() const noexcept { return (minY() + maxY()) / 2; }
  double area() const noexcept { return (maxX() - minX()) * (maxY() - minY()); }

  // The same area with a non-negative width and height (the origin moves when a side was negative).
  Rect standardized() const noexcept {
    Rect r = *this;
    if (r.width < 0) {
      r.x += r.width;
      r.width = -r.width;
    }
    if (r.height < 0) {
      r.y += r.height;
      r.height = -r.height;
    }
    return r;
  }

  // The overlap of two rectangles; nullopt when they do not overlap.
  std::optional<Rect> intersection(const Rect& other) const noexcept {
    const double left = std::max(minX(), other.minX());
    const double top = std::max(minY(), other.minY());
    const double right = std::min(maxX(), other.maxX());
    const double bottom = std::min(maxY(), other.maxY());
    if (right < left || bottom < top) return std::nullopt;
    return Rect{left, top, right - left, bottom - top};
  }

  // The smallest rectangle holding both.
  Rect united(const Rect& other) const noexcept {
    const double left = std::min(minX(), other.minX());
    const double top = std::min(minY(), other.minY());
    return {left, top, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - top};
  }

  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace calverin::detect
