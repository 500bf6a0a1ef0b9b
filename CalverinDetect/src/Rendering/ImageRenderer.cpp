/*
 * Draws filled boxes over the findings on a copy of a page image, leaving the input untouched.
 * Each finding's bounds are fractions of the image size. render() checks that they are finite, and
 * fillRect() turns them into pixel edges, rounded outward and held inside the image. One colour,
 * taken from the style, serves for all the boxes.
 */
#include "calverin/detect/Rendering/ImageRenderer.h"

#include <algorithm>
#include <cmath>

namespace calverin::detect {

namespace {

// Out-of-range channels are pinned before scaling, so the result fits a byte: 0.5 gives 127.5,
// stored as 128, and 1.7 gives 255.
std::uint8_t component(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// Rounding outward must not let floating-point dust add a whole extra pixel row.
double snapped(double v) {
  // For example, 3.0000000000000004 becomes 3, so ceil() yields 3 and not 4, while 3.2 is left
  // alone and still rounds up.
  const double r = std::round(v);
  return std::abs(v - r) < 1e-6 ? r : v;
}

}  // namespace

// Low edges round down and high edges round up, so a partly covered pixel is filled: x 0.101 and
// width 0.2 on 100 pixels run from 10 to 31. The high edges are exclusive.
ImageRenderer::PixelRect ImageRenderer::fillRect(const Rect& bounds, int width, int height) {
  const Rect b = bounds.standardized();
  // Clamping happens while the value is still a double, because converting one outside the range
  // of int is undefined.
  auto clampX = [width](double v) { return static_cast<int>(std::clamp(v, 0.0, double(width))); };
  auto clampY = [height](double v) { return static_cast<int>(std::clamp(v, 0.0, double(height))); };
  return {clampX(std::floor(snapped(b.x * width))), clampY(std::floor(snapped(b.y * height))),
          clampX(std::ceil(snapped((b.x + b.width) * width))), clampY(std::ceil(snapped((b.y + b.height) * height)))};
}

PageImage ImageRenderer::render(const std::vector<DetectionResult>& results, const PageImage& image,
                                const RedactionStyle& style) {
  // This comes before the pixel check, so an empty image with no findings is returned and does not
  // throw.
  if (results.empty()) return image;
  if (image.empty())
    throw RendererError(RendererError::Kind::contextCreationFailed, "The image has no pixels to draw on.");
  PageImage out = image;
  const auto r = component(style.red), g = component(style.green), b = component(style.blue);
  for (const auto& result : results) {
    const Rect& bounds = result.bounds();
    // This must come before fillRect(): clamp() lets NaN through, and NaN has no int value. One
    // bad finding abandons the whole render, so no partly covered image is returned.
    if (!std::isfinite(bounds.x) || !std::isfinite(bounds.y) || !std::isfinite(bounds.width) ||
        !std::isfinite(bounds.height))
      throw RendererError(RendererError::Kind::renderFailed, "A finding has no valid place on the image.");
    const PixelRect p = fillRect(bounds, image.width(), image.height());
    out.fillRect(p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0, r, g, b);
  }
  return out;
}

}  // namespace calverin::detect
