/*
 * Packs and unpacks raw DEFLATE data, without a zlib or gzip wrapper, through the platform's
 * compression functions, and computes CRC-32 checksums.
 */
#include "duzadezi/Zip/Deflate.h"

#include "Zip/DeflateStream.h"

#include "calverin/platform/Compression.h"

#include <limits>

namespace duzadezi {

namespace Deflate {

std::optional<std::vector<std::uint8_t>> process(std::span<const std::uint8_t> input, Operation operation,
                                                 std::optional<std::int64_t> limit) {
  using namespace calverin::platform;
  if (limit && *limit < 0) return std::nullopt;
  // No limit becomes the largest 64-bit value, so both directions can pass a bound.
  const std::uint64_t bound = limit ? static_cast<std::uint64_t>(*limit) : std::numeric_limits<std::uint64_t>::max();
  if (operation == Operation::encode) return compression::deflate(input, compression::Wrapper::raw, bound);
  // Damaged data becomes an absent result; other exceptions pass through.
  try {
    return std::move(compression::inflate(input, compression::Wrapper::raw, bound).bytes);
  } catch (const InflateError&) {
    return std::nullopt;
  }
}

// The expected size is an upper bound here. Shorter output is returned as it is, and
// ZipArchive::contents compares the exact size.
std::optional<std::vector<std::uint8_t>> inflate(std::span<const std::uint8_t> input, std::int64_t expectedSize) {
  if (input.empty()) {
    if (expectedSize == 0) return std::vector<std::uint8_t>{};
    return std::nullopt;
  }
  return process(input, Operation::decode, expectedSize);
}

}  // namespace Deflate

namespace CRC32 {

std::uint32_t checksum(std::span<const std::uint8_t> input) noexcept {
  return calverin::platform::compression::crc32(input);
}

}  // namespace CRC32

}  // namespace duzadezi
