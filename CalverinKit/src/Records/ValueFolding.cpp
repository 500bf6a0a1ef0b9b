/*
 * Reduces text to forms that can be compared, each function dropping a different amount of detail.
 * The work is done in UTF-16 where characters are walked one by one, and the results go back to
 * UTF-8.
 */
#include "calverin/kit/Records/ValueFolding.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <calverin/detect/Normalization/ScriptNormalizer.h>
#include <calverin/platform/Text.h>

namespace calverin::kit::folding {

namespace text = platform::text;

bool isWhiteSpace(char32_t scalar) noexcept { return u_isUWhiteSpace(static_cast<UChar32>(scalar)); }

std::string caseAndDiacriticFolded(std::string_view value) {
  return text::fold(value, text::FoldOptions{.caseInsensitive = true, .diacriticInsensitive = true});
}

// Spaces are removed altogether, so "Ana Li" and "analI" give the same key. EntityIndex builds its
// identifiers from this result, so a change here changes those too.
std::string foldedValue(std::string_view value) {
  icu::UnicodeString s = detect::ScriptNormalizer::normalize16(text::toUtf16(value));
  s = detect::ScriptNormalizer::foldHomoglyphs16(s);
  s = text::fold(s, text::FoldOptions{.caseInsensitive = true, .diacriticInsensitive = true});
  icu::UnicodeString out;
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    if (!u_isUWhiteSpace(c)) out.append(c);
    i += U16_LENGTH(c);
  }
  return text::toUtf8(out);
}

std::string normalisedTerm(std::string_view value) {
  const icu::UnicodeString s =
      text::fold(text::toUtf16(value), text::FoldOptions{.caseInsensitive = true, .diacriticInsensitive = true});
  icu::UnicodeString out;
  bool pendingSpace = false;
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    i += U16_LENGTH(c);
    if (u_isUWhiteSpace(c)) {
      // A space is owed only once something has been written, and paid only before the next
      // character, so " Ana  Li " becomes "ana li" with no space at either end.
      pendingSpace = !out.isEmpty();
      continue;
    }
    if (pendingSpace) out.append(static_cast<UChar>(u' '));
    pendingSpace = false;
    out.append(c);
  }
  return text::toUtf8(out);
}

// Accents and spaces stay; NFC gives a composed and a decomposed "é" the same key.
std::string sortKey(std::string_view value) {
  return text::toUtf8(text::normalize(text::lowercase(text::toUtf16(value)), text::NormalizationForm::nfc));
}

}  // namespace calverin::kit::folding
