/*
 * Reads the structure of a PDF from its raw bytes by searching for keywords, with a small
 * recursive value parser used for one dictionary. In unexamined(), objects() finds the "n g obj"
 * spans, crossReferenceSections() reads the tables outside those spans, and references() supplies
 * the links for a walk from the trailers; the results become counts of bytes and objects that the
 * file's own structure does not account for. A second route, forEachObjectDictionary(), starts
 * from the last "startxref" and hands the text of each listed object to a callback. The remaining
 * functions are independent text searches for strings, names and metadata.
 */
#include <calverin/kit/Intake/PDFContainerReader.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>

// Every scan here is a forward pass or one backward search, written by hand: no backtracking
// engine, so a hostile file costs time in proportion to its size and never more.

namespace calverin::kit::PDFContainerReader {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool isPDFWhitespace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}
// Whitespace counts as a delimiter too, so a token scan needs this one test to stop at either.
bool isDelimiter(char c) noexcept {
  switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
      return true;
    default:
      return isPDFWhitespace(c);
  }
}
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool isLetter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Narrower than isPDFWhitespace: a form feed or a NUL does not separate the numbers of an object
// header or a reference.
bool isHeaderSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Wider than the CR and LF that end a comment in skipWhitespaceAndComments; cross-reference tables
// are divided into lines with this set.
bool isLineTerminator(char c) noexcept { return c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x85'; }
bool isASCIIWhitespace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::size_t findText(std::string_view text, std::string_view needle, std::size_t from) noexcept {
  // The start is compared with the size before the subtraction, which would otherwise wrap. An
  // empty needle is reported as not found, so callers that step forward by the needle's length
  // cannot loop in place.
  if (from > text.size() || needle.empty() || text.size() - from < needle.size()) return npos;
  const void* hit = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : npos;
}

// A whole string as a signed 64-bit decimal integer: optional sign, then digits only.
std::optional<std::int64_t> parseInteger(std::string_view s) noexcept {
  if (s.empty()) return std::nullopt;
  std::size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < s.size(); ++i) {
    if (!isDigit(s[i])) return std::nullopt;
    const int digit = s[i] - '0';
    if (__builtin_mul_overflow(value, 10, &value)) return std::nullopt;
    // Negative numbers are built downwards, "-12" going 0, -1, -12, so the smallest 64-bit value
    // parses although its positive twin would overflow.
    if (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value))
      return std::nullopt;
  }
  return value;
}

// Unsigned digits only, -1 on overflow.
std::int64_t digitsValue(std::string_view digits) noexcept {
  std::int64_t value = 0;
  for (char c : digits) {
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c - '0', &value)) return -1;
  }
  return value;
}

// Runs of the separator count as one and no empty field is produced: "0  3 " gives "0" and "3".
// The fields are views into the line, so the text behind it must outlive them.
std::vector<std::string_view> split(std::string_view line, char at) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == at) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != at) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// "n g <keyword>" ending just before `keywordAt`: the start of n and n's digits, or nothing. The
// keyword's own right boundary is checked by the caller.
std::optional<std::pair<std::size_t, std::string_view>> numberPairBefore(std::string_view text, std::size_t keywordAt) {
  // Walks backwards from the keyword. For "12 0 obj" with the keyword at 5, i moves to 4, 3, 2 and
  // then 0, and the result is 0 with "12". Each of the four runs must be non-empty, so "12 0obj"
  // gives nothing.
  std::size_t i = keywordAt;
  const auto back = [&](auto&& accept) {
    const std::size_t end = i;
    while (i > 0 && accept(text[i - 1])) --i;
    return end - i;
  };
  if (back(isHeaderSpace) == 0) return std::nullopt;
  if (back(isDigit) == 0) return std::nullopt;
  if (back(isHeaderSpace) == 0) return std::nullopt;
  const std::size_t digitsEnd = i;
  if (back(isDigit) == 0) return std::nullopt;
  return std::pair{i, text.substr(i, digitsEnd - i)};
}

// The offset is that of the number's first digit, the position a cross-reference entry gives; end
// lies just past "obj". The digits are a view into the scanned text.
struct Header {
  std::size_t offset;
  std::size_t end;
  std::string_view digits;
};

// The first "n g obj" (not part of a longer number or word) starting at or after `from`.
std::optional<Header> nextHeader(std::string_view text, std::size_t from) {
  for (std::size_t at = findText(text, "obj", from); at != npos; at = findText(text, "obj", at + 1)) {
    const std::size_t end = at + 3;
    // Turns away words such as "object", while "obj<<" passes. The tail of "endobj" is also found
    // by the search but fails in numberPairBefore, having no space before it.
    if (end < text.size() && isLetter(text[end])) continue;
    const auto pair = numberPairBefore(text, at);
    // The backward walk can cross into text before `from`, which the caller has already consumed;
    // such a header is skipped.
    if (!pair || pair->first < from) continue;
    return Header{pair->first, end, pair->second};
  }
  return std::nullopt;
}

enum class Keyword { none, stream, endobj };
struct KeywordHit {
  Keyword keyword = Keyword::none;
  std::size_t at = npos;
  // Set when the scan reached its limit inside an open parenthesis, which tells dictionaryEnd that
  // finding no keyword is not conclusive.
  bool unterminatedString = false;
};

// The first "stream" or "endobj" in [from, to) that lies outside literal strings and comments, so
// a string holding either word cannot end a dictionary early and hide the names after it.
KeywordHit keywordOutsideStrings(std::string_view text, std::size_t from, std::size_t to) {
  int depth = 0;
  bool comment = false;
  for (std::size_t i = from; i < to; ++i) {
    const char c = text[i];
    // The string state is tested first, so a "%" inside a string opens no comment, and a "("
    // inside a comment opens no string. A backslash skips the next character, which keeps "\)"
    // from closing the string.
    if (depth > 0) {
      if (c == '\\')
        ++i;
      else if (c == '(')
        ++depth;
      else if (c == ')')
        --depth;
      continue;
    }
    if (comment) {
      if (c == '\r' || c == '\n') comment = false;
      continue;
    }
    if (c == '(')
      depth = 1;
    else if (c == '%')
      comment = true;
    else if (c == 's' && text.substr(i, 6) == "stream" && i + 6 <= to)
      return {Keyword::stream, i, false};
    else if (c == 'e' && text.substr(i, 6) == "endobj" && i + 6 <= to)
      return {Keyword::endobj, i, false};
  }
  return {Keyword::none, npos, depth > 0};
}

// As above, falling back to plain searches when a string runs off the end (a broken string must
// not swallow what follows it either).
KeywordHit dictionaryEnd(std::string_view text, std::size_t from, std::size_t to) {
  KeywordHit hit = keywordOutsideStrings(text, from, to);
  if (!hit.unterminatedString) return hit;
  // Cutting only the far end keeps the positions found here valid in the full text.
  const std::string_view window = text.substr(0, to);
  const std::size_t stream = findText(window, "stream", from);
  const std::size_t endobj = findText(window, "endobj", from);
  if (stream == npos && endobj == npos) return {};
  // Whichever keyword comes first wins, as it would in the string-aware scan.
  if (stream != npos && (endobj == npos || stream < endobj)) return {Keyword::stream, stream, false};
  return {Keyword::endobj, endobj, false};
}

// The first "/Length n" that is not the start of a reference "/Length n g R".
std::optional<std::int64_t> directLength(std::string_view dict) {
  // "/Length 20 /Filter" gives 20. "/Length 12 0 R" is passed over and the search goes on, and
  // "/Length1 20" is skipped because no space follows the key. Digits too large for 64 bits give
  // nothing, which sends objects() to its search for "endstream".
  for (std::size_t at = findText(dict, "/Length", 0); at != npos; at = findText(dict, "/Length", at + 1)) {
    std::size_t i = at + 7;
    const std::size_t spaceStart = i;
    while (i < dict.size() && isHeaderSpace(dict[i])) ++i;
    if (i == spaceStart) continue;
    const std::size_t digitsStart = i;
    while (i < dict.size() && isDigit(dict[i])) ++i;
    if (i == digitsStart) continue;
    const std::string_view digits = dict.substr(digitsStart, i - digitsStart);
    // A reference follows: spaces, a generation, spaces, "R".
    std::size_t j = i;
    const std::size_t s1 = j;
    while (j < dict.size() && isHeaderSpace(dict[j])) ++j;
    bool reference = false;
    if (j > s1) {
      const std::size_t g = j;
      while (j < dict.size() && isDigit(dict[j])) ++j;
      if (j > g) {
        const std::size_t s2 = j;
        while (j < dict.size() && isHeaderSpace(dict[j])) ++j;
        // All of space, digits, space and "R" must be present; a number followed by another number
        // alone is still a direct length.
        reference = j > s2 && j < dict.size() && dict[j] == 'R';
      }
    }
    if (reference) continue;
    return parseInteger(digits);
  }
  return std::nullopt;
}

// Requiring a line start is what keeps the "xref" inside "startxref" from being taken for a table.
bool isCrossReferenceLineStart(std::string_view text, std::size_t at) {
  return at == 0 || isLineTerminator(text[at - 1]);
}

// The end of an "xref" keyword line starting at `at`, or nothing.
std::optional<std::size_t> crossReferenceLineEnd(std::string_view text, std::size_t at) {
  // Blanks may follow the keyword, but other text on the line rejects it. The result normally
  // points at the line terminator, not past it; for "xref\r\n" it is the line feed. The table
  // reader then sees an empty first line and drops it.
  std::size_t i = at + 4;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i == text.size()) return i;
  if (text[i] == '\r') {
    if (i + 1 == text.size() || isLineTerminator(text[i + 1])) return i + 1;
    return i;
  }
  if (isLineTerminator(text[i])) return i;
  return std::nullopt;
}

// A comment is consumed up to its line end, which the next turn of the loop takes as whitespace.
// Afterwards p is at a token's first character or at the end.
void skipWhitespaceAndComments(std::size_t& p, std::string_view s) {
  while (p < s.size()) {
    if (s[p] == '%') {
      while (p < s.size() && s[p] != '\r' && s[p] != '\n') ++p;
    } else if (isPDFWhitespace(s[p])) {
      ++p;
    } else {
      return;
    }
  }
}

}  // namespace

std::vector<std::string> Unexamined::problems() const {
  std::vector<std::string> out;
  const auto text = [&](std::int64_t count, const char* unit, const char* ending) {
    // A count below 1 yields no message, so an empty list means nothing was counted. One gives "1
    // byte after ...", three gives "3 bytes after ...".
    if (count >= 1) out.push_back(std::to_string(count) + " " + unit + (count == 1 ? "" : "s") + ending);
  };
  text(trailingBytes, "byte", " after the end-of-file marker");
  text(unlistedObjects, "object", " not in the cross-reference table");
  text(unreachableObjects, "object", " the trailer does not reach");
  return out;
}

// Matches do not overlap: "aa" occurs twice in "aaaa", at 0 and 2.
std::size_t occurrences(std::string_view of, ByteView in) noexcept {
  const std::string_view text = textView(in);
  std::size_t count = 0;
  for (std::size_t at = findText(text, of, 0); at != npos; at = findText(text, of, at + of.size())) ++count;
  return count;
}

std::optional<std::pair<std::size_t, std::size_t>> lastRange(std::string_view of, ByteView in) noexcept {
  // rfind would report an empty needle at the very end of the data, so that case is answered
  // first.
  if (of.empty()) return std::nullopt;
  const std::size_t at = textView(in).rfind(of);
  if (at == npos) return std::nullopt;
  return std::pair{at, at + of.size()};
}

// A start at or past the end gives an empty view, since subspan may not be asked for a range
// beyond the data. The result shares the caller's bytes.
ByteView suffix(ByteView data, std::size_t from) noexcept {
  return from >= data.size() ? ByteView{} : data.subspan(from);
}

// Each found object runs from its number to the end of its "endobj", and the next search starts
// there, so spans ascend and never overlap. The stored text holds the part before "stream" or
// "endobj" and leaves stream data out.
std::vector<FoundObject> objects(std::string_view text) {
  std::vector<FoundObject> found;
  const std::size_t L = text.size();
  std::size_t position = 0;
  while (position < L) {
    const auto header = nextHeader(text, position);
    if (!header) break;
    const std::size_t T = header->end;
    const KeywordHit hit = dictionaryEnd(text, T, L);
    // A header with no closing keyword ahead is not recorded and ends the scan; the objects found
    // before it are still returned.
    if (hit.keyword == Keyword::none) break;
    FoundObject object;
    object.number = digitsValue(header->digits);
    object.offset = static_cast<std::int64_t>(header->offset);
    std::size_t resume = 0;
    if (hit.keyword == Keyword::endobj) {
      object.text = std::string(text.substr(T, hit.at - T));
      resume = hit.at + 6;
    } else {
      object.text = std::string(text.substr(T, hit.at - T));
      std::size_t start = hit.at + 6;
      // Accepts CR, LF or the pair after "stream", so that the length is counted from the first
      // data byte.
      if (start < L && text[start] == '\r') ++start;
      if (start < L && text[start] == '\n') ++start;
      std::size_t end = npos;
      // The stated length is used only if it fits in the remaining text. Otherwise the data is
      // taken to end at "endstream", or at the end of the text if there is none, in which case the
      // "endobj" search below fails too.
      if (const auto n = directLength(object.text); n && *n >= 0 && static_cast<std::uint64_t>(*n) <= L - start) {
        end = start + static_cast<std::size_t>(*n);
      } else {
        end = findText(text, "endstream", start);
        if (end == npos) end = L;
      }
      // Searching from the end of the data lets a stream contain the word "endobj". With data
      // starting at 100 and a length of 20, the search begins at 120.
      const std::size_t endobj = findText(text, "endobj", end);
      if (endobj == npos) break;
      resume = endobj + 6;
    }
    // Covers header, stream data and "endobj", so crossReferenceSections() can ignore anything
    // that looks like a table inside an object.
    object.length = static_cast<std::int64_t>(resume - header->offset);
    found.push_back(std::move(object));
    position = resume;
  }
  return found;
}

std::vector<CrossReferenceSection> crossReferenceSections(
    std::string_view text, const std::vector<std::pair<std::int64_t, std::int64_t>>& skipping) {
  // Spans come in file order from objects(); sorted again in case a caller's are not.
  std::vector<std::pair<std::int64_t, std::int64_t>> spans = skipping;
  std::sort(spans.begin(), spans.end());
  const auto insideSpan = [&](std::size_t at) {
    const auto p = static_cast<std::int64_t>(at);
    // Pairing the position with the largest length puts a span that starts exactly there before
    // the iterator. With spans (10, 5) and (40, 20), position 45 steps back to the second and lies
    // inside it, while 30 steps back to the first, which ends at 15.
    auto it = std::upper_bound(spans.begin(), spans.end(), std::pair{p, INT64_MAX});
    while (it != spans.begin()) {
      --it;
      if (it->first <= p && p < it->first + it->second) return true;
      if (it->first + it->second <= p) return false;
    }
    return false;
  };

  struct Match {
    std::size_t start, end;
  };
  std::vector<Match> matches;
  for (std::size_t at = findText(text, "xref", 0); at != npos; at = findText(text, "xref", at + 1)) {
    if (!isCrossReferenceLineStart(text, at)) continue;
    const auto end = crossReferenceLineEnd(text, at);
    if (!end || insideSpan(at)) continue;
    matches.push_back({at, *end});
  }

  std::vector<CrossReferenceSection> sections;
  std::size_t trailerSearch = 0, trailer = npos;
  for (std::size_t m = 0; m < matches.size(); ++m) {
    // Matches ascend, so a trailer already found serves every later table that ends before it.
    // With no trailer the end of the text stands in, and the search is not repeated.
    if (trailer == npos || trailer < matches[m].end) {
      trailerSearch = std::max(trailerSearch, matches[m].end);
      trailer = findText(text, "trailer", trailerSearch);
      if (trailer == npos) trailer = text.size();
      trailerSearch = trailer;
    }
    CrossReferenceSection section;
    section.trailerStart = static_cast<std::int64_t>(trailer);
    // A table also ends where the next one begins, which keeps the reading linear in the file.
    std::size_t tableEnd = trailer;
    if (m + 1 < matches.size()) tableEnd = std::min(tableEnd, matches[m + 1].start);
    // Capping the start at the table's end keeps the length below from wrapping.
    const std::size_t tableStart = std::min(matches[m].end, tableEnd);
    const std::string_view table = text.substr(tableStart, tableEnd - tableStart);
    // Counts the entries still owed by the current subsection. The line "0 3" sets it to 3, each
    // of the next three entries lowers it, and "0000000017 00000 n" also records offset 17. At
    // zero, a two-field line opens the next subsection.
    std::int64_t expected = 0;
    std::size_t i = 0;
    while (i < table.size()) {
      const std::size_t lineStart = i;
      while (i < table.size() && !isLineTerminator(table[i])) ++i;
      const std::string_view line = table.substr(lineStart, i - lineStart);
      if (i < table.size()) {
        // CR and LF together end one line.
        if (table[i] == '\r' && i + 1 < table.size() && table[i + 1] == '\n') ++i;
        ++i;
      }
      if (line.empty()) continue;
      const auto fields = split(line, ' ');
      if (expected > 0) {
        // A line too short or without a numeric offset is ignored and does not use up an entry.
        if (fields.size() >= 3) {
          if (const auto offset = parseInteger(fields[0])) {
            --expected;
            if (fields[2] == "n") section.inUseOffsets.push_back(*offset);
          }
        }
      } else if (fields.size() == 2) {
        const auto first = parseInteger(fields[0]);
        const auto count = parseInteger(fields[1]);
        if (first && count) expected = *count;
      }
    }
    sections.push_back(std::move(section));
  }
  return sections;
}

// For "5 0 R" the result holds 5; the generation is dropped and duplicates stay. Numbers that
// overflow are left out.
std::vector<std::int64_t> references(std::string_view text) {
  std::vector<std::int64_t> numbers;
  for (std::size_t at = text.find('R'); at != npos; at = text.find('R', at + 1)) {
    // Skips an "R" that starts a longer word, as in "/Root" or "/Resources".
    if (at + 1 < text.size() && isLetter(text[at + 1])) continue;
    const auto pair = numberPairBefore(text, at);
    if (!pair) continue;
    const std::int64_t n = digitsValue(pair->second);
    if (n >= 0) numbers.push_back(n);
  }
  return numbers;
}

// Reads one value at p, recursing through dictionary() and itself. On success p is just past the
// value; on failure it may stand anywhere, so callers give up instead of resuming. The depth limit
// bounds the call stack on deeply nested input.
std::optional<Value> value(int depth, std::size_t& p, std::string_view s) {
  skipWhitespaceAndComments(p, s);
  if (p >= s.size() || depth > maximumDepth) return std::nullopt;
  const char c = s[p];
  if (c == '(') {
    int count = 0;
    // The loop consumes the opening parenthesis itself, so the count starts from 1: "(a(b)c)" goes
    // 1, 2, 1, 0 and ends on the last character.
    while (p < s.size()) {
      const char d = s[p++];
      if (d == '\\') {
        if (p < s.size()) ++p;
      } else if (d == '(') {
        ++count;
      } else if (d == ')') {
        if (--count == 0) return Value::makeOther();
      }
    }
    return std::nullopt;
  }
  if (c == '/') {
    const std::size_t start = ++p;
    while (p < s.size() && !isDelimiter(s[p])) ++p;
    // The name is kept as spelled, without its slash: "/A#20B" becomes "A#20B", and a lone "/"
    // gives an empty name.
    return Value::makeName(std::string(s.substr(start, p - start)));
  }
  if (c == '<') {
    if (p + 1 < s.size() && s[p + 1] == '<') {
      if (!dictionary(depth + 1, p, s)) return std::nullopt;
      return Value::makeOther();
    }
    // The contents of a hexadecimal string are not checked. Without a closing ">" the rest of the
    // text is consumed, and an enclosing array or dictionary then fails for want of its own end.
    const std::size_t close = s.find('>', p);
    p = close == npos ? s.size() : close + 1;
    return Value::makeOther();
  }
  if (c == '[') {
    ++p;
    std::vector<Value> elements;
    for (;;) {
      skipWhitespaceAndComments(p, s);
      if (p >= s.size()) return std::nullopt;
      if (s[p] == ']') {
        ++p;
        return Value::makeArray(std::move(elements));
      }
      // A reference is not joined into one value: "[5 0 R]" gives the numbers 5 and 0 and one
      // other value.
      auto element = value(depth + 1, p, s);
      if (!element) return std::nullopt;
      elements.push_back(std::move(*element));
    }
  }
  const std::size_t start = p;
  while (p < s.size() && !isDelimiter(s[p])) ++p;
  const std::string_view token = s.substr(start, p - start);
  // A stray delimiter such as ")" or "}" leaves the token empty with p unmoved. Failing here keeps
  // the array loop from reading the same character forever.
  if (token.empty()) return std::nullopt;
  if (const auto n = parseInteger(token)) return Value::makeNumber(*n);
  // Restricting the characters first keeps out forms strtod would accept, such as "inf", "0x1" or
  // "1e5". An integer too large for 64 bits passes and is reported as a real.
  const bool numeric =
      std::all_of(token.begin(), token.end(), [](char t) { return isDigit(t) || t == '+' || t == '-' || t == '.'; });
  if (numeric) {
    // strtod needs a terminated string, which a view does not promise. It must also use the whole
    // token, so "1.2.3" is not a real.
    const std::string copy(token);
    char* end = nullptr;
    errno = 0;
    (void)std::strtod(copy.c_str(), &end);
    if (end == copy.c_str() + copy.size()) return Value::makeReal();
  }
  return Value::makeOther();
}

// Expects p no greater than the size of s, or substr would throw. Returns a dictionary only when
// its closing ">>" is read; partial contents are discarded.
std::optional<Dictionary> dictionary(int depth, std::size_t& p, std::string_view s) {
  if (depth > maximumDepth) return std::nullopt;
  skipWhitespaceAndComments(p, s);
  if (s.substr(p, 2) != "<<") return std::nullopt;
  p += 2;
  Dictionary out;
  for (;;) {
    skipWhitespaceAndComments(p, s);
    if (p >= s.size()) return std::nullopt;
    if (s.substr(p, 2) == ">>") {
      p += 2;
      return out;
    }
    if (s[p] == '>') return std::nullopt;
    auto key = value(depth, p, s);
    if (!key || key->kind != Value::Kind::name) return std::nullopt;
    auto v = value(depth, p, s);
    if (!v) return std::nullopt;
    // When a key is repeated, the last value replaces the earlier ones.
    out[key->name] = std::move(*v);
  }
}

// Nothing means the object is not a linearization dictionary; an empty list means it is one
// without a usable "H" array. The caller exempts the first object in either of the latter cases.
// "/H [600 50 900 20]" gives 600 and 900.
std::optional<std::vector<std::int64_t>> hintStreamOffsets(std::string_view firstObject) {
  const std::string_view window = firstObject.substr(0, std::min(firstObject.size(), windowBytes));
  std::size_t p = 0;
  const auto dict = dictionary(0, p, window);
  if (!dict) return std::nullopt;
  const auto linearized = dict->find("Linearized");
  if (linearized == dict->end() ||
      (linearized->second.kind != Value::Kind::number && linearized->second.kind != Value::Kind::real))
    return std::nullopt;
  std::vector<std::int64_t> offsets;
  const auto hints = dict->find("H");
  if (hints == dict->end() || hints->second.kind != Value::Kind::array) return offsets;
  const auto& elements = hints->second.array;
  const bool allNumbers =
      std::all_of(elements.begin(), elements.end(), [](const Value& v) { return v.kind == Value::Kind::number; });
  if (!allNumbers || elements.size() < 2 || elements.size() % 2 != 0) return offsets;
  for (std::size_t i = 0; i < elements.size(); i += 2) offsets.push_back(elements[i].number);
  return offsets;
}

// The trailing bytes are settled first, because the later early returns leave the object counts
// unjudged but keep that figure.
Unexamined unexamined(ByteView data) noexcept {
  Unexamined result;
  try {
    const std::string_view text = textView(data);
    if (const std::size_t eof = text.rfind("%%EOF"); eof != npos) {
      // Counts from the last marker. A single line ending after it is allowed for and gives no
      // count; two line feeds count as 2 bytes.
      const std::string_view after = text.substr(eof + 5);
      if (!(after.empty() || after == "\n" || after == "\r\n" || after == "\r"))
        result.trailingBytes = static_cast<std::int64_t>(after.size());
    }
    const auto found = objects(text);
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    spans.reserve(found.size());
    for (const auto& o : found) spans.emplace_back(o.offset, o.length);
    const auto sections = crossReferenceSections(text, spans);
    // Without a classic table there is nothing to compare the objects with, so none is called
    // unlisted.
    if (sections.empty()) return result;

    // Trailer texts run to the next "startxref"; those that share an end nest inside the longest,
    // so each distinct end is read once.
    std::map<std::size_t, std::size_t> trailerByEnd;  // end -> earliest start
    // Trailer starts never decrease, so one forward search serves every section that shares it.
    std::size_t searchedFrom = 0, nextStartxref = npos;
    bool searched = false;
    for (const auto& section : sections) {
      const auto start = static_cast<std::size_t>(section.trailerStart);
      // The last hit is reused while it is not before this trailer, and a search that found
      // nothing stays valid for later starts.
      if (!searched || (nextStartxref != npos && nextStartxref < start) || start < searchedFrom) {
        nextStartxref = findText(text, "startxref", start);
        searchedFrom = start;
        searched = true;
      }
      const std::size_t end = nextStartxref == npos ? text.size() : nextStartxref;
      // Trailers starting at 500 and 900 that both run to a "startxref" at 1200 become the single
      // text from 500 to 1200.
      auto [it, inserted] = trailerByEnd.emplace(end, start);
      if (!inserted) it->second = std::min(it->second, start);
    }
    std::vector<std::string_view> trailers;
    for (const auto& [end, start] : trailerByEnd) trailers.push_back(text.substr(start, end - start));
    for (const auto trailer : trailers) {
      // This key points to a cross-reference stream with further entries, so the tables read here
      // are not the full listing and the objects are left unjudged.
      if (findText(trailer, "/XRefStm", 0) != npos) return result;
    }
    for (const auto& o : found) {
      // Object streams hold objects without "obj" headers of their own, and cross-reference
      // streams list offsets outside the tables. In either case the comparisons below would
      // miscount.
      if (o.text.find("/ObjStm") != npos || o.text.find("/XRef") != npos) return result;
    }

    // Offsets from every section are pooled, so an object replaced by a later update still counts
    // as listed through its older table.
    std::unordered_set<std::int64_t> listed;
    for (const auto& section : sections) listed.insert(section.inUseOffsets.begin(), section.inUseOffsets.end());
    for (const auto& o : found) {
      if (!listed.contains(o.offset)) ++result.unlistedObjects;
    }

    std::unordered_map<std::int64_t, std::vector<std::int64_t>> referencesOf;
    for (const auto& o : found) {
      auto refs = references(o.text);
      // A number can occur in several revisions; their references are merged, so whatever any copy
      // points to counts as reachable from it.
      auto& list = referencesOf[o.number];
      list.insert(list.end(), refs.begin(), refs.end());
    }
    std::unordered_set<std::int64_t> reachable;
    std::vector<std::int64_t> stack;
    for (const auto trailer : trailers) {
      const auto refs = references(trailer);
      stack.insert(stack.end(), refs.begin(), refs.end());
    }
    while (!stack.empty()) {
      const std::int64_t n = stack.back();
      stack.pop_back();
      // A number already seen is not expanded again, which ends the walk on cycles such as a page
      // and its parent naming each other.
      if (!reachable.insert(n).second) continue;
      if (const auto it = referencesOf.find(n); it != referencesOf.end())
        stack.insert(stack.end(), it->second.begin(), it->second.end());
    }

    std::optional<std::vector<std::int64_t>> hints;
    if (!found.empty()) hints = hintStreamOffsets(found.front().text);
    std::unordered_set<std::int64_t> hintSet;
    if (hints) hintSet.insert(hints->begin(), hints->end());
    std::unordered_set<std::int64_t> unreachable;
    for (std::size_t i = 0; i < found.size(); ++i) {
      const auto& o = found[i];
      // Already counted as unlisted above; the two counts never include the same copy.
      if (!listed.contains(o.offset)) continue;
      // The linearization dictionary is found by being first in the file, not through a reference,
      // so its being unreached means nothing.
      if (i == 0 && hints) continue;
      // Hint streams are likewise located by the offsets in that dictionary.
      if (hintSet.contains(o.offset)) continue;
      // Collecting numbers in a set counts several listed copies of one object once, whereas the
      // unlisted count goes by copy.
      if (!reachable.contains(o.number)) unreachable.insert(o.number);
    }
    result.unreachableObjects = static_cast<std::int64_t>(unreachable.size());
    // Set last, after both counts are complete, so a caller can tell a true zero from objects that
    // were not judged.
    result.objectsJudged = true;
    return result;
  } catch (...) {
    // Only memory exhaustion can land here: nothing judged, the trailing bytes still stand.
    result.unlistedObjects = 0;
    result.unreachableObjects = 0;
    result.objectsJudged = false;
    return result;
  }
}

// Gives the text between "obj" and the first "stream" or "endobj", read from at most windowBytes.
// If no end is found in the window, the text is cut there; if "obj" is absent, the whole window is
// returned. An offset outside the data gives an empty string.
std::string objectText(std::int64_t offset, ByteView data) {
  if (offset < 0 || static_cast<std::uint64_t>(offset) >= data.size()) return {};
  const std::string_view all = textView(data);
  const auto start = static_cast<std::size_t>(offset);
  const std::string_view window = all.substr(start, std::min(windowBytes, all.size() - start));
  const std::size_t obj = findText(window, "obj", 0);
  if (obj == npos) return std::string(window);
  const std::size_t from = obj + 3;
  const KeywordHit hit = dictionaryEnd(window, from, window.size());
  const std::size_t to = hit.keyword == Keyword::none ? window.size() : hit.at;
  return std::string(window.substr(from, to - from));
}

// Covers the first subsection of the table that the last "startxref" points to, then the last
// trailer. False is returned before any visit has been made. The views passed to visit refer to
// temporary strings, so a callback must copy what it wants to keep.
bool forEachObjectDictionary(ByteView data, const std::function<void(std::string_view)>& visit) {
  const std::string_view text = textView(data);
  const std::size_t startxref = text.rfind("startxref");
  if (startxref == npos) return false;
  std::size_t i = startxref + 9;
  while (i < text.size() && isASCIIWhitespace(text[i])) ++i;
  const std::size_t pieceStart = i;
  while (i < text.size() && !isASCIIWhitespace(text[i])) ++i;
  const auto K = parseInteger(text.substr(pieceStart, i - pieceStart));
  if (!K || *K < 0 || static_cast<std::uint64_t>(*K) >= data.size()) return false;

  // Lines end at a line feed that does not follow a carriage return (such a pair is one character
  // of the text and ends no line).
  std::size_t p = static_cast<std::size_t>(*K);
  // "a\r\nb\nc" gives the lines "a\r\nb" and "c". After the last line p is set one past the size,
  // which tells the end apart from a text ending in a line feed, where one empty line remains.
  const auto nextLine = [&]() -> std::optional<std::string_view> {
    if (p > text.size()) return std::nullopt;
    std::size_t q = p;
    for (;;) {
      q = text.find('\n', q);
      if (q == npos) {
        const std::string_view line = text.substr(p);
        p = text.size() + 1;
        return line;
      }
      if (q > p && text[q - 1] == '\r') {
        ++q;
        continue;
      }
      const std::string_view line = text.substr(p, q - p);
      p = q + 1;
      return line;
    }
  };
  const auto first = nextLine();
  if (!first || *first != "xref") return false;
  const auto second = nextLine();
  if (!second) return false;
  const auto head = split(*second, ' ');
  if (head.size() != 2) return false;
  const auto R = parseInteger(head[1]);
  if (!R || *R < 0) return false;

  // The whole table is read before any object is visited, so a table that turns out unreadable
  // has shown nothing; the offsets cost less than the entries that list them.
  std::vector<std::int64_t> offsets;
  // The count comes from the file, so no memory is reserved for it; a count larger than the table
  // runs out of lines and returns false.
  for (std::int64_t entry = 0; entry < *R; ++entry) {
    const auto line = nextLine();
    if (!line) return false;
    const auto fields = split(*line, ' ');
    if (fields.size() < 3) return false;
    // The entry in first place is skipped whatever its type, since entry 0 heads the list of free
    // objects. Both kinds of skipped entry must still have three fields.
    if (entry == 0 || fields[2] == "f") continue;
    const auto offset = parseInteger(fields[0]);
    // One in-use offset outside the data rejects the whole table.
    if (!offset || *offset < 0 || static_cast<std::uint64_t>(*offset) >= data.size()) return false;
    offsets.push_back(*offset);
  }
  // One window at a time: however many entries a table lists, no more than one is held.
  for (const auto offset : offsets) visit(objectText(offset, data));
  if (const std::size_t trailer = text.rfind("trailer"); trailer != npos) {
    std::string_view after = text.substr(trailer + 7);
    // The trailer text is cut at its first ">" and one is put back: "trailer <</Size 5>>" is
    // visited as " <</Size 5>".
    if (const std::size_t gt = after.find('>'); gt != npos) after = after.substr(0, gt);
    visit(std::string(after) + ">");
  }
  return true;
}

// Copies each visited text, in table order with the trailer last, so the whole set is in memory at
// once; forEachObjectDictionary holds one at a time.
std::optional<std::vector<std::string>> objectDictionaries(ByteView data) {
  std::vector<std::string> texts;
  if (!forEachObjectDictionary(data, [&](std::string_view text) { texts.emplace_back(text); })) return std::nullopt;
  return texts;
}

// Returns the raw contents of each "(...)" that follows the key, with only whitespace between. The
// first unescaped ")" ends a string, and backslashes are kept: "(a\)b)" gives "a\)b".
std::vector<std::string> literalStrings(std::string_view key, std::string_view text) {
  std::vector<std::string> out;
  if (key.empty()) return out;
  const auto isSpace = [](char c) { return isASCIIWhitespace(c) || c == '\x85' || c == '\xA0'; };
  const auto endsLine = [](char c) { return c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  std::size_t at = findText(text, key, 0);
  while (at != npos) {
    std::size_t i = at + key.size();
    while (i < text.size() && isSpace(text[i])) ++i;
    bool matched = false;
    if (i < text.size() && text[i] == '(') {
      const std::size_t start = ++i;
      while (i < text.size()) {
        if (text[i] == ')') {
          out.emplace_back(text.substr(start, i - start));
          matched = true;
          ++i;
          break;
        }
        if (text[i] == '\\') {
          // A backslash before a line end, or as the last character, abandons this string and
          // nothing is added for it.
          if (i + 1 >= text.size() || endsLine(text[i + 1])) break;
          i += 2;
        } else {
          ++i;
        }
      }
    }
    // After a match the search resumes past the closing parenthesis, so a key spelled inside the
    // string is not matched; otherwise it moves on by one character.
    at = findText(text, key, matched ? i : at + 1);
  }
  return out;
}

// A name must start with a letter and ends at the first character that is neither letter nor
// digit: "/Font1+X" gives "Font1" and "/1a" gives nothing. Order and duplicates are kept.
std::vector<std::string> names(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t at = text.find('/'); at != npos; at = text.find('/', at + 1)) {
    std::size_t i = at + 1;
    if (i >= text.size() || !isLetter(text[i])) continue;
    while (i < text.size() && (isLetter(text[i]) || isDigit(text[i]))) ++i;
    out.emplace_back(text.substr(at + 1, i - at - 1));
    // Stepping back by one makes the next search begin right after the name, so in "/A/B" the
    // second slash is still found.
    at = i - 1;
  }
  return out;
}

// Matches one exact spelling: a single space in the type entry and a bare line feed after "stream"
// and before "endstream". The bytes between are returned as stored, with no filter applied.
std::optional<std::string> metadataStream(ByteView data) {
  const std::string_view text = textView(data);
  const std::size_t type = findText(text, "/Type /Metadata", 0);
  if (type == npos) return std::nullopt;
  const std::size_t stream = findText(text, "stream\n", type);
  if (stream == npos) return std::nullopt;
  const std::size_t start = stream + 7;
  const std::size_t end = findText(text, "\nendstream", start);
  if (end == npos) return std::nullopt;
  return std::string(text.substr(start, end - start));
}

// "<dc:title>" adds "dc:title". Closing tags and "<?" instructions fail at once because no letter
// follows the "<". Both parts must consist of letters alone, and the set removes repeats.
std::set<std::string> xmpElementNames(std::string_view text) {
  std::set<std::string> out;
  const auto isXMLSpace = [](char c) { return isASCIIWhitespace(c) || c == '\x85' || c == '\xA0'; };
  for (std::size_t at = text.find('<'); at != npos; at = text.find('<', at + 1)) {
    std::size_t i = at + 1;
    const std::size_t prefix = i;
    while (i < text.size() && isLetter(text[i])) ++i;
    if (i == prefix || i >= text.size() || text[i] != ':') continue;
    const std::size_t local = ++i;
    while (i < text.size() && isLetter(text[i])) ++i;
    // A tag cut off by the end of the text is not counted, since its name may be incomplete.
    if (i == local || i >= text.size()) continue;
    if (text[i] == '>' || text[i] == '/' || isXMLSpace(text[i])) out.emplace(text.substr(at + 1, i - at - 1));
  }
  return out;
}

}  // namespace calverin::kit::PDFContainerReader
