/*
 * Orders rectangle corners, intersects rectangles and hashes node identities.
 */
#include "calverin/pdfsyntax/Geometry.h"

#include <algorithm>
#include <cmath>

#include "calverin/pdfsyntax/PDFStream.h"

namespace calverin::pdf {

PDFRect PDFRect::normalized() const noexcept {
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

PDFRect PDFRect::intersection(const PDFRect& other) const noexcept {
  // NaN is rejected first because std::min and std::max give an answer that depends on argument
  // order when one is NaN.
  for (double v : {x0, y0, x1, y1, other.x0, other.y0, other.x1, other.y1}) {
    if (std::isnan(v)) return {};
  }
  PDFRect a = normalized();
  PDFRect b = other.normalized();
  // Disjoint inputs give inverted edges: x ranges 0 to 1 and 3 to 4 yield x0 = 3 and x1 = 1.
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

std::size_t NodeID::hash() const noexcept {
  auto mix = [](std::size_t h, std::uint64_t v) {
    return h ^ (std::hash<std::uint64_t>{}(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
  };
  // Seeding with the case index keeps cases with equal fields apart.
  std::size_t h = value_.index();
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, NewCase>) {
          h = mix(h, c.serial);
        } else {
          h = mix(h, c.source.raw);
          h = mix(h, (static_cast<std::uint64_t>(c.ref.num) << 16) | c.ref.gen);
          if constexpr (std::is_same_v<T, CloneCase>) h = mix(h, c.instance);
        }
      },
      value_);
  return h;
}

}  // namespace calverin::pdf
