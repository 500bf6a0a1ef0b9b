#pragma once
// Places the pages of a document in the review window's page view: rows of at most `columns`
// pages, each row centred, with fixed margins and gaps. View coordinates have their origin at
// the top-left and y growing downwards.
#include <map>
#include <optional>
#include <vector>

#include "calverin/kit/Writers/PageGeometry.h"

namespace calverin::kit {

struct ViewerLayout {
  static constexpr double margin = 24;
  static constexpr double spacing = 16;

  std::map<int, UnitRect> frames;  // by page index
  std::vector<std::vector<int>> rows;
  ViewSize size{2 * margin, 2 * margin};
  double widestRow = 0;
  double tallestRow = 0;

  // The empty layout: no sizes, no pages, one column.
  ViewerLayout() = default;
  // `sizes` holds every page of the document (by page index); `shown` the pages to lay out, in
  // display order. Indices outside the document are dropped; columns below 1 count as 1.
  ViewerLayout(const std::vector<ViewSize>& sizes, const std::vector<int>& shown, int columns);

  // Pages whose frames intersect `rect`, ascending.
  std::vector<int> indices(const UnitRect& rect) const;
  // The page whose frame is nearest to `point` (distance 0 inside a frame); none without frames.
  std::optional<int> nearestIndex(ViewPoint point) const;

  friend bool operator==(const ViewerLayout& a, const ViewerLayout& b) noexcept {
    return a.frames == b.frames && a.rows == b.rows && a.size.width == b.size.width && a.size.height == b.size.height &&
           a.widestRow == b.widestRow && a.tallestRow == b.tallestRow;
  }
};

}  // namespace calverin::kit
