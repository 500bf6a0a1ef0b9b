/*
 * Copies a formula through unchanged except for its string literals, which are unescaped,
 * transformed and escaped again.
 */
#include "Pseudonymize/FormulaStrings.h"

#include "Pseudonymize/FoldSupport.h"

namespace duzadezi::FormulaStrings {

namespace fs = FoldSupport;

std::string map(std::string_view formula, const std::function<std::string(const std::string&)>& transform) {
  // Cut into graphemes so that a quotation mark carrying a combining mark does not count as a
  // delimiter.
  const std::vector<icu::UnicodeString> chars = fs::graphemes(fs::utf16(formula));
  const std::size_t n = chars.size();
  auto isQuote = [](const icu::UnicodeString& c) { return fs::isScalar(c, u'"'); };
  icu::UnicodeString out;
  std::size_t i = 0;
  while (i < n) {
    out.append(chars[i]);
    if (!isQuote(chars[i++])) continue;
    icu::UnicodeString collected;
    bool closed = false;
    while (i < n) {
      if (isQuote(chars[i])) {
        // A doubled mark is content, not the end: the literal "a ""b"" c" reaches the transform as
        // a "b" c.
        if (i + 1 < n && isQuote(chars[i + 1])) {
          collected.append(u'"');
          i += 2;
          continue;
        }
        ++i;
        closed = true;
        break;
      }
      collected.append(chars[i++]);
    }
    if (!closed) {
      out.append(collected);
      break;
    }
    icu::UnicodeString result = fs::utf16(transform(fs::utf8(collected)));
    // The transform may return quotation marks of its own; undoubled, they would end the literal
    // early.
    result.findAndReplace(icu::UnicodeString(u"\""), icu::UnicodeString(u"\"\""));
    out.append(result);
    out.append(u'"');
  }
  return fs::utf8(out);
}

}  // namespace duzadezi::FormulaStrings
