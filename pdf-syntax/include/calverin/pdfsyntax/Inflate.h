#pragma once
// zlib-format inflation under an output limit and the work budget, and whole-buffer deflation.
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

#include "calverin/pdfsyntax/Bytes.h"
#include "calverin/pdfsyntax/Fuel.h"

namespace calverin::pdf {

class InflateError : public std::exception {
public:
  enum class Case : std::uint8_t { truncated, stopped, corrupt, checksumMismatch, overLimit };

  static InflateError truncated(std::int64_t after) {
    return InflateError(Case::truncated, after, PDFFailure::budgetExceeded());
  }
  static InflateError stopped(PDFFailure f) { return InflateError(Case::stopped, 0, std::move(f)); }
  static InflateError corrupt() { return InflateError(Case::corrupt, 0, PDFFailure::budgetExceeded()); }
  static InflateError checksumMismatch() {
    return InflateError(Case::checksumMismatch, 0, PDFFailure::budgetExceeded());
  }
  static InflateError overLimit() { return InflateError(Case::overLimit, 0, PDFFailure::budgetExceeded()); }

  Case kind() const noexcept { return case_; }
  // Bytes written before the input ran out (truncated).
  std::int64_t after() const noexcept { return after_; }
  // The budget's failure (stopped).
  const PDFFailure& failure() const noexcept { return failure_; }
  const char* what() const noexcept override;

  friend bool operator==(const InflateError& a, const InflateError& b) noexcept {
    if (a.case_ != b.case_) return false;
    if (a.case_ == Case::truncated) return a.after_ == b.after_;
    if (a.case_ == Case::stopped) return a.failure_ == b.failure_;
    return true;
  }

private:
  InflateError(Case c, std::int64_t after, PDFFailure f) : case_(c), after_(after), failure_(std::move(f)) {}
  Case case_;
  std::int64_t after_;
  PDFFailure failure_;
};

namespace Inflate {

struct Result {
  Bytes bytes;
  std::uint64_t trailing = 0;  // input bytes after the end of the compressed stream
};

// Inflates zlib-wrapped data (header required, Adler-32 checked), producing at most limit bytes.
// Charges consumed plus produced bytes per inflate call. Throws InflateError; running out of
// memory is std::bad_alloc, never reported as corrupt data.
Result inflate(ByteSpan data, std::uint64_t limit, Fuel& fuel);

// The same inflation, limit, charges and failures, with the output handed to `sink` piece by piece
// (each at most 64 KiB, valid only during the call) instead of being kept: a reader that only
// searches the output never holds it whole. Returns the number of bytes produced.
std::uint64_t inflateInPieces(ByteSpan data, std::uint64_t limit, Fuel& fuel,
                              const std::function<void(ByteSpan)>& sink);

}  // namespace Inflate

namespace Flate {

// A complete zlib stream (78 9C, raw DEFLATE body, big-endian Adler-32), or nothing when the
// input is empty or its compressed body does not fit in as many bytes as the input.
std::optional<Bytes> deflate(ByteSpan data);

std::uint32_t adler32(ByteSpan data) noexcept;

}  // namespace Flate

}  // namespace calverin::pdf
