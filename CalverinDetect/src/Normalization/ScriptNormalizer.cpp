/*
 * Rewrites text into plainer ASCII forms and offers alternative orders for long digit runs in
 * right-to-left text. The UTF-8 entry points for normalizing and folding return pure ASCII input
 * at once; other text goes to UTF-16, and if something needs replacing it is rebuilt from
 * user-perceived characters, with the rest copied as it was. Folding touches only words that mix
 * ASCII with lookalikes, so it has to see the whole word before it can change a letter. The digit
 * readings recognise ASCII digits only, so digits of other scripts must be normalized before they
 * can form a run.
 */
#include "calverin/detect/Normalization/ScriptNormalizer.h"

#include <unordered_map>

#include <unicode/uchar.h>

#include "Normalization/TextSupport.h"

namespace calverin::detect {

namespace {

// Pairs go by shape, not sound: U+0420 gives 'P' and U+0417 gives the digit '3'.
const std::unordered_map<UChar32, UChar32>& homoglyphs() {
  static const std::unordered_map<UChar32, UChar32> table = {
      {0x0410, 'A'}, {0x0412, 'B'}, {0x0415, 'E'}, {0x0417, '3'}, {0x041A, 'K'}, {0x041C, 'M'}, {0x041D, 'H'},
      {0x041E, 'O'}, {0x0420, 'P'}, {0x0421, 'C'}, {0x0422, 'T'}, {0x0423, 'Y'}, {0x0425, 'X'}, {0x0405, 'S'},
      {0x0406, 'I'}, {0x0408, 'J'}, {0x042C, 'b'}, {0x0430, 'a'}, {0x0431, '6'}, {0x0433, 'r'}, {0x0435, 'e'},
      {0x043A, 'k'}, {0x043E, 'o'}, {0x043F, 'n'}, {0x0440, 'p'}, {0x0441, 'c'}, {0x0443, 'y'}, {0x0445, 'x'},
      {0x0455, 's'}, {0x0456, 'i'}, {0x0458, 'j'}, {0x0501, 'd'}, {0x04BB, 'h'}, {0x044C, 'b'}, {0x0391, 'A'},
      {0x0392, 'B'}, {0x0395, 'E'}, {0x0396, 'Z'}, {0x0397, 'H'}, {0x0399, 'I'}, {0x039A, 'K'}, {0x039C, 'M'},
      {0x039D, 'N'}, {0x039F, 'O'}, {0x03A1, 'P'}, {0x03A4, 'T'}, {0x03A5, 'Y'}, {0x03A7, 'X'}, {0x03B1, 'a'},
      {0x03B9, 'i'}, {0x03BA, 'k'}, {0x03BD, 'v'}, {0x03BF, 'o'}, {0x03C1, 'p'}, {0x03C5, 'u'}, {0x03C7, 'x'},
  };
  return table;
}

// One character of a text: its UTF-16 span.
struct Span {
  int32_t start;
  int32_t end;
};

// A letter followed by a combining accent fails here because it holds two code points; a surrogate
// pair passes because it is one.
bool singleScalar(const icu::UnicodeString& s, Span c) { return s.moveIndex32(c.start, 1) == c.end; }

// CR LF is accepted at length two because segmentation joins the pair into one character.
bool isAsciiCharacter(const icu::UnicodeString& s, Span c) {
  if (c.end - c.start == 1) return s.charAt(c.start) < 0x80;
  return c.end - c.start == 2 && s.charAt(c.start) == u'\r' && s.charAt(c.start + 1) == u'\n';
}

bool isAsciiDigit(const icu::UnicodeString& s, Span c) {
  if (c.end - c.start != 1) return false;
  const char16_t u = s.charAt(c.start);
  return u >= u'0' && u <= u'9';
}

bool isWordCharacter(const icu::UnicodeString& s, Span c) {
  const UChar32 first = s.char32At(c.start);
  if (c.end - c.start == 1 && first == '_') return true;
  return text::isAlphabetic(first) || text::isNumeric(first);
}

// Empty text has the single bound 0, so the `i + 1` test yields no spans.
std::vector<Span> spans(const icu::UnicodeString& s) {
  const auto bounds = text::graphemeBounds(s);
  std::vector<Span> out;
  out.reserve(bounds.size());
  for (size_t i = 0; i + 1 < bounds.size(); ++i) out.push_back({bounds[i], bounds[i + 1]});
  return out;
}

bool isAsciiOnly(std::string_view text) {
  for (unsigned char ch : text)
    if (ch >= 0x80) return false;
  return true;
}

}  // namespace

std::optional<UChar32> ScriptNormalizer::mapped(UChar32 c) {
  if (c <= 0x7F) return std::nullopt;
  if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0xFE58 || c == 0xFE63) return UChar32('-');
  if (c == 0x3000) return UChar32(' ');
  // The fullwidth forms repeat '!' to '~' in ASCII order at a fixed distance: U+FF11 - 0xFEE0 =
  // 0x31, which is '1'.
  if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFEE0;
  // Only decimal digits qualify, so U+0665 becomes '5' while superscripts and fractions are left
  // alone.
  if (u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_DECIMAL) {
    const int32_t v = u_charDigitValue(c);
    if (v >= 0 && v <= 9) return UChar32('0' + v);
  }
  return std::nullopt;
}

std::optional<UChar32> ScriptNormalizer::homoglyphTarget(UChar32 c) {
  const auto& table = homoglyphs();
  auto it = table.find(c);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

icu::UnicodeString ScriptNormalizer::normalize16(const icu::UnicodeString& s) {
  bool any = false;
  // This first scan goes by code point and needs no segmentation; text with nothing to map is
  // returned as it came.
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
    const UChar32 c = s.char32At(i);
    if (c >= 0x80 && mapped(c)) {
      any = true;
      break;
    }
  }
  if (!any) return s;
  const auto chars = spans(s);
  icu::UnicodeString out;
  for (size_t k = 0; k < chars.size(); ++k) {
    const Span c = chars[k];
    const bool single = singleScalar(s, c);
    const UChar32 first = s.char32At(c.start);
    // Directly after an ASCII digit, these two zeros become a full stop unless a numeric character
    // follows: "12", U+0660 and a space give "12. ", but "12", U+0660 and "3" give "1203". The
    // check reads the source, not the output, so in a number written wholly in Arabic-Indic digits
    // the zero stays a zero. It must come before mapped(), which would turn the character into
    // '0'.
    if (single && (first == 0x0660 || first == 0x06F0) && k > 0 && isAsciiDigit(s, chars[k - 1])) {
      const bool last = k + 1 == chars.size();
      if (last || !text::isNumeric(s.char32At(chars[k + 1].start))) {
        out.append(u'.');
        continue;
      }
    }
    // A base character with combining marks is copied whole, since mapping its first code point
    // alone would lose the marks.
    if (single) {
      if (auto m = mapped(first)) {
        out.append(*m);
        continue;
      }
    }
    out.append(s, c.start, c.end - c.start);
  }
  return out;
}

std::string ScriptNormalizer::normalize(std::string_view text) {
  if (isAsciiOnly(text)) return std::string(text);
  return text::u8(normalize16(text::u16(text)));
}

namespace {

// A run of word characters from `k`: where it ends, and whether it mixes ASCII with characters
// that look like ASCII letters (only such a word is folded).
struct Word {
  size_t end;
  bool mixed;
};

// `k` must be at a word character; otherwise `end` equals `k` and a caller's loop would not
// advance. Digits and underscores count as ASCII, so "5" followed by U+0430 is a mixed word, while
// a word purely in Cyrillic is not.
Word wordAt(const icu::UnicodeString& s, const std::vector<Span>& chars, size_t k) {
  size_t end = k;
  bool hasAscii = false, hasHomoglyph = false;
  while (end < chars.size() && isWordCharacter(s, chars[end])) {
    if (isAsciiCharacter(s, chars[end])) hasAscii = true;
    if (singleScalar(s, chars[end]) && ScriptNormalizer::homoglyphTarget(s.char32At(chars[end].start)))
      hasHomoglyph = true;
    ++end;
  }
  return {end, hasAscii && hasHomoglyph};
}

}  // namespace

icu::UnicodeString ScriptNormalizer::foldHomoglyphs16(const icu::UnicodeString& s) {
  const auto chars = spans(s);
  icu::UnicodeString out(s);
  size_t k = 0;
  bool changedAny = false;
  // The first pass only looks for a mixed word; without one, the copy made above is returned
  // untouched.
  while (k < chars.size()) {
    if (!isWordCharacter(s, chars[k])) {
      ++k;
      continue;
    }
    const Word word = wordAt(s, chars, k);
    if (word.mixed) changedAny = true;
    k = word.end;
  }
  if (!changedAny) return out;
  out.remove();
  k = 0;
  while (k < chars.size()) {
    if (!isWordCharacter(s, chars[k])) {
      out.append(s, chars[k].start, chars[k].end - chars[k].start);
      ++k;
      continue;
    }
    const Word word = wordAt(s, chars, k);
    const size_t end = word.end;
    for (size_t j = k; j < end; ++j) {
      const Span c = chars[j];
      std::optional<UChar32> target;
      // In a mixed word, "p", U+0430, "y" becomes "pay"; a character without a table entry, or one
      // carrying combining marks, keeps its original form.
      if (word.mixed && singleScalar(s, c)) target = homoglyphTarget(s.char32At(c.start));
      if (target)
        out.append(*target);
      else
        out.append(s, c.start, c.end - c.start);
    }
    k = end;
  }
  return out;
}

std::string ScriptNormalizer::foldHomoglyphs(std::string_view text) {
  if (isAsciiOnly(text)) return std::string(text);
  return text::u8(foldHomoglyphs16(text::u16(text)));
}

// The result is empty when the text has no right-to-left character (unless the caller assumes
// one), no long enough digit run, or no run that a reordering changes. The original order is not
// among the readings.
std::vector<std::string> ScriptNormalizer::rightToLeftDigitReadings(std::string_view utf8, bool assumeRightToLeft) {
  const icu::UnicodeString s = text::u16(utf8);
  if (!assumeRightToLeft) {
    bool rtl = false;
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1))
      if (text::isRightToLeftScalar(s.char32At(i))) {
        rtl = true;
        break;
      }
    if (!rtl) return {};
  }
  const auto chars = spans(s);
  auto isSpace = [&](size_t k) { return chars[k].end - chars[k].start == 1 && s.charAt(chars[k].start) == u' '; };
  // Runs as ranges of character indices [from, to).
  struct Run {
    size_t from, to;
  };
  std::vector<Run> runs;
  size_t k = 0;
  while (k < chars.size()) {
    if (!isAsciiDigit(s, chars[k])) {
      ++k;
      continue;
    }
    size_t end = k;
    size_t digits = 0;
    // A single space joins two groups only when a digit follows it, so a run starts and ends with
    // a digit. Two spaces in a row end the run, which leaves two groups of four as separate runs,
    // each below the minimum of 8 digits.
    while (end < chars.size()) {
      if (isAsciiDigit(s, chars[end])) {
        ++digits;
        ++end;
      } else if (isSpace(end) && end + 1 < chars.size() && isAsciiDigit(s, chars[end + 1])) {
        ++end;
      } else {
        break;
      }
    }
    if (digits >= 8) runs.push_back({k, end});
    k = end;
  }
  if (runs.empty()) return {};

  // Characters of the run as a plain ASCII string (every member is one unit).
  auto runText = [&](const Run& r) {
    std::string t;
    for (size_t j = r.from; j < r.to; ++j) t.push_back(static_cast<char>(s.charAt(chars[j].start)));
    return t;
  };
  // Rebuilds the whole text with `transform` applied to each run, or gives no value if every run
  // came back the same. `pos` counts characters, not UTF-16 units, and jumps to `r.to` so that a
  // run's old text is not copied after its replacement.
  auto build = [&](auto transform) -> std::optional<std::string> {
    bool changed = false;
    icu::UnicodeString out;
    size_t pos = 0;
    for (const Run& r : runs) {
      for (; pos < r.from; ++pos) out.append(s, chars[pos].start, chars[pos].end - chars[pos].start);
      const std::string original = runText(r);
      const std::string replaced = transform(original);
      if (replaced != original) changed = true;
      out.append(icu::UnicodeString::fromUTF8(replaced));
      pos = r.to;
    }
    for (; pos < chars.size(); ++pos) out.append(s, chars[pos].start, chars[pos].end - chars[pos].start);
    if (!changed) return std::nullopt;
    return text::u8(out);
  };
  std::vector<std::string> readings;
  // Reverses the order of the groups but not the digits inside them: "1234 567 89" becomes "89 567
  // 1234". A run without spaces stays as it is.
  auto groupsReversed = build([](const std::string& run) {
    std::vector<std::string> groups;
    std::string cur;
    for (char c : run) {
      if (c == ' ') {
        groups.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    groups.push_back(cur);
    if (groups.size() < 2) return run;
    std::string out;
    for (size_t i = groups.size(); i-- > 0;) {
      out += groups[i];
      if (i > 0) out.push_back(' ');
    }
    return out;
  });
  if (groupsReversed) readings.push_back(*groupsReversed);
  // Reverses blocks of four digits counted across the spaces, then puts them back into the
  // original spacing: "123456 78" is reordered to 56781234 and written as "567812 34". A digit
  // count that is not a multiple of four leaves the run alone.
  auto quartetsReversed = build([](const std::string& run) {
    std::string digits;
    for (char c : run)
      if (c != ' ') digits.push_back(c);
    if (digits.size() % 4 != 0) return run;
    std::string reordered;
    for (size_t g = digits.size() / 4; g-- > 0;) reordered += digits.substr(g * 4, 4);
    std::string out = run;
    size_t d = 0;
    for (char& c : out)
      if (c != ' ') c = reordered[d++];
    return out;
  });
  // For "1234 5678" both reorderings give "5678 1234", so the list can hold the same reading
  // twice.
  if (quartetsReversed) readings.push_back(*quartetsReversed);
  return readings;
}

}  // namespace calverin::detect
