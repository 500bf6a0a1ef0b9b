#pragma once
// UTF-8 helpers: encoding scalars and decoding with each maximal invalid subpart replaced by
// U+FFFD (the Unicode recommended practice).
#include <string>

#include "calverin/pdfsyntax/Bytes.h"

namespace calverin::pdf::utf8 {

void append(std::string& out, char32_t scalar);
// Valid UTF-8 text; sets *repaired when anything was replaced.
std::string repaired(ByteSpan bytes, bool* repaired = nullptr);
// Scalars of valid UTF-8 text (invalid sequences become U+FFFD).
std::u32string scalars(std::string_view text);

}  // namespace calverin::pdf::utf8
