/*
 * Converts the page sizes to the kit's type, lets kit::ViewerLayout place the shown pages in
 * columns, and copies frames, total size and tallest row back.
 */
#include "Review/Views/Viewer/StaticLayout.h"

#include "calverin/kit/Writers/ViewerLayout.h"

namespace calverin::app {

const double StaticLayout::margin = kit::ViewerLayout::margin;
const double StaticLayout::spacing = kit::ViewerLayout::spacing;

StaticLayout staticLayout(const std::vector<QSizeF>& sizes, const std::vector<int>& shown, int columns) {
  std::vector<kit::ViewSize> points;
  points.reserve(sizes.size());
  for (const QSizeF& size : sizes) points.push_back({size.width(), size.height()});
  const kit::ViewerLayout layout(points, shown, columns);
  StaticLayout out;
  // Keys are taken over unchanged; a page the kit gave no frame has no entry.
  for (const auto& [page, frame] : layout.frames)
    out.frames[page] = QRectF(frame.x, frame.y, frame.width, frame.height);
  out.size = QSizeF(layout.size.width, layout.size.height);
  out.tallestRow = layout.tallestRow;
  return out;
}

}  // namespace calverin::app
