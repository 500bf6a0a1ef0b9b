/*
 * Tests coverage by cutting every grown redaction out of the box and seeing whether any piece is
 * left. Working on leftovers lets several redactions cover a box together though none holds it
 * alone. The pieces live only for the length of one call.
 */
#include "Review/Model/Workbench/FindCoverage.h"

#include <algorithm>

namespace calverin::app::FindCoverage {

namespace {

using detect::Rect;

// Below this a leftover sliver has no area worth showing.
constexpr double sliver = 1e-9;

Rect grown(const Rect& r) {
  const Rect s = r.standardized();
  // Each side moves out by the tolerance, so a width of 0.1 becomes 0.104, and two neighbours up
  // to 0.004 apart leave no gap.
  return {s.x - tolerance, s.y - tolerance, s.width + 2 * tolerance, s.height + 2 * tolerance};
}

bool holds(const Rect& outer, const Rect& inner) {
  return outer.minX() <= inner.minX() && outer.minY() <= inner.minY() && outer.maxX() >= inner.maxX() &&
         outer.maxY() >= inner.maxY();
}

// What is left of `piece` outside `cut`: up to four rectangles.
void subtract(const Rect& piece, const Rect& cut, std::vector<Rect>& out) {
  const double left = std::max(piece.minX(), cut.minX()), right = std::min(piece.maxX(), cut.maxX());
  const double top = std::max(piece.minY(), cut.minY()), bottom = std::min(piece.maxY(), cut.maxY());
  // Rectangles that only share an edge do not overlap, and the piece stays whole.
  if (left >= right || top >= bottom) {
    out.push_back(piece);
    return;
  }
  auto keep = [&out](double x0, double y0, double x1, double y1) {
    // Strips too thin in either direction are dropped, or rounding errors could leave a covered
    // box looking uncovered.
    if (x1 - x0 > sliver && y1 - y0 > sliver) out.push_back(Rect{x0, y0, x1 - x0, y1 - y0});
  };
  // The strips above and below take the full width, those at the sides only the height between, so
  // none overlap. A 10 by 10 piece with a 2 by 2 hole in the middle leaves 40 + 40 + 8 + 8 = 96.
  keep(piece.minX(), piece.minY(), piece.maxX(), top);     // above
  keep(piece.minX(), bottom, piece.maxX(), piece.maxY());  // below
  keep(piece.minX(), top, left, bottom);                   // left
  keep(right, top, piece.maxX(), bottom);                  // right
}

}  // namespace

bool contains(const std::vector<Rect>& redacted, const Rect& box) {
  const Rect target = box.standardized();
  std::vector<Rect> cuts;
  cuts.reserve(redacted.size());
  for (const auto& r : redacted) cuts.push_back(grown(r));
  // A box without area is covered only by a redaction that holds it.
  if (target.width <= sliver || target.height <= sliver)
    return std::any_of(cuts.begin(), cuts.end(), [&](const Rect& c) { return holds(c, target); });
  std::vector<Rect> left{target}, next;
  for (const auto& cut : cuts) {
    next.clear();
    for (const auto& piece : left) subtract(piece, cut, next);
    // The leftovers become the input for the next cut; `next` is cleared before it is filled
    // again.
    left.swap(next);
    if (left.empty()) return true;
  }
  return left.empty();
}

bool containsAll(const std::vector<Rect>& redacted, const std::vector<Rect>& boxes) {
  return std::all_of(boxes.begin(), boxes.end(), [&](const Rect& b) { return contains(redacted, b); });
}

}  // namespace calverin::app::FindCoverage
