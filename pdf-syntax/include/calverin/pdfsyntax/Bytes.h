#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace calverin::pdf {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::size_t hashBytes(ByteSpan bytes) noexcept;

}  // namespace calverin::pdf
