#pragma once
// Case rules for names that are ASCII by definition, apart from the Unicode text layer (Text.h).
#include <string>
#include <string_view>

namespace calverin::platform::text {

// Only A-Z become a-z; every other byte stays. For names that compare case-insensitively in
// ASCII alone (XML and CSS names, file extensions, encoding labels), where full Unicode
// lower-casing would give a different answer on purpose.
std::string asciiLowercase(std::string_view text);

}  // namespace calverin::platform::text
