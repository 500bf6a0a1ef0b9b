/*
 * Tests characters for Unicode white space or line breaks and trims them from both ends of UTF-8
 * text, one decoded character at a time.
 */
#include "duzadezi/Model/Whitespace.h"

#include <cstdint>

#include "calverin/platform/Text.h"

namespace duzadezi {

bool isWhitespaceOrNewline(char32_t c) noexcept {
  if (c == U' ' || (c >= 0x09 && c <= 0x0D)) return true;
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// Decodes one UTF-8 character at text[i]; returns its length, 0 when ill-formed.
std::size_t decodeAt(std::string_view text, std::size_t i, char32_t& out) {
  const calverin::platform::text::Utf8Unit unit = calverin::platform::text::decodeUtf8(text, i);
  if (!unit.valid()) return 0;
  out = static_cast<char32_t>(unit.scalar);
  return unit.length;
}

}  // namespace

std::string trimWhitespaceAndNewlines(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    char32_t c = 0;
    std::size_t len = decodeAt(text, start, c);
    if (len == 0 || !isWhitespaceOrNewline(c)) break;
    start += len;
  }
  // Walk forward remembering the end of the last character that is not white.
  std::size_t end = start;
  // With " a b " start is 1; end becomes 2 after a, stays there over the inner space and becomes 4
  // after b, giving "a b". Text that is all white leaves end at start, so the result is empty.
  std::size_t i = start;
  while (i < text.size()) {
    char32_t c = 0;
    std::size_t len = decodeAt(text, i, c);
    if (len == 0) {
      // No length is known here, so one byte is stepped over; it counts as text and is kept even
      // at the very end.
      ++i;
      end = i;
      continue;
    }
    i += len;
    if (!isWhitespaceOrNewline(c)) end = i;
  }
  return std::string(text.substr(start, end - start));
}

}  // namespace duzadezi
