#include "calverin/detect/Detectors/StructuredPIIDetector.h"

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>

#include "Detectors/BlockScan.h"
#include "calverin/detect/Detectors/ColumnGap.h"
#include "calverin/detect/Vocabulary/Words.h"
#include "Detectors/IBANMisreads.h"
#include "Normalization/TextSupport.h"

namespace calverin::detect {

namespace {

constexpr const char* kCardPattern = R"(\b\d(?:[ \-]{0,2}\d){12,18}(?!\d))";
constexpr const char* kIBANPattern = R"(\b[A-Za-z]{2}\d{2}(?:[ ]?[A-Za-z0-9]{4}){2,7}(?:[ ]?[A-Za-z0-9]{1,4})?\b)";

RegexPtr yyyymmddPattern() {
  static const RegexPtr re = []() -> RegexPtr {
    try {
      return RegularExpression::compile(R"(^(?:19|20)\d{2}(?:0[1-9]|1[0-2])(?:0[1-9]|[12]\d|3[01])$)");
    } catch (const RegexCompileError&) {
      return nullptr;
    }
  }();
  return re;
}

// Digits no one is given as an identity number: one digit repeated ("00000000", a zero UUID's part), or
// a program's limit, all ones in binary from 2^16 - 1 up ("65535", "16777215", "4294967295").
bool isFillerOrLimit(const std::string& digits) {
  if (digits.empty() || digits.size() > 19) return false;
  if (digits.find_first_not_of(digits[0]) == std::string::npos) return true;
  unsigned long long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 0xFFFF && (value & (value + 1)) == 0;
}

bool contains(const std::set<DetectionTier>& tiers, DetectionTier t) { return tiers.contains(t); }

}  // namespace

const std::vector<std::string>& StructuredPIIDetector::postcodeLabels() {
  // A postcode is also taken after any address label.
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> all = {"postcode", "post code", "postal code", "code postal", "cp",
                                    "eircode",  "zip",       "zip code",    "postleitzahl"};
    const auto& address = vocabulary::orderedList("form-labels-address");
    all.insert(all.end(), address.begin(), address.end());
    return all;
  }();
  return labels;
}

int32_t StructuredPIIDetector::throughWordEnd(int32_t end, const icu::UnicodeString& t) {
  int32_t p = end;
  while (p < t.length() && !text::isWhitespace(t.char32At(p))) p = t.moveIndex32(p, 1);
  return p;
}

std::vector<DetectionResult> StructuredPIIDetector::findMatches(const std::string& pattern, uint32_t options,
                                                                const OCRResult& ocr, PIICategory category,
                                                                float confidence,
                                                                const std::vector<std::string>* requireLabel,
                                                                bool boundsToWordEnd, bool acceptsAssumedReadings,
                                                                bool everyGroup, const Validator& validate) const {
  scan::Spec spec;
  spec.pattern = pattern;
  spec.options = options;
  spec.category = category;
  spec.validate = validate;
  spec.primaryConfidence = confidence;
  spec.alternativeConfidence = std::max(0.0f, confidence - 0.05f);
  spec.detectorID = id_ + "." + std::string(rawValue(category));
  spec.everyGroup = everyGroup;
  spec.requireLabel = requireLabel;
  spec.boundsToWordEnd = boundsToWordEnd;
  spec.acceptsAssumedReadings = acceptsAssumedReadings;
  return scan::run(ocr, spec);
}

namespace {

// Four or five digits followed by a place name on the same line ("65974 Grevesmühlen") are a
// postcode, whatever words stand near them.
bool postcodeBeforePlace(const icu::UnicodeString& t, const Utf16Range& r) {
  if (r.length < 4 || r.length > 5) return false;
  int32_t i = r.end();
  if (i >= t.length() || (t.charAt(i) != u' ' && t.charAt(i) != u'\t')) return false;
  while (i < t.length() && (t.charAt(i) == u' ' || t.charAt(i) == u'\t')) ++i;
  if (i + 1 >= t.length()) return false;
  const UChar32 first = t.char32At(i);
  const UChar32 second = t.char32At(t.moveIndex32(i, 1));
  return u_isupper(first) && u_islower(second);
}

}  // namespace

std::vector<DetectionResult> StructuredPIIDetector::findMatchesWithContext(const std::string& pattern,
                                                                           const OCRResult& ocr, PIICategory category,
                                                                           ContextKeywords::Category context,
                                                                           int radius) const {
  std::vector<DetectionResult> out;
  RegexPtr re = scan::compiled(pattern);
  if (!re) return out;
  const icu::UnicodeString t = text::u16(ocr.normalisedText);
  const auto matches = re->allMatches(t);
  if (matches.empty()) return out;
  const auto bounds = text::graphemeBounds(t);
  const int32_t count = static_cast<int32_t>(bounds.size()) - 1;
  const auto& words = ContextKeywords::keywords(context);
  // The groups of a UUID ("18843936-00f9-4df0-...") are parts of a program's identifier, no one's number.
  std::vector<Utf16Range> uuids;
  if (category == PIICategory::idNumber)
    if (const RegexPtr uuid =
            scan::compiled(R"(\b[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\b)"))
      for (const auto& u : uuid->allMatches(t)) uuids.push_back(u.front());
  for (const auto& m : matches) {
    const Utf16Range r = m.front();
    if (std::any_of(uuids.begin(), uuids.end(),
                    [&](const Utf16Range& u) { return r.location >= u.location && r.end() <= u.end(); }))
      continue;
    const CharRange c{text::charIndexFloor(bounds, r.location), text::charIndexCeil(bounds, r.end())};
    // The window holds whole words only: the tail of a word it would cut ("id" of "alkaloid") is no
    // label, nor is the head of one ("nr" of "nrs").
    const auto letterAt = [&](int32_t k) { return u_isalpha(t.char32At(bounds[static_cast<size_t>(k)])) != 0; };
    int32_t from = std::max(0, c.start - radius);
    while (from > 0 && from < c.start && letterAt(from - 1) && letterAt(from)) ++from;
    int32_t to = std::min(count, c.end + radius);
    while (to < count && to > c.end && letterAt(to) && letterAt(to - 1)) --to;
    const icu::UnicodeString window(t, bounds[static_cast<size_t>(from)],
                                    bounds[static_cast<size_t>(to)] - bounds[static_cast<size_t>(from)]);
    if (!OCRResult::containsKeyword(window, words)) continue;
    if (category == PIICategory::idNumber && postcodeBeforePlace(t, r)) {
      // Unless a label stands right before it ("Patient number 12345 Smith").
      int32_t near = std::max(0, c.start - 24);
      while (near > 0 && near < c.start && letterAt(near - 1) && letterAt(near)) ++near;
      const icu::UnicodeString before(t, bounds[static_cast<size_t>(near)],
                                      r.location - bounds[static_cast<size_t>(near)]);
      if (!OCRResult::containsKeyword(before, words)) continue;
    }
    const std::string matched = text::u8(t, r.location, r.end());
    auto box = ocr.boundingBox(c, t, bounds, ocr.textBlocks);
    if (!box) box = ocr.boundingBox(matched);
    if (!box) continue;
    out.emplace_back(DetectionResult::freshID(), category, *box, 1.0f, matched,
                     id_ + "." + std::string(rawValue(category)), std::nullopt);
  }
  return out;
}

std::vector<std::vector<TextBlock>> StructuredPIIDetector::buildSameLineGroups(const std::vector<TextBlock>& blocks) {
  std::vector<std::vector<TextBlock>> groups;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) {
      const Rect& a = blocks[i - 1].bounds();
      const Rect& b = blocks[i].bounds();
      if (std::fabs(a.midY() - b.midY()) < 0.5 * std::min(a.height, b.height)) {
        groups.back().push_back(blocks[i]);
        continue;
      }
    }
    groups.push_back({blocks[i]});
  }
  return groups;
}

std::vector<DetectionResult> StructuredPIIDetector::findMatchesInConcatenatedText(
    const std::string& pattern, const OCRResult& ocr, PIICategory category,
    const std::set<std::string>& excluding) const {
  std::vector<DetectionResult> out;
  RegexPtr re = scan::compiled(pattern);
  if (!re) return out;
  std::set<std::string> seen = excluding;
  // The same groups as buildSameLineGroups, as runs of block indices (no copies of the blocks).
  const auto& blocks = ocr.textBlocks;
  for (size_t first = 0; first < blocks.size();) {
    size_t last = first;
    // A gutter between two columns parts their texts: the line's blocks across it are not one
    // value, and a box over both would black out the other column's line.
    while (last + 1 < blocks.size() &&
           std::fabs(blocks[last].bounds().midY() - blocks[last + 1].bounds().midY()) <
               0.5 * std::min(blocks[last].bounds().height, blocks[last + 1].bounds().height) &&
           !ColumnGap::isGutter(blocks[last].bounds(), blocks[last + 1].bounds(), blocks[last].text(),
                                blocks[last + 1].text()))
      ++last;
    const size_t from = first;
    first = last + 1;
    if (last == from) continue;
    icu::UnicodeString joined;
    for (size_t b = from; b <= last; ++b) joined.append(blocks[b].normalisedText16());
    for (const auto& m : re->allMatches(joined)) {
      const std::string matched = text::u8(joined, m.front().location, m.front().end());
      // A value one block holds whole, with the label block before it glued on ("E-mail" and the
      // address beside it), is that value: the label is no part of it.
      const std::string lowered = text::lower(matched);
      if (std::any_of(excluding.begin(), excluding.end(), [&](const std::string& whole) {
            return lowered.size() > whole.size() && lowered.ends_with(whole);
          }))
        continue;
      if (!seen.insert(lowered).second) continue;
      auto box = ocr.boundingBox(matched);
      if (!box) continue;
      out.emplace_back(DetectionResult::freshID(), category, *box, 1.0f, matched,
                       id_ + "." + std::string(rawValue(category)) + ".crossBlock", std::nullopt);
    }
  }
  return out;
}

std::vector<DetectionResult> StructuredPIIDetector::detectCreditCards(const OCRResult& ocr) const {
  scan::Spec spec;
  spec.pattern = kCardPattern;
  spec.category = PIICategory::creditCard;
  spec.validate = isCardNumber;
  spec.alternativeConfidence = 0.95f;
  spec.detectorID = id_ + "." + std::string(rawValue(PIICategory::creditCard));
  spec.everyGroup = true;
  spec.acceptsAssumedReadings = true;
  // Figures of neighbouring table cells are no card: a card number stands alone or beside one
  // other number (a reference before it), not inside a row of figures.
  spec.mostGroupsBeside = 2;
  return scan::run(ocr, spec);
}

std::vector<DetectionResult> StructuredPIIDetector::detectIBANs(const OCRResult& ocr) const {
  auto found = findMatches(kIBANPattern, 0, ocr, PIICategory::iban, 1.0f, nullptr, false, true, true, ibanCheck);
  // Accounts whose digits were read as lookalike letters ("NLO3"): a leak if left unboxed.
  auto misread = iban::misreadIBANFindings(ocr, id_ + ".iban.misread", 0.95f);
  found.insert(found.end(), std::make_move_iterator(misread.begin()), std::make_move_iterator(misread.end()));
  // Accounts whose check digits fail as read: a misread digit in a scan, or a label saying what it is.
  auto unchecked = iban::uncheckedIBANFindings(ocr, id_ + ".iban.unchecked", 0.85f, 0.75f);
  found.insert(found.end(), std::make_move_iterator(unchecked.begin()), std::make_move_iterator(unchecked.end()));
  return found;
}

std::vector<DetectionResult> StructuredPIIDetector::detectIdentificationNumbers(const OCRResult& ocr) const {
  auto found =
      findMatchesWithContext(R"(\b\d{5,12}\b)", ocr, PIICategory::idNumber, ContextKeywords::Category::idNumber, 120);
  RegexPtr date = yyyymmddPattern();
  if (!date) return found;
  std::vector<DetectionResult> out;
  for (auto& r : found) {
    if (r.matchedText() && date->search(text::u16(*r.matchedText()))) continue;
    if (r.matchedText() && isFillerOrLimit(*r.matchedText())) continue;
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<DetectionResult> StructuredPIIDetector::detectPostcodes(const OCRResult& ocr) const {
  // Either end of a span of years ("(1900-1944)") is no postcode, whatever label stands near.
  static const char* const patterns[] = {
      R"(\b(?:[BL]-)?(?!(?:1\d|20)\d\d[-\x{2013}](?:1\d|20)\d\d(?![0-9]))(?!(?<=(?:1\d|20)\d\d[-\x{2013}])(?:1\d|20)\d\d(?![0-9]))\d{4}\b)",
      R"(\b(?:F-)?(?:0[1-9]|[1-8]\d|9[0-8])\d{3}\b)",
      R"(\b[ABCEGHJ-NPRSTVXY]\d[ABCEGHJ-NPRSTV-Z] ?\d[ABCEGHJ-NPRSTV-Z]\d\b)",
      R"(\b(?:[ACDEFHKNPRTVWXY]\d{2}|D6W) ?[0-9ACDEFHKNPRTVWXY]{4}\b)",
  };
  std::vector<DetectionResult> out;
  for (const char* p : patterns) {
    for (const auto& r :
         findMatches(p, 0, ocr, PIICategory::postalAddress, 0.7f, &postcodeLabels(), false, false, false)) {
      out.emplace_back(DetectionResult::freshID(), r.category(), r.bounds(), r.confidence(), r.matchedText(),
                       id_ + ".postcode", DetectionTier::fuzzy);
    }
  }
  return out;
}

std::vector<DetectionResult> StructuredPIIDetector::detect(const PageImage&, const OCRResult* ocr,
                                                           const EngineConfiguration& configuration,
                                                           std::stop_token stop) const {
  std::vector<DetectionResult> out;
  if (ocr == nullptr) return out;
  auto append = [&](std::vector<DetectionResult>&& more) {
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  };
  std::vector<DetectionResult> cards;
  if (contains(configuration.enabledTiers, DetectionTier::deterministic)) {
    cards = detectCreditCards(*ocr);
    out = cards;
    append(detectCardExpiries(*ocr, cards));
    append(detectIBANs(*ocr));
    if (stop.stop_requested()) return out;
    append(detectEmails(*ocr));
    append(detectPhoneNumbers(*ocr));
    append(detectIPAddresses(*ocr));
    append(detectMACAddresses(*ocr));
    if (stop.stop_requested()) return out;
    append(detectGovernmentIDs(*ocr));
    append(detectIdentificationNumbers(*ocr));
    append(detectLicencePlates(*ocr));
  }
  if (contains(configuration.enabledTiers, DetectionTier::fuzzy)) {
    const auto& disabled = configuration.disabledCategories;
    if (!disabled.contains(PIICategory::currencyAmount)) append(detectCurrencyAmounts(*ocr));
    if (!disabled.contains(PIICategory::longNumericID)) append(detectLongNumericIDs(*ocr, cards));
    if (!disabled.contains(PIICategory::postalAddress)) append(detectPostcodes(*ocr));
  }
  return out;
}

}  // namespace calverin::detect
