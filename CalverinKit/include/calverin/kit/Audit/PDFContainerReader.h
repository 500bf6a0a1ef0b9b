#pragma once
// Byte-level reading of a PDF container (the share the intake needs: counting markers).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace calverin::kit::PDFContainerReader {

// Non-overlapping occurrences of the text's bytes, searching on after the end of each match.
std::size_t occurrences(std::string_view of, std::span<const std::uint8_t> in) noexcept;

}  // namespace calverin::kit::PDFContainerReader
