/*
 * Gives words written wholly in capitals a second reading in title case. titleCased() rewrites
 * them without shifting any offset, and read() runs the recognizer on the result. Entities that
 * touch a rewritten word join those of the first reading, and Windows::merge() settles the
 * combined list.
 */
#include <calverin/detect/TextModel/CapitalsSecondLook.h>

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <calverin/detect/TextModel/Windows.h>

namespace calverin::detect::CapitalsSecondLook {

namespace {

bool isSingleScalar(const icu::UnicodeString& c) { return c.countChar32() == 1; }

// Takes one user-perceived character, which may hold several code points. Unchanged upper-casing
// is not enough, since caseless letters pass that too; the character must also be cased or change
// when lowered.
bool isUppercase(const icu::UnicodeString& c) {
  if (isSingleScalar(c) && u_hasBinaryProperty(c.char32At(0), UCHAR_UPPERCASE)) return true;
  icu::UnicodeString upper(c);
  upper.toUpper(icu::Locale::getRoot());
  if (upper != c) return false;
  if (isSingleScalar(c) && u_hasBinaryProperty(c.char32At(0), UCHAR_CASED)) return true;
  icu::UnicodeString lower(c);
  lower.toLower(icu::Locale::getRoot());
  return lower != c;
}

}  // namespace

TitleCased titleCased(std::string_view text) {
  const icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::UnicodeString output;
  TitleCased result;
  std::vector<icu::UnicodeString> run;
  int32_t offset = 0;
  // Closes the current run of letters. Two or more, all capitals, are rewritten and recorded as
  // UTF-16 offsets: "ANNA Berg" becomes "Anna Berg" with the range 0 to 4. Single capitals such as
  // initials stay as they are.
  const auto flush = [&] {
    int32_t length = 0;
    bool capitals = run.size() >= 2;
    for (const auto& c : run) {
      length += c.length();
      if (capitals && !isUppercase(c)) capitals = false;
    }
    if (capitals) {
      result.words.push_back(TextRange{offset, offset + length});
      output.append(run.front());
      for (size_t i = 1; i < run.size(); ++i) {
        icu::UnicodeString lower(run[i]);
        lower.toLower(icu::Locale::getRoot());
        // A lower-case form of another length would shift all later offsets, so the capital is
        // kept. "İ", for one, lowers to two units.
        output.append(lower.length() == run[i].length() ? lower : run[i]);
      }
    } else {
      for (const auto& c : run) output.append(c);
    }
    offset += length;
    run.clear();
  };
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without a break iterator no words are reported, so read() returns the first reading unchanged.
  if (U_FAILURE(status)) return TitleCased{std::string(text), {}};
  characters->setText(u);
  int32_t start = characters->first();
  for (int32_t end = characters->next(); end != icu::BreakIterator::DONE; start = end, end = characters->next()) {
    icu::UnicodeString c = u.tempSubStringBetween(start, end);
    if (u_hasBinaryProperty(c.char32At(0), UCHAR_ALPHABETIC)) {
      run.push_back(c);
    } else {
      flush();
      output.append(c);
      offset += c.length();
    }
  }
  // A run that reaches the end of the text has no following character to close it.
  flush();
  output.toUTF8String(result.text);
  return result;
}

std::vector<GLiNER::Entity> read(std::string_view text, const std::vector<GLiNER::Entity>& first,
                                 const EntityRecognizer& recognizer) {
  const auto rewritten = titleCased(text);
  if (rewritten.words.empty()) return first;
  const Reading second = recognizer.read(rewritten.text);
  std::vector<GLiNER::Entity> combined = first;
  for (const auto& e : second.entities) {
    for (const auto& w : rewritten.words) {
      if (e.range.overlaps(w)) {
        combined.push_back(e);
        // An entity spanning several rewritten words is added only once.
        break;
      }
    }
  }
  return Windows::merge(combined);
}

}  // namespace calverin::detect::CapitalsSecondLook
