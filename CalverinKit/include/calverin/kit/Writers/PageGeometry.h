#pragma once
// Places a page in a view: fit, centre and zoom, and convert between view rectangles and
// rectangles normalised to the page (0…1 on both axes, the form boxes are stored in).
#include "calverin/kit/Writers/MinimalPDFWriter.h"

namespace calverin::kit {

struct ViewSize {
  double width = 0;
  double height = 0;
};
struct ViewPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const ViewPoint&, const ViewPoint&) = default;
};

struct PageGeometry {
  using Size = ViewSize;
  using Point = ViewPoint;

  UnitRect pageFrame;  // in view coordinates

  PageGeometry(double zoom, Size pageAspect, Size viewSize, double margin, Point origin = {});

  UnitRect viewRect(const UnitRect& normalised) const noexcept;
  UnitRect normalisedRect(const UnitRect& view) const noexcept;
  Point normalisedPoint(Point view) const noexcept;

  friend bool operator==(const PageGeometry&, const PageGeometry&) = default;
};

}  // namespace calverin::kit
