/*
 * Supplies the text operations on which spellings are compared and cut: conversion, normal forms,
 * case, trimming and division into characters or lines. Most wrap the platform's text functions;
 * the key functions add a short way for ASCII. Positions are UTF-16 units, while lengths that
 * matter to a reader are counted in grapheme clusters.
 */
#include "Pseudonymize/FoldSupport.h"

#include <calverin/platform/Text.h>

#include <unicode/uchar.h>

namespace duzadezi::FoldSupport {

namespace text = calverin::platform::text;

icu::UnicodeString utf16(std::string_view utf8) { return text::toUtf16(utf8); }
std::string utf8(const icu::UnicodeString& t) { return text::toUtf8(t); }

icu::UnicodeString nfc(const icu::UnicodeString& t) { return text::normalize(t, text::NormalizationForm::nfc); }
icu::UnicodeString nfkc(const icu::UnicodeString& t) { return text::normalize(t, text::NormalizationForm::nfkc); }
icu::UnicodeString lower(const icu::UnicodeString& t) { return text::lowercase(t); }
icu::UnicodeString upper(const icu::UnicodeString& t) { return text::uppercase(t); }
icu::UnicodeString caseFolded(const icu::UnicodeString& t) { return text::caseFold(t); }

bool isASCII(const icu::UnicodeString& t) noexcept {
  const char16_t* units = t.getBuffer();
  for (std::int32_t i = 0; i < t.length(); ++i) {
    if (units[i] >= 0x80) return false;
  }
  return true;
}

// Replaces single units in place, so the length and positions in the text stay the same.
icu::UnicodeString asciiLower(const icu::UnicodeString& t) {
  icu::UnicodeString out = t;
  for (std::int32_t i = 0; i < out.length(); ++i) {
    const char16_t c = out.charAt(i);
    if (c >= u'A' && c <= u'Z') out.setCharAt(i, static_cast<char16_t>(c + 32));
  }
  return out;
}

// ASCII text is its own normal form and lower-cases letter by letter.
icu::UnicodeString lowerKey(const icu::UnicodeString& t) { return isASCII(t) ? asciiLower(t) : nfc(lower(t)); }

std::string lowerKey(std::string_view utf8) {
  std::string out(utf8);
  for (char& c : out) {
    // The first byte outside ASCII drops the partial result and sends the whole input the long
    // way. "CAFÉ" is lowered as far as "caf", then redone from the start as "café", since
    // normalising may join neighbouring characters.
    if (static_cast<unsigned char>(c) >= 0x80) return FoldSupport::utf8(nfc(lower(utf16(utf8))));
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

namespace {
// TAB is a control character in Unicode, not a space separator, so it is named separately. The
// no-break space U+00A0 is a separator and is trimmed too.
bool isTrimmedSpace(UChar32 c) noexcept { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; }
}  // namespace

std::vector<icu::UnicodeString> lineParts(const icu::UnicodeString& value) {
  const auto isBreak = [](UChar c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
  };
  std::vector<icu::UnicodeString> out;
  bool broken = false;
  std::int32_t start = 0;
  // Runs one step past the end so that the last line is closed like the others. "north
  // wing\r\nB\nroom 4" gives "north wing" and "room 4": the gap inside CR LF is empty and "B" is
  // too short.
  for (std::int32_t i = 0; i <= value.length(); ++i) {
    if (i < value.length() && !isBreak(value.charAt(i))) continue;
    if (i < value.length()) broken = true;
    icu::UnicodeString line = trimmedSpaces(icu::UnicodeString(value, start, i - start));
    if (characters(line) >= 2) out.push_back(std::move(line));
    start = i + 1;
  }
  // Without a break the value is its own single line, which the caller already has.
  if (!broken) out.clear();
  return out;
}

icu::UnicodeString trimmedSpaces(const icu::UnicodeString& t) {
  std::int32_t start = 0;
  std::int32_t end = t.length();
  while (start < end) {
    UChar32 c = t.char32At(start);
    if (!isTrimmedSpace(c)) break;
    start += U16_LENGTH(c);
  }
  // Stops at start, so a text of nothing but spaces comes out empty. Steps go by code point, so a
  // surrogate pair is not cut.
  while (end > start) {
    std::int32_t at = t.moveIndex32(end, -1);
    if (!isTrimmedSpace(t.char32At(at))) break;
    end = at;
  }
  return icu::UnicodeString(t, start, end - start);
}

std::size_t characters(const icu::UnicodeString& t) { return text::graphemeCount(t); }

std::vector<icu::UnicodeString> graphemes(const icu::UnicodeString& t) {
  std::vector<icu::UnicodeString> out;
  const text::GraphemeIndex index(t);
  const auto& b = index.boundaries();
  // Neighbouring boundaries enclose one character. Writing the test as i + 1 keeps it from
  // wrapping round when the list is empty.
  for (std::size_t i = 0; i + 1 < b.size(); ++i) out.emplace_back(t, b[i], b[i + 1] - b[i]);
  return out;
}

bool isScalar(const icu::UnicodeString& character, UChar32 c) noexcept {
  // The length test refuses an empty text and a base with a combining mark, which starts with the
  // scalar but is another character.
  return character.length() == U16_LENGTH(c) && character.char32At(0) == c;
}

bool isLetterOrNumber(UChar32 c) noexcept {
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool isSentencePunctuation(UChar32 c) noexcept {
  switch (c) {
    case u'.':
    case u',':
    case u';':
    case u':':
    case u'!':
    case u'?':
    case 0x2026:  // ellipsis
    case 0x3001:  // ideographic comma and full stop
    case 0x3002:
    case 0xFF01:  // fullwidth forms
    case 0xFF0C:
    case 0xFF0E:
    case 0xFF1A:
    case 0xFF1B:
    case 0xFF1F:
      return true;
    default:
      return false;
  }
}

// Cuts backwards over marks, spaces and tabs: "Ltd., " becomes "Ltd". For "J." one character would
// remain, so the input comes back whole.
icu::UnicodeString withoutTrailingPunctuation(const icu::UnicodeString& t) {
  std::int32_t end = t.length();
  while (end > 0) {
    const std::int32_t at = t.moveIndex32(end, -1);
    const UChar32 c = t.char32At(at);
    if (!isSentencePunctuation(c) && c != u' ' && c != u'\t') break;
    end = at;
  }
  if (end == t.length()) return t;
  icu::UnicodeString kept(t, 0, end);
  // An initial keeps its full stop: a single letter alone would stand for every such letter.
  return characters(kept) < 2 ? t : kept;
}

}  // namespace duzadezi::FoldSupport
