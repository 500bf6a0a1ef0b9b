/*
 * Turns a list of wanted language tags into the recognition passes to run, each pass a list of
 * languages read together. The wanted tags are first matched against what the Tesseract recognizer
 * reports, which also drops duplicates and ensures an English entry; the result is then grouped so
 * that Chinese and other non-English languages land in separate passes. A separate check reports
 * right-to-left languages that have no match. No state is kept between calls.
 */
#include "calverin/detect/Detectors/RecognitionLanguageResolver.h"

#include <algorithm>

#include <calverin/platform/vision/TextRecognizer.h>
#include <unicode/locid.h>

namespace calverin::detect {

namespace {

bool startsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }
bool isChinese(const std::string& t) { return startsWith(t, "zh-Hant") || startsWith(t, "zh-Hans") || t == "zh"; }
bool isEnglish(const std::string& t) { return startsWith(t, "en-") || t == "en"; }

}  // namespace

// An exception or an empty list from the recognizer both end in the two English tags, so callers
// get a non-empty list.
std::vector<std::string> RecognitionLanguageResolver::supportedLanguages() {
  try {
    auto list = platform::makeTesseractRecognizer()->supportedLanguages();
    if (!list.empty()) return list;
  } catch (const std::exception&) {}
  return {"en-US", "en-GB"};
}

std::vector<RecognitionLanguageResolver::Pass> RecognitionLanguageResolver::resolve(
    const std::vector<std::string>& preferredLanguages) {
  const auto list = supportedLanguages();
  const std::set<std::string> supported(list.begin(), list.end());
  return buildPasses(matchToSupported(preferredLanguages, supported));
}

// Tries the exact tag, then drops subtags from the end, then takes the first supported tag with
// the same base: "de-CH-1996" tries "de-CH", "de", then the first "de-...".
std::optional<std::string> RecognitionLanguageResolver::bestVisionTag(const std::string& tag,
                                                                      const std::set<std::string>& supported) {
  if (supported.contains(tag)) return tag;
  std::vector<std::string> parts;
  std::string piece;
  for (char c : tag + "-") {
    if (c == '-') {
      if (!piece.empty()) parts.push_back(piece);
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  // Without this return, an empty tag would make `parts.size() - 1` below wrap around.
  if (parts.empty()) return std::nullopt;
  for (size_t k = parts.size() - 1; k >= 1; --k) {
    std::string joined = parts[0];
    for (size_t i = 1; i < k; ++i) joined += "-" + parts[i];
    if (supported.contains(joined)) return joined;
  }
  const std::string& base = parts[0];
  for (const auto& s : supported)  // ascending order
    if (s == base || startsWith(s, base + "-")) return s;
  return std::nullopt;
}

std::vector<std::string> RecognitionLanguageResolver::matchToSupported(const std::vector<std::string>& wanted,
                                                                       const std::set<std::string>& supported) {
  std::vector<std::string> out;
  for (const auto& tag : wanted) {
    auto best = bestVisionTag(tag, supported);
    if (!best || std::find(out.begin(), out.end(), *best) != out.end()) continue;
    out.push_back(*best);
  }
  // English goes last, after the wanted languages; "en-US" is added even when `supported` holds no
  // English at all.
  if (std::none_of(out.begin(), out.end(), isEnglish)) {
    std::string english = "en-US";
    if (!supported.contains("en-US")) {
      for (const auto& s : supported)
        if (isEnglish(s)) {
          english = s;
          break;
        }
    }
    out.push_back(english);
  }
  return out;
}

// English joins both groups: "zh-Hans", "en-US", "de-DE" give {zh-Hans, en-US} and {en-US, de-DE}.
std::vector<RecognitionLanguageResolver::Pass> RecognitionLanguageResolver::buildPasses(
    const std::vector<std::string>& tags) {
  Pass chinese, english, other;
  for (const auto& t : tags) (isChinese(t) ? chinese : isEnglish(t) ? english : other).push_back(t);
  std::vector<Pass> passes;
  if (!chinese.empty()) {
    Pass first = chinese;
    if (english.empty())
      first.push_back("en-US");
    else
      first.insert(first.end(), english.begin(), english.end());
    passes.push_back(first);
    // With no other language, a second pass would only repeat the English.
    if (other.empty()) return passes;
  }
  Pass latin = english;
  latin.insert(latin.end(), other.begin(), other.end());
  if (!latin.empty()) passes.push_back(latin);
  if (passes.empty()) passes.push_back({"en-US"});
  return passes;
}

bool RecognitionLanguageResolver::includesUnreadableRightToLeft(const std::vector<std::string>& wanted,
                                                                const std::set<std::string>& supported) {
  for (const auto& tag : wanted) {
    // Set anew for each tag, since ICU calls do nothing once the status holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    if (U_FAILURE(status)) continue;
    if (locale.isRightToLeft() && !bestVisionTag(tag, supported)) return true;
  }
  return false;
}

}  // namespace calverin::detect
