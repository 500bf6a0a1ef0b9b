#pragma once
// Turns a decoded picture upright by its EXIF orientation and scales its longer side down to a
// limit, in one step, for callers that still hold the picture's encoded bytes.
#include <cstdint>
#include <span>

#include <calverin/detect/Models/Detector.h>

namespace calverin::detect {

class CGImageNormaliser {
public:
  CGImageNormaliser() = delete;
  static constexpr int defaultMaxLongDimension = 4096;

  // `source` holds the encoded picture that `image` was decoded from. Never fails: a picture that
  // cannot be converted comes back unchanged.
  static PageImage normalise(std::span<const std::uint8_t> source, const PageImage& image,
                             int maxLongDimension = defaultMaxLongDimension);
  // The EXIF orientation of the picture, 1 to 8; 1 when absent or not a valid value.
  static int imageOrientation(std::span<const std::uint8_t> source) noexcept;
};

}  // namespace calverin::detect
