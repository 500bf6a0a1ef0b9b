/*
 * Reads a page image back with text recognition and decides whether readable text is left where
 * the approved regions lie. verify drives it: inside a scheduler slot it gets words from the
 * recognise member if set, else from tesseractWords, then hands them to evaluate. Word boxes are
 * fractions of the page, and evaluate compares them with the regions' bounds. An exception leads
 * to another attempt; once these run out the outcome is notRun, which stays distinct from failed.
 */
#include <calverin/kit/Pipeline/PageVerification.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <calverin/detect/Normalization/ScriptNormalizer.h>
#include <calverin/platform/Text.h>
#include <calverin/platform/vision/TextRecognizer.h>

namespace calverin::kit {

namespace {

// Letters and numbers only, look-alikes folded, lower case: what "reading" a word means.
std::string matchKey(std::string_view text) {
  // Filtering runs on the normalised characters. Punctuation and spaces drop out, so "AB-12" and
  // "AB 12" share a key, and a word of punctuation alone gives an empty one.
  const icu::UnicodeString normalised = platform::text::toUtf16(detect::ScriptNormalizer::normalize(text));
  icu::UnicodeString kept;
  for (int32_t i = 0; i < normalised.length();) {
    const UChar32 c = normalised.char32At(i);
    if (u_isalpha(c) || u_isdigit(c) || u_getIntPropertyValue(c, UCHAR_GENERAL_CATEGORY_MASK) & U_GC_N_MASK) {
      kept.append(c);
    }
    i += U16_LENGTH(c);
  }
  return platform::text::lowercase(detect::ScriptNormalizer::foldHomoglyphs(platform::text::toUtf8(kept)));
}

std::string typeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

double area(const detect::Rect& r) { return std::max(0.0, r.width) * std::max(0.0, r.height); }

const platform::TextRecognizer& sharedRecognizer() {
  // Built on the first call and shared afterwards. If building throws, the static stays unset, so
  // verify's next attempt builds again.
  static const std::shared_ptr<const platform::TextRecognizer> recognizer = platform::makeTesseractRecognizer();
  return *recognizer;
}

}  // namespace

std::vector<PageVerification::Word> PageVerification::tesseractWords(const platform::TextRecognizer& recognizer,
                                                                      const platform::Image& raster,
                                                                      const std::vector<std::string>& languages) {
  platform::RecognitionRequest request;
  request.languages = languages.empty() ? std::vector<std::string>{"en-US"} : languages;
  const auto result = recognizer.recognize(raster, request);
  const double w = raster.width(), h = raster.height();
  std::vector<Word> words;
  for (const auto& line : result.lines) {
    // Character boxes are per user-perceived character; walk them alongside the text.
    std::vector<std::string> characters;
    {
      const std::string& utf8 = line.text;
      std::size_t i = 0;
      while (i < utf8.size()) {
        std::size_t len = 1;
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead >= 0xF0) len = 4;
        else if (lead >= 0xE0) len = 3;
        else if (lead >= 0xC0) len = 2;
        characters.push_back(utf8.substr(i, len));
        i += len;
      }
    }
    // A letter with a separate combining accent is two entries here but one box, so indexes would
    // drift. On a mismatch each word takes the whole line's box.
    const bool boxesMatch = line.characterBoxes.size() == characters.size();
    std::size_t start = 0;
    // Emits characters [start, end) as one word, and nothing for an empty range such as a doubled
    // space. For "AB C", the space at 2 emits [0, 2), start becomes 3, and the call after the loop
    // emits [3, 4).
    auto flush = [&](std::size_t end) {
      if (end <= start) return;
      std::string word;
      for (std::size_t k = start; k < end; ++k) word += characters[k];
      platform::PixelBox box = line.box;
      if (boxesMatch) {
        box = line.characterBoxes[start];
        for (std::size_t k = start + 1; k < end; ++k) box = box.united(line.characterBoxes[k]);
      }
      words.push_back({std::move(word), {box.x / w, box.y / h, box.width / w, box.height / h}});
    };
    for (std::size_t k = 0; k < characters.size(); ++k) {
      if (characters[k] == " ") {
        flush(k);
        start = k + 1;
      }
    }
    flush(characters.size());
  }
  return words;
}

VerificationOutcome PageVerification::evaluate(const std::vector<Word>& words, const std::vector<ApprovedRegion>& regions,
                                               double overlapRatioThreshold, double dilation, double maximumDilation) {
  struct Readable {
    std::string key;
    detect::Rect bounds;
  };
  // The region loop keeps pointers into this vector, so it must not grow after this first loop.
  std::vector<Readable> readable;
  for (const auto& word : words) {
    auto key = matchKey(word.text);
    if (!key.empty()) readable.push_back({std::move(key), word.bounds.standardized()});
  }
  std::vector<FailedRegionRef> failed;
  for (const auto& region : regions) {
    const detect::Rect b = region.bounds.standardized();
    // The margin follows the region's height up to a cap: height 0.02, dilation 0.5 and maximum
    // 0.005 give min(0.005, 0.01) = 0.005 on each side.
    const double d = std::min(maximumDilation, dilation * b.height);
    const detect::Rect test{b.x - d, b.y - d, b.width + 2 * d, b.height + 2 * d};
    std::vector<const Readable*> inside;
    for (const auto& word : readable) {
      const double wordArea = area(word.bounds);
      if (wordArea <= 0) continue;
      const auto overlap = word.bounds.intersection(test);
      // The ratio is the share of the word's own area inside the grown box, so a small word within
      // a large region scores 1.
      if (!overlap || area(*overlap) / wordArea < overlapRatioThreshold) continue;
      inside.push_back(&word);
    }
    if (inside.empty()) continue;
    // A region without an expected label fails on a single readable word. With one, the keys are
    // joined without spaces, so a label read as two words still matches, while an extra word fails
    // it.
    if (region.expectedLabel) {
      std::stable_sort(inside.begin(), inside.end(), [](const Readable* a, const Readable* c) {
        if (a->bounds.minY() != c->bounds.minY()) return a->bounds.minY() < c->bounds.minY();
        return a->bounds.minX() < c->bounds.minX();
      });
      std::string joined;
      for (const auto* word : inside) joined += word->key;
      if (joined == matchKey(*region.expectedLabel)) continue;
    }
    failed.push_back({region.id, region.category});
  }
  return failed.empty() ? VerificationOutcome::passed() : VerificationOutcome::failed(std::move(failed));
}

VerificationRecord PageVerification::verify(const platform::Image& raster, const std::vector<ApprovedRegion>& regions,
                                            const std::vector<std::string>& recognitionLanguages) const noexcept {
  VerificationRecord record;
  record.recognitionLanguages = recognitionLanguages;
  record.checkedRegionCount = static_cast<std::int64_t>(regions.size());
  std::string lastError = "RecognitionError";
  // Makes at most retries + 1 attempts: with retries at 2, three attempts with pauses of 200 ms
  // and 400 ms.
  for (int attempt = 0;; ++attempt) {
    try {
      RecognitionScheduler& slots = scheduler ? *scheduler : RecognitionScheduler::shared();
      const auto words = slots.run([&] {
        return recognise ? recognise(raster, recognitionLanguages)
                         : tesseractWords(sharedRecognizer(), raster, recognitionLanguages);
      });
      record.outcome = evaluate(words, regions, overlapRatioThreshold, regionDilation, maximumDilation);
      return record;
    } catch (const std::exception& error) {
      // typeid gives the type actually thrown, not std::exception. Anything else thrown leaves the
      // earlier name standing.
      lastError = typeName(typeid(error));
    } catch (...) {
    }
    if (attempt >= retries) break;
    // No slot is held while waiting before the next attempt.
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt < 63 ? (200LL << attempt) : 0));
  }
  record.outcome = VerificationOutcome::notRun(lastError);
  return record;
}

}  // namespace calverin::kit
