#pragma once
// Case rules for names that are ASCII by definition, apart from the Unicode text layer (Text.h).
#include <optional>
#include <string>
#include <string_view>

namespace calverin::platform::text {

// Only A-Z become a-z; every other byte stays. For names that compare case-insensitively in
// ASCII alone (XML and CSS names, file extensions, encoding labels), where full Unicode
// lower-casing would give a different answer on purpose.
std::string asciiLowercase(std::string_view text);

// The control character a backslash escape letter stands for in string syntaxes that share C's
// (JSON strings, PDF literal strings): b, f, n, r and t; none for any other letter.
std::optional<char> controlEscape(char letter) noexcept;

}  // namespace calverin::platform::text
