// The engine's image entry points: preparation, the page read with its re-reads, text regions
// and fills.
#include "calverin/detect/Engine/MurkveilEngine.h"

#include <algorithm>
#include <map>
#include <set>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>

#include <calverin/platform/Executor.h>
#include <calverin/platform/vision/ImageOps.h>

#include "Support/DetectLog.h"
#include "Normalization/TextSupport.h"
#include "calverin/detect/Detectors/ColumnGap.h"
#include "calverin/detect/Normalization/RegularExpression.h"
#include "calverin/detect/Normalization/ScriptNormalizer.h"
#include "calverin/detect/Rendering/ImageRenderer.h"

namespace calverin::detect {

namespace {

// Line breaks are refused before the white space test, so one at the edge of a value stops the
// trimming and then makes isNumberGroup fail.
bool isTrimmable(UChar32 c) {
  if (c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029 || c == 0x85) return false;
  if (text::isWhitespace(c)) return true;
  switch (u_charType(c)) {
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
      return true;
    default:
      return false;
  }
}

// Tells whether only number characters remain once white space, punctuation and symbols are
// trimmed from both ends. "(020)," leaves 020 and passes; "12-34" keeps its inner dash and fails;
// a value of punctuation alone leaves nothing and fails.
bool isNumberGroup(const std::string& value) {
  const icu::UnicodeString s = text::u16(value);
  int32_t start = 0, end = s.length();
  while (start < end && isTrimmable(s.char32At(start))) start = s.moveIndex32(start, 1);
  while (end > start && isTrimmable(s.char32At(s.moveIndex32(end, -1)))) end = s.moveIndex32(end, -1);
  if (start >= end) return false;
  for (int32_t i = start; i < end; i = s.moveIndex32(i, 1)) {
    const int8_t type = u_charType(s.char32At(i));
    if (type != U_DECIMAL_DIGIT_NUMBER && type != U_LETTER_NUMBER && type != U_OTHER_NUMBER) return false;
  }
  return true;
}

std::string trimmedWhitespace(const std::string& v) {
  const icu::UnicodeString s = text::u16(v);
  int32_t a = 0, b = s.length();
  while (a < b && text::isWhitespace(s.char32At(a))) a = s.moveIndex32(a, 1);
  while (b > a && text::isWhitespace(s.char32At(s.moveIndex32(b, -1)))) b = s.moveIndex32(b, -1);
  return text::u8(s, a, b);
}

}  // namespace

const VisionDetector& MurkveilEngine::visionDetector() const {
  // The lock covers only the creation on first use. Callers go on using the returned reference
  // after it is released, so vision_ must not be replaced while a read is running.
  std::lock_guard guard(visionLock_);
  if (!vision_) vision_ = std::make_shared<const VisionDetector>("VisionDetector");
  return *vision_;
}

// ---- preparation -------------------------------------------------------------------------------

PageImage MurkveilEngine::resample(const PageImage& image, int longestSide) {
  if (image.empty() || longestSide < 1) throw EngineError(EngineError::Kind::downsamplingFailed);
  // One factor for both sides keeps the proportions, whether the page shrinks or grows: 4000 by
  // 3000 with a longest side of 2000 gives 0.5 and 2000 by 1500.
  const double scale = double(longestSide) / std::max(image.width(), image.height());
  // The lower bound of 1 matters for very thin pages: 5000 by 2 scaled to 1000 would otherwise
  // truncate a height of 0.4 to 0.
  const double w = std::max(1.0, std::trunc(scale * image.width()));
  const double h = std::max(1.0, std::trunc(scale * image.height()));
  try {
    platform::Image::checkSize(static_cast<std::int64_t>(w), static_cast<std::int64_t>(h));
    return PageImage(platform::imageops::resized(image, static_cast<int>(w), static_cast<int>(h)));
  } catch (const platform::ImageError&) {
    throw EngineError(EngineError::Kind::downsamplingFailed);
  } catch (const std::bad_alloc&) {
    throw EngineError(EngineError::Kind::downsamplingFailed);
  }
}

// An empty result means the page can be read as it is, so callers fall back to their own image and
// no copy is made. Contrast comes first, and the size step then works on the enhanced page if
// there is one.
std::optional<PageImage> MurkveilEngine::preprocess(const PageImage& image, const AnalysisOptions& options) const {
  std::optional<PageImage> enhanced;
  if (options.enhanceContrast) {
    try {
      enhanced = PageImage(platform::imageops::colorControls(image, 1.15, 0.05));
    } catch (const std::exception&) {
      enhanced.reset();  // the contrast step never fails the page
    }
  }
  const PageImage& current = enhanced ? *enhanced : image;
  const int longest = std::max(current.width(), current.height());
  // A page is shrunk or enlarged, not both, because the upper limit returns first. A
  // minimumOCRDimension below 1 turns enlarging off.
  if (longest > configuration_.maxImageDimension) return resample(current, configuration_.maxImageDimension);
  if (configuration_.minimumOCRDimension >= 1 && longest < configuration_.minimumOCRDimension)
    return resample(current, configuration_.minimumOCRDimension);
  return enhanced;
}

// ---- the page read ---------------------------------------------------------------------------------

MurkveilEngine::Reading MurkveilEngine::read(const PageImage& image, const AnalysisOptions& options,
                                             const KnownLayout& layout) {
  std::optional<PageImage> prepared = preprocess(image, options);
  const PageImage& page = prepared ? *prepared : image;
  auto span = log::performance("VisionDetector");
  VisionOutput firstPass = visionDetector().runVisionRequests(page, configuration_, true, layout);
  span.end();
  // The first pass is kept beside the final reading because both are used later: text regions come
  // from the first, findings and full text from the second.
  VisionOutput final = multiScaleReOCR(firstPass, page);
  // After this move `page` may refer to the emptied image inside `prepared`, so the next call
  // picks the image again through reading.prepared.
  Reading reading{std::move(prepared), std::move(firstPass), std::move(final), {}, {}};
  readUnreadAlong(reading, reading.prepared ? *reading.prepared : image);
  // Taken last, since readUnreadAlong adds its own failures to the count that already holds those
  // of the first pass and the re-read.
  lastReadFailures_ = reading.final.ocrResult.failedReads;
  return reading;
}

void MurkveilEngine::readUnreadAlong(Reading& reading, const PageImage& image) const {
  // A copy, because the list in the first pass is shortened below while the indices in
  // along.readLines and along.notText keep counting in the original order.
  const std::vector<UnreadLine> lines = reading.firstPass.ocrResult.unreadLines;
  if (lines.empty()) return;
  auto span = log::performance("ReadAlongUnreadLines");
  VisionDetector::AlongReading along =
      visionDetector().readAlong(lines, reading.firstPass.glyphs, image, configuration_);
  reading.notText = along.notText;
  reading.alongWords = std::move(along.words);
  OCRResult& ocr = reading.final.ocrResult;
  ocr.failedReads += along.failures;
  // Failures, words and the lines found to be no text are already stored at this point. Nothing
  // has been erased, so the notText indices still fit the list.
  if (along.blocks.empty() && along.readLines.empty()) return;

  // The lines read are no longer unread, in either reading, and no longer marked.
  auto unionOf = [](const UnreadLine& line) {
    // Needs at least one run, so a line listed in readLines must have one; isRead checks this
    // itself for the other lines.
    Rect u = line.runs.front();
    for (const auto& r : line.runs) u = u.united(r);
    return u;
  };
  std::vector<Rect> read;
  for (const std::size_t i : along.readLines) read.push_back(unionOf(lines[i]));
  // Lines are matched by exact equality of their united boxes. This works because the same runs
  // united in the same order give the same numbers; a union computed in another way could miss by
  // a rounding step.
  auto isRead = [&](const UnreadLine& line) {
    return !line.runs.empty() && std::find(read.begin(), read.end(), unionOf(line)) != read.end();
  };
  std::erase_if(reading.firstPass.ocrResult.unreadLines, isRead);
  // The unread marker of a line goes only if its box equals the line's united runs exactly; other
  // findings are untouched.
  std::erase_if(reading.final.detections, [&](const DetectionResult& d) {
    return d.category() == PIICategory::unreadText && std::find(read.begin(), read.end(), d.bounds()) != read.end();
  });
  std::vector<std::size_t> stillNotText;
  for (const std::size_t i : along.notText) {
    const auto at = std::find(reading.firstPass.ocrResult.unreadLines.begin(),
                              reading.firstPass.ocrResult.unreadLines.end(), lines[i]);
    if (at != reading.firstPass.ocrResult.unreadLines.end())
      stillNotText.push_back(static_cast<std::size_t>(at - reading.firstPass.ocrResult.unreadLines.begin()));
  }
  reading.notText = std::move(stillNotText);

  // The blocks read join the final reading, their boxes placed by their own readings.
  std::vector<TextBlock> blocks = ocr.textBlocks;
  std::set<int> replaced;
  std::map<int, SubstringBoundsResolver::ReRead> rereads;
  // New blocks go at the end, so the indices of existing blocks, which the resolver uses as keys,
  // stay valid. The lists along.blocks and along.readings run in parallel: entry k of one belongs
  // to entry k of the other.
  for (std::size_t k = 0; k < along.blocks.size(); ++k) {
    const int p = static_cast<int>(blocks.size());
    blocks.push_back(along.blocks[k]);
    replaced.insert(p);
    rereads[p] = SubstringBoundsResolver::ReRead{along.readings[k], Rect{0, 0, 1, 1}};
  }
  std::vector<UnreadLine> unread = ocr.unreadLines;
  std::erase_if(unread, isRead);
  std::shared_ptr<const SubstringBoundsResolver> resolver = ocr.boundsResolver;
  // The resolver is shared and const, and the first pass may hold the same one. A new one is built
  // with the merged sets, so the first pass keeps a resolver that fits its own blocks. On an equal
  // index the new reading wins.
  if (resolver) {
    std::set<int> allReplaced = resolver->replaced();
    allReplaced.insert(replaced.begin(), replaced.end());
    auto allRereads = resolver->rereads();
    for (auto& [k, v] : rereads) allRereads[k] = v;
    resolver = std::make_shared<const SubstringBoundsResolver>(resolver->candidates(), resolver->secondary(),
                                                               resolver->blockBounds(), allReplaced, allRereads);
  }
  // Both texts are joined before the blocks are moved into the new result; afterwards the vector
  // could no longer be relied on.
  const std::string fullText = lineAwareJoin(blocks, BlockField::text);
  const std::string normalisedText = lineAwareJoin(blocks, BlockField::normalisedText);
  ocr = OCRResult(std::move(blocks), fullText, normalisedText, ocr.correctedTextBlocks, ocr.correctedFullText, resolver,
                  std::move(unread), ocr.failedReads);
}

MurkveilEngine::PageAnalysis MurkveilEngine::analyzeWithRegions(const PageImage& image, const AnalysisOptions& options,
                                                                std::stop_token stop) {
  // With an empty gate the overload below reads the page directly, without handing the work to a
  // callback.
  return analyzeWithRegions(image, options, stop, ReadingGate{});
}

MurkveilEngine::PageAnalysis MurkveilEngine::analyzeWithRegions(const PageImage& image, const AnalysisOptions& options,
                                                                std::stop_token stop, const ReadingGate& gate,
                                                                const KnownLayout& layout) {
  std::optional<Reading> read_;
  if (gate) {
    // The callback captures locals by reference, so the gate must run it before returning and must
    // not keep it for later. A gate that returns without having run it ends in the logic_error
    // below.
    gate([&] { read_.emplace(read(image, options, layout)); });
    if (!read_) throw std::logic_error("The reading gate returned without reading the page.");
  } else {
    read_.emplace(read(image, options, layout));
  }
  Reading& reading = *read_;
  // The token is not passed to the read, so a stop requested during it takes effect here at the
  // earliest.
  platform::checkCancellation(stop);
  PageAnalysis out;
  // Regions come from the first pass, with the words read along unread lines added. Text gained by
  // the multi-scale re-read feeds the findings below but not these regions.
  out.regions = textRegions(reading.firstPass);
  out.regions.insert(out.regions.end(), reading.alongWords.begin(), reading.alongWords.end());
  const auto& unread = reading.firstPass.ocrResult.unreadLines;
  for (std::size_t i = 0; i < unread.size(); ++i) {
    // Ink that is no text (a signature, a logo, a rule) stays marked for the reviewer, but is no
    // line that could not be read.
    if (std::find(reading.notText.begin(), reading.notText.end(), i) != reading.notText.end()) continue;
    const auto& line = unread[i];
    // Relies on each remaining unread line having at least one run.
    Rect u = line.runs.front();
    for (const auto& r : line.runs) u = u.united(r);
    out.unreadLines.push_back(u);
  }
  // Detection must see the same image that was read: the prepared page where there is one,
  // otherwise the caller's.
  const PageImage& page = reading.prepared ? *reading.prepared : image;
  out.detections = detectInText(reading.final.ocrResult, page, reading.final.detections, options, false, stop);
  out.failedReads = reading.final.ocrResult.failedReads;
  // Filled in only when the caller's own image was read; after a contrast or size step it keeps
  // its default.
  if (!reading.prepared) out.turnsRead = reading.firstPass.turnsRead;
  out.skippedPatterns = reading.final.ocrResult.skippedPatterns ? reading.final.ocrResult.skippedPatterns->load() : 0;
  return out;
}

// The whole page is analysed before the first result is handed over. A sink that returns false, or
// a stop request, therefore ends the delivery but saves none of the reading.
void MurkveilEngine::analyze(const PageImage& image, const AnalysisOptions& options,
                             const std::function<bool(const DetectionResult&)>& sink, std::stop_token stop) {
  const auto analysis = analyzeWithRegions(image, options, stop);
  for (const auto& r : analysis.detections)
    if (stop.stop_requested() || !sink(r)) return;
}

MurkveilEngine::PageText MurkveilEngine::readText(const PageImage& image, const AnalysisOptions& options) {
  // Takes the full read with its re-reads but runs no text detection. It also updates
  // lastReadFailures_, as any call of read does.
  const Reading reading = read(image, options);
  PageText out{reading.final.ocrResult.normalisedText, reading.final.ocrResult.fullText, {}};
  for (const auto& b : reading.final.ocrResult.textBlocks)
    out.blocks.emplace_back(platform::Uuid::random(), b.text(), b.bounds());
  return out;
}

std::vector<OCRTextRegion> MurkveilEngine::extractTextRegions(const PageImage& image, const AnalysisOptions& options) {
  // Only the first pass runs here, without re-reads, so unread words come back as regions with
  // empty text.
  const auto prepared = preprocess(image, options);
  // Faces and codes stay: their areas decide which glyphs count as unread, and so which words
  // are kept. The people search adds only a finding, which text regions never carry.
  return textRegions(
      visionDetector().runVisionRequests(prepared ? *prepared : image, configuration_, /*lookForPeople=*/false));
}

std::vector<OCRTextRegion> MurkveilEngine::extractPrintedWords(const PageImage& image, const AnalysisOptions& options,
                                                               const KnownLayout& layout) {
  // Passing true to textRegions splits at white space instead of at ICU word boundaries: "12-34"
  // stays one region here, where the word iterator would give 12 and 34.
  const auto prepared = preprocess(image, options);
  return textRegions(visionDetector().runVisionRequests(prepared ? *prepared : image, configuration_,
                                                        /*lookForPeople=*/false, layout),
                     true);
}

PageImage MurkveilEngine::apply(const std::vector<DetectionResult>& results, const PageImage& image,
                                const RedactionStyle& style) const {
  auto span = log::performance("ImageRenderer");
  return ImageRenderer::render(results, image, style);
}

// ---- text regions ------------------------------------------------------------------------------------

std::vector<OCRTextRegion> MurkveilEngine::textRegions(const VisionOutput& output, bool printedWords) {
  const OCRResult& ocr = output.ocrResult;
  std::vector<OCRTextRegion> out;
  std::vector<Rect> unreadWords;
  for (const auto& line : ocr.unreadLines)
    for (const auto& w : line.words) unreadWords.push_back(w);
  // Unread words go out first, with empty text and their own box. The same boxes later suppress
  // recognised words that lie on them.
  for (const auto& w : unreadWords) out.emplace_back(platform::Uuid::random(), "", w);

  UErrorCode status = U_ZERO_ERROR;
  // The root locale keeps the splitting independent of the user's settings. If creation fails, no
  // spans are collected and each block falls back to one region.
  std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  for (size_t i = 0; i < ocr.textBlocks.size(); ++i) {
    const TextBlock& block = ocr.textBlocks[i];
    if (trimmedWhitespace(block.text()).empty() || block.bounds().width <= 0 || block.bounds().height <= 0) continue;
    const int turns = block.quarterTurns();
    const icu::UnicodeString& s = block.text16();
    std::vector<std::pair<int32_t, int32_t>> spans;
    if (printedWords) {
      // Runs of characters between white space, as printed.
      for (int32_t i = 0; i < s.length();) {
        while (i < s.length() && text::isWhitespace(s.char32At(i))) i = s.moveIndex32(i, 1);
        const int32_t start = i;
        while (i < s.length() && !text::isWhitespace(s.char32At(i))) i = s.moveIndex32(i, 1);
        if (i > start) spans.emplace_back(start, i);
      }
    } else if (U_SUCCESS(status)) {
      words->setText(s);
      int32_t start = words->first();
      // The rule status describes the segment ending at the current boundary, so it is tested
      // before the next step. "Hi, Bob" has boundaries 0, 2, 3, 4 and 7; the comma and the space
      // are dropped, leaving 0 to 2 and 4 to 7.
      for (int32_t end = words->next(); end != icu::BreakIterator::DONE; start = end, end = words->next())
        if (words->getRuleStatus() != UBRK_WORD_NONE) spans.emplace_back(start, end);
    }
    // A block without words, such as a row of dashes, still gives one region over its whole box
    // instead of vanishing.
    if (spans.empty()) {
      out.emplace_back(platform::Uuid::random(), block.text(), block.bounds(), turns);
      continue;
    }
    // Spans count UTF-16 units while the resolver takes character indices, so the grapheme
    // boundaries are worked out once per block for the conversion.
    const auto bounds = text::graphemeBounds(s);
    for (const auto& [a, b] : spans) {
      const std::string word = text::u8(s, a, b);
      if (trimmedWhitespace(word).empty()) continue;
      Rect box = block.bounds();
      if (ocr.boundsResolver) {
        // The box takes in punctuation glued to the word ("Meijer," "month."): places inside a
        // recognised word are estimated, and an estimate that stops before the comma can cut
        // the word's last letter, which would then stay readable beside its fill.
        int32_t from = a, to = b;
        while (!printedWords && from > 0 && u_ispunct(s.char32At(from - 1))) from = s.moveIndex32(from, -1);
        while (!printedWords && to < s.length() && u_ispunct(s.char32At(to))) to = s.moveIndex32(to, 1);
        // Rounding the start down and the end up keeps whole characters when an offset falls
        // inside one. Only the box is widened; the region's text stays the bare word. If the
        // resolver has no answer, the box of the whole block is used.
        const CharRange range{text::charIndexFloor(bounds, from), text::charIndexCeil(bounds, to)};
        if (auto tight = ocr.boundsResolver->tightBounds(range, static_cast<int>(i))) box = *tight;
      }
      // A word whose centre lies in an unread word's box, edges included, is skipped, because that
      // place already has a region.
      const double cx = box.midX(), cy = box.midY();
      const bool insideUnread = std::any_of(unreadWords.begin(), unreadWords.end(), [&](const Rect& w) {
        return cx >= w.minX() && cx <= w.maxX() && cy >= w.minY() && cy <= w.maxY();
      });
      if (insideUnread) continue;
      out.emplace_back(platform::Uuid::random(), word, box, turns);
    }
  }
  return out;
}

// ---- multi-scale re-read ---------------------------------------------------------------------------

std::vector<VisionDetector::ReRead> MurkveilEngine::joiningNumberGroups(std::vector<VisionDetector::ReRead> reads,
                                                                        const std::function<int(int)>& line,
                                                                        double xPerY) {
  // Sorting by line and then by left edge puts neighbours next to each other. The grouping below
  // depends on it, as it compares a read only with the last member of the last group.
  std::stable_sort(reads.begin(), reads.end(), [&](const VisionDetector::ReRead& a, const VisionDetector::ReRead& b) {
    const int la = line(a.index), lb = line(b.index);
    if (la != lb) return la < lb;
    return a.block.bounds().minX() < b.block.bounds().minX();
  });
  std::vector<std::vector<VisionDetector::ReRead>> groups;
  for (auto& r : reads) {
    if (!groups.empty()) {
      const auto& p = groups.back().back();
      // Two reads join when both are number groups on one line and the gap is at most the height
      // of the left one. The factor xPerY turns that height into a width: on a page 1000 wide and
      // 2000 high it is 2, so a height of 0.01 allows a gap of 0.02. Overlapping boxes have a
      // negative gap and join too.
      if (line(p.index) == line(r.index) && isNumberGroup(p.block.normalisedText()) &&
          isNumberGroup(r.block.normalisedText()) &&
          r.block.bounds().minX() - p.block.bounds().maxX() <= xPerY * p.block.bounds().height) {
        groups.back().push_back(std::move(r));
        continue;
      }
    }
    groups.push_back({std::move(r)});
  }
  std::vector<VisionDetector::ReRead> out;
  for (auto& g : groups) {
    // A read that joined nothing passes through unchanged and keeps its own reading.
    if (g.size() == 1) {
      out.push_back(std::move(g.front()));
      continue;
    }
    std::string joined;
    Rect u = g.front().block.bounds();
    float confidence = g.front().block.confidence();
    for (size_t i = 0; i < g.size(); ++i) {
      joined += (i ? " " : "") + g[i].block.normalisedText();
      u = u.united(g[i].block.bounds());
      // The joined block is only as sure as its least certain part: 0.9 and 0.4 give 0.4.
      confidence = std::min(confidence, g[i].block.confidence());
    }
    // The second call is made only when the first finds nothing, and only its result is stored; if
    // the first finds something, this list stays empty.
    std::vector<std::string> assumed;
    if (ScriptNormalizer::rightToLeftDigitReadings(joined, false).empty())
      assumed = ScriptNormalizer::rightToLeftDigitReadings(joined, true);
    // Adds a tenth of the height on each side, with the horizontal part scaled by xPerY so that
    // both margins are equally wide on the page. A height of 0.02 with a factor of 1.5 gives 0.002
    // and 0.003.
    const double dy = 0.1 * u.height, dx = 0.1 * u.height * xPerY;
    const Rect grown{u.x - dx, u.y - dy, u.width + 2 * dx, u.height + 2 * dy};
    // Takes the index of the leftmost member and no reading, as no single reading covers the whole
    // group. multiScaleReOCR therefore adds the block but stores no re-read for it.
    out.push_back({g.front().index, TextBlock(joined, joined, {}, false, assumed, grown, confidence), std::nullopt});
  }
  return out;
}

VisionOutput MurkveilEngine::multiScaleReOCR(const VisionOutput& first, const PageImage& image) const {
  const OCRResult& ocr = first.ocrResult;
  // One index space covers three kinds of candidates: blocks from 0, unread lines from n, single
  // words from n + L. With 20 blocks and 2 lines, the lines are 20 and 21 and the words start at
  // 22. The code below tells the kinds apart by these limits alone.
  const int n = static_cast<int>(ocr.textBlocks.size());
  std::vector<std::pair<int, TextBlock>> weak;
  for (int i = 0; i < n; ++i) {
    const float c = ocr.textBlocks[static_cast<size_t>(i)].confidence();
    // A cut-out is read upright: a line that runs another way was already read in its own direction.
    if (c > 0 && c < 0.5f && ocr.textBlocks[static_cast<size_t>(i)].quarterTurns() == 0)
      weak.emplace_back(i, ocr.textBlocks[static_cast<size_t>(i)]);
  }
  // Sorted before the cut, so that of 14 weak blocks the ten least certain are read again.
  std::stable_sort(weak.begin(), weak.end(),
                   [](const auto& a, const auto& b) { return a.second.confidence() < b.second.confidence(); });
  if (weak.size() > 10) weak.erase(weak.begin() + 10, weak.end());
  auto placeholder = [](const Rect& bounds) { return TextBlock("", "", {}, false, {}, bounds, 0.0f); };
  std::vector<std::pair<int, TextBlock>> lineCandidates;
  for (const auto& line : ocr.unreadLines) {
    if (lineCandidates.size() >= 10) break;
    Rect u = line.runs.front();
    for (const auto& r : line.runs) u = u.united(r);
    // A line touching a recognised block is not read again as a whole, but its words still enter
    // the word table below.
    const bool overlapsBlock = std::any_of(ocr.textBlocks.begin(), ocr.textBlocks.end(),
                                           [&](const TextBlock& b) { return u.intersection(b.bounds()).has_value(); });
    if (!overlapsBlock) lineCandidates.emplace_back(n + static_cast<int>(lineCandidates.size()), placeholder(u));
  }
  const int L = static_cast<int>(lineCandidates.size());
  // Keeps the number of the unread line beside each word, which joiningNumberGroups later needs to
  // know which words share a line. The number counts all unread lines, including those left out of
  // lineCandidates.
  std::vector<std::pair<int, Rect>> wordTable;
  for (size_t l = 0; l < ocr.unreadLines.size(); ++l)
    for (const auto& w : ocr.unreadLines[l].words) wordTable.emplace_back(static_cast<int>(l), w);
  if (wordTable.size() > 64) wordTable.resize(64);
  std::vector<std::pair<int, TextBlock>> wordCandidates;
  for (size_t k = 0; k < wordTable.size(); ++k)
    wordCandidates.emplace_back(n + L + static_cast<int>(k), placeholder(wordTable[k].second));
  if (weak.empty() && lineCandidates.empty() && wordCandidates.empty()) return first;

  auto span = log::performance("MultiScaleReOCR");
  log::info("Engine", "re-reading " + std::to_string(weak.size()) + " blocks, " + std::to_string(L) + " lines, " +
                          std::to_string(wordCandidates.size()) + " words");
  std::vector<std::pair<int, TextBlock>> all = weak;
  all.insert(all.end(), lineCandidates.begin(), lineCandidates.end());
  all.insert(all.end(), wordCandidates.begin(), wordCandidates.end());
  const auto run = visionDetector().reOCR(all, image, configuration_, !ocr.unreadLines.empty());

  static const RegexPtr wordFilter = RegularExpression::compile("\\d{3}|@|\\+\\d");
  std::vector<VisionDetector::ReRead> kept, wordReads;
  for (const auto& r : run.reads) {
    if (r.index >= n + L) {
      // A re-read word counts only if it holds three digits in a row, an @, or a plus followed by
      // a digit: "123" and "+3" stay, "12" goes. The filter runs before joining, so two short
      // groups cannot rescue each other.
      if (wordFilter->search(r.block.normalisedText16())) wordReads.push_back(r);
    } else {
      kept.push_back(r);
    }
  }
  const double xPerY = image.width() > 0 ? double(image.height()) / image.width() : 1.0;
  // Subtracting n + L turns an index back into a place in wordTable: with n = 20 and L = 2, index
  // 25 is entry 3. Only word reads get here, so the result is not negative.
  auto joined = joiningNumberGroups(
      wordReads, [&](int i) { return wordTable[static_cast<size_t>(i - n - L)].first; }, xPerY);
  kept.insert(kept.end(), joined.begin(), joined.end());
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.index < b.index; });

  std::vector<TextBlock> blocks = ocr.textBlocks;
  std::set<int> replaced;
  std::map<int, SubstringBoundsResolver::ReRead> rereads;
  std::vector<TextBlock> newWordBlocks;
  for (const auto& r : kept) {
    if (r.index < n) {
      // A re-read with the same text changes nothing: the old block keeps its confidence and is
      // not marked as replaced.
      if (r.block.text() == blocks[static_cast<size_t>(r.index)].text()) continue;
      blocks[static_cast<size_t>(r.index)] = r.block;
      replaced.insert(r.index);
      if (r.reading) rereads[r.index] = *r.reading;
    } else {
      // The place in the list can differ from r.index, since candidates without a usable read
      // leave gaps. With 20 blocks, a first new read with index 22 lands at 20, and the sets must
      // use 20.
      const int p = static_cast<int>(blocks.size());
      blocks.push_back(r.block);
      replaced.insert(p);
      if (r.index >= n + L) {
        if (r.reading) {
          newWordBlocks.push_back(r.block);
          rereads[p] = *r.reading;
        }
      } else if (r.reading) {
        rereads[p] = *r.reading;
      }
    }
  }
  VisionOutput out = first;
  out.ocrResult.failedReads = ocr.failedReads + run.failures;
  // Failures are recorded before this return, so they count even when no block changed.
  if (replaced.empty()) return out;

  std::vector<TextBlock> corrected = ocr.correctedTextBlocks;
  corrected.insert(corrected.end(), newWordBlocks.begin(), newWordBlocks.end());
  std::string correctedFullText;
  // An empty corrected text stays empty; otherwise each new word block is added on a line of its
  // own.
  if (!ocr.correctedFullText.empty()) {
    correctedFullText = lineAwareJoin(ocr.correctedTextBlocks, BlockField::text);
    for (const auto& b : newWordBlocks) correctedFullText += "\n" + b.text();
  }
  std::shared_ptr<const SubstringBoundsResolver> resolver;
  if (ocr.boundsResolver) {
    std::set<int> allReplaced = ocr.boundsResolver->replaced();
    allReplaced.insert(replaced.begin(), replaced.end());
    auto allRereads = ocr.boundsResolver->rereads();
    for (auto& [k, v] : rereads) allRereads[k] = v;
    resolver = std::make_shared<const SubstringBoundsResolver>(
        ocr.boundsResolver->candidates(), ocr.boundsResolver->secondary(), ocr.boundsResolver->blockBounds(),
        allReplaced, allRereads);
  }
  const std::string fullText = lineAwareJoin(blocks, BlockField::text);
  const std::string normalisedText = lineAwareJoin(blocks, BlockField::normalisedText);
  // The unread lines are passed on as they were, even where a line was just read; readUnreadAlong
  // later removes those it reads itself.
  out.ocrResult = OCRResult(std::move(blocks), fullText, normalisedText, std::move(corrected), correctedFullText,
                            resolver, ocr.unreadLines, ocr.failedReads + run.failures);
  return out;
}

}  // namespace calverin::detect
