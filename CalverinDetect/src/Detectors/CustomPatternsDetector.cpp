/*
 * Runs the user's own regular expressions over the page text and reports each match that can be
 * placed on the page. Each pattern passes a length limit and a screen for nested quantifiers, is
 * compiled, and is then matched under a time budget of its own and one for the whole page. Matches
 * come back as UTF-16 ranges, which are turned into boxes by position when the page text lines up
 * with its blocks, and by their text otherwise. Patterns that run out of time add to the page's
 * count of skipped patterns.
 */
#include "calverin/detect/Detectors/CustomPatternsDetector.h"

#include <memory>

#include "Support/DetectLog.h"
#include "Normalization/TextSupport.h"

namespace calverin::detect {
namespace {

constexpr std::string_view category = "CustomPatternsDetector";

// Looks for a group without inner parentheses that holds * or + and is itself followed by * or +:
// "(a+)+" is found, "(ab)+" is not. Null when the expression does not compile.
const icu::RegexPattern* screen() {
  static const std::unique_ptr<icu::RegexPattern> pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> p(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(R"(\([^()]*[*+][^()]*\)\s*[*+])"), 0, status));
    return U_SUCCESS(status) ? std::move(p) : nullptr;
  }();
  return pattern.get();
}

// Once expired stays set, so the caller can still tell after the search has ended that time ran
// out.
struct Deadline {
  std::chrono::steady_clock::time_point at;
  bool expired = false;
  bool check() {
    if (std::chrono::steady_clock::now() >= at) expired = true;
    return !expired;
  }
};

// ICU calls these periodically, also inside one long match attempt; returning false stops it.
UBool onMatchProgress(const void* context, int32_t) {
  return static_cast<Deadline*>(const_cast<void*>(context))->check();
}
UBool onFindProgress(const void* context, int64_t) {
  return static_cast<Deadline*>(const_cast<void*>(context))->check();
}

}  // namespace

// Builds the last part of the detector ID. Runs of other characters become one underscore between
// kept ones, none at either end: "Staff No. (NL)" gives "staff_no_nl". Bytes of non-ASCII letters
// count as separators too, so "Café 2" gives "caf_2".
std::string CustomPatternsDetector::slug(const std::string& label) {
  std::string out;
  bool pendingSeparator = false;
  for (char c : text::lower(label)) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!keep) {
      pendingSeparator = true;
      continue;
    }
    if (pendingSeparator && !out.empty()) out.push_back('_');
    pendingSeparator = false;
    out.push_back(c);
  }
  return out;
}

bool CustomPatternsDetector::hasNestedQuantifier(const std::string& source) {
  const icu::RegexPattern* s = screen();
  if (!s) return false;
  UErrorCode status = U_ZERO_ERROR;
  // The ICU matcher refers to this string without copying it, so it must be declared before the
  // matcher and outlive it.
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(source);
  std::unique_ptr<icu::RegexMatcher> m(s->matcher(text, status));
  return U_SUCCESS(status) && m->find(status);
}

// Returns nullopt when time ran out, dropping the matches found so far, and an empty list when
// nothing matched or no matcher could be made. Callers need the difference to count a pattern as
// skipped.
std::optional<std::vector<Utf16Range>> CustomPatternsDetector::matches(const icu::RegexPattern& pattern,
                                                                       const icu::UnicodeString& text,
                                                                       std::chrono::steady_clock::duration budget) {
  Deadline deadline{std::chrono::steady_clock::now() + budget};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
  if (U_FAILURE(status)) return std::vector<Utf16Range>{};
  // Two callbacks are needed: this one is called while a single match attempt runs, the next as
  // the search moves from one start position to another. Both share the local deadline, which
  // lives until the matcher is done.
  m->setMatchCallback(onMatchProgress, &deadline, status);
  m->setFindProgressCallback(onFindProgress, &deadline, status);
  std::vector<Utf16Range> out;
  while (m->find(status) && U_SUCCESS(status)) {
    const int32_t start = m->start(status), end = m->end(status);
    out.push_back({start, end - start});
    // Many quick matches may pass without a callback, so the clock is also read after each one.
    if (!deadline.check()) break;
  }
  if (deadline.expired || status == U_REGEX_STOPPED_BY_CALLER || status == U_REGEX_TIME_OUT) return std::nullopt;
  return out;
}

std::vector<DetectionResult> CustomPatternsDetector::detect(const PageImage&, const OCRResult* ocrResult,
                                                            const EngineConfiguration& configuration,
                                                            std::stop_token stop) const {
  std::vector<DetectionResult> results;
  if (!ocrResult) return results;
  const OCRResult& ocr = *ocrResult;
  const icu::UnicodeString full = text::u16(ocr.fullText);
  const auto fullBounds = text::graphemeBounds(full);

  // Matches are placed where they stand when the page text is its blocks joined by one
  // separator; otherwise by their text, which finds the first place it occurs.
  int32_t joinedCount = ocr.textBlocks.empty() ? 0 : static_cast<int32_t>(ocr.textBlocks.size()) - 1;
  for (const auto& block : ocr.textBlocks) joinedCount += block.textCharacterCount();
  // The bounds hold one entry more than there are characters. Blocks of 5 and 7 characters with
  // one separator need a page text of 13; any other count means that offsets do not fit the
  // blocks.
  const bool positional = joinedCount == static_cast<int32_t>(fullBounds.size()) - 1;

  // Taken once before the loop, so all patterns draw on the same page budget.
  const auto pageDeadline = std::chrono::steady_clock::now() + pageBudget;
  // A pattern not matched leaves the page's reading incomplete, and the page says so.
  auto skipped = [&ocr](int count) {
    if (ocr.skippedPatterns) ocr.skippedPatterns->fetch_add(count);
  };
  std::size_t tried = 0;
  for (const CustomPattern& custom : configuration.customPatterns) {
    // Counted before any test, so that it includes the current pattern when the remaining ones are
    // added up below.
    ++tried;
    if (stop.stop_requested()) break;
    const std::string& source = custom.regex();
    if (text::characterCount(source) > static_cast<int32_t>(maximumPatternLength)) {
      log::error(category,
                 "custom pattern exceeds " + std::to_string(maximumPatternLength) + "-char limit and was skipped",
                 custom.label());
      continue;
    }
    if (hasNestedQuantifier(source)) {
      log::error(
          category,
          "custom pattern contains a nested-quantifier shape that risks catastrophic backtracking and was skipped",
          custom.label());
      continue;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(text::u16(source), 0, status));
    if (U_FAILURE(status)) continue;

    const auto remaining = pageDeadline - std::chrono::steady_clock::now();
    if (remaining <= std::chrono::steady_clock::duration::zero()) {
      log::error(category,
                 "custom patterns exceeded the page's matching time budget; the rest were skipped for this image");
      // With 5 patterns and time gone at the third, tried is 3 and 5 - 3 + 1 = 3 are counted: the
      // third, fourth and fifth.
      skipped(static_cast<int>(configuration.customPatterns.size() - tried + 1));
      break;
    }
    // The smaller of the two limits applies, so a late pattern cannot run past the page's
    // deadline.
    const auto found = matches(*pattern, full, std::min<std::chrono::steady_clock::duration>(patternBudget, remaining));
    if (!found) {
      log::error(category, "custom pattern exceeded the matching time budget and was skipped for this image",
                 custom.label());
      skipped(1);
      continue;
    }
    const std::string detectorID = id_ + "." + slug(custom.label());
    for (const Utf16Range& r : *found) {
      // An expression such as "a*" can match nothing at all; an empty match has no text to report.
      if (r.length <= 0 || r.end() > full.length()) continue;
      const std::string matched = text::u8(full, r.location, r.end());
      std::optional<Rect> box;
      if (positional) {
        // The start is rounded down and the end up to whole characters, so a match that begins or
        // ends inside a grapheme covers all of it.
        const CharRange range{text::charIndexFloor(fullBounds, r.location), text::charIndexCeil(fullBounds, r.end())};
        box = ocr.boundingBox(range, full, fullBounds, ocr.textBlocks);
      }
      // Also reached when the positional lookup gave no box; a match without a box either way is
      // left out.
      if (!box) box = ocr.boundingBox(matched);
      if (!box) continue;
      results.emplace_back(DetectionResult::freshID(), PIICategory::customPattern, *box, 1.0f, matched, detectorID,
                           std::nullopt);
    }
  }
  return results;
}

}  // namespace calverin::detect
