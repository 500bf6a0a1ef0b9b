#pragma once
// Burns approved boxes into page pixels and draws replacement texts. The result is always a new
// raster: fills are opaque whole-pixel writes, so what was under a box is gone from the page.
#include "calverin/kit/Writers/MinimalPDFWriter.h"
#include "calverin/platform/Image.h"

#include <optional>
#include <string>
#include <vector>

namespace calverin::kit {

struct ApprovedRegion;

// A box to fill and the label to write into it, in unit page coordinates (origin top-left).
struct BurnRegion {
  UnitRect bounds;
  std::optional<std::string> expectedLabel;
};

// A replacement text: `boxes` are filled and clip the text, which is centred in `label`.
struct ReplacementPlace {
  std::vector<UnitRect> boxes;
  UnitRect label;
  std::string placeholder;
  // Which way the text under the boxes runs (quarter turns clockwise): the placeholder runs alike.
  int quarterTurns = 0;
};

// Whole pixels of a raster, top-left origin: the integral cover of a unit rectangle.
struct PixelBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

struct RGB {
  double r = 0, g = 0, b = 0;
  double luminance() const noexcept { return 0.299 * r + 0.587 * g + 0.114 * b; }
  friend bool operator==(const RGB&, const RGB&) = default;
};

struct RedactionRenderer {
  static constexpr double minimumLabelSize = 9;

  static platform::Image burnIn(const std::vector<BurnRegion>& regions, const platform::Image& page);
  static platform::Image burnIn(const std::vector<ApprovedRegion>& regions, const platform::Image& page);
  // The same drawn on the page handed over, without a copy of it.
  static platform::Image burnIn(const std::vector<BurnRegion>& regions, platform::Image&& page);
  static platform::Image burnIn(const std::vector<ApprovedRegion>& regions, platform::Image&& page);
  static platform::Image drawReplacements(const std::vector<ReplacementPlace>& places, const platform::Image& target,
                                          const platform::Image& colourSource);

  // Font size in pixels for a label in a box of w × h pixels, or none below the minimum.
  static std::optional<double> labelSize(std::string_view label, double width, double height);
  static std::optional<std::string> drawnLabel(const BurnRegion& region, int width, int height);
  static PixelBox integralPixels(const UnitRect& rect, int width, int height);
  static UnitRect snappedBounds(const UnitRect& rect, int width, int height);
  static std::pair<RGB, RGB> sampledColours(const UnitRect& rect, const platform::Image& pixels);
};

}  // namespace calverin::kit
