#pragma once
// Text that came from a file, an archive or the file system is printed with
// control characters, bidirectional controls and bytes that are not UTF-8
// shown as escapes, so a name can never drive the terminal or hide itself.

#include <string>
#include <string_view>

#include "calverin/platform/Text.h"

namespace calverin::rezi {

inline std::string escapedForTerminal(std::string_view text) { return platform::text::escapedControls(text); }

}  // namespace calverin::rezi
