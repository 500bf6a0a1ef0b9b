#pragma once
// Little-endian accessors shared by the picture and metafile walkers. Every
// caller checks that the bytes exist before reading.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace duzadezi::Images::bytes {

inline std::uint32_t le16(const std::vector<std::uint8_t>& d, std::size_t at) {
  return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8;
}
inline std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 | std::uint32_t(d[at + 2]) << 16 |
         std::uint32_t(d[at + 3]) << 24;
}
inline void put32(std::vector<std::uint8_t>& d, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace duzadezi::Images::bytes
