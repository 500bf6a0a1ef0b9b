#pragma once
// Byte classes of the PDF syntax: white space, delimiters and regular bytes.
#include <array>
#include <cstdint>

namespace calverin::pdf {

namespace ByteClass {

namespace detail {
// 0 regular, 1 white space, 2 delimiter.
inline constexpr std::array<std::uint8_t, 256> kTable = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) t[static_cast<std::size_t>(b)] = 1;
  for (int b : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) t[static_cast<std::size_t>(b)] = 2;
  return t;
}();
}  // namespace detail

constexpr bool isWhiteSpace(std::uint8_t b) noexcept { return detail::kTable[b] == 1; }
constexpr bool isDelimiter(std::uint8_t b) noexcept { return detail::kTable[b] == 2; }
constexpr bool isRegular(std::uint8_t b) noexcept { return detail::kTable[b] == 0; }

}  // namespace ByteClass

}  // namespace calverin::pdf
