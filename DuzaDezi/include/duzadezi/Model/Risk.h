#pragma once

#include "duzadezi/Model/RawValue.h"

#include <compare>
#include <string_view>

namespace duzadezi {

// How sensitive a finding is; ordered info < low < medium < high.
enum class Risk { info = 0, low = 1, medium = 2, high = 3 };

std::string_view rawValue(Risk risk) noexcept;
template <>
std::optional<Risk> fromRaw<Risk>(std::string_view raw);

}  // namespace duzadezi
