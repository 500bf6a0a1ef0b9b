/*
 * Turns raw entry name bytes into UTF-8 and derives the forms in which names are compared or
 * tested. ICU handles case, normalisation and character boundaries, and if one of its services
 * can't be loaded the functions fall back to a simpler answer instead of failing.
 */
#include "Zip/ZipNames.h"

#include "calverin/platform/Text.h"
#include "calverin/platform/AsciiText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <memory>

namespace duzadezi::ZipNames {

std::string decode(std::span<const std::uint8_t> bytes) {
  if (calverin::platform::text::isValidUtf8(bytes)) return std::string(bytes.begin(), bytes.end());
  std::string out;
  // An ISO 8859-1 byte needs at most two bytes in UTF-8: 0xE9 becomes C3 A9.
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) calverin::platform::text::appendUtf8(out, char32_t{byte});
  return out;
}

std::string duplicateKey(const std::string& name) {
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  // The root locale keeps keys the same on every machine; Turkish rules, for one, lower-case "I"
  // differently.
  text.toLower(icu::Locale::getRoot());
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // Without the normaliser the key is only lower-cased.
  if (U_SUCCESS(status)) {
    icu::UnicodeString composed = nfc->normalize(text, status);
    if (U_SUCCESS(status)) text = composed;
  }
  std::string key;
  text.toUTF8String(key);
  return key;
}

bool secondCharacterIsColon(const std::string& name) {
  if (name.find(':') == std::string::npos) return false;
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Fallback on bytes, right when the first character is ASCII.
  if (U_FAILURE(status) || !characters) return name.size() >= 2 && name[1] == ':';
  characters->setText(text);
  characters->first();
  const int32_t first = characters->next();
  const int32_t second = characters->next();
  // DONE means fewer than two characters. For "C:\x" the boundaries are 1 and 2, so the text
  // between them is ":".
  if (first == icu::BreakIterator::DONE || second == icu::BreakIterator::DONE) return false;
  return text.tempSubStringBetween(first, second) == icu::UnicodeString(u":");
}

std::string asciiLower(const std::string& name) { return calverin::platform::text::asciiLowercase(name); }

}  // namespace duzadezi::ZipNames
