#pragma once
// Private text helpers: UTF-8/UTF-16 conversion, grapheme ("character") positions and
// the scalar properties the detectors test. Regex positions are UTF-16 units; the records
// count user-perceived characters, so the two are converted here and nowhere else.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

#include "calverin/platform/Text.h"

namespace calverin::detect::text {

// Short names for the platform's conversions, which the detectors use everywhere.
inline icu::UnicodeString u16(std::string_view utf8) { return platform::text::toUtf16(utf8); }
inline std::string u8(const icu::UnicodeString& s) { return platform::text::toUtf8(s); }
std::string u8(const icu::UnicodeString& s, int32_t start, int32_t end);

// Offsets (UTF-16) at which characters start, followed by the length: n characters give
// n + 1 entries. ASCII-only text takes a fast path.
std::vector<int32_t> graphemeBounds(const icu::UnicodeString& s);
int32_t characterCount(const icu::UnicodeString& s);
int32_t characterCount(std::string_view utf8);

// Character index of the character that holds a UTF-16 offset (rounds down) and the number
// of characters that start before an offset (rounds up).
int32_t charIndexFloor(const std::vector<int32_t>& bounds, int32_t offset);
int32_t charIndexCeil(const std::vector<int32_t>& bounds, int32_t offset);

// Scalar properties of a character's first scalar.
bool isNumeric(UChar32 c);     // numeric type decimal, digit or numeric
bool isAlphabetic(UChar32 c);  // Unicode Alphabetic
bool isLetterOrNumber(UChar32 c);
bool isWhitespace(UChar32 c);  // White_Space
bool isRightToLeftScalar(UChar32 c);

// A text folded for searching, with each folded unit mapped back to the original span.
struct FoldedText {
  icu::UnicodeString folded;
  std::vector<int32_t> origStart;  // per folded unit
  std::vector<int32_t> origEnd;    // per folded unit
  // Original UTF-16 range of the folded range [fs, fe); fe > fs.
  int32_t startOf(int32_t fs) const { return origStart[static_cast<size_t>(fs)]; }
  int32_t endOf(int32_t fe) const { return origEnd[static_cast<size_t>(fe - 1)]; }
};
FoldedText fold(const icu::UnicodeString& s, bool caseInsensitive, bool diacriticInsensitive);
icu::UnicodeString foldString(const icu::UnicodeString& s, bool caseInsensitive, bool diacriticInsensitive);

// Lower-casing as a whole string (root locale).
inline icu::UnicodeString lower(const icu::UnicodeString& s) { return platform::text::lowercase(s); }
inline std::string lower(std::string_view utf8) { return platform::text::lowercase(utf8); }

}  // namespace calverin::detect::text
