#pragma once
// The folding that makes spellings of one value compare equal, shared by the value index, the
// rules and the regions an output hides.
#include <string>
#include <string_view>
#include <vector>

namespace calverin::kit::folding {

// Script normalisation, look-alike letters, case and diacritics (no locale), white space removed.
std::string foldedValue(std::string_view text);

// Case and diacritics folded (no locale), white-space runs collapsed to single spaces, ends trimmed.
std::string normalisedTerm(std::string_view text);

// Case and diacritics folded with no locale, nothing else.
std::string caseAndDiacriticFolded(std::string_view text);

// Unicode White_Space property.
bool isWhiteSpace(char32_t scalar) noexcept;

// Lower-cased with the root locale, then canonically composed: the key names sort by.
std::string sortKey(std::string_view text);

}  // namespace calverin::kit::folding
