#include "calverin/detect/Detectors/DocumentLayoutDetector.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <regex>
#include <set>

#include "calverin/detect/Vocabulary/FormLabels.h"
#include "calverin/detect/Vocabulary/Words.h"
#include "Normalization/TextSupport.h"

namespace calverin::detect {
namespace {

bool isSpaceOrTab(UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; }

icu::UnicodeString trimSpacesAndTabs(const icu::UnicodeString& s) {
  int32_t start = 0, end = s.length();
  while (start < end && isSpaceOrTab(s.char32At(start))) start = s.moveIndex32(start, 1);
  while (end > start) {
    const int32_t before = s.moveIndex32(end, -1);
    if (!isSpaceOrTab(s.char32At(before))) break;
    end = before;
  }
  return icu::UnicodeString(s, start, end - start);
}

icu::UnicodeString trimWhitespace(const icu::UnicodeString& s) {
  int32_t start = 0, end = s.length();
  while (start < end && text::isWhitespace(s.char32At(start))) start = s.moveIndex32(start, 1);
  while (end > start) {
    const int32_t before = s.moveIndex32(end, -1);
    if (!text::isWhitespace(s.char32At(before))) break;
    end = before;
  }
  return icu::UnicodeString(s, start, end - start);
}

using vocabulary::labelKey;

bool inGluedScript(UChar32 c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x0E00 && c <= 0x0E7F);
}

bool isRightToLeft(const icu::UnicodeString& s) {
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
    const UChar32 c = s.char32At(i);
    if (c >= 0x0590 && c <= 0x08FF) return true;
  }
  return false;
}

bool isDash(UChar32 c) { return u_charType(c) == U_DASH_PUNCTUATION || c == 0x2212; }

bool isParticleWord(const icu::UnicodeString& word) { return vocabulary::isNameParticle(text::u8(text::lower(word))); }

// The words of t from start to end, split at white space.
std::vector<icu::UnicodeString> wordsBetween(const icu::UnicodeString& t, int32_t start, int32_t end) {
  std::vector<icu::UnicodeString> out;
  int32_t i = start;
  while (i < end) {
    while (i < end && text::isWhitespace(t.char32At(i))) i = t.moveIndex32(i, 1);
    const int32_t from = i;
    while (i < end && !text::isWhitespace(t.char32At(i))) i = t.moveIndex32(i, 1);
    if (i > from) out.emplace_back(t, from, i - from);
  }
  return out;
}

// Words that name a role or a department after a name and a dash ("John Smith - Sales").
bool isRoleWord(const icu::UnicodeString& word) {
  const std::string w = text::u8(text::lower(word));
  return vocabulary::isDepartmentWord(w) || vocabulary::isOrdinaryWord(w) || vocabulary::isLabelWord(w);
}

// After a dash spaced on both sides, the second half of a double-barrelled surname: at most two
// words besides particles, each capitalised, none a role, a number or an ordinary word ("Jansen -
// de Vries", "Müller - Lüdenscheidt").
bool isSurnameAfterDash(const std::vector<icu::UnicodeString>& words) {
  int named = 0;
  for (const auto& w : words) {
    if (isParticleWord(w)) continue;
    const UChar32 first = w.char32At(0);
    if (!u_isupper(first) || isRoleWord(w)) return false;
    for (int32_t i = 0; i < w.length(); i = w.moveIndex32(i, 1))
      if (text::isNumeric(w.char32At(i))) return false;
    ++named;
  }
  return named >= 1 && named <= 2;
}

// A name value that goes on after a dash with space on both sides reads as "ls - list directory
// contents", the NAME line of a manual: only two or more capitalised words before the dash, without
// digits or commas, are a person ("John Smith - Sales"); anything else there is a program's summary.
// A dash between two halves of a surname is kept: the name goes on over it ("Jansen - de Vries").
std::optional<DocumentLayoutDetector::Range> nameBeforeSpacedDash(DocumentLayoutDetector::Range range,
                                                                  const icu::UnicodeString& t) {
  int32_t dash = -1;
  for (int32_t i = range.start; i < range.end && dash < 0; i = t.moveIndex32(i, 1)) {
    if (i == range.start || !isDash(t.char32At(i)) || !text::isWhitespace(t.char32At(t.moveIndex32(i, -1)))) continue;
    const int32_t after = t.moveIndex32(i, 1);
    if (after < range.end && text::isWhitespace(t.char32At(after))) dash = i;
  }
  if (dash < 0) return range;
  int32_t end = dash;
  while (end > range.start && text::isWhitespace(t.char32At(t.moveIndex32(end, -1)))) end = t.moveIndex32(end, -1);
  int capitalised = 0;
  bool wordStart = true;
  for (int32_t i = range.start; i < end; i = t.moveIndex32(i, 1)) {
    const UChar32 c = t.char32At(i);
    if (text::isNumeric(c) || c == u',') return std::nullopt;
    if (text::isWhitespace(c)) {
      wordStart = true;
      continue;
    }
    if (wordStart && u_isupper(c)) ++capitalised;
    wordStart = false;
  }
  if (capitalised >= 1 && isSurnameAfterDash(wordsBetween(t, t.moveIndex32(dash, 1), range.end))) return range;
  if (capitalised < 2) return std::nullopt;
  return DocumentLayoutDetector::Range{range.start, end};
}

// Under a name label without a colon the evidence of a form is weaker: a line that starts in lower
// case or runs on for more than six words is running text ("Name of the disk. If exactly one
// additional disk is attached to", a manual's wrapped NAME line), not a person's name. A surname's
// particles start in lower case ("van der Berg", "de Vries"): there a capitalised word must follow.
bool readsAsNameBlock(const icu::UnicodeString& value) {
  const auto words = wordsBetween(value, 0, value.length());
  if (words.empty() || words.size() > 6) return false;
  if (!u_isULowercase(words.front().char32At(0))) return true;
  size_t k = 0;
  while (k < words.size() && isParticleWord(words[k])) ++k;
  return k > 0 && k < words.size() && u_isupper(words[k].char32At(0));
}
// A letter's closing formula, after which its writer signs ("Met vriendelijke groet,", "Yours
// sincerely", "Veuillez agréer, Madame, l'expression de mes salutations distinguées.").
bool isClosing(const icu::UnicodeString& line) {
  std::string key = labelKey(trimWhitespace(line));
  while (!key.empty() && (key.back() == ',' || key.back() == '.' || key.back() == '!')) key.pop_back();
  if (vocabulary::isLetterClosing(key)) return true;
  // The French formulas are a whole sentence; their end is what they share.
  for (const char* end : {"salutations distinguées", "sentiments distingués", "considération distinguée",
                          "salutations les meilleures", "sentiments les meilleurs"})
    if (key.ends_with(end)) return true;
  return false;
}

// A line that reads as a signature's name: two to five words, each an initial with its full stop, a
// particle, a dash between two halves of a surname or a capitalised word of letters, at least two of
// them no particle; a title before them is left out ("Me Nathalie Girard", "mr. K. de Graaf").
std::optional<DocumentLayoutDetector::Range> signatureName(const icu::UnicodeString& t) {
  const icu::UnicodeString line = trimSpacesAndTabs(t);
  if (line.isEmpty()) return std::nullopt;
  const int32_t offset = t.indexOf(line);
  std::vector<std::pair<int32_t, int32_t>> spans;  // words
  for (int32_t i = 0; i < line.length();) {
    while (i < line.length() && text::isWhitespace(line.char32At(i))) i = line.moveIndex32(i, 1);
    const int32_t from = i;
    while (i < line.length() && !text::isWhitespace(line.char32At(i))) i = line.moveIndex32(i, 1);
    if (i > from) spans.emplace_back(from, i);
  }
  size_t first = 0;
  while (first < spans.size()) {
    icu::UnicodeString w(line, spans[first].first, spans[first].second - spans[first].first);
    std::string key = labelKey(w);
    if (!key.empty() && key.back() == '.') key.pop_back();
    if (!vocabulary::isTitle(key)) break;
    ++first;
  }
  if (first == spans.size() || spans.size() - first < 2 || spans.size() - first > 5) return std::nullopt;
  int named = 0;
  for (size_t k = first; k < spans.size(); ++k) {
    const icu::UnicodeString w(line, spans[k].first, spans[k].second - spans[k].first);
    if (w.length() == 1 && isDash(w.char32At(0))) continue;
    if (isParticleWord(w) || (w == u"'t")) continue;
    const UChar32 c = w.char32At(0);
    if (!u_isupper(c)) return std::nullopt;
    bool initials = true, letters = true;
    for (int32_t i = 0; i < w.length(); i = w.moveIndex32(i, 1)) {
      const UChar32 d = w.char32At(i);
      if (d != u'.' && d != u'-' && !u_isupper(d)) initials = false;
      if (!u_isalpha(d) && d != u'-' && d != u'\'' && d != 0x2019) letters = false;
    }
    if (!(initials && w.indexOf(u'.') >= 0) && !letters) return std::nullopt;
    const std::string key = labelKey(w);
    if (vocabulary::isOrdinaryWord(key) || vocabulary::isLabelWord(key) || isRoleWord(w)) return std::nullopt;
    ++named;
  }
  if (named < 2) return std::nullopt;
  return DocumentLayoutDetector::Range{offset + spans[first].first, offset + spans.back().second};
}
// A date written in figures, day first or year first ("14-07-1983", "14.07.1983", "1983-07-14",
// "14/7/1983"), of a real day of the last two centuries.
bool isCalendarDate(const std::string& value) {
  static const std::regex dayFirst(R"(^\s*(\d{1,2})\s?([./-])\s?(\d{1,2})\s?\2\s?((?:19|20)\d{2})\s*$)");
  static const std::regex yearFirst(R"(^\s*((?:19|20)\d{2})([./-])(\d{1,2})\2(\d{1,2})\s*$)");
  std::smatch m;
  int day = 0, month = 0, year = 0;
  if (std::regex_match(value, m, dayFirst)) {
    day = std::stoi(m[1]);
    month = std::stoi(m[3]);
    year = std::stoi(m[4]);
    // A month first, as in the United States, when the first figure cannot be a month.
    if (month > 12 && day <= 12) std::swap(day, month);
  } else if (std::regex_match(value, m, yearFirst)) {
    year = std::stoi(m[1]);
    month = std::stoi(m[3]);
    day = std::stoi(m[4]);
  } else {
    return false;
  }
  static constexpr int lengths[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return year >= 1900 && month >= 1 && month <= 12 && day >= 1 && day <= lengths[month - 1];
}
}  // namespace

const std::vector<DocumentLayoutDetector::LabelMapping>& DocumentLayoutDetector::labelMappings() {
  static const std::vector<LabelMapping> mappings = [] {
    std::vector<LabelMapping> out;
    for (const auto& kind : vocabulary::formLabelKinds()) out.push_back({&kind.labels(), kind.category, kind.tier});
    return out;
  }();
  return mappings;
}

std::optional<std::pair<std::string, DocumentLayoutDetector::Range>> DocumentLayoutDetector::inlineField(
    const icu::UnicodeString& t) {
  const int32_t colon = t.indexOf(u':');
  if (colon < 0) return std::nullopt;
  const icu::UnicodeString rawLabel = trimSpacesAndTabs(icu::UnicodeString(t, 0, colon));
  const std::string label = labelKey(rawLabel);
  if (label.empty() || text::characterCount(label) > 40) return std::nullopt;
  int32_t start = colon + 1;
  while (start < t.length() && text::isWhitespace(t.char32At(start))) start = t.moveIndex32(start, 1);
  if (start >= t.length()) return std::nullopt;
  int32_t end = t.length();
  while (end > start) {
    const int32_t before = t.moveIndex32(end, -1);
    if (!text::isWhitespace(t.char32At(before))) break;
    end = before;
  }
  return std::make_pair(label, Range{start, end});
}

std::optional<DocumentLayoutDetector::LabelMapping> DocumentLayoutDetector::mapping(
    const std::string& label, const EngineConfiguration& configuration, bool allowSuffix) {
  for (const auto& m : labelMappings()) {
    if (!configuration.enabledTiers.count(m.tier) || configuration.disabledCategories.count(m.category)) continue;
    for (const auto& candidate : *m.labels) {
      if (label == candidate) return m;
      if (!allowSuffix) continue;
      if (label.size() > candidate.size() && label.ends_with(candidate) &&
          label[label.size() - candidate.size() - 1] == ' ')
        return m;
      if (candidate.find(' ') != std::string::npos) continue;
      const icu::UnicodeString c16 = text::u16(candidate);
      if (!c16.isEmpty() && inGluedScript(c16.char32At(0)) && label.ends_with(candidate)) return m;
    }
  }
  return std::nullopt;
}

bool DocumentLayoutDetector::isLabelText(const icu::UnicodeString& t) {
  const std::string key = vocabulary::formLabelKey(trimWhitespace(t));
  if (key.empty()) return false;
  for (const auto& m : labelMappings())
    if (std::find(m.labels->begin(), m.labels->end(), key) != m.labels->end()) return true;
  bool any = false;
  for (const auto& word : wordsBetween(text::u16(key), 0, text::u16(key).length())) {
    std::string w = text::u8(word);
    while (!w.empty() && (w.back() == ':' || w.back() == '.')) w.pop_back();
    if (w.empty()) continue;
    if (!vocabulary::isLabelWord(w)) return false;
    any = true;
  }
  return any;
}

bool DocumentLayoutDetector::acceptsValue(const icu::UnicodeString& value, PIICategory category) {
  const icu::UnicodeString trimmed = trimWhitespace(value);
  if (text::characterCount(trimmed) < 2) return false;
  if (category != PIICategory::idNumber) return true;
  int digits = 0;
  for (int32_t i = 0; i < trimmed.length(); i = trimmed.moveIndex32(i, 1))
    if (text::isNumeric(trimmed.char32At(i))) ++digits;
  return digits > 3;
}

DocumentLayoutDetector::Range DocumentLayoutDetector::nameOnly(Range range, const icu::UnicodeString& t) {
  int32_t end = range.end;
  int32_t i = range.start;
  bool first = true;
  while (i < range.end) {
    while (i < range.end && text::isWhitespace(t.char32At(i))) i = t.moveIndex32(i, 1);
    if (i >= range.end) break;
    const int32_t wordStart = i;
    while (i < range.end && !text::isWhitespace(t.char32At(i))) i = t.moveIndex32(i, 1);
    const icu::UnicodeString word(t, wordStart, i - wordStart);
    if (!first) {
      bool numeric = false;
      for (int32_t k = 0; k < word.length() && !numeric; k = word.moveIndex32(k, 1))
        numeric = text::isNumeric(word.char32At(k));
      if (word.indexOf(u'@') >= 0 || word.indexOf(u"://") >= 0 || numeric) {
        end = wordStart;
        break;
      }
    }
    first = false;
  }
  while (end > range.start) {
    const char16_t c = t.charAt(end - 1);
    if (c != u' ' && c != u',' && c != u';') break;
    --end;
  }
  return {range.start, end};
}

std::optional<DocumentLayoutDetector::Range> DocumentLayoutDetector::translate(Range range,
                                                                               const icu::UnicodeString& from,
                                                                               const icu::UnicodeString& to) {
  const auto fromBounds = text::graphemeBounds(from);
  const auto toBounds = text::graphemeBounds(to);
  const int32_t startChars = text::charIndexFloor(fromBounds, range.start);
  const int32_t endChars = text::charIndexCeil(fromBounds, range.end);
  const int32_t toCount = static_cast<int32_t>(toBounds.size()) - 1;
  if (startChars > toCount || endChars > toCount) return std::nullopt;
  return Range{toBounds[static_cast<size_t>(startChars)], toBounds[static_cast<size_t>(endChars)]};
}

std::optional<size_t> DocumentLayoutDetector::adjacentValueBlock(size_t labelIndex,
                                                                 const std::vector<TextBlock>& blocks) {
  if (labelIndex >= blocks.size()) return std::nullopt;
  const TextBlock& label = blocks[labelIndex];
  const Rect& l = label.bounds();
  const bool rtl = isRightToLeft(label.text16());
  const size_t last = std::min(blocks.size() - 1, labelIndex + 4);
  for (size_t i = labelIndex + 1; i <= last; ++i) {
    const Rect& c = blocks[i].bounds();
    const bool sameLine = std::abs(c.midY() - l.midY()) < 0.6 * l.height;
    const bool beside = rtl ? c.maxX() <= l.minX() + 0.01 : c.minX() >= l.maxX() - 0.01;
    if (sameLine && beside) return i;
    const bool overlapsHorizontally = c.minX() < l.maxX() + 0.05 && c.maxX() > l.minX() - 0.05;
    const double gap = c.minY() - l.maxY();
    if (!sameLine && overlapsHorizontally && gap >= 0 && gap < 1.5 * l.height) return i;
  }
  return std::nullopt;
}

std::vector<DetectionResult> DocumentLayoutDetector::detect(const PageImage&, const OCRResult* ocrResult,
                                                            const EngineConfiguration& configuration,
                                                            std::stop_token stop) const {
  std::vector<DetectionResult> out;
  if (!ocrResult) return out;
  const auto& blocks = ocrResult->textBlocks;
  auto finding = [&](const LabelMapping& m, const Rect& bounds, const std::string& value) {
    // A date of birth beside its label that reads as a calendar date is decided like any other
    // labelled value: its row says what it is, the date says it is one.
    std::optional<DetectionTier> tier;
    if (m.category == PIICategory::dateOfBirth && isCalendarDate(value)) tier = DetectionTier::deterministic;
    out.emplace_back(DetectionResult::freshID(), m.category, bounds, m.confidence(), value,
                     id_ + "." + std::string(rawValue(m.category)), tier);
  };
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (stop.stop_requested()) break;
    const TextBlock& block = blocks[i];
    const icu::UnicodeString& t = block.text16();
    const icu::UnicodeString& normalised = block.normalisedText16();
    if (trimSpacesAndTabs(normalised).isEmpty()) continue;

    if (const auto field = inlineField(normalised)) {
      const auto& [label, valueRange] = *field;
      const auto m = mapping(label, configuration, true);
      if (m && acceptsValue(icu::UnicodeString(normalised, valueRange.start, valueRange.end - valueRange.start),
                            m->category)) {
        Range range = valueRange;
        if (m->category == PIICategory::personalName) {
          const auto name = nameBeforeSpacedDash(nameOnly(valueRange, normalised), normalised);
          if (!name) continue;
          range = *name;
        }
        const icu::UnicodeString* source = &normalised;
        if (const auto moved = translate(range, normalised, t)) {
          range = *moved;
          source = &t;
        }
        Rect bounds = block.bounds();
        if (ocrResult->boundsResolver && source == &t) {
          const auto b = text::graphemeBounds(t);
          const CharRange chars{text::charIndexFloor(b, range.start), text::charIndexCeil(b, range.end)};
          if (auto tight = ocrResult->boundsResolver->tightBounds(chars, static_cast<int>(i))) bounds = *tight;
        }
        finding(*m, bounds, text::u8(*source, range.start, range.end));
        continue;
      }
    }

    // A letter's writer signs under its closing formula, within the next few lines.
    if (isClosing(normalised) && configuration.enabledTiers.count(DetectionTier::fuzzy) &&
        !configuration.disabledCategories.count(PIICategory::personalName)) {
      for (size_t j = i + 1; j < blocks.size() && j <= i + 3; ++j) {
        if (blocks[j].bounds().minY() < block.bounds().minY()) break;
        const icu::UnicodeString& signed16 = blocks[j].text16();
        const auto name = signatureName(signed16);
        if (!name) continue;
        Rect bounds = blocks[j].bounds();
        if (ocrResult->boundsResolver) {
          const auto b = text::graphemeBounds(signed16);
          const CharRange chars{text::charIndexFloor(b, name->start), text::charIndexCeil(b, name->end)};
          if (auto tight = ocrResult->boundsResolver->tightBounds(chars, static_cast<int>(j))) bounds = *tight;
        }
        finding(labelMappings().front(), bounds, text::u8(signed16, name->start, name->end));
        break;
      }
      continue;
    }

    icu::UnicodeString keyText = trimSpacesAndTabs(normalised);
    std::string key = labelKey(keyText);
    for (size_t at; (at = key.find(" :")) != std::string::npos;) key.replace(at, 2, ":");
    const bool hasColon = !key.empty() && key.back() == ':';
    if (hasColon) key.pop_back();
    const auto m = mapping(key, configuration, hasColon);
    if (!m) continue;
    const auto valueIndex = adjacentValueBlock(i, blocks);
    if (!valueIndex) continue;
    const TextBlock& valueBlock = blocks[*valueIndex];
    // The next row's label under this one is no value of it: each row of a table keeps its label.
    if (isLabelText(valueBlock.normalisedText16())) continue;
    icu::UnicodeString value = trimSpacesAndTabs(valueBlock.text16());
    if (m->category == PIICategory::personalName) {
      const auto name = nameBeforeSpacedDash(Range{0, value.length()}, value);
      if (!name || (!hasColon && !readsAsNameBlock(value))) continue;
      value.truncate(name->end);
    }
    if (!acceptsValue(value, m->category)) continue;
    finding(*m, valueBlock.bounds(), text::u8(value));
  }
  return out;
}

}  // namespace calverin::detect
