#pragma once
// Byte-level text rules that need no Unicode tables (case of ASCII names, escapes, joining), apart
// from the Unicode text layer (Text.h).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::platform::text {

// Only A-Z become a-z; every other byte stays. For names that compare case-insensitively in
// ASCII alone (XML and CSS names, file extensions, encoding labels), where full Unicode
// lower-casing would give a different answer on purpose.
std::string asciiLowercase(std::string_view text);

// The control character a backslash escape letter stands for in string syntaxes that share C's
// (JSON strings, PDF literal strings): b, f, n, r and t; none for any other letter.
std::optional<char> controlEscape(char letter) noexcept;

// The value of one hexadecimal digit of either case; -1 for anything else.
constexpr int hexDigitValue(char32_t c) noexcept {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a') + 10;
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A') + 10;
  return -1;
}

// Each "%XX" (either case) becomes the byte it names; none when a '%' is not followed by two
// hexadecimal digits. The bytes that result are not checked to be UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

// The parts with `separator` between each two of them.
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace calverin::platform::text
