/*
 * Reads a spreadsheet formula from left to right and records what it refers to: sheets, sheet
 * spans, areas, tables, names and external book numbers. The constructor runs a Reader over the
 * text; run() picks a handler by the character at the cursor i_, and the handler moves i_ on. A
 * sheet prefix is kept in prefix_ and prefixSheet_ until a later word uses it. Text that can't be
 * resolved sets the uncertain flag, so results should be read together with it. Sheet, table and
 * name keys are stored in lower case, and lookups must match that.
 */
#include "duzadezi/Formats/Excel/FormulaReferences.h"

#include "duzadezi/Formats/Excel/Excel.h"

#include "duzadezi/Formats/OOXML/OOXMLNames.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdlib>

namespace duzadezi {

namespace {

// Bounds the running value in columnIndex(), so that multiplying by 26 can't overflow however many
// letters come in.
constexpr std::int64_t positionCap = std::int64_t{1} << 40;

bool isASCIILetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }

// Decodes one code point at i; malformed bytes count as one U+FFFD each.
UChar32 codePointAt(std::string_view s, std::size_t i, std::size_t& next) {
  int32_t pos = static_cast<int32_t>(i);
  UChar32 c = 0;
  // U8_NEXT moves pos by at least one byte, even on malformed input, which is what lets the
  // scanning loops end. The caller must pass an index inside the text.
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), c);
  next = static_cast<std::size_t>(pos);
  return c < 0 ? 0xFFFD : c;
}

// The dollar sign counts as part of a word so that "$A$1" arrives as one piece; the cell, column
// and row parsers remove it later.
bool isWordCodePoint(UChar32 c) {
  if (c == '_' || c == '.' || c == '$' || c == '\\' || c == '?') return true;
  if (c < 0x80) return isASCIILetter(static_cast<char>(c)) || isASCIIDigit(static_cast<char>(c));
  if (u_isalpha(c)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string withoutDollars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '$') out.push_back(c);
  return out;
}

// Whole text of ASCII digits, value at most `limit`; absent otherwise.
std::optional<std::int64_t> digitsValue(std::string_view text, std::int64_t limit) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (!isASCIIDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    // Checking after each digit keeps value small, so a very long digit string returns here
    // instead of overflowing.
    if (value > limit) return std::nullopt;
  }
  return value;
}

// A decimal floating-point literal, whole text: digits, optional fraction,
// optional exponent.
bool isFloatLiteral(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && isASCIIDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isASCIIDigit(t[i])) ++i, ++digits;
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, "." does not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < t.size() && isASCIIDigit(t[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == t.size();
}

// Makes the range independent of the order written, so "B3:A1" gives the same rows and columns as
// "A1:B3".
ClosedIntRange ordered(std::int64_t a, std::int64_t b) { return {std::min(a, b), std::max(a, b)}; }

// Single-use scanner. It holds a view of the formula and a reference to the result, so both must
// outlive it.
class Reader {
public:
  Reader(std::string_view text, FormulaReferences& out) : s_(text), out_(out) {}

  void run() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '"') {
        if (!skipStringLiteral()) return;
      } else if (c == '\'') {
        auto name = quotedName(i_);
        if (!name) {
          out_.uncertain = true;
          return;
        }
        i_ = name->second;
        if (!sheetPrefix(name->first)) out_.uncertain = true;
      } else if (c == '[') {
        bracket();
      } else {
        std::size_t next = 0;
        const UChar32 cp = codePointAt(s_, i_, next);
        if (!isWordCodePoint(cp)) {
          i_ = next;
        } else {
          word();
        }
      }
    }
  }

private:
  enum class PrefixKind { none, sheet, external };

  bool skipStringLiteral() {
    std::size_t j = i_ + 1;
    while (true) {
      const auto q = s_.find('"', j);
      if (q == std::string_view::npos) {
        i_ = s_.size();
        return false;
      }
      // A doubled quote is an escaped quote inside the literal, so the search goes on past both
      // characters.
      if (q + 1 < s_.size() && s_[q + 1] == '"') {
        j = q + 2;
        continue;
      }
      i_ = q + 1;
      return true;
    }
  }

  // A quoted name starting at `at` (a quote): its text and the position after it.
  std::optional<std::pair<std::string, std::size_t>> quotedName(std::size_t at) const {
    std::string text;
    std::size_t j = at + 1;
    while (j < s_.size()) {
      if (s_[j] == '\'') {
        // Two quotes stand for one in the name: 'It''s' gives It's. A single quote ends it.
        if (j + 1 < s_.size() && s_[j + 1] == '\'') {
          text.push_back('\'');
          j += 2;
          continue;
        }
        return std::make_pair(text, j + 1);
      }
      text.push_back(s_[j]);
      ++j;
    }
    return std::nullopt;
  }

  std::size_t wordEnd(std::size_t at) const {
    std::size_t j = at;
    while (j < s_.size()) {
      std::size_t next = 0;
      if (!isWordCodePoint(codePointAt(s_, j, next))) break;
      j = next;
    }
    return j;
  }

  char at(std::size_t j) const { return j < s_.size() ? s_[j] : '\0'; }

  // The sheet-prefix step for `name`, with i_ just after the name.
  bool sheetPrefix(const std::string& name) {
    std::string first = name;
    std::optional<std::string> last;
    // A span can be quoted as a whole, as in 'Jan:Mar'!A1, where the colon is inside the name.
    if (const auto colon = name.find(':'); colon != std::string::npos) {
      first = name.substr(0, colon);
      last = name.substr(colon + 1);
    }
    std::size_t j = i_;
    // A span can also have its colon outside the name, as in Jan:Mar!A1. For "A1:B2" the same path
    // is tried, but no exclamation mark follows "B2", so it returns false.
    if (at(j) == ':') {
      std::string next;
      std::size_t after = 0;
      if (at(j + 1) == '\'') {
        auto q = quotedName(j + 1);
        if (!q) return false;
        next = q->first;
        after = q->second;
      } else {
        after = wordEnd(j + 1);
        next = std::string(s_.substr(j + 1, after - (j + 1)));
      }
      if (at(after) != '!') return false;
      last = next;
      j = after;
    }
    // Nothing in the reader or the result has changed up to here, so after a false return word()
    // can read the same text as a range.
    if (at(j) != '!') return false;
    ++j;
    // For an external book only its number is kept; its sheet names must not mix with those of
    // this workbook.
    if (auto ext = FormulaReferences::externalIndex(first)) {
      out_.externalBooks.insert(ext->first);
      prefix_ = PrefixKind::external;
    } else {
      const std::string firstKey = ooxml::lowercased(first);
      out_.sheets.insert(firstKey);
      if (last) {
        const std::string lastKey = ooxml::lowercased(*last);
        out_.sheets.insert(lastKey);
        out_.spans.emplace_back(firstKey, lastKey);
      }
      prefix_ = PrefixKind::sheet;
      // An area after a span carries only the first sheet's key; the other end is found through
      // spans.
      prefixSheet_ = firstKey;
    }
    i_ = j;
    return true;
  }

  void bracket() {
    const auto close = s_.find(']', i_ + 1);
    if (close == std::string_view::npos) {
      // Nothing closes it: the rest cannot be read.
      out_.uncertain = true;
      i_ = s_.size();
      return;
    }
    const std::string_view inner = s_.substr(i_ + 1, close - i_ - 1);
    i_ = close + 1;
    // A number in brackets is an external book index, as in "[1]Sheet1!A1" or "[1]!Name". With no
    // exclamation mark after it, the reference is left uncertain.
    if (auto n = Excel::decimal(inner)) {
      out_.externalBooks.insert(*n);
      if (at(i_) == '!') {
        ++i_;
        prefix_ = PrefixKind::external;
        return;
      }
      const std::size_t end = wordEnd(i_);
      if (end > i_ && at(end) == '!') {
        i_ = end + 1;
        prefix_ = PrefixKind::external;
        return;
      }
      out_.uncertain = true;
      return;
    }
    // Bracketed text that is not a number, such as "[Price]", names no table here, so it is
    // recorded as an area without sheet, rows or columns.
    out_.areas.push_back(FormulaReferences::Area{});
  }

  // Classifies one word by what follows it: a parenthesis makes it a function, an exclamation mark
  // or colon a possible sheet prefix, a bracket a table. What remains is tried as an area, then a
  // constant, then a name. run() calls this only at a word character, so w is never empty.
  void word() {
    const std::size_t start = i_;
    const std::size_t p = wordEnd(start);
    const std::string w(s_.substr(start, p - start));
    i_ = p;
    if (at(p) == '(') {
      const std::string key = ooxml::lowercased(w);
      // These functions compute their target when the formula is evaluated, so the text alone
      // can't tell what they refer to.
      if (key == "indirect" || key == "offset") out_.uncertain = true;
      return;
    }
    if (at(p) == '!' || at(p) == ':') {
      if (sheetPrefix(w)) return;
      i_ = p;
    }
    if (at(p) == '[') {
      out_.tables.insert(ooxml::lowercased(w));
      // Brackets nest, as in Sales[[#All],[Qty]]. Counting depth skips the whole specifier, so
      // "Qty" is not taken for a name. The scan starts on an opening bracket, so depth is at least
      // 1 when the first closing one is met.
      std::size_t depth = 0;
      std::size_t j = p;
      for (; j < s_.size(); ++j) {
        if (s_[j] == '[')
          ++depth;
        else if (s_[j] == ']' && --depth == 0)
          break;
      }
      i_ = j < s_.size() ? j + 1 : s_.size();
      return;
    }
    std::optional<std::string> second;
    if (at(p) == ':') {
      const std::size_t end = wordEnd(p + 1);
      const std::string_view next = s_.substr(p + 1, end - (p + 1));
      // The second part must be of the first part's kind: a cell range,
      // a column range or a row range ("A1:foo" is not a range).
      const bool sameKind = !next.empty() && ((FormulaReferences::cell(w) && FormulaReferences::cell(next)) ||
                                              (FormulaReferences::column(w) && FormulaReferences::column(next)) ||
                                              (FormulaReferences::row(w) && FormulaReferences::row(next)));
      if (sameKind) {
        second = std::string(next);
        i_ = end;
      } else {
        out_.uncertain = true;
        // Leaves the cursor on the colon, so the text after it is scanned as a word of its own
        // while the first part is classified below.
        i_ = p;
      }
    }
    const PrefixKind kind = prefix_;
    const std::string sheet = prefixSheet_;
    // The prefix applies to one reference only. In "Sheet1!A1+B2" it is cleared with A1, and B2
    // gets no sheet.
    prefix_ = PrefixKind::none;
    prefixSheet_.clear();
    // The book number was recorded with the prefix, and a cell or name in another workbook must
    // not look like one in this workbook.
    if (kind == PrefixKind::external) return;
    std::optional<std::string> areaSheet;
    if (kind == PrefixKind::sheet) areaSheet = sheet;
    if (auto a =
            FormulaReferences::area(w, second ? std::optional<std::string_view>(*second) : std::nullopt, areaSheet)) {
      out_.areas.push_back(*a);
      return;
    }
    const std::string key = ooxml::lowercased(w);
    if (key == "true" || key == "false") return;
    // Runs after the area test, so in "1:3" the digits have already been taken as rows, while a
    // lone "3" is a plain number.
    if (isFloatLiteral(w) || w.front() == '.') return;
    std::size_t next = 0;
    const UChar32 first = codePointAt(w, 0, next);
    if (first == '_' || first == '\\' || (first < 0x80 ? isASCIILetter(static_cast<char>(first)) : u_isalpha(first)))
      out_.names.insert(key);
    else
      out_.uncertain = true;
  }

  std::string_view s_;
  FormulaReferences& out_;
  std::size_t i_ = 0;
  PrefixKind prefix_ = PrefixKind::none;
  std::string prefixSheet_;
};

}  // namespace

FormulaReferences::FormulaReferences(std::string_view formula) { Reader(formula, *this).run(); }

std::optional<std::int64_t> FormulaReferences::columnIndex(std::string_view letters) {
  std::int64_t value = 0;
  for (char c : letters) {
    if (!isASCIILetter(c)) return std::nullopt;
    const char upper = (c >= 'a') ? static_cast<char>(c - 'a' + 'A') : c;
    // Letters are digits from 1 to 26 with no zero: "AB" is 1 * 26 + 2 = 28. Empty text gives 0,
    // which is no column.
    value = value * 26 + (upper - 'A' + 1);
    if (value > positionCap) return std::nullopt;
  }
  return value;
}

std::string FormulaReferences::columnLetters(std::int64_t n) {
  std::string out;
  while (n > 0) {
    // Reverses columnIndex(); subtracting 1 makes up for the missing zero. For 28, 27 % 26 gives B
    // and 27 / 26 leaves 1, which gives A, so "AB". For 26 it gives "Z" and stops. Zero or less
    // gives empty text.
    out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return out;
}

std::optional<FormulaReferences::Cell> FormulaReferences::cell(std::string_view text) {
  const std::string t = withoutDollars(text);
  std::size_t letters = 0;
  while (letters < t.size() && isASCIILetter(t[letters])) ++letters;
  // At least one character must follow the one to three letters, so "ABC" is no cell;
  // digitsValue() then insists that the rest is all digits.
  if (letters < 1 || letters > 3 || letters == t.size()) return std::nullopt;
  const auto row = digitsValue(std::string_view(t).substr(letters), maxRow);
  if (!row || *row < 1) return std::nullopt;
  const auto column = columnIndex(std::string_view(t).substr(0, letters));
  if (!column || *column > maxColumn) return std::nullopt;
  return Cell{*row, *column};
}

std::optional<std::int64_t> FormulaReferences::column(std::string_view text) {
  const std::string t = withoutDollars(text);
  if (t.empty() || t.size() > 3) return std::nullopt;
  for (char c : t)
    if (!isASCIILetter(c)) return std::nullopt;
  return columnIndex(t);
}

std::optional<std::int64_t> FormulaReferences::row(std::string_view text) {
  const std::string t = withoutDollars(text);
  const auto value = digitsValue(t, maxRow);
  if (!value || *value < 1) return std::nullopt;
  return value;
}

std::optional<std::pair<std::int64_t, std::string>> FormulaReferences::externalIndex(std::string_view text) {
  if (text.empty() || text.front() != '[') return std::nullopt;
  const auto close = text.find(']');
  // A closing bracket at position 1 means "[]", which holds no index. "[12]Data" gives 12 and
  // "Data".
  if (close == std::string_view::npos || close == 1) return std::nullopt;
  const auto n = Excel::decimal(text.substr(1, close - 1));
  if (!n) return std::nullopt;
  return std::make_pair(*n, std::string(text.substr(close + 1)));
}

// Tries a cell first, then whole columns, then whole rows. An unset row range means full columns,
// as in "A:C", and an unset column range means full rows, as in "1:3". A lone column or row
// without a second part is no area.
std::optional<FormulaReferences::Area> FormulaReferences::area(std::string_view first,
                                                               std::optional<std::string_view> second,
                                                               std::optional<std::string> sheet) {
  if (auto a = cell(first)) {
    std::optional<Cell> b;
    if (second) b = cell(*second);
    // With no second part, or one that is not a cell, the area is the single first cell.
    const Cell other = b.value_or(*a);
    return Area{std::move(sheet), ordered(a->row, other.row), ordered(a->column, other.column)};
  }
  if (second) {
    const auto c1 = column(first);
    const auto c2 = column(*second);
    if (c1 && c2) return Area{std::move(sheet), std::nullopt, ordered(*c1, *c2)};
    const auto r1 = row(first);
    const auto r2 = row(*second);
    if (r1 && r2) return Area{std::move(sheet), ordered(*r1, *r2), std::nullopt};
  }
  return std::nullopt;
}

}  // namespace duzadezi
