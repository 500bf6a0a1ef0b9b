/*
 * Turns string literals into byte arrays at compile time and offers a span over each for
 * searching.
 */
#pragma once
// The byte sequences the reader looks for, each held once.
#include <array>
#include <cstdint>
#include <span>

namespace calverin::pdfreader::Markers {

// N includes the literal's closing null, which is dropped: "%%EOF" has N = 6 and gives 5 bytes.
template <std::size_t N>
constexpr std::array<std::uint8_t, N - 1> make(const char (&text)[N]) {
  std::array<std::uint8_t, N - 1> out{};
  for (std::size_t i = 0; i + 1 < N; ++i) out[i] = static_cast<std::uint8_t>(text[i]);
  return out;
}

inline constexpr auto pdfHeaderBytes = make("%PDF-");
inline constexpr auto startxrefBytes = make("startxref");
inline constexpr auto eofBytes = make("%%EOF");
inline constexpr auto endstreamBytes = make("endstream");

// The spans only point at the arrays above, whose static lifetime keeps them valid.
inline constexpr std::span<const std::uint8_t> pdfHeader{pdfHeaderBytes};
inline constexpr std::span<const std::uint8_t> startxref{startxrefBytes};
inline constexpr std::span<const std::uint8_t> eof{eofBytes};
inline constexpr std::span<const std::uint8_t> endstream{endstreamBytes};

}  // namespace calverin::pdfreader::Markers
