/*
 * Feeds the page text to a data detector and turns the dates, phone numbers and postal addresses
 * it finds into results with boxes. The text is read in up to three passes: the corrected text (or
 * the recognised one) for all kinds, the recognised text with spaces inside dates closed up for
 * dates alone, and the recognised text again for addresses when a corrected one exists. Each match
 * is filtered by kind, then placed through the blocks of its own pass. Passes do not compare their
 * finds, so one value can appear more than once in the results.
 */
#include "calverin/detect/Detectors/DataDetectorBridge.h"

#include <algorithm>
#include <set>

#include "Normalization/TextSupport.h"
#include "calverin/detect/Detectors/RegionalPIIDetector.h"
#include "calverin/detect/DetectorPacks/DetectorPack.h"

namespace calverin::detect {
namespace {

// Gives null instead of throwing when the pattern does not compile, so users of these expressions
// test the pointer first.
RegexPtr plain(const char* pattern) {
  try {
    return RegularExpression::compile(pattern);
  } catch (const RegexCompileError&) {
    return nullptr;
  }
}

// Matches only the spaces, one to three, on either side of a separator between digits; the digits
// and the separator are looked at but not consumed. In "12 / 03" it finds two gaps.
const RegexPtr& dateGap() {
  static const RegexPtr re = plain(R"((?<=\d) {1,3}(?=[/.\-] {0,3}\d)|(?<=\d {0,3}[/.\-]) {1,3}(?=\d))");
  return re;
}

// The first shape must fit the whole match, as "2024-03-12" does. The second also takes full stops
// and text after the year: "12.03.1984" fits only this one, since the first allows no full stops.
bool phoneLooksLikeDate(const icu::UnicodeString& matched) {
  static const RegexPtr shape1 = plain(R"(^\d{2,5}[-/]\d{1,2}(?:[-/]\d{1,4})?$)");
  static const RegexPtr shape2 = plain(R"(^\d{1,2}[-./]\d{1,2}[-./](?:19|20)\d{2}(?:\D|$))");
  return (shape1 && shape1->search(matched)) || (shape2 && shape2->search(matched));
}

// The regions whose numbering plans apply: configured, hinted, then the user's.
std::vector<std::string> phoneRegions(const EngineConfiguration& configuration) {
  std::vector<std::string> out;
  auto add = [&](const std::string& r) {
    // Takes two-letter codes only and keeps the first place of a repeated one, so the order of the
    // calls sets the priority.
    if (r.size() == 2 && std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
  };
  if (configuration.activeRegionCodes)
    for (const auto& r : *configuration.activeRegionCodes) add(r);
  for (const auto& language : configuration.languageHints)
    for (const auto& r : PackRegistry::regions(language)) add(r);
  add(RegionalPIIDetector::environmentRegion());
  // Cuts from the end: when four regions are configured or hinted already, the user's own region
  // is dropped unless it is among them.
  if (out.size() > 4) out.resize(4);  // each region is one more pass over the page
  return out;
}

}  // namespace

// Returns the text without these spaces and, for each remaining UTF-16 unit, its index in the
// original. "12 / 03" becomes "12/03" with offsets 0, 1, 3, 5, 6. The detect method needs the
// offsets to place a match in the page text.
DataDetectorBridge::ClosedGaps DataDetectorBridge::closingDateGaps(const icu::UnicodeString& text) {
  std::vector<bool> removed(static_cast<size_t>(text.length()), false);
  if (const auto& re = dateGap())
    for (const auto& m : re->allMatches(text))
      for (int32_t i = m[0].location; i < m[0].end(); ++i) removed[static_cast<size_t>(i)] = true;
  ClosedGaps out;
  for (int32_t i = 0; i < text.length(); ++i) {
    if (removed[static_cast<size_t>(i)]) continue;
    out.text.append(text.charAt(i));
    out.offsets.push_back(i);
  }
  return out;
}

std::vector<DetectionResult> DataDetectorBridge::detect(const PageImage&, const OCRResult* ocrResult,
                                                        const EngineConfiguration& configuration,
                                                        std::stop_token stop) const {
  std::vector<DetectionResult> results;
  if (!ocrResult || !detector_) return results;
  const bool deterministic = configuration.enabledTiers.count(DetectionTier::deterministic) > 0;
  // Dates belong to the fuzzy tier, phone numbers and addresses to the deterministic one, so one
  // tier alone still runs part of the work.
  const bool fuzzy = configuration.enabledTiers.count(DetectionTier::fuzzy) > 0;
  if (!deterministic && !fuzzy) return results;
  const OCRResult& ocr = *ocrResult;
  const auto& disabled = configuration.disabledCategories;
  const bool wantDates = fuzzy && !disabled.count(PIICategory::dateTimestamp);
  const bool wantPhones = deterministic && !disabled.count(PIICategory::phoneNumber);
  const bool wantAddresses = deterministic && !disabled.count(PIICategory::postalAddress);
  const auto regions = phoneRegions(configuration);

  // Unread lines, each as the union of its runs.
  std::vector<Rect> unread;
  for (const auto& line : ocr.unreadLines) {
    if (line.runs.empty()) continue;
    Rect u = line.runs.front();
    for (const auto& r : line.runs) u = u.united(r);
    unread.push_back(u);
  }

  struct Pass {
    std::string text;
    const std::vector<TextBlock>* blocks;
    DataDetector::Types types;
    bool closed;
  };
  const bool corrected = !ocr.correctedFullText.empty();
  // Text and blocks must come from the same reading, since positions in the one are looked up in
  // the other. An empty text makes the loop skip the pass.
  const Pass passes[] = {
      {corrected ? ocr.correctedFullText : ocr.fullText,
       corrected ? &ocr.correctedTextBlocks : &ocr.textBlocks,
       {true, true, true},
       false},
      {ocr.fullText, &ocr.textBlocks, {true, false, false}, true},
      // The reading as recognised, where the corrected one is searched first: a word the
      // dictionary changed must not cut an address short of its postcode line.
      {corrected ? ocr.fullText : std::string(), &ocr.textBlocks, {false, false, true}, false},
  };

  const icu::UnicodeString fullText = text::u16(ocr.fullText);
  for (const Pass& pass : passes) {
    if (stop.stop_requested() || pass.text.empty()) continue;
    const icu::UnicodeString original = text::u16(pass.text);
    ClosedGaps closed;
    if (pass.closed) closed = closingDateGaps(original);
    const icu::UnicodeString& t = pass.closed ? closed.text : original;
    if (t.isEmpty()) continue;
    // Character starts of the pass text (and of the full text for the second pass), read once.
    const auto bounds = text::graphemeBounds(t);
    std::vector<int32_t> fullBounds;
    // Chooses the character bounds by the address of the string, not its content, so callers must
    // pass fullText itself or the pass text. In the closed pass the two differ in length, and the
    // bounds of one would misplace matches in the other.
    auto place = [&](const icu::UnicodeString& in, int32_t start, int32_t end) -> std::optional<Rect> {
      const bool full = &in == &fullText;
      if (full && fullBounds.empty()) fullBounds = text::graphemeBounds(fullText);
      const auto& b = full ? fullBounds : bounds;
      const CharRange range{text::charIndexFloor(b, start), text::charIndexCeil(b, end)};
      return ocr.boundingBox(range, in, b, *pass.blocks);
    };

    for (const DataMatch& m : detector_->matches(t, pass.types, regions)) {
      if (m.range.location < 0 || m.range.end() > t.length() || m.range.length <= 0) continue;
      const icu::UnicodeString matched(t, m.range.location, m.range.length);
      switch (m.kind) {
        case DataMatch::Kind::date: {
          // Short finds are dropped: "12/3" has 4 characters, "12/03" has 5 and goes on.
          if (!wantDates || text::characterCount(matched) < 5) break;
          std::optional<Rect> box;
          if (pass.closed) {
            const int32_t first = closed.offsets[static_cast<size_t>(m.range.location)];
            // Takes the last unit of the match and adds one below, rather than looking up the end:
            // the end may lie past the offsets, or after a removed space. For "12 / 03" the range
            // is 0 to 7.
            const int32_t last = closed.offsets[static_cast<size_t>(m.range.end() - 1)];
            if (last + 1 > fullText.length()) break;
            box = place(fullText, first, last + 1);
          } else {
            box = place(t, m.range.location, m.range.end());
          }
          if (!box) break;
          results.emplace_back(DetectionResult::freshID(), PIICategory::dateTimestamp, *box, 0.65f, text::u8(matched),
                               id_ + ".date_timestamp", std::nullopt);
          break;
        }
        case DataMatch::Kind::phoneNumber: {
          if (!wantPhones || phoneLooksLikeDate(matched)) break;
          int digits = 0;
          bool onlyDigits = true;
          for (int32_t i = 0; i < matched.length(); i = matched.moveIndex32(i, 1)) {
            if (text::isNumeric(matched.char32At(i)))
              ++digits;
            else
              onlyDigits = false;
          }
          // An unbroken run of 12 digits or more counts as a phone number only with a plus sign
          // right before it; a space or hyphen inside the match avoids this test.
          if (digits >= 12 && onlyDigits) {
            if (m.range.location == 0 || t.charAt(m.range.location - 1) != u'+') break;
          }
          // A number read only from doubtful blocks over lines recognition could not read is dropped.
          const std::string matchedText = text::u8(matched);
          // Without unread lines every candidate block lets the number through: no need to look.
          bool anyCandidate = false, letThrough = unread.empty();
          static const std::vector<TextBlock> none;
          // With no unread lines the loop runs over the static empty list, and since both sides
          // are the same kind of object no blocks are copied.
          for (const auto& block : letThrough ? none : *pass.blocks) {
            if (block.text().find(matchedText) == std::string::npos) continue;
            anyCandidate = true;
            const bool overUnread = std::any_of(unread.begin(), unread.end(), [&](const Rect& u) {
              return block.bounds().intersection(u).has_value();
            });
            // One block is enough to keep the number, either by a confidence of at least 0.5 or by
            // touching no unread line.
            if (block.confidence() >= 0.5f || unread.empty() || !overUnread) {
              letThrough = true;
              // Leaves only the block loop; the breaks outside it leave the switch and go on to
              // the next match.
              break;
            }
          }
          if (anyCandidate && !letThrough) break;
          const auto box = place(t, m.range.location, m.range.end());
          if (!box) break;
          results.emplace_back(DetectionResult::freshID(), PIICategory::phoneNumber, *box, 0.95f, matchedText,
                               id_ + ".phone_number", std::nullopt);
          break;
        }
        case DataMatch::Kind::postalAddress: {
          if (!wantAddresses) break;
          const auto box = place(t, m.range.location, m.range.end());
          if (!box) break;
          results.emplace_back(DetectionResult::freshID(), PIICategory::postalAddress, *box, 1.0f, text::u8(matched),
                               id_ + ".postal_address", std::nullopt);
          break;
        }
      }
    }
  }
  return results;
}

}  // namespace calverin::detect
