#pragma once
// Decoding and encoding of JPEG pictures through libjpeg, for cropping only.

#include <cstdint>
#include <optional>
#include <vector>

namespace duzadezi::Images::jpeg {

struct Raster {
  std::uint32_t width = 0, height = 0;
  int components = 0;  // 1 (grey) or 3 (RGB)
  std::vector<std::uint8_t> samples;
};

// Greyscale and colour (YCbCr or RGB) pictures of at most 16,384 pixels a
// side and 256 MiB of samples; nothing for anything else, and for a picture
// the decoder had to warn about (truncated or damaged data).
std::optional<Raster> decode(const std::vector<std::uint8_t>& data);

// Baseline JPEG at the given quality (0 to 100).
std::optional<std::vector<std::uint8_t>> encode(const Raster& raster, int quality);

}  // namespace duzadezi::Images::jpeg
