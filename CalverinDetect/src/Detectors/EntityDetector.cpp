/*
 * Turns the recognised text of a page into findings for names, places, organisations, birth dates
 * and handwritten signatures. The fuzzy tier switches on three independent passes, whose results
 * are joined in a fixed order. The name pass filters what the tagger proposes and maps it back to
 * block boxes; the date pass collects pattern matches, then keeps those that a birth word owns;
 * the signature pass judges blocks by confidence and shape. Word sets and patterns are built on
 * first use and then only read. Text positions are UTF-16 offsets, while block ranges count
 * graphemes, so the name pass must convert between them.
 */
#include <calverin/detect/Detectors/EntityDetector.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <unordered_set>

#include <unicode/locid.h>

#include <unicode/uchar.h>
#include <unicode/uregex.h>

#include <calverin/detect/Detectors/ContextKeywords.h>
#include <calverin/detect/Normalization/RegularExpression.h>
#include <calverin/platform/Text.h>

namespace calverin::detect {

namespace {

// The choice rests on `which` alone: 0 gives the calendar words, any other value the interface
// words. Both sets are filled on the first call and live as long as the program, so callers may
// keep the reference.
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
  // Anything that is not a letter ends a run and is dropped: "Mon 12:30pm" gives "mon" and "pm". A
  // text without letters gives an empty list.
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
  // A run that reaches the end of the text has no following character to close it, so it is stored
  // here.
  if (!run.isEmpty()) out.push_back(platform::text::lowercase(platform::text::toUtf8(run)));
  return out;
}

bool allIn(const std::vector<std::string>& pieces, const std::unordered_set<std::string>& set) {
  // std::all_of is true for an empty list, so without this test a token without letters would
  // count as made up of stop words.
  if (pieces.empty() || set.empty()) return false;
  return std::all_of(pieces.begin(), pieces.end(), [&](const std::string& p) { return set.contains(p); });
}

std::string categoryKey(PIICategory c) { return std::string(rawValue(c)); }

}  // namespace

// The tagger may be null: the name pass then finds nothing, while dates and signatures are still
// looked for. The id becomes the prefix of the source name on each finding.
EntityDetector::EntityDetector(std::shared_ptr<const NameTagger> tagger, std::string id)
    : tagger_(std::move(tagger)), id_(std::move(id)) {}

// Entries must be in lower case, because they are compared with lower-cased tokens and letter
// runs.
const std::vector<std::string>& EntityDetector::calendarTokens() {
  static const std::vector<std::string> words{
      "mon",    "tue",       "tues",    "wed",       "thu",      "thur",   "thurs",    "fri",    "sat",
      "sun",    "monday",    "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday", "jan",
      "feb",    "mar",       "apr",     "may",       "jun",      "jul",    "aug",      "sep",    "sept",
      "oct",    "nov",       "dec",     "january",   "february", "march",  "april",    "june",   "july",
      "august", "september", "october", "november",  "december", "am",     "pm"};
  return words;
}

// Entries are lower-case letters only, as letterRuns yields them: "UTF-8" becomes the single run
// "utf" and is dropped through that entry. An entry with a digit or hyphen could match a whole
// token but never a run.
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

// The text is lower-cased before the comparison but `words` is not, so the caller must pass
// lower-case words. The set is built anew on each call.
bool EntityDetector::allComponentsIn(const std::string& text, const std::vector<std::string>& words) {
  const std::unordered_set<std::string> set(words.begin(), words.end());
  return allIn(letterRuns(platform::text::toUtf16(text)), set);
}

std::vector<DetectionResult> EntityDetector::detect(const PageImage&, const OCRResult* ocrResult,
                                                    const EngineConfiguration& configuration, std::stop_token) const {
  std::vector<DetectionResult> out;
  // The tier test covers all three passes, so birth dates also need the fuzzy tier enabled,
  // although their findings are marked deterministic.
  if (!ocrResult || !configuration.enabledTiers.contains(DetectionTier::fuzzy)) return out;
  for (auto& r : detectNamedEntities(*ocrResult)) out.push_back(std::move(r));
  for (auto& r : detectDatesOfBirth(*ocrResult)) out.push_back(std::move(r));
  for (auto& r : detectHandwrittenSignatures(*ocrResult)) out.push_back(std::move(r));
  return out;
}

std::vector<DetectionResult> EntityDetector::detectNamedEntities(const OCRResult& ocr) const {
  std::vector<DetectionResult> out;
  // Text and blocks must come from the same reading. Mixing corrected text with uncorrected blocks
  // would shift the character ranges below and attach names to the wrong boxes.
  const bool corrected = !ocr.correctedFullText.empty();
  const std::string& text = corrected ? ocr.correctedFullText : ocr.fullText;
  const std::vector<TextBlock>& blocks = corrected ? ocr.correctedTextBlocks : ocr.textBlocks;
  if (text.empty() || !tagger_) return out;
  const icu::UnicodeString text16 = platform::text::toUtf16(text);
  const platform::text::GraphemeIndex characters(text16);
  const auto total = static_cast<int32_t>(characters.count());

  // Character range of each block in the joined text (one separator between blocks).
  std::vector<std::optional<CharRange>> blockRanges;
  // Blocks of 5 and 3 characters get the ranges 0 to 5 and 6 to 9, the end excluded, with
  // character 5 as the separator.
  int32_t start = 0;
  for (const auto& b : blocks) {
    // A block that starts past the end of the text gets an empty entry rather than none, so that
    // blockRanges keeps the same indexes as blocks. An empty block exactly at the end is still
    // valid and gets an empty range.
    if (start >= total && !(start == total && b.textCharacterCount() == 0)) {
      blockRanges.push_back(std::nullopt);
      continue;
    }
    const int32_t end = std::min(total, start + b.textCharacterCount());
    blockRanges.push_back(CharRange{start, end});
    start = end + 1;
  }

  // Drops tokens such as "example.com" or "main.cpp", where text follows a full stop directly. "J.
  // Smith" passes, since a space follows its stop.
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
      // Other tags must leave the loop here, because cat and confidence have no value yet.
      default:
        continue;
    }
    // Tagger ranges are checked as UTF-16 offsets into text16 before the substring is taken; empty
    // or out-of-bounds ranges are skipped.
    if (t.range.lower < 0 || t.range.upper > text16.length() || t.range.length() <= 0) continue;
    const icu::UnicodeString token16 = text16.tempSubStringBetween(t.range.lower, t.range.upper);
    const auto length = static_cast<int>(platform::text::graphemeCount(token16));
    if (length < 3 || length > 60) continue;
    // One character that is not an upper-case letter clears allUpper, a space included: "NASA" is
    // dropped below, but "NEW YORK" goes on.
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
    // Each list must cover the whole token by itself. "Monday 12 March" is dropped because both
    // runs are calendar words; "May Jones" stays because of "jones".
    if (allIn(runs, calendar) || allIn(runs, ui)) continue;

    // Converts the token's UTF-16 offsets to grapheme positions, the unit of blockRanges.
    // Comparing the raw offsets would drift after any character that takes more than one unit.
    const auto first = characters.graphemeIndex(t.range.lower);
    const auto last = characters.graphemeIndex(t.range.upper);
    if (!first || !last) continue;
    std::optional<Rect> bounds;
    // A name can run over several blocks. With blocks at 0 to 5 and 6 to 9, a token at 4 to 8
    // overlaps both, and its box is the union of the two whole blocks. Ranges that merely touch do
    // not overlap.
    for (size_t i = 0; i < blocks.size(); ++i) {
      const auto& r = blockRanges[i];
      if (!r) continue;
      const Rect& b = blocks[i].bounds();
      if (!(r->start < static_cast<int32_t>(*last) && r->end > static_cast<int32_t>(*first))) continue;
      if (!(b.width > 0 && b.height > 0)) continue;
      bounds = bounds ? bounds->united(b) : b;
    }
    // Without a block of positive size there is nowhere to place the finding, so the token is
    // dropped.
    if (!bounds) continue;
    out.emplace_back(DetectionResult::freshID(), cat, *bounds, confidence, token, id_ + "." + categoryKey(cat),
                     std::nullopt);
  }
  return out;
}

namespace {

bool isLineBreak(char16_t c) {
  return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x2028 || c == 0x2029;
}

// The places where a birth keyword stands as a word of its own (an ASCII keyword not inside a
// longer ASCII word).
std::vector<Utf16Range> keywordPlaces(const icu::UnicodeString& text, const std::vector<std::string>& keywords) {
  // Places come out grouped by keyword, not in text order, and two keywords may report overlapping
  // places. Callers must not rely on sorting or uniqueness.
  std::vector<Utf16Range> out;
  icu::UnicodeString lower = text;
  lower.toLower(icu::Locale::getRoot());
  // Lower-casing can change lengths ("İ"); places are then only approximate, so keep the text.
  if (lower.length() != text.length()) lower = text;
  const auto asciiLetter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  for (const auto& keyword : keywords) {
    const icu::UnicodeString k = platform::text::toUtf16(keyword);
    if (k.isEmpty()) continue;
    // The word-boundary test applies to ASCII keywords only: "born" inside "airborne" is passed
    // over, while a keyword with other letters counts wherever it occurs.
    const bool ascii = std::all_of(keyword.begin(), keyword.end(), [](char c) { return (c & 0x80) == 0; });
    for (int32_t at = lower.indexOf(k); at >= 0; at = lower.indexOf(k, at + 1)) {
      const int32_t end = at + k.length();
      if (ascii &&
          ((at > 0 && asciiLetter(lower.charAt(at - 1))) || (end < lower.length() && asciiLetter(lower.charAt(end)))))
        continue;
      out.push_back(Utf16Range{at, k.length()});
    }
  }
  return out;
}

// Words (letter runs) in a stretch of text.
int wordsIn(const icu::UnicodeString& text, int32_t from, int32_t to) {
  // Counts the starts of letter runs from `from` up to but excluding `to`, so "d'Arc" counts as
  // two words and figures count as none.
  int words = 0;
  bool inWord = false;
  for (int32_t i = from; i < to; ++i) {
    const bool letter = u_isalpha(text.charAt(i)) != 0;
    if (letter && !inWord) ++words;
    inWord = letter;
  }
  return words;
}

}  // namespace

// For each cue, the nearest date after it is tried first, then the nearest date before it;
// overlapping and listed dates follow the one found. The result can hold a date more than once
// when several cues claim it, which does no harm to a caller that only tests for overlap.
std::vector<Utf16Range> EntityDetector::datesWithBirthCue(const icu::UnicodeString& text,
                                                          const std::vector<Utf16Range>& dates,
                                                          const std::vector<std::string>& keywords) {
  // The scans below stop at the first date on the wanted side of the cue, which is the nearest
  // only if the dates are in order of position.
  std::vector<Utf16Range> sorted = dates;
  std::sort(sorted.begin(), sorted.end(),
            [](const Utf16Range& a, const Utf16Range& b) { return a.location < b.location; });
  std::vector<Utf16Range> out;
  // What stands between a cue and its date: a colon right after the cue, a few words ("born on",
  // "geboren te Amsterdam op"), at most one line break with nothing else on the date's line before
  // it. Another label (a colon after words) means the date answers that label instead.
  const auto reaches = [&](int32_t from, int32_t to) {
    if (to - from > 100) return false;
    int32_t i = from;
    while (i < to && (text.charAt(i) == u' ' || text.charAt(i) == u'\t')) ++i;
    // Only the cue's own colon is stepped over. In "Geboortedatum: - Datum besluit: 12-03-2016"
    // the second colon makes the loop below refuse the date.
    if (i < to && text.charAt(i) == u':') ++i;
    int breaks = 0;
    int32_t lineStart = i;
    for (int32_t j = i; j < to; ++j) {
      if (text.charAt(j) == u':') return false;
      if (isLineBreak(text.charAt(j))) {
        ++breaks;
        lineStart = j + 1;
      }
    }
    if (breaks > 1) return false;
    // "Date of birth", a line break and "14-07-1983" is accepted; with "Issued 14-07-1983" on the
    // second line, the word before the date makes it refuse.
    if (breaks == 1 && wordsIn(text, lineStart, to) > 0) return false;
    return wordsIn(text, i, to) <= 5;
  };
  // Dates listed after an owned one ("born 1 May 2010 and 3 June 2012") share its cue.
  const auto listedAfter = [&](const Utf16Range& a, const Utf16Range& b) {
    if (b.location < a.end()) return false;
    icu::UnicodeString between = text.tempSubStringBetween(a.end(), b.location);
    between.toLower(icu::Locale::getRoot());
    // Separators become spaces so that reading word by word leaves only real words. If nothing is
    // left, the dates stand side by side and count as listed.
    between.findAndReplace(",", " ").findAndReplace(";", " ").findAndReplace("&", " ").findAndReplace("/", " ");
    std::string words;
    between.toUTF8String(words);
    std::string w;
    std::istringstream in(words);
    while (in >> w)
      if (w != "and" && w != "en" && w != "und" && w != "et" && w != "y" && w != "e" && w != "or" && w != "of" &&
          w != "oder" && w != "ou" && w != "o")
        return false;
    return true;
  };
  for (const auto& cue : keywordPlaces(text, keywords)) {
    std::optional<size_t> own;
    for (size_t d = 0; d < sorted.size(); ++d) {
      if (sorted[d].location < cue.end()) continue;
      // Only the first date after the cue is tried. If it is refused, the loop still stops, so a
      // cue cannot reach over one date to claim a later one.
      if (reaches(cue.end(), sorted[d].location)) own = d;
      break;
    }
    if (!own) {
      // A cue after its date on the same line: "1980-04-17 (date of birth)".
      for (size_t d = sorted.size(); d-- > 0;) {
        if (sorted[d].end() > cue.location) continue;
        // At most four characters, all from the small set below, may separate date and cue. In
        // "1980-04-17 (date of birth)" there are two, a space and a bracket.
        bool beside = cue.location - sorted[d].end() <= 4;
        for (int32_t j = sorted[d].end(); j < cue.location && beside; ++j) {
          const char16_t c = text.charAt(j);
          beside = c == u' ' || c == u'(' || c == u'[' || c == u',' || c == u'-';
        }
        if (beside) own = d;
        break;
      }
    }
    if (!own) continue;
    out.push_back(sorted[*own]);
    // Other patterns' matches of the same date, and the dates listed after it.
    for (size_t d = *own + 1; d < sorted.size(); ++d) {
      // The comparison is with the date added last, not the first one, so a list is followed link
      // by link. The first date that neither overlaps nor continues the list ends it.
      if (sorted[d].location < out.back().end() || listedAfter(out.back(), sorted[d]))
        out.push_back(sorted[d]);
      else
        break;
    }
  }
  return out;
}

std::vector<DetectionResult> EntityDetector::detectDatesOfBirth(const OCRResult& ocr) const {
  static const std::vector<RegexPtr> patterns = [] {
    // The third pattern omits month names such as "september" and "november", whose Dutch spelling
    // the English pattern above it already matches.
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
  // Matches are kept twice: per pattern for the order of the findings, and together for the cue
  // search, which must see every date to know which one is nearest to a cue.
  std::vector<std::vector<Utf16Range>> found;
  std::vector<Utf16Range> all;
  for (const auto& pattern : patterns) {
    found.push_back({});
    for (const auto& match : pattern->allMatches(text)) {
      const Utf16Range& m = match.front();
      if (m.location < 0 || m.end() > text.length()) continue;
      found.back().push_back(m);
      all.push_back(m);
    }
  }
  const auto owned = datesWithBirthCue(text, all, keywords);
  for (const auto& matches : found) {
    for (const Utf16Range& m : matches) {
      const std::string value = platform::text::toUtf8(text.tempSubString(m.location, m.length));
      // The window is cut off at both ends of the text. This test and the cue test must both pass,
      // so a date late in a long list can share a cue and still drop out when no birth word lies
      // within its window.
      const int32_t from = std::max(0, m.location - 100);
      const int32_t to = std::min(text.length(), m.end() + 100);
      if (!OCRResult::containsKeyword(text.tempSubStringBetween(from, to), keywords)) continue;
      // A birth word nearby is not enough: it must be this date's own cue, not that of the date
      // beside it ("Geboortedatum: 01-02-1980  Datum besluit: 12-03-2016").
      const bool cued = std::any_of(owned.begin(), owned.end(),
                                    [&](const Utf16Range& o) { return o.location < m.end() && m.location < o.end(); });
      if (!cued) continue;
      // The box is looked up by the date's text, not its position; a date for which no box is
      // found gives no finding.
      const auto box = ocr.boundingBox(value);
      if (!box) continue;
      // The date's own birth label says what it is: it is decided as a labelled value, as an
      // identifier after its label is ("Geboortedatum 14-07-1983" in a table without colons).
      out.emplace_back(DetectionResult::freshID(), PIICategory::dateOfBirth, *box, 0.85f, value, id_ + ".date_of_birth",
                       DetectionTier::deterministic);
    }
  }
  return out;
}

std::vector<DetectionResult> EntityDetector::detectHandwrittenSignatures(const OCRResult& ocr) const {
  std::vector<DetectionResult> out;
  for (const auto& block : ocr.textBlocks) {
    // Only blocks the recogniser could hardly read are candidates, as handwriting tends to be.
    // Written as a negation, the test also skips a confidence that is not a number.
    if (!(block.confidence() < 0.35f)) continue;
    int numbers = 0;
    const icu::UnicodeString& t = block.normalisedText16();
    for (int32_t i = 0; i < t.length();) {
      const UChar32 c = t.char32At(i);
      i += U16_LENGTH(c);
      // The mask covers all Unicode number categories, so a character such as "½" counts as well
      // as plain digits. Four or more rule the block out.
      if (U_GET_GC_MASK(c) & U_GC_N_MASK) ++numbers;
    }
    if (numbers >= 4) continue;
    const Rect& b = block.bounds();
    // A block that meets the joint box of an unread line's runs is left out of the signature
    // findings.
    const bool underUnread = std::any_of(ocr.unreadLines.begin(), ocr.unreadLines.end(), [&](const UnreadLine& line) {
      if (line.runs.empty()) return false;  // a line without runs has no box to overlap
      Rect box = line.runs.front();
      for (const auto& r : line.runs) box = box.united(r);
      return box.intersection(b).has_value();
    });
    if (underUnread) continue;
    // The height test comes first to keep the division from a zero divisor. A block 0.2 wide and
    // 0.05 high passes, with ratio 4 and area 0.01; one of 0.1 by 0.02 has ratio 5 but fails on
    // its area of 0.002.
    if (!(b.height > 0) || !(b.width / b.height > 2.5) || !(b.width * b.height > 0.003) || !(b.midY() > 0.5)) continue;
    // The confidence runs against the recogniser's: a block read at 0.10 scores 0.65, one read at
    // 0.30 scores 0.55. The finding carries no text value.
    out.emplace_back(DetectionResult::freshID(), PIICategory::handwrittenSignature, b,
                     block.confidence() < 0.15f ? 0.65f : 0.55f, std::nullopt, id_ + ".handwritten_signature",
                     std::nullopt);
  }
  return out;
}

}  // namespace calverin::detect
