#pragma once

#include <optional>
#include <string_view>

namespace duzadezi {

// Enumerations whose raw texts are written to files specialise this for
// reading; writing is an overloaded rawValue(E) beside each enumeration.
template <typename E>
std::optional<E> fromRaw(std::string_view raw);

}  // namespace duzadezi
