#pragma once
// Text drawn into page rasters: the one place that chooses the face ("Helvetica" is Nimbus Sans
// from the URW base fonts) and measures it ("optical bounds" are Pango ink extents).
#include "calverin/kit/Writers/RedactionRenderer.h"

#include <optional>
#include <string>
#include <vector>

namespace calverin::kit {

// One drawing step, in order: an opaque whole-pixel fill, or a text centred by its ink extents in
// the box (x, y, width, height; top-left origin, pixels), optionally clipped to whole-pixel boxes.
struct RasterOp {
  enum class Kind { fill, text };
  Kind kind = Kind::text;
  PixelBox fill;  // a whole-pixel fill; when empty, (x, y, width, height) is filled unsnapped
  std::string text;
  double size = 0;
  bool bold = false;
  double x = 0, y = 0, width = 0, height = 0;
  RGB colour;
  std::optional<std::vector<PixelBox>> clip;
  // A text op centred in its box runs this many quarter turns clockwise from upright.
  int quarterTurns = 0;
};

// Runs the steps on a copy of the page through Cairo and writes the result back into `page`
// (rgbx8). Fills stay exact: integral rectangles without anti-aliasing.
void drawRaster(platform::Image& page, const std::vector<RasterOp>& ops);
// A stamp block in a page corner: black bold lines (line 0 lowest) on an unsnapped white box.
void drawStampBlock(platform::Image& page, const std::vector<std::string>& lines, double size, bool left, bool bottom);
// Typographic (logical) width of a text at `size` pixels.
double rasterTextWidth(const std::string& text, double size, bool bold);
// Ink extents (x, y, width, height) of a text at `size` pixels, relative to its layout origin.
UnitRect rasterInkExtents(const std::string& text, double size, bool bold);

}  // namespace calverin::kit
