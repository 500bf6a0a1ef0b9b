#pragma once

#include <string>
#include <string_view>

namespace duzadezi {

// True for the Unicode white-space and line-break characters (space
// separators, tab, line feed to carriage return, next line, line and
// paragraph separators).
bool isWhitespaceOrNewline(char32_t c) noexcept;

// The UTF-8 text without white space and line breaks at either end.
// Invalid UTF-8 is kept as it stands (never trimmed through).
std::string trimWhitespaceAndNewlines(std::string_view text);

}  // namespace duzadezi
