/*
 * Reads a redacted raster with text recognition and decides whether readable text remains inside
 * the approved regions. verify drives the pass: recognise produces word boxes, prepare cuts them
 * down to the parts still visible around the fills, and evaluate compares those with each region.
 * Boxes and regions share one coordinate system, fractions of the page width and height.
 * Recognition that keeps failing ends in a notRun record instead of an exception, so it cannot be
 * mistaken for a pass.
 */
#include <calverin/kit/Audit/VerificationPass.h>

#include <algorithm>
#include <cmath>
#include <cxxabi.h>
#include <memory>
#include <thread>
#include <typeinfo>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <calverin/detect/Normalization/ScriptNormalizer.h>
#include <calverin/kit/Evidence/VisibleText.h>
#include <calverin/kit/Intake/RecognitionScheduler.h>
#include <calverin/platform/vision/TextRecognizer.h>

namespace calverin::kit {

namespace {

// The static is built on first use, with thread-safe initialisation, and then shared by each pass
// that was given no recogniser.
const std::shared_ptr<const platform::TextRecognizer>& defaultRecognizer() {
  static const std::shared_ptr<const platform::TextRecognizer> recognizer = platform::makeTesseractRecognizer();
  return recognizer;
}

// The type of the error, never its message.
std::string typeName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns memory from malloc, hence std::free as the deleter. If it fails, the
  // mangled name is used.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Grapheme index of each byte offset of `text` (and of its end).
std::vector<int> graphemeIndexOfBytes(const std::string& text) {
  // One entry more than there are bytes, for the end position. If ICU gives no iterator, the zeros
  // are returned as they are.
  std::vector<int> index(text.size() + 1, 0);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  if (U_FAILURE(status) || !it) return index;
  it->setText(u);
  // Walk the UTF-8 text and the UTF-16 boundaries together.
  std::vector<bool> boundary(static_cast<std::size_t>(u.length()) + 1, false);
  for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next()) boundary[static_cast<std::size_t>(p)] = true;
  int grapheme = -1;
  int32_t unit = 0;
  std::size_t byte = 0;
  // For "aéb" with a single-code-point é, the four bytes give 0, 1, 1, 2 and the end gives 3. A
  // combining mark starts no new grapheme, so its bytes share the index of the base letter.
  while (byte < text.size()) {
    if (unit < static_cast<int32_t>(boundary.size()) && boundary[static_cast<std::size_t>(unit)]) ++grapheme;
    const UChar32 c = u.char32At(unit);
    // At least one byte is consumed per turn, so the loop ends, and the bound on byte stops writes
    // past the text.
    const int bytes = U8_LENGTH(c) > 0 ? U8_LENGTH(c) : 1;
    for (int k = 0; k < bytes && byte < text.size(); ++k) index[byte++] = std::max(grapheme, 0);
    unit += U16_LENGTH(c);
  }
  index[text.size()] = grapheme + 1;
  return index;
}

// Converts pixels to page fractions: x = 100 on a raster 1000 wide becomes 0.1.
detect::Rect unitBox(const platform::PixelBox& box, int width, int height) {
  return {box.x / width, box.y / height, box.width / width, box.height / height};
}

// The origin moves by d and the size grows by 2d, so each side gains the same margin.
detect::Rect grown(const detect::Rect& r, double d) { return {r.x - d, r.y - d, r.width + 2 * d, r.height + 2 * d}; }

}  // namespace

// Negative retries become 0, which still leaves one attempt. Only the address of the scheduler is
// kept, so it must outlive the pass.
VerificationPass::VerificationPass(RecognitionScheduler& scheduler, int retries, double overlapRatioThreshold,
                                   double regionDilation, double maximumDilation,
                                   std::shared_ptr<const platform::TextRecognizer> recognizer)
    : overlapRatioThreshold(overlapRatioThreshold),
      regionDilation(regionDilation),
      maximumDilation(maximumDilation),
      retries(std::max(retries, 0)),
      sleep([](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); }),
      scheduler_(&scheduler),
      recognizer_(recognizer ? std::move(recognizer) : defaultRecognizer()) {}

// Makes up to retries + 1 attempts. With retries = 2 the waits are 200 ms and 400 ms, and a third
// failure returns notRun carrying the error's type.
VerificationRecord VerificationPass::verify(const platform::Image& raster, std::span<const ApprovedRegion> regions,
                                            std::vector<std::string> languages) const {
  const auto count = static_cast<std::int64_t>(regions.size());
  for (int attempt = 0;; ++attempt) {
    std::string failure;
    std::vector<Recognised> words;
    try {
      // The slot is given back as soon as recognition returns or throws.
      words = scheduler_->run([&] { return recognise(raster, languages); });
    } catch (const std::exception& e) {
      failure = typeName(typeid(e));
    } catch (...) {
      failure = "unknown error";
    }
    // Only recognition is retried. An error while comparing boxes returns at once, as notRun.
    if (failure.empty()) {
      try {
        return VerificationRecord(prepare(std::move(words), regions, raster), std::move(languages), count);
      } catch (const std::exception& e) {
        // Only allocation can fail here; the page still gets its record.
        return VerificationRecord(VerificationOutcome::notRun(typeName(typeid(e))), std::move(languages), count);
      }
    }
    if (attempt >= retries) return VerificationRecord(VerificationOutcome::notRun(failure), std::move(languages), count);
    // The shift is held at 40 so that the product stays within 64 bits.
    const auto wait = attempt < 64 ? std::chrono::milliseconds(200LL << std::min(attempt, 40)) : std::chrono::milliseconds(0);
    // An exception from the wait is dropped; the next attempt then simply starts sooner.
    try {
      sleep(wait);
    } catch (...) {
    }
  }
}

std::vector<VerificationPass::Recognised> VerificationPass::recognise(const platform::Image& raster,
                                                                     const std::vector<std::string>& languages) const {
  platform::RecognitionRequest request;
  request.languages = languages;
  request.languageCorrection = false;
  const platform::RecognitionResult result = recognizer_->recognize(raster, request);
  std::vector<Recognised> words;
  // The floor of 1 keeps the divisions in unitBox defined for an empty raster.
  const int width = std::max(raster.width(), 1), height = std::max(raster.height(), 1);
  for (const auto& line : result.lines) {
    const std::string& text = line.text;
    std::vector<int> graphemes;
    std::size_t start = 0;
    // Splits on the space character alone. Repeated spaces give end == start and add no word.
    while (start < text.size()) {
      std::size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) {
        // Computed once per line, and only if the line holds a word.
        if (graphemes.empty()) graphemes = graphemeIndexOfBytes(text);
        const int first = graphemes[start];
        // The range is half-open, in graphemes: in "Jan 12" the second word spans bytes 4 to 6 and
        // gives 4 and 6.
        const int last = graphemes[end - 1] + 1;
        const auto box = line.boundingBox(first, last);
        // Without a box for the range, the word takes the box of its whole line.
        words.push_back({text.substr(start, end - start), unitBox(box ? *box : line.box, width, height)});
      }
      start = end + 1;
    }
  }
  return words;
}

VerificationOutcome VerificationPass::prepare(std::vector<Recognised> words, std::span<const ApprovedRegion> regions,
                                              const platform::Image& raster) const {
  const int width = raster.width(), height = raster.height();
  if (width > 0 && height > 0 && !regions.empty() && !words.empty()) {
    std::vector<VisibleText::Rect> fills;
    fills.reserve(regions.size());
    for (const auto& region : regions) {
      const detect::Rect b = region.bounds.standardized();
      // Rounds outwards to whole pixels, so the fill includes each pixel the region touches. On a
      // width of 1000, edges at 100.4 and 200.3 become 100 and 201.
      const double minX = std::floor(b.minX() * width), maxX = std::ceil(b.maxX() * width);
      const double minY = std::floor(b.minY() * height), maxY = std::ceil(b.maxY() * height);
      fills.push_back({minX / width, minY / height, (maxX - minX) / width, (maxY - minY) / height});
    }
    // Shared edges count as touching, so a word flush against a fill still goes through the
    // visibility step.
    auto touches = [](const detect::Rect& w, const VisibleText::Rect& f) {
      return w.maxX() >= f.minX() && w.minX() <= f.maxX() && w.maxY() >= f.minY() && w.minY() <= f.maxY();
    };
    const bool anyTouch = std::any_of(words.begin(), words.end(), [&](const Recognised& w) {
      return std::any_of(fills.begin(), fills.end(), [&](const VisibleText::Rect& f) { return touches(w.bounds, f); });
    });
    // The bitmap is only built when some word meets a fill. If none does, or no bitmap results,
    // the words are judged with their full boxes.
    if (anyTouch) {
      if (const auto bitmap = VisibleText::raster(raster)) {
        std::vector<Recognised> parts;
        for (const auto& w : words) {
          const VisibleText::Rect box{w.bounds.x, w.bounds.y, w.bounds.width, w.bounds.height};
          // Each part carries the full text of its word, and a word with no visible part drops
          // out.
          for (const auto& part : VisibleText::visibleParts(box, fills, *bitmap))
            parts.push_back({w.text, {part.x, part.y, part.width, part.height}});
        }
        words = std::move(parts);
      }
    }
  }
  return evaluate(words, regions, overlapRatioThreshold, regionDilation, maximumDilation);
}

// Uses nothing but its arguments. No regions, or no readable words, gives a pass.
VerificationOutcome VerificationPass::evaluate(std::span<const Recognised> words, std::span<const ApprovedRegion> regions,
                                               double overlapRatioThreshold, double dilation, double maximumDilation) {
  std::vector<Recognised> readable;
  // Words with no letter or number left after normalising, such as stray punctuation, do not count
  // as readable.
  for (const auto& w : words)
    if (!matchKey(w.text).empty()) readable.push_back(w);
  std::vector<FailedRegionRef> failed;
  for (const auto& region : regions) {
    // The margin grows with the region's height up to a cap: a dilation of 0.1 on a height of 0.05
    // gives 0.005, or 0.004 if that is the maximum.
    const double d = std::min(maximumDilation, dilation * region.bounds.standardized().height);
    const detect::Rect test = grown(region.bounds.standardized(), d);
    std::vector<Recognised> inside;
    for (const auto& w : readable) {
      const double area = w.bounds.width * w.bounds.height;
      // Written this way round, the test also skips NaN, which would slip past area <= 0.
      if (!(area > 0)) continue;
      const auto cut = w.bounds.intersection(test);
      if (!cut) continue;
      // The ratio is the share of the word's own area, not of the region's, so a small word in a
      // large region still counts. Half a word inside meets a threshold of 0.5.
      if (cut->area() / w.bounds.standardized().area() >= overlapRatioThreshold) inside.push_back(w);
    }
    // A region is listed once, however many words it holds, and is excused only if they spell its
    // expected label.
    if (inside.empty() || readsExpectedLabel(std::move(inside), region)) continue;
    failed.push_back({region.id, region.category});
  }
  if (failed.empty()) return VerificationOutcome::passed();
  return VerificationOutcome::failed(std::move(failed));
}

// Requires equality, so one extra word beside the label still fails the region. Keys are joined
// without spaces, which lets a label match even when recognition splits it into several words.
bool VerificationPass::readsExpectedLabel(std::vector<Recognised> inside, const ApprovedRegion& region) {
  if (!region.expectedLabel) return false;
  sortInReadingOrder(inside);
  std::string joined;
  for (const auto& w : inside) joined += matchKey(w.text);
  return joined == matchKey(*region.expectedLabel);
}

// Builds the form in which texts are compared. Spaces, punctuation and combining marks go,
// look-alike letters are folded, and lower-casing uses the root locale so the result does not
// depend on the machine's language. Both sides of a comparison must pass through here.
std::string VerificationPass::matchKey(std::string_view text) {
  const icu::UnicodeString normalised = icu::UnicodeString::fromUTF8(detect::ScriptNormalizer::normalize(text));
  icu::UnicodeString kept;
  for (int32_t i = 0; i < normalised.length();) {
    const UChar32 c = normalised.char32At(i);
    if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0) kept.append(c);
    // Advances by one or two UTF-16 units, so a surrogate pair is never split.
    i += U16_LENGTH(c);
  }
  std::string keptUTF8;
  kept.toUTF8String(keptUTF8);
  icu::UnicodeString folded = icu::UnicodeString::fromUTF8(detect::ScriptNormalizer::foldHomoglyphs(keptUTF8));
  folded.toLower(icu::Locale::getRoot());
  std::string out;
  folded.toUTF8String(out);
  return out;
}

// Orders from top to bottom, then left to right; words at the same position keep their recognition
// order. Exact comparison gives the strict weak ordering that stable_sort requires, which a
// tolerance on minY could break.
void VerificationPass::sortInReadingOrder(std::vector<Recognised>& words) {
  std::stable_sort(words.begin(), words.end(), [](const Recognised& a, const Recognised& b) {
    if (a.bounds.minY() != b.bounds.minY()) return a.bounds.minY() < b.bounds.minY();
    return a.bounds.minX() < b.bounds.minX();
  });
}

}  // namespace calverin::kit
