#include "Detectors/BlockScan.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <unicode/uchar.h>

#include "Support/DetectLog.h"
#include "Normalization/TextSupport.h"
#include "calverin/detect/Detectors/StructuredPIIDetector.h"

namespace calverin::detect::scan {

RegexPtr compiled(const std::string& pattern, uint32_t options) {
  try {
    return RegularExpression::asciiBounded(pattern, options);
  } catch (const RegexCompileError& e) {
    log::error("StructuredPIIDetector", std::string("a pattern does not compile: ") + e.what());
    return nullptr;
  }
}

int countNumbers(const icu::UnicodeString& s) {
  int n = 0;
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1))
    if (text::isNumeric(s.char32At(i))) ++n;
  return n;
}

namespace {

// The last `radius` characters of a text that end at UTF-16 offset `end`. Only a bounded tail is
// looked at, so the cost does not grow with how much text stands before the match.
icu::UnicodeString lastCharacters(const icu::UnicodeString& s, int32_t end, int radius) {
  end = std::clamp(end, 0, s.length());
  // Between ASCII characters other than a carriage return every unit is a character boundary:
  // when the last radius + 1 units are such, the tail is simply the last `radius` units.
  {
    const int32_t from = std::max(0, end - radius - 1);
    bool plain = true;
    for (int32_t i = from; i < end && plain; ++i) plain = s.charAt(i) < 0x80 && s.charAt(i) != u'\r';
    if (plain) {
      const int32_t start = std::max(0, end - radius);
      return icu::UnicodeString(s, start, end - start);
    }
  }
  for (int32_t span = 8 * (radius + 1);; span *= 4) {
    const int32_t start = std::max(0, end - span);
    const icu::UnicodeString tail(s, start, end - start);
    const auto bounds = text::graphemeBounds(tail);
    const int32_t count = static_cast<int32_t>(bounds.size()) - 1;
    // The first character of a cut window may be a piece of one; it counts only when the window
    // reaches the start of the text.
    if (start == 0 || count > radius) {
      const int32_t from = std::max(0, count - radius);
      return icu::UnicodeString(tail, bounds[static_cast<size_t>(from)]);
    }
  }
}

bool hasHebrewOrArabic(const icu::UnicodeString& s) {
  for (int32_t i = 0; i < s.length(); ++i) {
    const char16_t u = s.charAt(i);
    if (u >= 0x0590 && u <= 0x08FF) return true;
  }
  return false;
}

bool holdsAnyOf(const icu::UnicodeString& s, std::u16string_view units) {
  if (units.empty()) return true;
  const char16_t* p = s.getBuffer();
  if (p == nullptr) return false;
  return std::find_first_of(p, p + s.length(), units.begin(), units.end()) != p + s.length();
}

CharRange charRangeOf(const icu::UnicodeString& s, int32_t start, int32_t end) {
  const auto bounds = text::graphemeBounds(s);
  return {text::charIndexFloor(bounds, start), text::charIndexCeil(bounds, end)};
}

}  // namespace

namespace {

bool isGroupCharacter(UChar32 c) { return u_isalnum(c) || c == u',' || c == u'.'; }
bool isGroupSeparator(UChar32 c) { return c == u' ' || c == u'-' || c == 0x00A0; }
// What may stand outside a whole group: "12/26" after a card number is its expiry, no group.
bool endsGroup(UChar32 c) { return text::isWhitespace(c) || c == u')' || c == u';' || c == u':'; }
bool startsGroup(UChar32 c) { return text::isWhitespace(c) || c == u'(' || c == u'$' || c == 0x20AC || c == 0x00A3; }

}  // namespace

int groupsBeside(const icu::UnicodeString& t, const Utf16Range& match) {
  int groups = 0;
  // Before: a separator, then a group that holds a digit and starts at a word's start.
  for (int32_t at = match.location; at >= 2 && isGroupSeparator(t.charAt(at - 1));) {
    int32_t from = at - 1;
    bool digit = false;
    while (from > 0 && isGroupCharacter(t.char32At(t.moveIndex32(from, -1)))) {
      from = t.moveIndex32(from, -1);
      digit = digit || u_isdigit(t.char32At(from));
    }
    if (from == at - 1 || !digit || (from > 0 && !startsGroup(t.char32At(t.moveIndex32(from, -1))))) break;
    ++groups;
    at = from;
  }
  for (int32_t at = match.end(); at + 1 < t.length() && isGroupSeparator(t.charAt(at));) {
    int32_t to = at + 1;
    bool digit = false;
    while (to < t.length() && isGroupCharacter(t.char32At(to))) {
      digit = digit || u_isdigit(t.char32At(to));
      to = t.moveIndex32(to, 1);
    }
    if (to == at + 1 || !digit || (to < t.length() && !endsGroup(t.char32At(to)))) break;
    ++groups;
    at = to;
  }
  return groups;
}

namespace {

// The groups a match itself is written in.
int groupsIn(const icu::UnicodeString& t, const Utf16Range& match) {
  int groups = 0;
  bool inGroup = false;
  for (int32_t i = match.location; i < match.end(); ++i) {
    const bool separator = isGroupSeparator(t.charAt(i));
    if (!separator && !inGroup) ++groups;
    inGroup = !separator;
  }
  return groups;
}

}  // namespace

bool cutFromLongerNumber(const icu::UnicodeString& t, const Utf16Range& match) {
  bool grouped = false;
  for (int32_t i = match.location; i < match.end() && !grouped; ++i) grouped = isGroupSeparator(t.charAt(i));
  return groupsBeside(t, match) >= (grouped ? 1 : 2);
}

namespace {

constexpr int kLongestCell = 40;  // characters of a table's cell or header
constexpr int kMostCellsInARow = 16;

// A short text: a table cell or a column header, no running text.
bool isCell(const icu::UnicodeString& t) { return text::characterCount(t) <= kLongestCell; }

}  // namespace

namespace {

// The figures and letters a cell holds: the cells of one column of values are alike in them
// ("123456782" and "0119 58 492").
std::pair<int, int> shapeOf(const icu::UnicodeString& t) {
  int digits = 0, letters = 0;
  for (int32_t i = 0; i < t.length(); i = t.moveIndex32(i, 1)) {
    const UChar32 c = t.char32At(i);
    if (text::isNumeric(c))
      ++digits;
    else if (u_isalpha(c))
      ++letters;
  }
  return {digits, letters};
}

}  // namespace

bool labelledByColumnHeader(const OCRResult& ocr, int i, const std::vector<std::string>& keywords, int radius) {
  const auto& blocks = ocr.textBlocks;
  const int n = static_cast<int>(blocks.size());
  if (i < 0 || i >= n) return false;
  const TextBlock& cell = blocks[static_cast<size_t>(i)];
  if (!isCell(cell.normalisedText16())) return false;
  const auto shape = shapeOf(cell.normalisedText16());
  if (shape.first < 4) return false;
  auto alike = [&](int k) {
    return k >= 0 && k < n && isCell(blocks[static_cast<size_t>(k)].normalisedText16()) &&
           shapeOf(blocks[static_cast<size_t>(k)].normalisedText16()) == shape;
  };
  // A table is read row by row: the cells of one column stand a row's number of blocks apart,
  // the nearest cell alike before or after this one gives that number.
  int stride = 0;
  for (int d = 1; d <= kMostCellsInARow && !stride; ++d)
    if (alike(i - d) || alike(i + d)) stride = d;
  if (!stride) return false;
  int top = i;
  while (alike(top - stride)) top -= stride;
  const int header = top - stride;
  if (header < 0) return false;
  for (int k = header + 1; k < i; ++k)
    if (!isCell(blocks[static_cast<size_t>(k)].normalisedText16())) return false;
  const TextBlock& h = blocks[static_cast<size_t>(header)];
  const Rect& hb = h.bounds();
  const Rect& b = cell.bounds();
  const bool inColumn = hb.minX() < b.maxX() && hb.maxX() > b.minX() && hb.maxY() <= b.minY() + 0.2 * b.height;
  const icu::UnicodeString& ht = h.normalisedText16();
  return inColumn && isCell(ht) && countNumbers(ht) == 0 &&
         OCRResult::containsKeyword(lastCharacters(ht, ht.length(), radius), keywords);
}

bool isLabelled(const OCRResult& ocr, int i, const icu::UnicodeString& t, int32_t matchStart,
                const std::vector<std::string>& keywords, int radius) {
  if (OCRResult::containsKeyword(lastCharacters(t, matchStart, radius), keywords)) return true;
  const auto& blocks = ocr.textBlocks;
  if (i < 0 || i >= static_cast<int>(blocks.size())) return false;
  const Rect& b = blocks[static_cast<size_t>(i)].bounds();
  if (i > 0) {
    const TextBlock& prev = blocks[static_cast<size_t>(i - 1)];
    const Rect& p = prev.bounds();
    const double h = std::max(b.height, p.height);
    const double gap = b.minY() - p.maxY();
    const bool oneLine = std::fabs(b.midY() - p.midY()) < 0.6 * h;
    const bool justAbove = gap >= -0.2 * h && gap < 1.5 * h;
    if (oneLine || justAbove) {
      const icu::UnicodeString& pt = prev.normalisedText16();
      if (OCRResult::containsKeyword(lastCharacters(pt, pt.length(), radius), keywords)) return true;
    }
  }
  // The geometry first: the script test reads the whole block, and is needed only when a block
  // stands beside this one on its line.
  if (i + 1 < static_cast<int>(blocks.size())) {
    const TextBlock& next = blocks[static_cast<size_t>(i + 1)];
    const Rect& n = next.bounds();
    if (std::fabs(b.midY() - n.midY()) < 0.6 * std::max(b.height, n.height) &&
        hasHebrewOrArabic(blocks[static_cast<size_t>(i)].text16())) {
      const icu::UnicodeString& nt = next.normalisedText16();
      if (OCRResult::containsKeyword(lastCharacters(nt, nt.length(), radius), keywords)) return true;
    }
  }
  // A column header labels every cell of its column, however far down the table the cell stands.
  return labelledByColumnHeader(ocr, i, keywords, radius);
}

std::vector<DetectionResult> run(const OCRResult& ocr, const Spec& spec) {
  std::vector<DetectionResult> primary;
  std::vector<DetectionResult> later;
  RegexPtr re = compiled(spec.pattern, spec.options);
  if (!re) return primary;
  static const RegularExpression::Validator acceptAll = [](const icu::UnicodeString&) { return true; };
  const RegularExpression::Validator& validate = spec.validate ? spec.validate : acceptAll;
  const auto& resolver = ocr.boundsResolver;
  const auto& blocks = ocr.textBlocks;
  std::set<size_t> matched;
  RegularExpression::Lease lease(*re);  // one matcher for every block and reading

  auto make = [&](const Rect& bounds, float confidence, std::string matchedText, const std::string& suffix) {
    return DetectionResult(DetectionResult::freshID(), spec.category, bounds, confidence, std::move(matchedText),
                           spec.detectorID + suffix, std::nullopt);
  };
  auto labelled = [&](size_t i, const icu::UnicodeString& t, int32_t start) {
    return spec.requireLabel == nullptr || isLabelled(ocr, static_cast<int>(i), t, start, *spec.requireLabel);
  };
  // A row of a table of figures has many cells; two or three values written side by side (a phone
  // and a mobile number) have fewer groups together, and each of them is still a value.
  constexpr int kGroupsInARowOfFigures = 11;
  auto beside = [&](const icu::UnicodeString& t, const Utf16Range& r) {
    if (spec.mostGroupsBeside <= 0) return false;
    const int groups = groupsBeside(t, r);
    return groups >= spec.mostGroupsBeside && groups + groupsIn(t, r) >= kGroupsInARowOfFigures;
  };
  auto boundsEnd = [&](const icu::UnicodeString& t, const Utf16Range& r) {
    return spec.boundsToWordEnd ? StructuredPIIDetector::throughWordEnd(r.end(), t) : r.end();
  };

  for (size_t i = 0; i < blocks.size(); ++i) {
    const TextBlock& block = blocks[i];
    const icu::UnicodeString& t = block.normalisedText16();
    std::vector<int32_t> characters;  // computed once per block, when a match needs placing
    if (!holdsAnyOf(t, spec.requiredUnits)) continue;
    for (const Utf16Range& r : re->validatedMatches(t, spec.everyGroup, validate, &lease)) {
      if (!labelled(i, t, r.location) || beside(t, r)) continue;
      Rect bounds = block.bounds();
      if (resolver) {
        if (characters.empty()) characters = text::graphemeBounds(t);
        const CharRange c{text::charIndexFloor(characters, r.location),
                          text::charIndexCeil(characters, boundsEnd(t, r))};
        if (c.end <= block.textCharacterCount())
          if (auto tight = resolver->tightBounds(c, static_cast<int>(i))) bounds = *tight;
      }
      primary.push_back(make(bounds, spec.primaryConfidence, text::u8(t, r.location, r.end()), ""));
      matched.insert(i);
    }
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (matched.contains(i)) continue;
    const TextBlock& block = blocks[i];
    const auto& candidates = block.alternativeCandidates();
    for (size_t a = 0; a < candidates.size(); ++a) {
      const icu::UnicodeString t = text::u16(candidates[a]);
      if (!holdsAnyOf(t, spec.requiredUnits)) continue;
      const auto matches = re->validatedMatches(t, spec.everyGroup, validate, &lease);
      if (matches.empty()) continue;
      for (const Utf16Range& r : matches) {
        if (!labelled(i, t, r.location) || beside(t, r)) continue;
        Rect bounds = block.bounds();
        if (resolver) {
          const CharRange c = charRangeOf(t, r.location, boundsEnd(t, r));
          bool placed = false;
          if (a == 0 && block.hasSecondaryReading()) {
            if (auto secondary = resolver->secondaryText(static_cast<int>(i))) {
              if (c.end <= text::characterCount(*secondary)) {
                placed = true;
                if (auto tight = resolver->tightBoundsInSecondary(c, static_cast<int>(i))) bounds = *tight;
              }
            }
          }
          if (!placed && text::characterCount(t) == block.textCharacterCount() && c.end <= block.textCharacterCount())
            if (auto tight = resolver->tightBounds(c, static_cast<int>(i))) bounds = *tight;
        }
        later.push_back(make(bounds, spec.alternativeConfidence, text::u8(t, r.location, r.end()), ".altCandidate"));
      }
    }
    if (!spec.acceptsAssumedReadings) continue;
    for (const auto& reading : block.assumedReadings()) {
      const icu::UnicodeString t = text::u16(reading);
      if (!holdsAnyOf(t, spec.requiredUnits)) continue;
      for (const Utf16Range& r : re->validatedMatches(t, spec.everyGroup, validate, &lease)) {
        if (!labelled(i, t, r.location) || beside(t, r)) continue;
        Rect bounds = block.bounds();
        if (resolver) {
          const CharRange c = charRangeOf(t, r.location, r.end());
          if (c.end <= block.textCharacterCount())
            if (auto tight = resolver->tightBounds(c, static_cast<int>(i))) bounds = *tight;
        }
        later.push_back(make(bounds, spec.alternativeConfidence, text::u8(t, r.location, r.end()), ".assumedOrder"));
      }
    }
  }
  primary.insert(primary.end(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
  return primary;
}

}  // namespace calverin::detect::scan
