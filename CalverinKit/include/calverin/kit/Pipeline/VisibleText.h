#pragma once
// Cuts a recognised word's box back to the parts not covered by a drawn dark fill, judged from the
// written raster's pixels, so the overlap check looks only at what a reader can still see.
#include <calverin/kit/Writers/MinimalPDFWriter.h>
#include <calverin/platform/Image.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace calverin::kit::VisibleText {

// Unit coordinates: x from the left, y from the top, both 0…1.
using Rect = UnitRect;

// W × H pixels of red, green, blue and an ignored byte, rows from the top; white under transparency.
// Either its own `pixels`, or a view of an opaque image's rows (`rows`, `stride`) that is valid
// only while that image lives.
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  const std::uint8_t* rows = nullptr;
  std::size_t stride = 0;
  const std::uint8_t* at(int column, int row) const {
    if (rows) return rows + static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(column) * 4;
    return pixels.data() +
           (static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column)) * 4;
  }
};

struct PixelSpan {
  int firstColumn = 0;
  int endColumn = 0;
  int firstRow = 0;
  int endRow = 0;
  bool isEmpty() const { return endColumn <= firstColumn || endRow <= firstRow; }
};

struct Colour {
  int r = 0;
  int g = 0;
  int b = 0;
};

// An rgbx8 image is viewed in place (the raster must not outlive it); other formats are copied.
std::optional<Raster> raster(const platform::Image& image);
PixelSpan pixelSpan(const Rect& rect, int width, int height);
double darkFraction(const Rect& rect, const Raster& raster);
// At least 97 % of the box's pixels (one pixel in from each side) are black.
bool isSolidlyFilled(const Rect& rect, const Raster& raster);
std::optional<Colour> paperColour(const PixelSpan& block, const Raster& raster);
bool isPlainBackground(double x1, double x2, double y1, double y2, const Rect& reference, const Raster& raster);
Rect trimmedAtEdges(const Rect& word, const std::vector<Rect>& fills, const Raster& raster);
std::vector<Rect> visibleParts(const Rect& word, const std::vector<Rect>& fills, const Raster& raster);

}  // namespace calverin::kit::VisibleText
