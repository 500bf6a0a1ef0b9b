#include <calverin/detect/Detectors/EntityDetector.h>

#include <algorithm>
#include <unordered_set>

#include <unicode/uchar.h>
#include <unicode/uregex.h>

#include <calverin/detect/Detectors/ContextKeywords.h>
#include <calverin/detect/Detectors/RegularExpression.h>
#include <calverin/platform/Text.h>

namespace calverin::detect {

namespace {

const std::unordered_set<std::string>& asSet(const std::vector<std::string>& words, int which) {
  static const std::unordered_set<std::string> calendar(EntityDetector::calendarTokens().begin(),
                                                        EntityDetector::calendarTokens().end());
  static const std::unordered_set<std::string> ui(EntityDetector::uiStopTokens().begin(),
                                                  EntityDetector::uiStopTokens().end());
  (void)words;
  return which == 0 ? calendar : ui;
}

// Letter runs of a text, lower-cased.
std::vector<std::string> letterRuns(const icu::UnicodeString& text) {
  std::vector<std::string> out;
  icu::UnicodeString run;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    if (u_isalpha(c)) {
      run.append(c);
    } else if (!run.isEmpty()) {
      out.push_back(platform::text::lowercase(platform::text::toUtf8(run)));
      run.remove();
    }
  }
  if (!run.isEmpty()) out.push_back(platform::text::lowercase(platform::text::toUtf8(run)));
  return out;
}

bool allIn(const std::vector<std::string>& pieces, const std::unordered_set<std::string>& set) {
  if (pieces.empty() || set.empty()) return false;
  return std::all_of(pieces.begin(), pieces.end(), [&](const std::string& p) { return set.contains(p); });
}

std::string categoryKey(PIICategory c) { return std::string(rawValue(c)); }

}  // namespace

EntityDetector::EntityDetector(std::shared_ptr<const NameTagger> tagger, std::string id)
    : tagger_(std::move(tagger)), id_(std::move(id)) {}

const std::vector<std::string>& EntityDetector::calendarTokens() {
  static const std::vector<std::string> words{
      "mon",    "tue",       "tues",    "wed",       "thu",      "thur",   "thurs",    "fri",    "sat",
      "sun",    "monday",    "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday", "jan",
      "feb",    "mar",       "apr",     "may",       "jun",      "jul",    "aug",      "sep",    "sept",
      "oct",    "nov",       "dec",     "january",   "february", "march",  "april",    "june",   "july",
      "august", "september", "october", "november",  "december", "am",     "pm"};
  return words;
}

const std::vector<std::string>& EntityDetector::uiStopTokens() {
  static const std::vector<std::string> words{
      "code",        "edit",    "view",     "file",      "help",     "run",     "tools",  "window", "format",
      "build",       "project", "navigate", "selection", "terminal", "console", "go",     "debug",  "output",
      "problems",    "ports",   "explorer", "search",    "source",   "control", "branch", "remote", "settings",
      "preferences", "prefs",   "page",     "col",       "row",      "line",    "ln",     "lines",  "tab",
      "tabs",        "spaces",  "utf",      "lf",        "crlf",     "type",    "item",   "items",  "more",
      "less",        "id",      "ids",      "uuid",      "guid",     "ref",     "refs",   "api",    "sdk",
      "cli",         "cdn",     "dns",      "tls",       "ssl",      "jwt",     "rest",   "grpc",   "json",
      "yaml",        "xml",     "html",     "css",       "sql",      "http",    "https",  "rgb",    "hex",
      "regex",       "url",     "uri",      "env",       "var",      "const",   "fn",     "func",   "lib",
      "src",         "dist",    "dev",      "prod",      "qa",       "uat"};
  return words;
}

bool EntityDetector::allComponentsIn(const std::string& text, const std::vector<std::string>& words) {
  const std::unordered_set<std::string> set(words.begin(), words.end());
  return allIn(letterRuns(platform::text::toUtf16(text)), set);
}

std::vector<DetectionResult> EntityDetector::detect(const PageImage&, const OCRResult* ocrResult,
                                                    const EngineConfiguration& configuration, std::stop_token) const {
  std::vector<DetectionResult> out;
  if (!ocrResult || !configuration.enabledTiers.contains(DetectionTier::fuzzy)) return out;
  for (auto& r : detectNamedEntities(*ocrResult)) out.push_back(std::move(r));
  for (auto& r : detectDatesOfBirth(*ocrResult)) out.push_back(std::move(r));
  for (auto& r : detectHandwrittenSignatures(*ocrResult)) out.push_back(std::move(r));
  return out;
}

std::vector<DetectionResult> EntityDetector::detectNamedEntities(const OCRResult& ocr) const {
  std::vector<DetectionResult> out;
  const bool corrected = !ocr.correctedFullText.empty();
  const std::string& text = corrected ? ocr.correctedFullText : ocr.fullText;
  const std::vector<TextBlock>& blocks = corrected ? ocr.correctedTextBlocks : ocr.textBlocks;
  if (text.empty() || !tagger_) return out;
  const icu::UnicodeString text16 = platform::text::toUtf16(text);
  const platform::text::GraphemeIndex characters(text16);
  const auto total = static_cast<int32_t>(characters.count());

  // Character range of each block in the joined text (one separator between blocks).
  std::vector<std::optional<CharRange>> blockRanges;
  int32_t start = 0;
  for (const auto& b : blocks) {
    if (start >= total && !(start == total && b.textCharacterCount() == 0)) {
      blockRanges.push_back(std::nullopt);
      continue;
    }
    const int32_t end = std::min(total, start + b.textCharacterCount());
    blockRanges.push_back(CharRange{start, end});
    start = end + 1;
  }

  static const RegexPtr dotThenText = RegularExpression::compile("\\.\\S");
  const auto& calendar = asSet(calendarTokens(), 0);
  const auto& ui = asSet(uiStopTokens(), 1);
  for (const auto& t : tagger_->tag(text)) {
    PIICategory cat;
    float confidence;
    switch (t.tag) {
      case NameTagger::Tag::personalName:
        cat = PIICategory::personalName;
        confidence = 0.75f;
        break;
      case NameTagger::Tag::placeName:
        cat = PIICategory::locationName;
        confidence = 0.65f;
        break;
      case NameTagger::Tag::organizationName:
        cat = PIICategory::organisationName;
        confidence = 0.75f;
        break;
      default:
        continue;
    }
    if (t.range.lower < 0 || t.range.upper > text16.length() || t.range.length() <= 0) continue;
    const icu::UnicodeString token16 = text16.tempSubStringBetween(t.range.lower, t.range.upper);
    const auto length = static_cast<int>(platform::text::graphemeCount(token16));
    if (length < 3 || length > 60) continue;
    bool letter = false, digit = false, underscore = false, allUpper = true;
    for (int32_t i = 0; i < token16.length();) {
      const UChar32 c = token16.char32At(i);
      i += U16_LENGTH(c);
      if (u_isalpha(c)) letter = true;
      if (u_isdigit(c)) digit = true;
      if (c == '_') underscore = true;
      if (u_charType(c) != U_UPPERCASE_LETTER) allUpper = false;
    }
    if (!letter || underscore || allUpper || (length <= 4 && digit)) continue;
    if (dotThenText->search(token16)) continue;
    const std::string token = platform::text::toUtf8(token16);
    const std::string lower = platform::text::lowercase(token);
    if (calendar.contains(lower) || ui.contains(lower)) continue;
    const auto runs = letterRuns(token16);
    if (allIn(runs, calendar) || allIn(runs, ui)) continue;

    const auto first = characters.graphemeIndex(t.range.lower);
    const auto last = characters.graphemeIndex(t.range.upper);
    if (!first || !last) continue;
    std::optional<Rect> bounds;
    for (size_t i = 0; i < blocks.size(); ++i) {
      const auto& r = blockRanges[i];
      if (!r) continue;
      const Rect& b = blocks[i].bounds();
      if (!(r->start < static_cast<int32_t>(*last) && r->end > static_cast<int32_t>(*first))) continue;
      if (!(b.width > 0 && b.height > 0)) continue;
      bounds = bounds ? bounds->united(b) : b;
    }
    if (!bounds) continue;
    out.emplace_back(DetectionResult::freshID(), cat, *bounds, confidence, token, id_ + "." + categoryKey(cat),
                     std::nullopt);
  }
  return out;
}

std::vector<DetectionResult> EntityDetector::detectDatesOfBirth(const OCRResult& ocr) const {
  static const std::vector<RegexPtr> patterns = [] {
    const char* sources[] = {
        R"(\b\d{4}[-/]\d{2}[-/]\d{2}\b)",
        R"(\b\d{1,2}\s+(?:Jan(?:uary)?|Feb(?:ruary)?|Mar(?:ch)?|Apr(?:il)?|May|Jun(?:e)?|Jul(?:y)?|Aug(?:ust)?|Sep(?:tember)?|Oct(?:ober)?|Nov(?:ember)?|Dec(?:ember)?)\s+\d{4}\b)",
        R"(\b\d{1,2}(?:er)?\s+(?:januari|februari|maart|mei|juni|juli|augustus|oktober|mrt|okt|janvier|f[ée]vrier|f[ée]vr|mars|avril|avr|mai|juin|juillet|juil|ao[ûu]t|septembre|sept|octobre|novembre|d[ée]cembre|d[ée]c|janv)\.?\s+\d{4}\b)",
        R"(\b(?:Jan(?:uary)?|Feb(?:ruary)?|Mar(?:ch)?|Apr(?:il)?|May|Jun(?:e)?|Jul(?:y)?|Aug(?:ust)?|Sep(?:tember)?|Oct(?:ober)?|Nov(?:ember)?|Dec(?:ember)?)\s+\d{1,2}(?:st|nd|rd|th)?[,\s]+\d{4}\b)",
        R"(\b\d{1,2}[/\-\.]\d{1,2}[/\-\.]\d{4}\b)",
    };
    std::vector<RegexPtr> out;
    for (const char* s : sources) {
      try {
        out.push_back(RegularExpression::asciiBounded(s, UREGEX_CASE_INSENSITIVE));
      } catch (const RegexCompileError&) {
        // left out, as a pattern that does not compile must not stop the others
      }
    }
    return out;
  }();
  std::vector<DetectionResult> out;
  const icu::UnicodeString text = platform::text::toUtf16(ocr.normalisedText);
  const auto& keywords = ContextKeywords::keywords(ContextKeywords::Category::dateOfBirth);
  for (const auto& pattern : patterns) {
    for (const auto& match : pattern->allMatches(text)) {
      const Utf16Range& m = match.front();
      if (m.location < 0 || m.end() > text.length()) continue;
      const std::string value = platform::text::toUtf8(text.tempSubString(m.location, m.length));
      const int32_t from = std::max(0, m.location - 100);
      const int32_t to = std::min(text.length(), m.end() + 100);
      if (!OCRResult::containsKeyword(text.tempSubStringBetween(from, to), keywords)) continue;
      const auto box = ocr.boundingBox(value);
      if (!box) continue;
      out.emplace_back(DetectionResult::freshID(), PIICategory::dateOfBirth, *box, 0.85f, value, id_ + ".date_of_birth",
                       std::nullopt);
    }
  }
  return out;
}

std::vector<DetectionResult> EntityDetector::detectHandwrittenSignatures(const OCRResult& ocr) const {
  std::vector<DetectionResult> out;
  for (const auto& block : ocr.textBlocks) {
    if (!(block.confidence() < 0.35f)) continue;
    int numbers = 0;
    const icu::UnicodeString& t = block.normalisedText16();
    for (int32_t i = 0; i < t.length();) {
      const UChar32 c = t.char32At(i);
      i += U16_LENGTH(c);
      if (U_GET_GC_MASK(c) & U_GC_N_MASK) ++numbers;
    }
    if (numbers >= 4) continue;
    const Rect& b = block.bounds();
    const bool underUnread = std::any_of(ocr.unreadLines.begin(), ocr.unreadLines.end(), [&](const UnreadLine& line) {
      if (line.runs.empty()) return false;  // a line without runs has no box to overlap
      Rect box = line.runs.front();
      for (const auto& r : line.runs) box = box.united(r);
      return box.intersection(b).has_value();
    });
    if (underUnread) continue;
    if (!(b.height > 0) || !(b.width / b.height > 2.5) || !(b.width * b.height > 0.003) || !(b.midY() > 0.5)) continue;
    out.emplace_back(DetectionResult::freshID(), PIICategory::handwrittenSignature, b,
                     block.confidence() < 0.15f ? 0.65f : 0.55f, std::nullopt, id_ + ".handwritten_signature",
                     std::nullopt);
  }
  return out;
}

std::vector<NameTagger::Tagged> RecognizerNameTagger::tag(const std::string& text) const noexcept {
  std::vector<Tagged> out;
  if (!recognizer_) return out;
  try {
    for (const auto& e : recognizer_->read(text).entities) {
      switch (e.label) {
        case GLiNER::Label::person:
          out.push_back({Tag::personalName, e.range});
          break;
        case GLiNER::Label::location:
          out.push_back({Tag::placeName, e.range});
          break;
        case GLiNER::Label::organization:
          out.push_back({Tag::organizationName, e.range});
          break;
        default:
          break;
      }
    }
  } catch (...) {
    out.clear();  // a failed reading tags nothing, as a tagger without a language would
  }
  return out;
}

}  // namespace calverin::detect
