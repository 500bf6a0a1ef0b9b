#pragma once
// Brings recognised and document text into the ASCII forms the pattern detectors expect,
// without changing its length in characters.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

namespace calverin::detect {

class ScriptNormalizer {
public:
  ScriptNormalizer() = delete;

  // Width, dash, space and digit folding, character by character.
  static std::string normalize(std::string_view text);
  static icu::UnicodeString normalize16(const icu::UnicodeString& text);

  // Cyrillic and Greek lookalikes inside words that also hold ASCII become Latin.
  static std::string foldHomoglyphs(std::string_view text);
  static icu::UnicodeString foldHomoglyphs16(const icu::UnicodeString& text);

  // Readings of long digit runs in right-to-left text: groups reversed, then quartets reversed.
  static std::vector<std::string> rightToLeftDigitReadings(std::string_view text, bool assumeRightToLeft);

  // The scalar that replaces one scalar, or nothing.
  static std::optional<UChar32> mapped(UChar32 scalar);

  // The lookalike table (56 entries).
  static std::optional<UChar32> homoglyphTarget(UChar32 scalar);
};

}  // namespace calverin::detect
