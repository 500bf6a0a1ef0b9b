#pragma once
// Cropping of PNG pictures through libpng.

#include <cstdint>
#include <optional>
#include <vector>

namespace duzadezi::Images::png {

// The w x h rectangle at (x, y) of a non-interlaced PNG, written again with
// only what drawing needs: palette, transparency and colour space. Samples
// keep their depth and colour type. Nothing when the picture does not decode
// in full down to the last row kept, or is over 16,384 pixels a side.
std::optional<std::vector<std::uint8_t>> crop(const std::vector<std::uint8_t>& data, std::uint32_t x, std::uint32_t y,
                                              std::uint32_t w, std::uint32_t h);

}  // namespace duzadezi::Images::png
