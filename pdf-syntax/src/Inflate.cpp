/*
 * Inflates and deflates zlib-wrapped data through the platform's compression layer. Both inflating
 * calls run inside one wrapper that turns exceptions into this layer's InflateError, and both
 * charge the caller's Fuel through a callback as work proceeds. Output size is bounded separately
 * by the limit argument.
 */
#include "calverin/pdfsyntax/Inflate.h"

#include "calverin/platform/Compression.h"

namespace calverin::pdf {

const char* InflateError::what() const noexcept {
  switch (case_) {
    case Case::truncated:
      return "compressed data ended early";
    case Case::stopped:
      return failure_.what();
    case Case::corrupt:
      return "compressed data is invalid";
    case Case::checksumMismatch:
      return "compressed data checksum mismatch";
    case Case::overLimit:
      return "decompressed data over the limit";
  }
  // Reached only when case_ matches none of the cases above.
  return "";
}

namespace {

// Runs one inflation, giving the platform's failures and the budget's this layer's names.
template <typename Body>
auto translated(Body&& body) {
  try {
    return body();
  } catch (const PDFFailure& f) {
    // A PDFFailure thrown inside the body, as by a fuel charge, is kept within the new error, so
    // what() can still report its text.
    throw InflateError::stopped(f);
  } catch (const platform::InflateError& e) {
    switch (e.kind()) {
      case platform::InflateError::Case::truncated:
        throw InflateError::truncated(static_cast<std::int64_t>(e.after()));
      case platform::InflateError::Case::checksumMismatch:
        throw InflateError::checksumMismatch();
      case platform::InflateError::Case::overLimit:
        throw InflateError::overLimit();
      case platform::InflateError::Case::corrupt:
        // Leaves the switch for the throw below, so this handler never falls out without throwing
        // and the function needs no return value here.
        break;
    }
    throw InflateError::corrupt();
  }
}

}  // namespace

Inflate::Result Inflate::inflate(ByteSpan data, std::uint64_t limit, Fuel& fuel) {
  return translated([&] {
    auto inflated = platform::compression::inflate(data, platform::compression::Wrapper::zlib, limit,
                                                   [&](std::uint64_t work) { fuel.charge(work); });
    return Result{std::move(inflated.bytes), inflated.trailing};
  });
}

// Output goes to sink rather than into one buffer. An error can therefore surface after sink has
// already received some pieces.
std::uint64_t Inflate::inflateInPieces(ByteSpan data, std::uint64_t limit, Fuel& fuel,
                                       const std::function<void(ByteSpan)>& sink) {
  return translated([&] {
    return platform::compression::inflateInPieces(data, platform::compression::Wrapper::zlib, limit, sink,
                                                  [&](std::uint64_t work) { fuel.charge(work); });
  });
}

std::uint32_t Flate::adler32(ByteSpan data) noexcept { return platform::compression::adler32(data); }

std::optional<Bytes> Flate::deflate(ByteSpan data) {
  // Empty input has nothing to gain from the wrapper. For 100 bytes of input the size passed below
  // is 106.
  if (data.empty()) return std::nullopt;
  // The two-byte header and four-byte checksum around a body no longer than the input.
  return platform::compression::deflate(data, platform::compression::Wrapper::zlib, data.size() + 6);
}

}  // namespace calverin::pdf
