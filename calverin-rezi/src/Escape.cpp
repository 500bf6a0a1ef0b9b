/*
 * Walks text once and copies it, replacing ASCII controls, C1 and bidirectional controls and
 * undecodable bytes with visible escapes. Other characters pass through unchanged, byte for byte.
 */
#include "Escape.h"

#include <cstdint>
#include <cstdio>

#include "calverin/platform/Text.h"

namespace calverin::rezi {

namespace {

// Two upper-case digits, so the escape character 0x1B becomes \x1B.
std::string hexByte(unsigned char byte) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
  return buffer;
}

std::string codePoint(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%04X}", static_cast<unsigned>(value));
  return buffer;
}

bool isHiddenControl(std::uint32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string escapedForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x20 || lead == 0x7F) {
      out += hexByte(lead);
      ++i;
      continue;
    }
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const platform::text::Utf8Unit unit = platform::text::decodeUtf8(text, i);
    if (!unit.valid()) {
      out += hexByte(lead);
      // Moves on by one byte only, so a valid character right after a broken one is still decoded.
      ++i;
      continue;
    }
    const auto value = static_cast<std::uint32_t>(unit.scalar);
    const std::size_t length = unit.length;
    if (isHiddenControl(value))
      out += codePoint(value);
    else
      out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace calverin::rezi
