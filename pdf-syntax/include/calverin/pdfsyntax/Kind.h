#pragma once
// The kind of a PDF value as named in type-mismatch reports.
#include <cstdint>
#include <optional>
#include <string_view>

namespace calverin::pdf {

enum class Kind : std::uint8_t { null, boolean, integer, real, name, string, array, dict, stream, ref, number };

// "null", "bool", "int", "real", "name", "string", "array", "dict", "stream", "ref", "number".
std::string_view rawValue(Kind kind) noexcept;
std::optional<Kind> kindFromRaw(std::string_view raw) noexcept;

}  // namespace calverin::pdf
