#pragma once
// Decoding of PDF text strings (UTF-16 either order, UTF-8 with its mark, PDFDocEncoding) and of
// PDF date strings.
#include <chrono>
#include <optional>
#include <string>

#include "calverin/pdfsyntax/Bytes.h"

namespace calverin::pdf {

namespace PDFDocEncoding {
// The code point a byte stands for; nothing for the undefined codes.
std::optional<char32_t> scalar(std::uint8_t byte) noexcept;
// The lowest byte that decodes to the scalar; nothing when there is none.
std::optional<std::uint8_t> byteFor(char32_t scalar) noexcept;
}  // namespace PDFDocEncoding

namespace TextString {

struct Decoded {
  std::string text;  // UTF-8
  bool repaired = false;
  friend bool operator==(const Decoded&, const Decoded&) = default;
};

// Never fails: what cannot be mapped becomes U+FFFD and sets repaired.
Decoded decode(ByteSpan bytes);

}  // namespace TextString

namespace PDFDate {

struct Parsed {
  // Whole seconds: years 0000 to 9999 all fit (a nanosecond time point does not reach them).
  std::chrono::sys_seconds date;
  bool hadZone = false;
  friend bool operator==(const Parsed&, const Parsed&) = default;
};

// D:YYYYMMDDHHmmSSOHH'mm' read strictly; nothing for any deviation. A date without a zone is UTC.
std::optional<Parsed> parse(ByteSpan bytes);

}  // namespace PDFDate

}  // namespace calverin::pdf
