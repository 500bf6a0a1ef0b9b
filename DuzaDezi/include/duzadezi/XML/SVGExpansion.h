#pragma once
// The entity-expansion guard and the cheap XML sniff of the SVG layer. They
// read bytes only, so they stand with the XML reader, where the package
// reader below the formats can use them too.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace duzadezi::SVG {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline constexpr std::int64_t maxGrowth = 65536;
inline constexpr std::int64_t maxExpandedSize = 268435456;  // 256 MiB

struct Expansion {
  // Expanded size minus input size; negative when the declaration is longer
  // than what its entities add.
  std::int64_t growth = 0;
  // The document without its declaration and with internal entities expanded;
  // present exactly when asked to build.
  std::optional<Bytes> data;
};

// Expands the internal entities of a simple document type declaration (the
// first upper-case "<!DOCTYPE") within a fixed bound and drops the
// declaration. Absent when the bytes are not UTF-8, there is no declaration,
// it holds anything but simple general entities, or the bound is exceeded.
std::optional<Expansion> expanding(ByteView bytes, bool build);

// Whether the first byte after leading XML white space is "<" (no byte-order
// mark is skipped).
bool readsAsXML(ByteView bytes) noexcept;

}  // namespace duzadezi::SVG
