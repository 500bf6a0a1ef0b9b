#pragma once
// DEFLATE over zlib, whole buffers in and out, with the output bounded: every format that carries
// compressed bytes (PDF streams, ZIP entries, PNG data) inflates through this one loop.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace calverin::platform {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

class InflateError : public std::runtime_error {
public:
  enum class Case : std::uint8_t { truncated, corrupt, checksumMismatch, overLimit };
  InflateError(Case kind, std::uint64_t after);
  Case kind() const noexcept { return kind_; }
  // Bytes produced before the input ran out (truncated).
  std::uint64_t after() const noexcept { return after_; }

private:
  Case kind_;
  std::uint64_t after_;
};

namespace compression {

enum class Wrapper : std::uint8_t { zlib, raw };

struct Inflated {
  Bytes bytes;
  std::uint64_t trailing = 0;  // input bytes after the end of the compressed stream
};

// Inflates one whole stream (with the zlib wrapper its header is required and its Adler-32
// checked), producing at most `limit` bytes. The output grows with what the stream produces and
// is never reserved up to the limit, so a small stream with a large limit costs little.
// `progress`, when given, receives each step's input consumed plus output produced; whatever it
// throws ends inflation. Throws InflateError (empty input is truncated); running out of memory is
// std::bad_alloc, never reported as damaged data.
Inflated inflate(ByteView data, Wrapper wrapper, std::uint64_t limit,
                 const std::function<void(std::uint64_t)>& progress = {});

// The same inflation, limit, progress and failures, with the output handed to `sink` piece by
// piece (each at most 64 KiB, valid only during the call) instead of being kept: a reader that
// only searches the output never holds it whole. Returns the number of bytes produced.
std::uint64_t inflateInPieces(ByteView data, Wrapper wrapper, std::uint64_t limit,
                              const std::function<void(ByteView)>& sink,
                              const std::function<void(std::uint64_t)>& progress = {});

// The whole input as one stream at the default level, or nothing when the result would be
// longer than `maxOutput` bytes.
std::optional<Bytes> deflate(ByteView data, Wrapper wrapper,
                             std::uint64_t maxOutput = std::numeric_limits<std::uint64_t>::max());

std::uint32_t adler32(ByteView data) noexcept;
// The CRC-32 of ZIP and PNG.
std::uint32_t crc32(ByteView data) noexcept;

}  // namespace compression
}  // namespace calverin::platform
