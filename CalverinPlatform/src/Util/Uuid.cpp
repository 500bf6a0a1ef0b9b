/*
 * Creates random UUIDs and converts between their 16 bytes and the 36-character dashed text.
 */
#include "calverin/platform/Uuid.h"

#include "calverin/platform/AsciiText.h"
#include "calverin/platform/Crypto.h"

namespace calverin::platform {

Uuid Uuid::random() {
  std::array<std::uint8_t, 16> bytes{};
  crypto::fillRandom(bytes.data(), bytes.size());
  // Keeps the low four bits and sets the high ones: 0xAB becomes 0x4B. Byte 8 keeps six bits, so
  // 0xFF becomes 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return Uuid(bytes);
}

// Checks the layout and the digits but not version or variant, so the nil UUID is accepted.
std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  std::size_t out = 0;
  auto nibble = [](char c) { return text::hexDigitValue(static_cast<unsigned char>(c)); };
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int hi = nibble(text[i]);
    const int lo = i + 1 < text.size() ? nibble(text[i + 1]) : -1;
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[out++] = static_cast<std::uint8_t>((hi << 4) | lo);
    i += 2;
  }
  if (out != bytes.size()) return std::nullopt;
  return Uuid(bytes);
}

std::string Uuid::toString() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    // A dash before bytes 4, 6, 8 and 10 lands at text positions 8, 13, 18 and 23, where parse
    // expects it.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes_[i] >> 4];
    text += kDigits[bytes_[i] & 15];
  }
  return text;
}

bool Uuid::isNil() const noexcept {
  for (std::uint8_t b : bytes_) {
    if (b != 0) return false;
  }
  return true;
}

}  // namespace calverin::platform
