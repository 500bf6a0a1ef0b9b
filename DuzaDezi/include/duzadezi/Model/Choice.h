#pragma once

#include "duzadezi/Model/RawValue.h"

#include <array>
#include <string_view>

namespace duzadezi {

// A decision the user must make before a file can be cleaned.
enum class Choice { trackedChanges, hiddenSheets, hiddenRowsAndColumns, invisibleContent };

inline constexpr std::array<Choice, 4> allChoices{Choice::trackedChanges, Choice::hiddenSheets,
                                                  Choice::hiddenRowsAndColumns, Choice::invisibleContent};

std::string_view rawValue(Choice choice) noexcept;
template <>
std::optional<Choice> fromRaw<Choice>(std::string_view raw);

// The question put to the user for this choice.
std::string_view question(Choice choice) noexcept;

}  // namespace duzadezi
