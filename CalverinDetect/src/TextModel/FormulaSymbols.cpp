#include <calverin/detect/TextModel/FormulaSymbols.h>

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace calverin::detect::FormulaSymbols {

namespace {

// A sign of mathematics: an operator or relation ("=", "≤", "∈", "−"), or a letter set as a
// mathematical symbol (𝑉, 𝜉). "|" and "+" are left out: tables, telephone numbers and addresses
// use them as much as formulas do.
bool mathSign(UChar32 c) {
  if (c == u'|' || c == u'+') return false;
  if (u_charType(c) == U_MATH_SYMBOL) return true;
  return ublock_getCode(c) == UBLOCK_MATHEMATICAL_ALPHANUMERIC_SYMBOLS ||
         ublock_getCode(c) == UBLOCK_MATHEMATICAL_OPERATORS;
}

// A page whose text holds this many signs of mathematics sets formulas.
constexpr int formulaPageSigns = 12;

struct Word {
  int32_t from = 0, to = 0;
};

// The words of `text` between `from` and `to`: runs of letters and digits.
std::vector<Word> wordsIn(const icu::UnicodeString& text, int32_t from, int32_t to) {
  std::vector<Word> out;
  int32_t i = from;
  while (i < to) {
    const UChar32 c = text.char32At(i);
    if (!u_isalnum(c)) {
      i = text.moveIndex32(i, 1);
      continue;
    }
    const int32_t start = i;
    while (i < to && u_isalnum(text.char32At(i))) i = text.moveIndex32(i, 1);
    out.push_back({start, i});
  }
  return out;
}

int32_t scalars(const icu::UnicodeString& text, const Word& w) { return text.countChar32(w.from, w.to - w.from); }

// A word a formula writes for a quantity: a capital and a few letters or figures ("V", "Vai2", "Vv").
bool symbolLike(const icu::UnicodeString& text, const Word& w) {
  const int32_t n = scalars(text, w);
  return n >= 1 && n <= 5 && u_isupper(text.char32At(w.from));
}

// Letters with a figure glued on, as a subscript is read ("Vai2", "Vin1").
bool subscripted(const icu::UnicodeString& text, const Word& w) {
  const UChar32 last = text.char32At(text.moveIndex32(w.to, -1));
  return scalars(text, w) >= 2 && u_isdigit(last) && u_isalpha(text.char32At(w.from));
}

// The nearest character before `at` (back) or from `at` on (forward) on its line that is no space.
UChar32 neighbour(const icu::UnicodeString& text, int32_t at, bool back) {
  if (back) {
    for (int32_t i = at; i > 0;) {
      i = text.moveIndex32(i, -1);
      const UChar32 c = text.char32At(i);
      if (c == u'\n') return 0;
      if (!u_isUWhiteSpace(c)) return c;
    }
    return 0;
  }
  for (int32_t i = at; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    if (c == u'\n') return 0;
    if (!u_isUWhiteSpace(c)) return c;
  }
  return 0;
}

// "Anna Berg <anna.berg@example.org>": the bracket that follows a name opens its e-mail address.
bool mailAfter(const icu::UnicodeString& text, int32_t at) {
  const int32_t open = text.indexOf(u'<', at);
  if (open < 0) return false;
  for (int32_t i = open + 1; i < text.length() && i < open + 256; ++i) {
    const char16_t c = text.charAt(i);
    if (c == u'@') return true;
    if (c == u'>' || c == u'\n' || c == u' ') return false;
  }
  return false;
}

// A line of running text: three words of three small letters or more.
bool prose(const icu::UnicodeString& text, int32_t from, int32_t to) {
  int n = 0;
  for (const auto& w : wordsIn(text, from, to)) {
    int lower = 0;
    for (int32_t i = w.from; i < w.to; i = text.moveIndex32(i, 1))
      if (u_islower(text.char32At(i)) && ublock_getCode(text.char32At(i)) != UBLOCK_MATHEMATICAL_ALPHANUMERIC_SYMBOLS)
        ++lower;
    if (lower >= 3 && lower == scalars(text, w)) ++n;
  }
  return n >= 3;
}

// "Fig. 3", "Eq. 2", "Sec. 4": a short capitalised word, a full stop and a number; with a symbol
// before it that ends a sentence ("denoted by S . Fig. 2 shows").
bool numberedReference(const icu::UnicodeString& text, const std::vector<Word>& words, const GLiNER::Entity& e) {
  for (std::size_t k = 0; k + 1 < words.size(); ++k)
    if (scalars(text, words[k]) != 1) return false;
  const Word& w = words.back();
  const int32_t n = scalars(text, w);
  if (n < 2 || n > 4 || !u_isupper(text.char32At(w.from))) return false;
  for (int32_t i = text.moveIndex32(w.from, 1); i < w.to; i = text.moveIndex32(i, 1))
    if (!u_islower(text.char32At(i))) return false;
  int32_t i = std::max(w.to, e.range.upper);
  if (i >= text.length() || text.charAt(i) != u'.') return false;
  ++i;
  while (i < text.length() && text.charAt(i) == u' ') ++i;
  return i < text.length() && u_isdigit(text.char32At(i));
}

}  // namespace

std::vector<GLiNER::Entity> withoutFormulaSymbols(const icu::UnicodeString& text,
                                                  std::vector<GLiNER::Entity> entities) {
  int signs = 0;
  for (int32_t i = 0; i < text.length() && signs < formulaPageSigns; i = text.moveIndex32(i, 1))
    if (mathSign(text.char32At(i))) ++signs;
  const bool formulaPage = signs >= formulaPageSigns;
  std::erase_if(entities, [&](const GLiNER::Entity& e) {
    if (e.label != GLiNER::Label::person && e.label != GLiNER::Label::organization &&
        e.label != GLiNER::Label::location)
      return false;
    const int32_t from = std::clamp(e.range.lower, 0, text.length());
    const int32_t to = std::clamp(e.range.upper, from, text.length());
    const auto words = wordsIn(text, from, to);
    if (words.empty()) return false;
    if (numberedReference(text, words, e)) return true;
    if (!formulaPage) return false;
    if (!std::all_of(words.begin(), words.end(), [&](const Word& w) { return symbolLike(text, w); })) return false;
    // Only where the symbols stand in mathematics: beside an operator, with a subscript, as the
    // letters of a drawing's labels ("D D"), or on a line that is no running text.
    const UChar32 before = neighbour(text, from, true), after = neighbour(text, to, false);
    if ((before && mathSign(before)) || (after && mathSign(after) && !mailAfter(text, to))) return true;
    if (std::any_of(words.begin(), words.end(), [&](const Word& w) { return subscripted(text, w); })) return true;
    if (std::all_of(words.begin(), words.end(), [&](const Word& w) { return scalars(text, w) == 1; })) return true;
    int32_t lineStart = text.lastIndexOf(u'\n', 0, from) + 1;
    int32_t lineEnd = text.indexOf(u'\n', to);
    if (lineEnd < 0) lineEnd = text.length();
    return !prose(text, lineStart, lineEnd);
  });
  return entities;
}

}  // namespace calverin::detect::FormulaSymbols
