#pragma once
// Small Unicode helpers shared by the mapping, the matcher and the scan.

#include <unicode/unistr.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace duzadezi::FoldSupport {

icu::UnicodeString utf16(std::string_view utf8);
std::string utf8(const icu::UnicodeString& text);

icu::UnicodeString nfc(const icu::UnicodeString& text);
icu::UnicodeString nfkc(const icu::UnicodeString& text);
// Default full case mappings, root locale.
icu::UnicodeString lower(const icu::UnicodeString& text);
icu::UnicodeString upper(const icu::UnicodeString& text);
icu::UnicodeString caseFolded(const icu::UnicodeString& text);

bool isASCII(const icu::UnicodeString& text) noexcept;
// Only A-Z change.
icu::UnicodeString asciiLower(const icu::UnicodeString& text);

// Canonical-equivalence key of a lower-cased text: lower-cased, then NFC.
icu::UnicodeString lowerKey(const icu::UnicodeString& text);

// The same key for UTF-8 text, without a detour through UTF-16 for ASCII.
std::string lowerKey(std::string_view utf8);

// Without leading and trailing space separators (Zs) and TAB; line breaks stay.
icu::UnicodeString trimmedSpaces(const icu::UnicodeString& text);

// The lines of a value written over line or paragraph breaks, each without
// its surrounding spaces and of two characters or more; empty when the value
// has no break. A document keeps each line in a paragraph of its own, so each
// line must be replaced, and looked for, on its own.
std::vector<icu::UnicodeString> lineParts(const icu::UnicodeString& value);

// User-perceived characters (extended grapheme clusters).
std::size_t characters(const icu::UnicodeString& text);

// The text cut into user-perceived characters, in order.
std::vector<icu::UnicodeString> graphemes(const icu::UnicodeString& text);
// A character is one scalar equal to `c`.
bool isScalar(const icu::UnicodeString& character, UChar32 c) noexcept;

// Letter or number: general category Lu, Ll, Lt, Lm, Lo, Nd, Nl or No.
bool isLetterOrNumber(UChar32 c) noexcept;

// The marks that end or divide a sentence: . , ; : ! ? and the ellipsis, with
// their ideographic and fullwidth forms.
bool isSentencePunctuation(UChar32 c) noexcept;
// Without the sentence punctuation and spaces at its end: a value read with
// the full stop of its sentence is the same value. Unchanged when less than
// two characters would be left.
icu::UnicodeString withoutTrailingPunctuation(const icu::UnicodeString& text);

}  // namespace duzadezi::FoldSupport
