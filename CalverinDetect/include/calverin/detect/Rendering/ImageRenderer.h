#pragma once
// Burns opaque fills over findings into a copy of a page image.
#include <stdexcept>
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/Detector.h>
#include <calverin/detect/Models/RedactionStyle.h>

namespace calverin::detect {

class RendererError : public std::runtime_error {
public:
  enum class Kind { contextCreationFailed, renderFailed };
  RendererError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const noexcept { return kind_; }

private:
  Kind kind_;
};

class ImageRenderer {
public:
  // Every finding's box becomes a fill of whole pixels, rounded outward, fully opaque in the
  // style's colour whatever alpha it carries: no glyph edge may survive beside a fill. Boxes
  // with negative sizes are standardised first. The input image is never changed.
  static PageImage render(const std::vector<DetectionResult>& results, const PageImage& image,
                          const RedactionStyle& style);
  // The pixel rectangle a normalised box fills on an image: x0, y0, x1, y1 (exclusive ends).
  struct PixelRect {
    int x0, y0, x1, y1;
  };
  static PixelRect fillRect(const Rect& bounds, int width, int height);
};

}  // namespace calverin::detect
