#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace duzadezi {

// Raw DEFLATE (no zlib or gzip wrapper), whole buffers in and out.
namespace Deflate {

// Inflates a ZIP entry's compressed bytes; never produces more than
// `expectedSize` bytes. Absent on corrupt, truncated or oversized data.
std::optional<std::vector<std::uint8_t>> inflate(std::span<const std::uint8_t> input, std::int64_t expectedSize);

}  // namespace Deflate

namespace CRC32 {

// The CRC-32 that ZIP and zlib use; 0 for an empty buffer.
std::uint32_t checksum(std::span<const std::uint8_t> input) noexcept;

}  // namespace CRC32

}  // namespace duzadezi
