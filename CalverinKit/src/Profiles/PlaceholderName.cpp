/*
 * Turns a name typed by the user into the placeholder form "(NAME)", or throws a Problem that says
 * what to change. The text is trimmed, freed of one pair of parentheses and uppercased before any
 * check, so " ( anna ) " and "ANNA" both give "(ANNA)".
 */
#include "calverin/kit/Profiles/PlaceholderName.h"

#include <unicode/uchar.h>

#include <calverin/platform/Text.h>

namespace calverin::kit {

namespace text = platform::text;

namespace {

std::string message(PlaceholderName::Problem::Kind kind) {
  switch (kind) {
    case PlaceholderName::Problem::Kind::empty:
      return "Type a name.";
    case PlaceholderName::Problem::Kind::tooLong:
      return "A name has at most " + std::to_string(PlaceholderName::maximumLength) + " characters.";
    case PlaceholderName::Problem::Kind::characters:
      return "Use letters A to Z, digits and hyphens, beginning with a letter.";
    case PlaceholderName::Problem::Kind::taken:
      return "Another value in this document has this placeholder.";
  }
  return "";
}

icu::UnicodeString trimmed(const icu::UnicodeString& s) {
  int32_t begin = 0, end = s.length();
  while (begin < end && u_isUWhiteSpace(s.char32At(begin))) begin += U16_LENGTH(s.char32At(begin));
  while (end > begin) {
    // At the second half of a surrogate pair this still returns the whole character, and
    // U16_LENGTH then steps back over both units.
    const UChar32 c = s.char32At(end - 1);
    if (!u_isUWhiteSpace(c)) break;
    end -= U16_LENGTH(c);
  }
  return icu::UnicodeString(s, begin, end - begin);
}

}  // namespace

PlaceholderName::Problem::Problem(Kind kind) : std::runtime_error(message(kind)), kind_(kind) {}

std::string PlaceholderName::normalised(std::string_view typed, const std::set<std::string>& taken) {
  icu::UnicodeString s = trimmed(text::toUtf16(typed));
  // Only one pair is removed: "()" becomes empty, and "((A))" fails below on its remaining
  // parenthesis.
  if (s.length() >= 2 && s.startsWith(u"(") && s.endsWith(u")")) s = trimmed(icu::UnicodeString(s, 1, s.length() - 2));
  s = text::uppercase(s);
  if (s.isEmpty()) throw Problem(Problem::Kind::empty);
  if (text::graphemeCount(s) > static_cast<std::size_t>(maximumLength)) throw Problem(Problem::Kind::tooLong);
  auto letter = [](UChar c) { return c >= u'A' && c <= u'Z'; };
  // charAt(0) is valid because an empty name was refused above. "A-1" passes, while "1A" and "-A"
  // do not.
  if (!letter(s.charAt(0))) throw Problem(Problem::Kind::characters);
  for (int32_t i = 0; i < s.length(); ++i) {
    const UChar c = s.charAt(i);
    if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'-') throw Problem(Problem::Kind::characters);
  }
  const std::string placeholder = "(" + text::toUtf8(s) + ")";
  // Compared with the parentheses on, so `taken` must hold finished placeholders such as "(ANNA)".
  if (taken.contains(placeholder)) throw Problem(Problem::Kind::taken);
  return placeholder;
}

}  // namespace calverin::kit
