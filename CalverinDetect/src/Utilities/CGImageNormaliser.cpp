/*
 * Turns an image upright by the EXIF orientation in its source bytes and shrinks it to a longest
 * side, without enlarging smaller ones. An upright image within the limit comes back at once,
 * unlogged; otherwise the pixels are turned, then scaled, and the result is logged. A
 * std::exception on the way gives back the original, unturned and unscaled.
 */
#include "calverin/detect/Utilities/CGImageNormaliser.h"

#include <algorithm>
#include <cmath>

#include <calverin/platform/vision/ImageDecoder.h>
#include <calverin/platform/vision/ImageOps.h>

#include "Support/DetectLog.h"

namespace calverin::detect {

namespace {

std::string size(int w, int h) { return std::to_string(w) + "×" + std::to_string(h); }

}  // namespace

int CGImageNormaliser::imageOrientation(std::span<const std::uint8_t> source) noexcept {
  return platform::exifOrientation(source);
}

PageImage CGImageNormaliser::normalise(std::span<const std::uint8_t> source, const PageImage& image,
                                       int maxLongDimension) {
  const int longSide = std::max(image.width(), image.height());
  const int orientation = imageOrientation(source);
  int target;
  if (maxLongDimension >= longSide) {
    if (orientation == 1) return image;
    target = longSide;
  } else {
    target = maxLongDimension;
  }
  try {
    platform::Image out = platform::imageops::oriented(image, orientation);
    if (target < longSide) {
      // Turning may swap the sides but keeps the longer length, so the unturned image's scale
      // still holds: 4000×3000 with orientation 6 and limit 1000 becomes 3000×4000, then 750×1000.
      const double scale = double(target) / longSide;
      // Keeps thin images from losing a side: 5000×2 at limit 1000 rounds 0.4 to 0, raised to 1.
      const int w = std::max(1, static_cast<int>(std::lround(out.width() * scale)));
      const int h = std::max(1, static_cast<int>(std::lround(out.height() * scale)));
      out = platform::imageops::resized(out, w, h);
    }
    std::string line = "CGImageNormaliser: " + size(image.width(), image.height());
    if (orientation != 1) line += " orient=" + std::to_string(orientation);
    line += " → " + size(out.width(), out.height());
    line += target < longSide ? (orientation == 1 ? " [downsample]" : " [downsample+orient]") : " [orient]";
    log::info("CGImageNormaliser", line);
    return PageImage(std::move(out));
  } catch (const std::exception&) {
    log::error("CGImageNormaliser", "CGImageNormaliser: thumbnail failed for " + size(image.width(), image.height()) +
                                        " orient=" + std::to_string(orientation) + " — returning original");
    return image;
  }
}

}  // namespace calverin::detect
