#pragma once
// Character views shared by the pack validators: code points of a UTF-8 text and their classes.
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::detect::packs {

inline std::vector<UChar32> codePoints(std::string_view text, bool upper) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (upper) s.toUpper();
  std::vector<UChar32> out;
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    out.push_back(c);
    i += U16_LENGTH(c);
  }
  return out;
}

// A decimal digit of any script, with its value.
inline std::optional<int> digitValue(UChar32 c) {
  if (!u_isdigit(c)) return std::nullopt;
  const int v = u_charDigitValue(c);
  if (v < 0 || v > 9) return std::nullopt;
  return v;
}

// Any character classed as a number (digits, letter numbers, other numbers).
inline bool isNumberCharacter(UChar32 c) {
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Two characters read as a decimal number in ASCII digits only.
inline std::optional<int> parseTwo(const std::vector<UChar32>& chars, size_t from) {
  if (from + 2 > chars.size()) return std::nullopt;
  int n = 0;
  for (size_t i = from; i < from + 2; ++i) {
    if (chars[i] < '0' || chars[i] > '9') return std::nullopt;
    n = n * 10 + (chars[i] - '0');
  }
  return n;
}

inline std::vector<UChar32> numberCharacters(std::string_view text) {
  std::vector<UChar32> out;
  for (UChar32 c : codePoints(text, false))
    if (isNumberCharacter(c)) out.push_back(c);
  return out;
}

}  // namespace calverin::detect::packs
