/*
 * Locates the version marker near the start of a PDF and the cross-reference offset near its end.
 * The header scan has to find its marker or it throws, whereas the tail scan hands back nothing
 * when there is no usable number. Both accept some malformed input and note it in the tolerance
 * counter, and neither keeps state between calls.
 */
#include "calverin/pdfreader/Object/HeaderReader.h"

#include <algorithm>
#include <limits>

#include "calverin/pdfreader/Support/Tolerances.h"
#include "calverin/pdfsyntax/ByteClass.h"
#include "calverin/pdfsyntax/ByteCursor.h"
#include "calverin/pdfsyntax/PDFFailure.h"
#include "Support/Markers.h"

namespace calverin::pdfreader {

namespace {

bool isDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// Reads decimal digits below 256; nothing when there is no digit or the value reaches 256.
std::optional<std::uint8_t> readSmall(pdf::ByteCursor& cursor, pdf::Fuel& fuel) {
  int value = 0;
  int digits = 0;
  while (auto b = cursor.peek(0)) {
    if (!isDigit(*b)) break;
    cursor.next(fuel);
    value = value * 10 + (*b - '0');
    ++digits;
    // Stopping here keeps value from overflowing on a long run of digits: 255 passes, 256 fails.
    if (value >= 256) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

Header HeaderReader::header(pdf::ByteSpan bytes, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  pdf::ByteCursor window(bytes, 0, std::min<std::int64_t>(size, 1024));
  std::int64_t found = -1;
  // The first match wins and must start within the first 1024 bytes; found is then the count of
  // bytes ahead of it.
  for (std::int64_t i = 0; i < 1024 && i < size; ++i) {
    if (window.matches(Markers::pdfHeader, i, fuel)) {
      found = i;
      break;
    }
  }
  if (found < 0) throw pdf::PDFFailure::notPDF();
  if (found > 0) tolerances.record(Tolerance::leadingBytes);

  pdf::ByteCursor cursor(bytes, found + 5, size);
  std::optional<pdf::PDFVersion> version;
  if (auto major = readSmall(cursor, fuel)) {
    if (cursor.peek(0) == std::uint8_t{'.'}) {
      cursor.next(fuel);
      if (auto minor = readSmall(cursor, fuel)) {
        auto after = cursor.peek(0);
        // A number that runs into a regular byte is no version: 1.7 and a line end gives {1, 7},
        // but 1.7x falls back to v1_4 below.
        if (!after || !pdf::ByteClass::isRegular(*after)) version = pdf::PDFVersion{*major, *minor};
      }
    }
  }
  if (!version) {
    tolerances.record(Tolerance::headerVersion);
    version = pdf::PDFVersion::v1_4;
  }
  return Header{found, *version};
}

std::optional<Tail> HeaderReader::tail(pdf::ByteSpan bytes, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  pdf::ByteCursor cursor(bytes, 0, size);
  const std::int64_t lowest = std::max<std::int64_t>(0, size - 65536);
  std::int64_t p = -1;
  // Going backwards makes the last startxref count when updates have appended several.
  for (std::int64_t at = size - 1; at >= lowest; --at) {
    if (cursor.matches(Markers::startxref, at, fuel)) {
      p = at;
      break;
    }
  }
  if (p < 0) return std::nullopt;

  cursor.position = p + 9;
  while (auto b = cursor.peek(0)) {
    if (!pdf::ByteClass::isWhiteSpace(*b)) break;
    cursor.next(fuel);
  }
  std::int64_t value = 0;
  int digits = 0;
  while (auto b = cursor.peek(0)) {
    if (!isDigit(*b)) break;
    cursor.next(fuel);
    ++digits;
    const int d = *b - '0';
    // Saturates rather than overflows: at 922337203685477580 a further 7 still fits exactly, while
    // an 8 pins value to the maximum, where later digits leave it.
    if (value > (std::numeric_limits<std::int64_t>::max() - d) / 10) {
      value = std::numeric_limits<std::int64_t>::max();
    } else {
      value = value * 10 + d;
    }
  }
  if (digits == 0) return std::nullopt;
  if (auto after = cursor.peek(0); after && pdf::ByteClass::isRegular(*after)) return std::nullopt;

  const std::int64_t digitsEnd = cursor.position;
  for (std::int64_t at = size - 1; at >= digitsEnd; --at) {
    // With size 1000 and the marker at 994, skipEOL steps over a line feed at 999 to 1000, so 0
    // trailing bytes are reported.
    if (cursor.matches(Markers::eof, at, fuel)) return Tail{value, size - skipEOL(bytes, at + 5)};
  }
  tolerances.record(Tolerance::eofMissing);
  return Tail{value, 0};
}

std::int64_t HeaderReader::skipEOL(pdf::ByteSpan bytes, std::int64_t at) noexcept {
  const auto size = static_cast<std::int64_t>(bytes.size());
  // An offset at or past the end comes back unchanged, which covers a marker that ends the file.
  if (at < 0 || at >= size) return at;
  if (bytes[static_cast<std::size_t>(at)] == '\r') {
    if (at + 1 < size && bytes[static_cast<std::size_t>(at + 1)] == '\n') return at + 2;
    return at + 1;
  }
  if (bytes[static_cast<std::size_t>(at)] == '\n') return at + 1;
  return at;
}

}  // namespace calverin::pdfreader
