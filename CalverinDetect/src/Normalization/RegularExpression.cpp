#include "calverin/detect/Normalization/RegularExpression.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <unicode/uchar.h>
#include <unicode/uregex.h>

namespace calverin::detect {

namespace {

constexpr std::string_view kAsciiBoundary = "(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))";

std::mutex& cacheLock() {
  static std::mutex m;
  return m;
}

std::unordered_map<std::string, std::shared_ptr<const RegularExpression>>& cache() {
  static std::unordered_map<std::string, std::shared_ptr<const RegularExpression>> c;
  return c;
}

bool isGroupUnit(const icu::UnicodeString& text, int32_t pos) {
  if (pos < 0 || pos >= text.length()) return false;
  const char16_t u = text.charAt(pos);
  if (u >= 0xD800 && u <= 0xDFFF) return true;
  return (U_GET_GC_MASK(u) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// A UTF-16 range converts to a range of the string unless it splits a surrogate pair.
bool converts(const icu::UnicodeString& text, int32_t start, int32_t end) {
  auto splits = [&](int32_t p) {
    return p > 0 && p < text.length() && U16_IS_LEAD(text.charAt(p - 1)) && U16_IS_TRAIL(text.charAt(p));
  };
  return !splits(start) && !splits(end);
}

}  // namespace

namespace {

// Before something that can only start with an ASCII word character, the two-sided boundary is
// just "no word character before": one look-behind, which lets the matcher skip straight to
// candidate starts instead of trying the alternation at every position.
constexpr std::string_view kWordStartBoundary = "(?<![A-Za-z0-9_])";

bool isAsciiWord(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Case folding and free-spacing change what a literal matches: no simplification under them.
bool allowsStartAnalysis(std::string_view pattern, uint32_t flags) {
  if ((flags & (UREGEX_CASE_INSENSITIVE | UREGEX_COMMENTS)) != 0) return false;
  for (size_t i = 0; i + 2 < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      ++i;
      continue;
    }
    if (pattern[i] != '(' || pattern[i + 1] != '?') continue;
    for (size_t j = i + 2; j < pattern.size(); ++j) {
      const char c = pattern[j];
      if (c == 'i' || c == 'x') return false;
      if (!((c >= 'a' && c <= 'z') || c == '-')) break;
    }
  }
  return true;
}

// The end of the bracket expression at `pos` when every character it admits is an ASCII word
// character; none otherwise (negation, nesting, escapes, set operations).
std::optional<size_t> asciiWordClassEnd(std::string_view pattern, size_t pos) {
  size_t i = pos + 1;
  if (i >= pattern.size() || pattern[i] == '^' || pattern[i] == ']') return std::nullopt;
  while (i < pattern.size() && pattern[i] != ']') {
    const char c = pattern[i];
    if (!isAsciiWord(c)) return std::nullopt;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      const char last = pattern[i + 2];
      const bool sameKind = (c >= 'a' && c <= 'z' && last >= 'a' && last <= 'z' && c <= last) ||
                            (c >= 'A' && c <= 'Z' && last >= 'A' && last <= 'Z' && c <= last) ||
                            (c >= '0' && c <= '9' && last >= '0' && last <= '9' && c <= last);
      if (!sameKind) return std::nullopt;
      i += 3;
    } else {
      ++i;
    }
  }
  if (i >= pattern.size()) return std::nullopt;
  return i + 1;
}

// One walk over the pattern from `from`, as the matcher reads it: escapes and bracket expressions
// are passed over (a ']' first in one, after any '^', is a member) and groups are counted.
struct GroupWalk {
  std::optional<size_t> close;  // the ')' that closes the group `from` stands in
  bool balanced = false;        // when there is none: the pattern ended outside every group and bracket
};

GroupWalk walkGroup(std::string_view pattern, size_t from, std::vector<size_t>* alternatives = nullptr) {
  int depth = 0;
  bool inClass = false;
  for (size_t i = from; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      ++i;
    } else if (inClass) {
      if (c == ']') inClass = false;
    } else if (c == '[') {
      inClass = true;
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') ++i;
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') ++i;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) return {i, false};
      --depth;
    } else if (c == '|' && depth == 0 && alternatives != nullptr) {
      // The start of the next top-level alternative.
      alternatives->push_back(i + 1);
    }
  }
  return {std::nullopt, depth == 0 && !inClass};
}

// The position after the group that opens at `pos`, and the starts of its top-level
// alternatives; none for look-arounds, named groups and anything unbalanced.
std::optional<size_t> groupAlternatives(std::string_view pattern, size_t pos, std::vector<size_t>& starts) {
  size_t body = pos + 1;
  if (body < pattern.size() && pattern[body] == '?') {
    if (body + 1 >= pattern.size() || pattern[body + 1] != ':') return std::nullopt;
    body += 2;
  }
  starts.push_back(body);
  const auto close = walkGroup(pattern, body, &starts).close;
  if (!close) return std::nullopt;
  return *close + 1;
}

// Whether every match of the pattern from `pos` on must begin with an ASCII word character.
bool startsWithAsciiWord(std::string_view pattern, size_t pos, int depth = 0) {
  if (pos >= pattern.size() || depth > 8) return false;
  std::optional<size_t> end;
  const char c = pattern[pos];
  if (isAsciiWord(c)) {
    end = pos + 1;
  } else if (c == '[') {
    end = asciiWordClassEnd(pattern, pos);
  } else if (c == '(') {
    std::vector<size_t> starts;
    end = groupAlternatives(pattern, pos, starts);
    if (end) {
      for (size_t start : starts) {
        if (!startsWithAsciiWord(pattern, start, depth + 1)) return false;
      }
    }
  }
  if (!end) return false;
  // The element must be taken at least once.
  if (*end < pattern.size()) {
    const char q = pattern[*end];
    if (q == '?' || q == '*') return false;
    if (q == '{' && *end + 1 < pattern.size() && pattern[*end + 1] == '0') return false;
  }
  return true;
}

// The repeat bounds of an expression of the form \b\d(?:[ \-]{0,2}\d){m,n}(?!\d), compiled
// without flags; none for anything else.
std::optional<std::pair<int, int>> digitGroupsOf(std::string_view pattern, uint32_t flags) {
  constexpr std::string_view head = R"(\b\d(?:[ \-]{0,2}\d){)";
  constexpr std::string_view tail = R"(}(?!\d))";
  if (flags != 0 || pattern.size() <= head.size() + tail.size() || !pattern.starts_with(head) ||
      !pattern.ends_with(tail))
    return std::nullopt;
  const std::string_view bounds = pattern.substr(head.size(), pattern.size() - head.size() - tail.size());
  const size_t comma = bounds.find(',');
  if (comma == std::string_view::npos || comma == 0 || comma + 1 >= bounds.size() || bounds.size() > 7)
    return std::nullopt;
  int low = 0, high = 0;
  for (size_t i = 0; i < bounds.size(); ++i) {
    if (i == comma) continue;
    if (bounds[i] < '0' || bounds[i] > '9') return std::nullopt;
    (i < comma ? low : high) = (i < comma ? low : high) * 10 + (bounds[i] - '0');
  }
  if (low < 1 || high < low) return std::nullopt;
  return std::make_pair(low, high);
}

// How many decimal digits in a row every match of the pattern holds (0 when none is certain):
// each top-level alternative has a \d{n} (or \d, \d+, \d{n,m}) outside every group and bracket
// expression; the fewest over the alternatives of the longest such run in each. Free spacing
// (comments could hide a "\d") and quoting are not analysed.
int requiredDigitRun(std::string_view pattern, uint32_t flags) {
  if ((flags & (UREGEX_COMMENTS | UREGEX_LITERAL)) != 0) return 0;
  if (pattern.find("\\Q") != std::string_view::npos) return 0;
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      ++i;
      continue;
    }
    if (pattern[i] == '(' && pattern[i + 1] == '?')
      for (size_t j = i + 2; j < pattern.size() && ((pattern[j] >= 'a' && pattern[j] <= 'z') || pattern[j] == '-'); ++j)
        if (pattern[j] == 'x') return 0;
  }
  // The least number of times the element ending before `q` is taken, by the quantifier at `q`.
  auto leastRepeats = [&](size_t q) {
    if (q >= pattern.size()) return 1;
    const char c = pattern[q];
    if (c == '?' || c == '*') return 0;
    if (c != '{') return 1;
    int n = 0;
    size_t k = q + 1;
    for (; k < pattern.size() && pattern[k] >= '0' && pattern[k] <= '9' && n < 1000; ++k)
      n = n * 10 + (pattern[k] - '0');
    if (k == q + 1 || k >= pattern.size() || (pattern[k] != '}' && pattern[k] != ',')) return 0;
    return n;
  };
  int depth = 0;
  int classDepth = 0;
  int alternativeRun = 0;  // the longest certain run in the current alternative
  int fewest = -1;         // over the alternatives so far
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      if (i + 1 >= pattern.size()) return 0;
      if (pattern[i + 1] == 'd' && depth == 0 && classDepth == 0)
        alternativeRun = std::max(alternativeRun, leastRepeats(i + 2));
      ++i;
      continue;
    }
    if (classDepth > 0) {
      if (c == '[')
        ++classDepth;
      else if (c == ']')
        --classDepth;
      continue;
    }
    if (c == '[') {
      classDepth = 1;
      if (i + 1 < pattern.size() && pattern[i + 1] == ']')
        ++i;  // a leading ']' is a member
      else if (i + 2 < pattern.size() && pattern[i + 1] == '^' && pattern[i + 2] == ']')
        i += 2;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth < 0) return 0;
    } else if (c == '|' && depth == 0) {
      fewest = fewest < 0 ? alternativeRun : std::min(fewest, alternativeRun);
      alternativeRun = 0;
    }
  }
  if (depth != 0 || classDepth != 0) return 0;
  return fewest < 0 ? alternativeRun : std::min(fewest, alternativeRun);
}

// Whether the text holds `run` decimal digits (code points of any script) in a row.
bool holdsDigitRun(const icu::UnicodeString& text, int run) {
  const char16_t* p = text.getBuffer();
  if (p == nullptr) return false;
  const int32_t n = text.length();
  int current = 0;
  for (int32_t i = 0; i < n;) {
    const char16_t u = p[i];
    bool digit;
    if (u < 0x80) {
      digit = u >= u'0' && u <= u'9';
      ++i;
    } else {
      UChar32 c;
      U16_NEXT(p, i, n, c);
      digit = u_isdigit(c);
    }
    current = digit ? current + 1 : 0;
    if (current >= run) return true;
  }
  return false;
}

// Whether the native digit-group search gives what the matcher gives on `text`: only ASCII
// digits are decimal digits in it and it holds no surrogate.
bool plainDigitsOnly(const icu::UnicodeString& text) {
  const char16_t* p = text.getBuffer();
  if (p == nullptr) return false;
  for (int32_t i = 0; i < text.length(); ++i) {
    const char16_t u = p[i];
    if (u < 0x80) continue;
    if (U16_IS_SURROGATE(u) || u_isdigit(u)) return false;
  }
  return true;
}

// Boundaries are tried one by one when at most one unit in this many starts a candidate.
constexpr size_t kSparseStarts = 3;
constexpr size_t kSparseSlack = 1024;

bool asciiDigit(char16_t u) { return u >= u'0' && u <= u'9'; }
bool asciiWordUnit(char16_t u) { return u < 0x80 && isAsciiWord(static_cast<char>(u)); }

// The end of the match of \b\d(?:[ \-]{0,2}\d){low,high}(?!\d) that starts at `start` and lies
// before `limit`; the look-behind and look-ahead see the whole text (transparent bounds). Digits
// and separators are disjoint, so the chain of digits is unique and the matcher's backtracking
// reduces to taking the most groups whose last digit is not followed by another.
std::optional<int32_t> digitGroupsAt(const char16_t* t, int32_t length, int32_t start, int32_t limit, int low,
                                     int high) {
  if (start >= limit || !asciiDigit(t[start])) return std::nullopt;
  if (start > 0 && asciiWordUnit(t[start - 1])) return std::nullopt;
  int32_t ends[64];
  int count = 0;  // groups after the first digit
  int32_t end = start + 1;
  ends[0] = end;
  while (count < high) {
    int32_t k = 0;
    while (k < 3 && end + k < limit && (t[end + k] == u' ' || t[end + k] == u'-')) ++k;
    if (k > 2 || end + k >= limit || !asciiDigit(t[end + k])) break;
    end += k + 1;
    ends[++count] = end;
  }
  for (int m = count; m >= low; --m) {
    const int32_t e = ends[m];
    if (e < length && asciiDigit(t[e])) continue;
    return e;
  }
  return std::nullopt;
}

// The position after the look-behinds that stand at `pos` (they take no text, so a match still
// starts where they stand); `pos` itself when none does or one is unbalanced.
size_t pastLookBehinds(std::string_view pattern, size_t pos) {
  while (pattern.substr(pos, 4) == "(?<!" || pattern.substr(pos, 4) == "(?<=") {
    const auto close = walkGroup(pattern, pos + 1).close;
    if (!close) return pos;
    pos = *close + 1;
  }
  return pos;
}

// The kinds of unit (WordBoundaries::Kind bits) the element at `pos` can begin a match with:
// `any` when it is not analysed or can be taken zero times.
uint8_t firstUnitKinds(std::string_view pattern, size_t pos, int depth = 0) {
  constexpr uint8_t any = WordBoundaries::any;
  if (pos >= pattern.size() || depth > 8) return any;
  auto kindOf = [](char c) -> uint8_t {
    if (c >= '0' && c <= '9') return WordBoundaries::digit;
    if (c >= 'A' && c <= 'Z') return WordBoundaries::upper;
    if (c >= 'a' && c <= 'z') return WordBoundaries::lower;
    if (c == '_') return WordBoundaries::underscore;
    return any;
  };
  uint8_t kinds = 0;
  size_t end = 0;
  const char c = pattern[pos];
  if (isAsciiWord(c)) {
    kinds = kindOf(c);
    end = pos + 1;
  } else if (c == '\\' && pos + 1 < pattern.size() && pattern[pos + 1] == 'd') {
    // Decimal digits of other scripts are units of another kind.
    kinds = WordBoundaries::digit | WordBoundaries::nonAscii;
    end = pos + 2;
  } else if (c == '[') {
    const auto classEnd = asciiWordClassEnd(pattern, pos);
    if (!classEnd) return any;
    // Such a class holds word characters and ranges only, and a range's ends share a kind.
    for (size_t i = pos + 1; i + 1 < *classEnd; ++i)
      if (pattern[i] != '-') kinds |= kindOf(pattern[i]);
    end = *classEnd;
  } else if (c == '(') {
    std::vector<size_t> starts;
    const auto groupEnd = groupAlternatives(pattern, pos, starts);
    if (!groupEnd) return any;
    for (size_t start : starts) kinds |= firstUnitKinds(pattern, start, depth + 1);
    end = *groupEnd;
  } else {
    return any;
  }
  if (end < pattern.size()) {
    const char q = pattern[end];
    if (q == '?' || q == '*') return any;
    if (q == '{' && end + 1 < pattern.size() && pattern[end + 1] == '0') return any;
  }
  return kinds;
}

// When every top-level alternative of the pattern begins with \b (made an ASCII boundary), every
// match starts at an ASCII word boundary: the kinds of unit it can start with; 0 otherwise. Case
// folding (under which [A-Z] takes in the Kelvin sign), free spacing and quoting are not analysed.
uint8_t boundaryStartsOf(std::string_view pattern, uint32_t flags) {
  if (!allowsStartAnalysis(pattern, flags) || (flags & UREGEX_LITERAL) != 0) return 0;
  if (pattern.find("\\Q") != std::string_view::npos) return 0;
  // The whole pattern walks as the body of a group that is never closed.
  std::vector<size_t> starts{0};
  if (!walkGroup(pattern, 0, &starts).balanced) return 0;
  uint8_t kinds = 0;
  for (size_t start : starts) {
    start = pastLookBehinds(pattern, start);
    if (pattern.substr(start, 2) != "\\b") return 0;
    const size_t next = pastLookBehinds(pattern, start + 2);
    if (next < pattern.size() &&
        (pattern[next] == '?' || pattern[next] == '*' || pattern[next] == '{' || pattern[next] == '+'))
      return 0;
    kinds |= firstUnitKinds(pattern, next);
  }
  return kinds;
}

}  // namespace

namespace {

// Calls `visit(position, kind)` at each ASCII word boundary of `text` in order, while it returns true.
template <typename Visit>
void eachBoundary(const icu::UnicodeString& text, Visit&& visit) {
  const char16_t* p = text.getBuffer();
  const int32_t length = text.length();
  if (p == nullptr) return;
  bool before = false;
  for (int32_t i = 0; i <= length; ++i) {
    const char16_t u = i < length ? p[i] : u' ';
    const bool word = asciiWordUnit(u);
    if (word != before) {
      uint8_t kind = WordBoundaries::other;
      if (i < length) {
        if (u >= u'0' && u <= u'9')
          kind = WordBoundaries::digit;
        else if (u >= u'A' && u <= u'Z')
          kind = WordBoundaries::upper;
        else if (u >= u'a' && u <= u'z')
          kind = WordBoundaries::lower;
        else if (u == u'_')
          kind = WordBoundaries::underscore;
        else if (u >= 0x80)
          kind = WordBoundaries::nonAscii;
      }
      if (!visit(i, kind)) return;
    }
    before = word;
  }
}

// The caller's lease when it is one of `re`, pointed at `text`; otherwise a new one held in `own`.
RegularExpression::Lease& leaseFor(const RegularExpression& re, const icu::UnicodeString& text,
                                   RegularExpression::Lease* given, std::optional<RegularExpression::Lease>& own) {
  if (given != nullptr && &given->owner() == &re) {
    given->reset(text);
    return *given;
  }
  own.emplace(re, text);
  return *own;
}

}  // namespace

WordBoundaries::WordBoundaries(const icu::UnicodeString& text) : length_(text.getBuffer() ? text.length() : 0) {
  eachBoundary(text, [this](int32_t position, uint8_t kind) {
    boundaries_.push_back({position, kind});
    return true;
  });
}

std::string RegularExpression::replacingWordBoundaries(std::string_view pattern, uint32_t flags) {
  const bool analyse = allowsStartAnalysis(pattern, flags);
  std::string out;
  out.reserve(pattern.size() + 64);
  bool escaping = false;
  bool inBrackets = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (escaping) {
      if (c == 'b' && !inBrackets) {
        out += analyse && startsWithAsciiWord(pattern, i + 1) ? kWordStartBoundary : kAsciiBoundary;
      } else {
        out.push_back('\\');
        out.push_back(c);
      }
      escaping = false;
    } else if (c == '\\') {
      escaping = true;
    } else {
      if (c == '[')
        inBrackets = true;
      else if (c == ']')
        inBrackets = false;
      out.push_back(c);
    }
  }
  if (escaping) out.push_back('\\');
  return out;
}

std::shared_ptr<const RegularExpression> RegularExpression::compile(std::string_view pattern, uint32_t flags) {
  UParseError parseError{};
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
  std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(source, flags, parseError, status));
  if (U_FAILURE(status) || !p) {
    throw RegexCompileError(std::string("regular expression does not compile: ") + u_errorName(status) + " at offset " +
                                std::to_string(parseError.offset),
                            status);
  }
  auto compiled = std::make_shared<RegularExpression>(std::move(p));
  compiled->digitRun_ = requiredDigitRun(pattern, flags);
  return compiled;
}

std::shared_ptr<const RegularExpression> RegularExpression::asciiBounded(std::string_view pattern, uint32_t flags) {
  std::string key = std::to_string(flags);
  key.push_back('|');
  key.append(pattern);
  {
    std::lock_guard lock(cacheLock());
    auto it = cache().find(key);
    if (it != cache().end()) return it->second;
  }
  auto compiled = compile(replacingWordBoundaries(pattern, flags), flags);
  if (auto groups = digitGroupsOf(pattern, flags)) {
    // Not yet shared with anyone: the native search is set before the expression is published.
    std::const_pointer_cast<RegularExpression>(compiled)->digitGroups_ = DigitGroups{groups->first, groups->second};
  }
  std::const_pointer_cast<RegularExpression>(compiled)->boundaryStart_ = boundaryStartsOf(pattern, flags);
  {
    std::lock_guard lock(cacheLock());
    cache()[key] = compiled;
  }
  return compiled;
}

size_t RegularExpression::cacheSize() {
  std::lock_guard lock(cacheLock());
  return cache().size();
}

std::unique_ptr<icu::RegexMatcher> RegularExpression::matcher(const icu::UnicodeString& text) const {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(text, status));
  if (U_FAILURE(status)) return nullptr;
  return m;
}

RegularExpression::Lease::Lease(const RegularExpression& owner, const icu::UnicodeString& text) : Lease(owner) {
  reset(text);
}

RegularExpression::Lease::Lease(const RegularExpression& owner) : owner_(owner) {
  {
    std::lock_guard guard(owner.poolLock_);
    if (!owner.pool_.empty()) {
      matcher_ = std::move(owner.pool_.back());
      owner.pool_.pop_back();
    }
  }
  if (!matcher_) {
    UErrorCode status = U_ZERO_ERROR;
    matcher_.reset(owner.pattern_->matcher(status));
    if (U_FAILURE(status)) matcher_.reset();
  }
}

void RegularExpression::Lease::reset(const icu::UnicodeString& text) {
  if (!matcher_) return;
  matcher_->reset(text);
  matcher_->useTransparentBounds(false);
  matcher_->useAnchoringBounds(true);
}

RegularExpression::Lease::~Lease() {
  if (!matcher_) return;
  // The matcher still points at the caller's text, which may go away: it is only ever used again
  // after a reset to a new text, and closing it never reads the text.
  std::lock_guard guard(owner_.poolLock_);
  if (owner_.pool_.size() < 16) owner_.pool_.push_back(std::move(matcher_));
}

std::vector<std::vector<Utf16Range>> RegularExpression::allMatches(const icu::UnicodeString& text, Lease* lease) const {
  std::vector<std::vector<Utf16Range>> out;
  if (digitRun_ > 0 && !holdsDigitRun(text, digitRun_)) return out;
  std::optional<Lease> own;
  Lease& m = leaseFor(*this, text, lease, own);
  if (!m) return out;
  UErrorCode status = U_ZERO_ERROR;
  while (m->find(status) && U_SUCCESS(status)) {
    std::vector<Utf16Range> groups;
    const int32_t count = m->groupCount();
    for (int32_t g = 0; g <= count; ++g) {
      const int32_t s = m->start(g, status);
      const int32_t e = m->end(g, status);
      if (U_FAILURE(status) || s < 0)
        groups.push_back({-1, 0});
      else
        groups.push_back({s, e - s});
    }
    out.push_back(std::move(groups));
  }
  return out;
}

bool RegularExpression::search(const icu::UnicodeString& text) const {
  if (digitRun_ > 0 && !holdsDigitRun(text, digitRun_)) return false;
  Lease m(*this, text);
  if (!m) return false;
  UErrorCode status = U_ZERO_ERROR;
  return m->find(status) && U_SUCCESS(status);
}

std::vector<Utf16Range> RegularExpression::validatedMatches(const icu::UnicodeString& text, bool everyGroup,
                                                            const Validator& validate, Lease* lease,
                                                            const WordBoundaries* boundaries) const {
  std::vector<Utf16Range> kept;
  const int32_t length = text.length();
  if (length == 0 || (digitRun_ > 0 && !holdsDigitRun(text, digitRun_))) return kept;
  std::optional<Lease> own;
  Lease& m = leaseFor(*this, text, lease, own);
  if (!m) return kept;
  m->useTransparentBounds(true);
  m->useAnchoringBounds(false);

  // The first match at or after `from` (the region runs to the end, bounds transparent), and the
  // longest match from `v` that ends by `f`: by the matcher, or natively for digit groups.
  const bool native = digitGroups_ && digitGroups_->maxRepeats < 63 && plainDigitsOnly(text);
  const char16_t* units = text.getBuffer();

  // Where every match starts at a word boundary and such boundaries are few, the expression is
  // tried at each of them in turn: the first that matches is the match find() would give, as
  // find() tries every position in order and no match starts anywhere else.
  std::vector<int32_t> starts;
  bool byStarts = false;
  if (!native && boundaryStart_ != 0 && length >= WordBoundaries::worthFrom) {
    // Collecting stops as soon as the starts so far are dense: then the plain search is as quick.
    byStarts = true;
    auto add = [&](int32_t position, uint8_t kind) {
      if ((kind & boundaryStart_) == 0) return true;
      starts.push_back(position);
      if (starts.size() * kSparseStarts <= static_cast<size_t>(position) + kSparseSlack) return true;
      byStarts = false;
      return false;
    };
    if (boundaries != nullptr && boundaries->textLength() == length) {
      for (const auto& b : boundaries->all())
        if (!add(b.position, b.kind)) break;
    } else {
      eachBoundary(text, add);
    }
    byStarts = byStarts && starts.size() * kSparseStarts <= static_cast<size_t>(length);
  }

  auto findFrom = [&](int32_t from, int32_t& v, int32_t& n) -> bool {
    if (byStarts) {
      for (auto it = std::lower_bound(starts.begin(), starts.end(), from); it != starts.end(); ++it) {
        UErrorCode status = U_ZERO_ERROR;
        m->region(*it, length, status);
        if (U_FAILURE(status)) return false;
        const bool found = m->lookingAt(status);
        if (U_FAILURE(status)) return false;
        if (!found) continue;
        v = *it;
        n = m->end(status) - v;
        return U_SUCCESS(status);
      }
      return false;
    }
    if (native) {
      for (int32_t s = from; s < length; ++s) {
        if (auto e = digitGroupsAt(units, length, s, length, digitGroups_->minRepeats, digitGroups_->maxRepeats)) {
          v = s;
          n = *e - s;
          return true;
        }
      }
      return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    m->region(from, length, status);
    if (U_FAILURE(status) || !m->find(status) || U_FAILURE(status)) return false;
    v = m->start(status);
    n = m->end(status) - v;
    return U_SUCCESS(status);
  };
  auto lookingAtIn = [&](int32_t v, int32_t f, int32_t& k) -> bool {
    if (native) {
      auto e = digitGroupsAt(units, length, v, f, digitGroups_->minRepeats, digitGroups_->maxRepeats);
      if (!e) return false;
      k = *e - v;
      return true;
    }
    UErrorCode st = U_ZERO_ERROR;
    m->region(v, f, st);
    if (U_FAILURE(st)) return false;
    const bool found = m->lookingAt(st);
    if (U_FAILURE(st) || !found) return false;
    k = m->end(st) - v;
    return U_SUCCESS(st);
  };

  auto insideLast = [&](int32_t v, int32_t n) {
    if (kept.empty()) return false;
    const Utf16Range& last = kept.back();
    return v >= last.location && last.end() >= v + n;
  };
  auto keep = [&](int32_t v, int32_t n) {
    if (!insideLast(v, n)) kept.push_back({v, n});
  };
  auto groupEnd = [&](int32_t from) {
    int32_t p = from;
    while (p < length && isGroupUnit(text, p)) ++p;
    return p;
  };
  auto accepts = [&](int32_t v, int32_t n) {
    return converts(text, v, v + n) && validate(icu::UnicodeString(text, v, n));
  };

  int32_t pos = 0;
  while (pos < length) {
    int32_t v = 0, n = 0;
    if (!findFrom(pos, v, n)) break;
    const int32_t defaultNext = std::max(v + n, v + 1);
    if (accepts(v, n)) {
      keep(v, n);
      pos = defaultNext;
      continue;
    }
    if (n > 64) {
      pos = defaultNext;
      continue;
    }
    // First and second alphanumeric groups of the rejected match.
    int32_t g1 = v;
    while (g1 < v + n && !isGroupUnit(text, g1)) ++g1;
    const int32_t e1 = g1 < v + n ? groupEnd(g1) : g1;
    bool restartInside = false;
    int32_t restart = 0;
    if (g1 < v + n && e1 < v + n) {
      int32_t g2 = e1;
      while (g2 < v + n && !isGroupUnit(text, g2)) ++g2;
      if (g2 < v + n) {
        const int32_t e2 = groupEnd(g2);
        restartInside = everyGroup || (e1 - g1) != (e2 - g2);
        restart = g2;
      }
    }
    // Shrink from the end, one group at a time.
    int32_t window = v + n;
    std::optional<int32_t> shorterEnd;
    for (int attempt = 0; attempt < 9; ++attempt) {
      int32_t f = window;
      while (f > v && isGroupUnit(text, f - 1)) --f;
      if (f <= v) break;
      while (f > v && !isGroupUnit(text, f - 1)) --f;
      if (f <= v) break;
      int32_t k = 0;
      if (!lookingAtIn(v, f, k) || k <= 0) break;
      window = v + k;
      if (isGroupUnit(text, window) || !accepts(v, k)) continue;
      keep(v, k);
      shorterEnd = window;
      break;
    }
    if (restartInside)
      pos = restart;
    else if (shorterEnd)
      pos = std::max(*shorterEnd, v + 1);
    else
      pos = defaultNext;
  }
  return kept;
}

}  // namespace calverin::detect
