/*
 * Maps rectangles and points between view coordinates and page coordinates that run from 0 to 1.
 * The constructor fixes where the page lies in the view, and the conversions read that one frame,
 * so they stay consistent with each other.
 */
#include "calverin/kit/Writers/PageGeometry.h"

#include <algorithm>
#include <cmath>

namespace calverin::kit {

namespace {
// Minimum corner and absolute size, whatever the sign of the stored size.
UnitRect standardised(const UnitRect& r) {
  return {std::min(r.x, r.x + r.width), std::min(r.y, r.y + r.height), std::fabs(r.width), std::fabs(r.height)};
}
}  // namespace

PageGeometry::PageGeometry(double zoom, Size page, Size view, double margin, Point origin) {
  // At zoom 1 the whole page fits inside the margins. A 600 by 800 page in a 1000 by 840 view with
  // margin 20 gets scale 1 and its corner at (200, 20).
  const double availableWidth = view.width - 2 * margin, availableHeight = view.height - 2 * margin;
  const double fit = std::min(std::max(availableWidth, 1.0) / std::max(page.width, 1.0),
                              std::max(availableHeight, 1.0) / std::max(page.height, 1.0));
  const double scale = std::max(zoom, 0.01) * fit;
  const double width = page.width * scale, height = page.height * scale;
  pageFrame = {origin.x + (view.width - width) * 0.5, origin.y + (view.height - height) * 0.5, width, height};
}

UnitRect PageGeometry::viewRect(const UnitRect& normalised) const noexcept {
  const UnitRect f = standardised(pageFrame), r = standardised(normalised);
  return {f.x + r.x * f.width, f.y + r.y * f.height, r.width * f.width, r.height * f.height};
}

PageGeometry::Point PageGeometry::normalisedPoint(Point p) const noexcept {
  const UnitRect f = standardised(pageFrame);
  // A frame thinner than one unit divides by 1, which avoids division by zero.
  const double dx = f.width > 1 ? f.width : 1, dy = f.height > 1 ? f.height : 1;
  return {std::clamp((p.x - f.x) / dx, 0.0, 1.0), std::clamp((p.y - f.y) / dy, 0.0, 1.0)};
}

UnitRect PageGeometry::normalisedRect(const UnitRect& v) const noexcept {
  const UnitRect f = standardised(pageFrame);
  const double dx = f.width > 1 ? f.width : 1, dy = f.height > 1 ? f.height : 1;
  const Point origin = normalisedPoint({v.x, v.y});
  // The size stops at the page edge: from origin 0.9 a width of 0.3 becomes 0.1.
  const double width = std::max(std::min(std::fabs(v.width) / dx, 1 - origin.x), 0.0);
  const double height = std::max(std::min(std::fabs(v.height) / dy, 1 - origin.y), 0.0);
  return {origin.x, origin.y, width, height};
}

}  // namespace calverin::kit
