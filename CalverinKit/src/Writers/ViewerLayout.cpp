/*
 * Arranges pages of differing sizes in centred rows and answers which pages meet a rectangle or
 * lie nearest to a point. The constructor works out all frames once, and both queries only read
 * them. Frames are keyed by page index, not by position in the shown list.
 */
#include "calverin/kit/Writers/ViewerLayout.h"

#include <algorithm>
#include <cmath>

namespace calverin::kit {

ViewerLayout::ViewerLayout(const std::vector<ViewSize>& sizes, const std::vector<int>& shown, int columns) {
  // A column count below 1 is treated as 1.
  const std::size_t perRow = static_cast<std::size_t>(std::max(columns, 1));
  std::vector<int> kept;
  kept.reserve(shown.size());
  for (int index : shown) {
    // Indices without a size are dropped before rows are cut, so they leave no gap.
    if (index >= 0 && static_cast<std::size_t>(index) < sizes.size()) kept.push_back(index);
  }
  for (std::size_t start = 0; start < kept.size(); start += perRow) {
    // The last row may be short: five pages in two columns give rows of 2, 2 and 1.
    const auto end = kept.begin() + static_cast<std::ptrdiff_t>(std::min(start + perRow, kept.size()));
    rows.emplace_back(kept.begin() + static_cast<std::ptrdiff_t>(start), end);
  }
  if (rows.empty()) return;

  auto rowWidth = [&](const std::vector<int>& row) {
    // Spacing lies only between pages; a row is never empty here, so the subtraction cannot wrap.
    double width = spacing * static_cast<double>(row.size() - 1);
    for (int index : row) width += sizes[static_cast<std::size_t>(index)].width;
    return width;
  };
  for (const auto& row : rows) widestRow = std::max(widestRow, rowWidth(row));
  const double layoutWidth = widestRow + 2 * margin;

  double y = margin;
  for (const auto& row : rows) {
    double height = 0;
    for (int index : row) height = std::max(height, sizes[static_cast<std::size_t>(index)].height);
    // Centres the row; the widest one starts exactly at the margin.
    double x = (layoutWidth - rowWidth(row)) * 0.5;
    for (int index : row) {
      const ViewSize& page = sizes[static_cast<std::size_t>(index)];
      frames[index] = UnitRect{x, y, page.width, page.height};  // a repeated page keeps its later place
      x += page.width + spacing;
    }
    tallestRow = std::max(tallestRow, height);
    y += height + spacing;
  }
  // The loop adds spacing after the last row as well, so it is taken off before the bottom margin.
  size = ViewSize{layoutWidth, y - spacing + margin};
}

namespace {

// Core Graphics reads a rectangle through its standardised form (non-negative sides).
UnitRect standardised(const UnitRect& r) {
  UnitRect s = r;
  if (s.width < 0) {
    s.x += s.width;
    s.width = -s.width;
  }
  if (s.height < 0) {
    s.y += s.height;
    s.height = -s.height;
  }
  return s;
}

// Rectangles that merely touch do not meet: the viewer asks about its visible area, and a page
// whose edge lies on that area's edge shows nothing.
bool intersects(const UnitRect& a0, const UnitRect& b0) {
  if (std::isnan(a0.x) || std::isnan(a0.y) || std::isnan(a0.width) || std::isnan(a0.height)) return false;
  const UnitRect a = standardised(a0);
  const UnitRect b = standardised(b0);
  const double minX = std::max(a.minX(), b.minX());
  const double maxX = std::min(a.maxX(), b.maxX());
  const double minY = std::max(a.minY(), b.minY());
  const double maxY = std::min(a.maxY(), b.maxY());
  return minX < maxX && minY < maxY;
}

}  // namespace

std::vector<int> ViewerLayout::indices(const UnitRect& rect) const {
  std::vector<int> found;
  for (const auto& [index, frame] : frames) {
    if (intersects(frame, rect)) found.push_back(index);
  }
  return found;  // the map is ordered, so ascending
}

std::optional<int> ViewerLayout::nearestIndex(ViewPoint point) const {
  std::optional<int> best;
  double bestDistance = 0;
  for (const auto& [index, frame0] : frames) {
    const UnitRect frame = standardised(frame0);
    // Zero while the point is within the frame's horizontal span, so a point inside a frame has
    // distance 0.
    const double dx = std::max({frame.minX() - point.x, point.x - frame.maxX(), 0.0});
    const double dy = std::max({frame.minY() - point.y, point.y - frame.maxY(), 0.0});
    const double distance = std::hypot(dx, dy);
    // The strict comparison lets the lowest index win a tie. Without frames the result stays
    // empty.
    if (!best || distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace calverin::kit
