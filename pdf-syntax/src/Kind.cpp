/*
 * Maps Kind values to their text names and back through one table.
 */
#include "calverin/pdfsyntax/Kind.h"

#include <array>

namespace calverin::pdf {

namespace {
// Positions must match the numeric values of Kind, since both functions cast between index and
// enumerator without further checks.
constexpr std::array<std::string_view, 11> kNames = {"null",  "bool", "int",    "real", "name",  "string",
                                                     "array", "dict", "stream", "ref",  "number"};
}

std::string_view rawValue(Kind kind) noexcept { return kNames[static_cast<std::size_t>(kind)]; }

std::optional<Kind> kindFromRaw(std::string_view raw) noexcept {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == raw) return static_cast<Kind>(i);
  }
  return std::nullopt;
}

}  // namespace calverin::pdf
