#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/ValueOccurrence.h>

#include <calverin/detect/Detectors/ValuePropagator.h>
#include <calverin/detect/Models/TextDirection.h>
#include <calverin/detect/Normalization/ScriptNormalizer.h>
#include <calverin/detect/Vocabulary/Words.h>
#include <calverin/detect/Detectors/RecognitionLanguageResolver.h>
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Intake/InkFit.h>
#include <calverin/platform/OrderedWork.h>
#include <calverin/platform/Text.h>
#include <calverin/platform/vision/SharedReadings.h>
#include <calverin/platform/vision/TextRecognizer.h>

#include "Intake/PhraseSet.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace calverin::kit {

namespace {
using detect::DetectionResult;
using detect::PIICategory;
using detect::Rect;

double clippedArea(const Rect& r) { return std::max(0.0, r.width) * std::max(0.0, r.height); }

Rect inkFitted(const std::optional<InkFit>& ink, const std::vector<InkFit::Row>& rows, const Rect& r) {
  return ink ? ink->fit(r, rows) : r;
}

// Boxes of read text also take in any glyph their sides cut, so a fill never leaves part of one.
Rect inkFittedOverGlyphs(const std::optional<InkFit>& ink, const std::vector<InkFit::Row>& rows, const Rect& r) {
  return ink ? ink->coveringCutGlyphs(ink->fit(r, rows)) : r;
}

std::int64_t glyphCount(const std::string& text) {
  std::int64_t n = 0;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u & 0xC0) != 0x80 && u != ' ') ++n;
  }
  return n;
}

// A recogniser's word box can stop a whole glyph short of the word ("90041" of "900417"), and the
// values found in the word then end there too, leaving a readable digit beside the fill. Each read
// word takes in the ink its characters are missing, short of the next word on the line, and a
// finding that ended or began with the word's old box moves with it.
void widenOverUncountedGlyphs(const InkFit& ink, std::vector<detect::OCRTextRegion>& regions,
                              std::vector<DetectionResult>& detections) {
  auto sameLine = [](const Rect& a, const Rect& b) {
    return std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY()) > 0.5 * std::min(a.height, b.height);
  };
  struct Moved {
    Rect before, after;
    double glyphWidth;  // the old box's width a character
  };
  std::vector<Moved> moved;
  for (auto& r : regions) {
    const std::int64_t characters = glyphCount(r.text);
    if (characters == 0 || r.quarterTurns != 0 || r.slant != 0) continue;
    const Rect before = r.bounds.standardized();
    double leftLimit = 0, rightLimit = 1;
    for (const auto& other : regions) {
      if (&other == &r || other.text.empty() || !sameLine(before, other.bounds)) continue;
      const Rect o = other.bounds.standardized();
      if (o.minX() >= before.maxX()) rightLimit = std::min(rightLimit, o.minX());
      if (o.maxX() <= before.minX()) leftLimit = std::max(leftLimit, o.maxX());
    }
    const Rect after = ink.coveringUncountedGlyphs(before, characters, leftLimit, rightLimit);
    if (after == before) continue;
    r.bounds = after;
    moved.push_back(Moved{before, after, before.width / static_cast<double>(characters)});
  }
  for (auto& d : detections) {
    Rect box = d.bounds().standardized();
    bool changed = false;
    for (const auto& [before, after, glyphWidth] : moved) {
      if (!sameLine(box, before)) continue;
      const double tolerance = 0.5 * glyphWidth;
      if (after.maxX() > before.maxX() && std::abs(box.maxX() - before.maxX()) <= tolerance &&
          box.minX() < before.maxX()) {
        box = Rect{box.minX(), box.y, after.maxX() - box.minX(), box.height};
        changed = true;
      }
      if (after.minX() < before.minX() && std::abs(box.minX() - before.minX()) <= tolerance &&
          box.maxX() > before.minX()) {
        box = Rect{after.minX(), box.y, box.maxX() - after.minX(), box.height};
        changed = true;
      }
    }
    if (changed)
      d = DetectionResult(d.id(), d.category(), box, d.confidence(), d.matchedText(), d.detectorID(), d.tierOverride());
  }
}

// The direction of the read text under a box: that of the word it overlaps most, −1 for slanted
// text, 0 (upright) where it overlaps none.
int directionUnder(const Rect& box, const std::vector<detect::OCRTextRegion>& regions,
                   const std::vector<TextLayerWord>& words) {
  double best = 0;
  int turns = 0;
  auto consider = [&](const Rect& bounds, int quarterTurns) {
    const auto cut = bounds.intersection(box);
    const double shared = cut ? clippedArea(*cut) : 0;
    if (shared > best) best = shared, turns = quarterTurns;
  };
  // Slanted text is no upright text either: its box is not fitted to the ink of straight rows.
  for (const auto& r : regions)
    if (!r.text.empty()) consider(r.bounds, r.slant != 0 ? -1 : r.quarterTurns);
  for (const auto& w : words) consider(w.bounds, w.slanted() ? -1 : w.quarterTurns);
  return turns;
}

// A box over text that runs a quarter turn or upside down, grown across its line to the whole
// thickness of the text-layer words it lies on. Recognition boxes such text from the tops of its
// letters to their feet, which leaves tails and accents beside the fill; upright text is fitted
// to its ink instead, and slanted text keeps its box.
Rect acrossWholeLine(const Rect& box, int turns, const std::vector<TextLayerWord>& words) {
  if (turns <= 0) return box;
  const Rect start = detect::TextDirection::toReading(box, turns);
  Rect grown = start;
  for (const auto& w : words) {
    if (w.slanted() || w.quarterTurns != turns) continue;
    const Rect line = detect::TextDirection::toReading(w.bounds, turns);
    const double along = std::min(line.maxX(), start.maxX()) - std::max(line.minX(), start.minX());
    const double across = std::min(line.maxY(), start.maxY()) - std::max(line.minY(), start.minY());
    if (!(along > 0) || !(across >= 0.5 * std::min(line.height, start.height))) continue;
    const double top = std::min(grown.minY(), line.minY()), bottom = std::max(grown.maxY(), line.maxY());
    grown = Rect{grown.x, top, grown.width, bottom - top};
  }
  return grown == start ? box : detect::TextDirection::fromReading(grown, turns);
}

std::vector<std::string> systemLanguages() {
  // The person's preferred languages from the locale environment ("de_DE.UTF-8" gives "de-DE").
  std::vector<std::string> out;
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string all = v;
    std::size_t start = 0;
    while (start <= all.size()) {
      const std::size_t end = std::min(all.find(':', start), all.size());
      std::string tag = all.substr(start, end - start);
      tag = tag.substr(0, tag.find('.'));
      tag = tag.substr(0, tag.find('@'));
      std::replace(tag.begin(), tag.end(), '_', '-');
      if (!tag.empty() && tag != "C" && tag != "POSIX") out.push_back(tag);
      start = end + 1;
    }
    if (!out.empty()) break;
  }
  if (out.empty()) out.push_back("en-US");
  return out;
}
}  // namespace

PageReading EnginePageReader::analyzeWithRegions(const platform::Image& image, const detect::AnalysisOptions& options) {
  return analyzePage(detect::PageImage(image), options);
}

PageReading EnginePageReader::analyzePage(const detect::PageImage& page, const detect::AnalysisOptions& options,
                                          const detect::MurkveilEngine::ReadingGate& gate,
                                          const detect::KnownLayout& layout) {
  auto analysis = engine_->analyzeWithRegions(page, options, {}, gate, layout);
  return PageReading{std::move(analysis.detections), std::move(analysis.regions), std::move(analysis.unreadLines),
                     analysis.skippedPatterns, std::move(analysis.turnsRead)};
}

std::vector<detect::OCRTextRegion> EnginePageReader::extractTextRegions(const platform::Image& image,
                                                                        const detect::AnalysisOptions& options) {
  return engine_->extractTextRegions(detect::PageImage(image), options);
}

std::vector<detect::OCRTextRegion> EnginePageReader::pageTextRegions(const detect::PageImage& page,
                                                                     const detect::AnalysisOptions& options) {
  return engine_->extractTextRegions(page, options);
}

std::vector<detect::OCRTextRegion> EnginePageReader::extractPrintedWords(const platform::Image& image,
                                                                         const detect::AnalysisOptions& options,
                                                                         const detect::KnownLayout& layout) {
  return engine_->extractPrintedWords(detect::PageImage(image), options, layout);
}

std::vector<detect::OCRTextRegion> EnginePageReader::pagePrintedWords(const detect::PageImage& page,
                                                                      const detect::AnalysisOptions& options,
                                                                      const detect::KnownLayout& layout) {
  return engine_->extractPrintedWords(page, options, layout);
}

PageImageReader& DocumentAnalyser::reader() const {
  if (reader_) return *reader_;
  return engineReader();
}

EnginePageReader& DocumentAnalyser::engineReader() const { return *engineReader_; }

std::optional<detect::TextModel::Record> DocumentAnalyser::textModelRecord() const {
  if (auto model = detect::TextModel::installed()) return model->record();
  return std::nullopt;
}

std::vector<Rect> UnitAnalysis::readRegions() const {
  std::vector<Rect> out;
  for (const auto& r : textRegions) out.push_back(r.bounds);
  for (const auto& w : textLayer) out.push_back(w.bounds);
  return out;
}

std::vector<int> UnitAnalysis::textTurns() const { return turnsOf(textRegions, textLayer); }

std::vector<int> UnitAnalysis::quietTurns() const {
  const std::vector<int> read = textTurns();
  std::vector<int> out;
  for (const int t : turnsRead)
    if (std::find(read.begin(), read.end(), t) == read.end()) out.push_back(t);
  return out;
}

std::vector<double> UnitAnalysis::textAngles() const { return anglesOf(textRegions, textLayer); }

std::vector<int> UnitAnalysis::turnsOf(const std::vector<detect::OCRTextRegion>& textRegions,
                                       const std::vector<TextLayerWord>& textLayer) {
  std::set<int> turns;
  for (const auto& r : textRegions)
    if (!r.text.empty() && r.quarterTurns != 0) turns.insert(r.quarterTurns);
  for (const auto& w : textLayer)
    if (w.quarterTurns != 0) turns.insert(w.quarterTurns);
  return {turns.begin(), turns.end()};
}

std::vector<detect::PrintedWord> UnitAnalysis::uprightOf(const std::vector<TextLayerWord>& textLayer) {
  std::vector<detect::PrintedWord> out;
  for (const auto& w : textLayer)
    if (w.quarterTurns == 0 && !w.slanted() && !w.text.empty()) out.push_back({w.bounds, w.text});
  return out;
}

std::vector<double> UnitAnalysis::anglesOf(const std::vector<detect::OCRTextRegion>& textRegions,
                                           const std::vector<TextLayerWord>& textLayer) {
  // Whole degrees are enough to read a line by, and keep the number of readings small.
  std::set<long> degrees;
  for (const auto& r : textRegions)
    if (!r.text.empty() && r.slant != 0) degrees.insert(((std::lround(r.slant) % 360) + 360) % 360);
  for (const auto& w : textLayer) {
    if (!w.slanted()) continue;
    // The slant as seen on the page: the quarter turn's direction and the angle off it.
    long total = std::lround(w.angle - 90.0 * w.quarterTurns);
    total = ((total % 360) + 360) % 360;
    degrees.insert(total);
  }
  return {degrees.begin(), degrees.end()};
}

std::vector<DetectionResult> UnitAnalysis::notReadByTextModel() const {
  const Rect whole{0, 0, 1, 1};
  std::vector<DetectionResult> kept;
  for (const auto& d : detections) {
    if (!detect::isNotReadByTextModel(d)) continue;
    if (d.bounds() == whole || !(clippedArea(d.bounds()) > 0)) {
      kept.push_back(d);
      continue;
    }
    const bool covered = std::any_of(kept.begin(), kept.end(), [&](const DetectionResult& k) {
      if (k.bounds() == whole) return false;
      const auto i = k.bounds().intersection(d.bounds());
      return i && clippedArea(*i) >= 0.9 * clippedArea(d.bounds());
    });
    if (!covered) kept.push_back(d);
  }
  return kept;
}

DocumentAnalyser::Source DocumentAnalyser::Source::preferred(const Source& n, const std::optional<Source>& e) {
  if (!e) return n;
  const bool nd = n.tier == detect::DetectionTier::deterministic, ed = e->tier == detect::DetectionTier::deterministic;
  if (nd != ed) return nd ? n : *e;
  return n.confidence >= e->confidence ? n : *e;
}

DocumentAnalyser::DocumentAnalyser(PDFRasteriser rasteriser, detect::AnalysisOptions options,
                                   std::int64_t maximumInFlightUnits, detect::EngineConfiguration configuration,
                                   RecognitionScheduler& scheduler, std::shared_ptr<detect::MurkveilEngine> engine,
                                   std::shared_ptr<PageImageReader> reader)
    : rasteriser(rasteriser),
      options(options),
      maximumInFlightUnits(maximumInFlightUnits),
      configuration_(std::move(configuration)),
      scheduler_(&scheduler),
      engine_(std::move(engine)),
      reader_(std::move(reader)),
      engineReader_(std::make_shared<EnginePageReader>(engine_)) {}

DocumentAnalyser::DocumentAnalyser(PDFRasteriser rasteriser, detect::AnalysisOptions options,
                                   std::int64_t maximumInFlightUnits, detect::EngineConfiguration configuration,
                                   RecognitionScheduler& scheduler, std::shared_ptr<PageImageReader> reader)
    : DocumentAnalyser(rasteriser, options, maximumInFlightUnits, configuration, scheduler,
                       std::make_shared<detect::MurkveilEngine>(configuration), std::move(reader)) {}

DocumentAnalyser DocumentAnalyser::withFreshEngine() const {
  DocumentAnalyser copy = *this;
  copy.engine_ = std::make_shared<detect::MurkveilEngine>(configuration_);
  copy.engineReader_ = std::make_shared<EnginePageReader>(copy.engine_);
  return copy;
}

std::vector<std::string> DocumentAnalyser::recognitionLanguages() const {
  std::vector<std::string> languages;
  for (const auto& pass : detect::RecognitionLanguageResolver::resolve(
           configuration_.recognitionLanguageOverride.value_or(systemLanguages()))) {
    languages.insert(languages.end(), pass.begin(), pass.end());
  }
  std::sort(languages.begin(), languages.end());
  languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
  return languages;
}

std::vector<UnitAnalysis> DocumentAnalyser::analyse(const LoadedDocument& document, std::stop_token stop) const {
  return analyse(document, std::move(stop), {});
}

std::vector<UnitAnalysis> DocumentAnalyser::analyse(const LoadedDocument& document, std::stop_token stop,
                                                    const HandedOn& handedOn) const {
  // Several pages of the document are read side by side, each holding a slot of the scheduler
  // while it is read, and each read exactly as it would be alone: nothing of one page's reading
  // reaches another before propagation, which runs over all of them in page order. At most
  // unitsAtOnce pages are drawn and not yet handed on, whatever the page count.
  const std::int64_t count = std::max<std::int64_t>(document.pageCount, 0);
  platform::OrderedWork<UnitAnalysis> pages(
      count, count > 1 ? unitsAtOnce(document) : 1,
      [&](std::int64_t i, std::stop_token pageStop) {
        // Drawing and text-layer reading happen before the slot is taken, never inside it.
        auto [image, dpi, words] = document.drawn(i);
        // Held as the engine's image type, so the engine reads the drawn page without copying it.
        const detect::PageImage page(std::move(image));
        return unitAnalysisInSlot(i, page, dpi, words, pageStop);
      },
      stop);
  std::vector<UnitAnalysis> units;
  units.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    platform::checkCancellation(stop);
    units.push_back(pages.take(i));
    if (handedOn) handedOn(units.back(), i + 1, count);
  }
  return propagate(std::move(units));
}

std::int64_t DocumentAnalyser::unitsAtOnce(const LoadedDocument& document) const {
  // A reading holds one processor here, so the slots (one a processor) say how many units are
  // read at once; the count callers carry (4, for a recogniser that spreads a reading over about
  // four processors) bounds nothing but asks, at 1, for one unit after another.
  if (maximumInFlightUnits <= 1) return 1;
  return pageBudget.pages(document.largestUnitPixels(), scheduler_->concurrencyLimit() + PageBudget::drawnAhead);
}

UnitAnalysis DocumentAnalyser::analyseUnit(std::int64_t index, const platform::Image& image, double renderedAtDPI,
                                           const std::vector<TextLayerWord>& textLayer) const {
  return scheduler_->withSlot([&] { return unitAnalysis(index, image, renderedAtDPI, textLayer); });
}

UnitAnalysis DocumentAnalyser::analyseUnit(std::int64_t index, const detect::PageImage& page, double renderedAtDPI,
                                           const std::vector<TextLayerWord>& textLayer, std::stop_token stop) const {
  return unitAnalysisInSlot(index, page, renderedAtDPI, textLayer, stop);
}

UnitAnalysis DocumentAnalyser::unitAnalysisInSlot(std::int64_t index, const detect::PageImage& page,
                                                  double renderedAtDPI, const std::vector<TextLayerWord>& textLayer,
                                                  std::stop_token stop) const {
  // A reader given from outside is one call: the slot is held around all of it.
  if (reader_) {
    return scheduler_->withSlot([&] {
      platform::checkCancellation(stop);
      return unitAnalysis(index, page, renderedAtDPI, textLayer);
    });
  }
  const detect::MurkveilEngine::ReadingGate gate = [&](const std::function<void()>& reading) {
    scheduler_->withSlot([&] {
      // A stop that came while the page waited for its slot reads nothing more.
      platform::checkCancellation(stop);
      reading();
    });
  };
  return unitAnalysis(index, page, renderedAtDPI, textLayer, gate);
}

std::vector<detect::OCRTextRegion> DocumentAnalyser::textRegions(const platform::Image& image) const {
  return scheduler_->withSlot([&] { return reader().extractTextRegions(image, options); });
}

std::vector<detect::OCRTextRegion> DocumentAnalyser::textRegions(const detect::PageImage& page) const {
  return scheduler_->withSlot([&] {
    return reader_ ? reader_->extractTextRegions(page, options) : engineReader().pageTextRegions(page, options);
  });
}

std::vector<detect::OCRTextRegion> DocumentAnalyser::printedWords(const detect::PageImage& page,
                                                                  const detect::KnownLayout& layout) const {
  return scheduler_->withSlot([&] { return printedWordsInHeldSlot(page, layout); });
}

std::vector<detect::OCRTextRegion> DocumentAnalyser::printedWordsInHeldSlot(const detect::PageImage& page,
                                                                            const detect::KnownLayout& layout) const {
  return reader_ ? reader_->extractPrintedWords(page, options, layout)
                 : engineReader().pagePrintedWords(page, options, layout);
}

platform::Image DocumentAnalyser::thumbnail(const platform::Image& image) {
  const int w = image.width(), h = image.height();
  const int m = std::max(w, h);
  if (m <= thumbnailMaximumDimension) return image;
  const double s = static_cast<double>(thumbnailMaximumDimension) / m;
  const int tw = std::max(1, static_cast<int>(s * w)), th = std::max(1, static_cast<int>(s * h));
  try {
    platform::Image out(tw, th, platform::Image::Format::rgbx8);
    // Area average over each target pixel's footprint, read straight from the page: a grey page
    // counts its one channel three times, as its colour copy would, without making that copy.
    const bool grey = image.format() == platform::Image::Format::gray8;
    std::vector<int> x0s(static_cast<std::size_t>(tw)), x1s(static_cast<std::size_t>(tw));
    for (int x = 0; x < tw; ++x) {
      const int x0 = static_cast<int>(static_cast<double>(x) * w / tw);
      x0s[static_cast<std::size_t>(x)] = x0;
      x1s[static_cast<std::size_t>(x)] = std::max(x0 + 1, static_cast<int>(static_cast<double>(x + 1) * w / tw));
    }
    std::vector<std::uint64_t> sums(3 * static_cast<std::size_t>(tw));
    for (int y = 0; y < th; ++y) {
      const int y0 = static_cast<int>(static_cast<double>(y) * h / th);
      const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<double>(y + 1) * h / th));
      std::fill(sums.begin(), sums.end(), 0);
      for (int yy = y0; yy < y1; ++yy) {
        const std::uint8_t* src = image.row(yy);
        // Each footprint's sums are kept in locals and added once: a page is millions of pixels.
        for (int x = 0; x < tw; ++x) {
          std::uint64_t* sum = &sums[3 * static_cast<std::size_t>(x)];
          const int x0 = x0s[static_cast<std::size_t>(x)], x1 = x1s[static_cast<std::size_t>(x)];
          if (grey) {
            std::uint64_t v = 0;
            for (const std::uint8_t *p = src + x0, *end = src + x1; p != end; ++p) v += *p;
            sum[0] += v;
          } else {
            std::uint64_t r = 0, g = 0, b = 0;
            for (const std::uint8_t *p = src + 4 * static_cast<std::ptrdiff_t>(x0),
                                    *end = src + 4 * static_cast<std::ptrdiff_t>(x1);
                 p != end; p += 4) {
              r += p[0];
              g += p[1];
              b += p[2];
            }
            sum[0] += r;
            sum[1] += g;
            sum[2] += b;
          }
        }
      }
      std::uint8_t* dst = out.row(y);
      for (int x = 0; x < tw; ++x) {
        const std::uint64_t* sum = &sums[3 * static_cast<std::size_t>(x)];
        const auto n = static_cast<std::uint64_t>(
            (y1 - y0) * (x1s[static_cast<std::size_t>(x)] - x0s[static_cast<std::size_t>(x)]));
        for (int c = 0; c < 3; ++c) dst[4 * x + c] = static_cast<std::uint8_t>(sum[grey ? 0 : c] / n);
        dst[4 * x + 3] = 255;
      }
    }
    return out;
  } catch (const std::exception&) {
    return image;
  }
}

CoverageRecord DocumentAnalyser::coverage(const std::vector<Rect>& unreadLines,
                                          const std::vector<TextLayerWord>& textLayer) const {
  CoverageRecord record;
  std::int64_t remaining = 0;
  for (const auto& line : unreadLines) {
    const bool carried = std::any_of(textLayer.begin(), textLayer.end(), [&](const TextLayerWord& w) {
      const auto i = line.intersection(w.bounds);
      return i && clippedArea(*i) > 0;
    });
    if (carried) continue;
    ++remaining;
    record.unreadLineBounds.push_back({line.x, line.y, line.width, line.height});
  }
  record.unreadLineCount = remaining;
  record.recognitionLanguages = recognitionLanguages();
  record.linesCarriedByTextLayer = static_cast<std::int64_t>(unreadLines.size()) - remaining;
  return record;
}

UnitAnalysis DocumentAnalyser::unitAnalysis(std::int64_t index, const platform::Image& image, double renderedAtDPI,
                                            const std::vector<TextLayerWord>& textLayer) const {
  if (auto unit = readStraightened(index, image, renderedAtDPI, textLayer, false)) return std::move(*unit);
  PageReading reading =
      reader_ ? reader_->analyzeWithRegions(image, options)
              : engineReader().analyzePage(detect::PageImage(image), options, {},
                                           detect::KnownLayout{{}, {}, UnitAnalysis::uprightOf(textLayer)});
  return assembled(index, image, std::move(reading), renderedAtDPI, textLayer);
}

UnitAnalysis DocumentAnalyser::unitAnalysis(std::int64_t index, const detect::PageImage& page, double renderedAtDPI,
                                            const std::vector<TextLayerWord>& textLayer,
                                            const detect::MurkveilEngine::ReadingGate& gate) const {
  if (auto unit = readStraightened(index, page, renderedAtDPI, textLayer, true, gate)) return std::move(*unit);
  PageReading reading = reader_
                            ? reader_->analyzeWithRegions(page, options)
                            : engineReader().analyzePage(
                                  page, options, gate, detect::KnownLayout{{}, {}, UnitAnalysis::uprightOf(textLayer)});
  return assembled(index, page, std::move(reading), renderedAtDPI, textLayer);
}

std::optional<UnitAnalysis> DocumentAnalyser::readStraightened(std::int64_t index, const platform::Image& image,
                                                               double renderedAtDPI,
                                                               const std::vector<TextLayerWord>& textLayer, bool asPage,
                                                               const detect::MurkveilEngine::ReadingGate& gate) const {
  // Only a picture without text: a text layer carries its own slant, and the check reads it there.
  if (!textLayer.empty()) return std::nullopt;
  const std::optional<double> slant = platform::slantOfText(image);
  if (!slant) return std::nullopt;
  // Read as it is, every line of a page set askew stands in the others' boxes, and the findings
  // join and cut across lines. The whole page is read straightened, where the lines run apart,
  // and every box is placed back as the upright box that holds it: larger than the text, never
  // smaller. Straight text on such a page stands askew there and is marked unread.
  platform::StraightenedImage straight = platform::straightened(image, *slant);
  const detect::PageImage canvas(std::move(straight.image));
  PageReading reading = asPage && !reader_ ? engineReader().analyzePage(canvas, options, gate)
                                           : reader().analyzeWithRegions(canvas, options);
  UnitAnalysis unit = assembled(index, canvas, std::move(reading), renderedAtDPI, textLayer);
  unit.turnsRead.clear();  // read on the straightened copy, not on the page
  const double W = canvas.width(), H = canvas.height(), w = image.width(), h = image.height();
  auto back = [&](const Rect& r) {
    const platform::PixelBox b = straight.onOriginal({r.x * W, r.y * H, r.width * W, r.height * H});
    return Rect{b.x / w, b.y / h, b.width / w, b.height / h};
  };
  for (auto& d : unit.detections)
    d = DetectionResult(d.id(), d.category(), back(d.bounds()), d.confidence(), d.matchedText(), d.detectorID(),
                        d.tierOverride());
  for (auto& r : unit.textRegions) {
    r.bounds = back(r.bounds);
    r.slant += *slant;
  }
  for (auto& line : unit.coverage.unreadLineBounds) {
    if (line.size() != 4) continue;
    const Rect r = back({line[0], line[1], line[2], line[3]});
    line = {r.x, r.y, r.width, r.height};
  }
  unit.pixelSize = Size{w, h};
  unit.thumbnail = thumbnail(image);
  return unit;
}

UnitAnalysis DocumentAnalyser::assembled(std::int64_t index, const platform::Image& image, PageReading reading,
                                         double renderedAtDPI, const std::vector<TextLayerWord>& textLayer) const {
  const int w = image.width(), h = image.height();
  const double aspect = w > 0 ? static_cast<double>(h) / w : 1.0;
  std::vector<DetectionResult> fittedDetections;
  for (const auto& d : reading.detections) {
    // The text layer reads the cells apart and finds what stands in each of them on its own.
    if (joinsCells(d, textLayer) || readInAnotherOrder(d, textLayer) || readDownRows(d, textLayer)) continue;
    for (auto& piece : fitted(d, reading.regions, aspect))
      for (auto& onLine : onTextLayerLines(piece, textLayer)) fittedDetections.push_back(std::move(onLine));
  }
  int skippedInTextLayer = 0;
  const auto textDetections = textLayerDetections(textLayer, &skippedInTextLayer);
  const std::optional<InkFit> ink = InkFit::measure(image);
  std::vector<InkFit::Row> rows;
  if (ink) {
    // Ink is measured across rows of upright text; a box over text that runs another way keeps
    // its bounds.
    std::vector<Rect> boxes;
    for (const auto& r : reading.regions) {
      if (!r.text.empty() && r.quarterTurns == 0 && r.slant == 0) boxes.push_back(r.bounds);
    }
    for (const auto& word : textLayer)
      if (word.quarterTurns == 0 && !word.slanted()) boxes.push_back(word.bounds);
    rows = ink->rows(boxes);
  }
  if (ink) widenOverUncountedGlyphs(*ink, reading.regions, fittedDetections);
  std::vector<DetectionResult> detections = resolveOverlaps(merging(fittedDetections, textDetections));
  for (auto& d : detections) {
    if (!d.matchedText()) continue;
    const int turns = directionUnder(d.bounds(), reading.regions, textLayer);
    const Rect fitted =
        turns == 0 ? inkFittedOverGlyphs(ink, rows, d.bounds()) : acrossWholeLine(d.bounds(), turns, textLayer);
    if (fitted == d.bounds()) continue;
    d = DetectionResult(d.id(), d.category(), fitted, d.confidence(), d.matchedText(), d.detectorID(),
                        d.tierOverride());
  }
  detections = placedOnWords(std::move(detections), reading.regions, textLayer);
  detections = overWholeWords(std::move(detections), reading.regions, textLayer);
  // Nor does a reading of marks hold a value that the text layer spells as marks; placed on its
  // words first, as a reading's box can hold its whole line.
  std::erase_if(detections, [&](const DetectionResult& d) {
    return !d.detectorID().starts_with(textLayerDetectorPrefix) && readOverMarks(d, textLayer);
  });
  UnitAnalysis unit;
  unit.index = index;
  unit.pixelSize = Size{static_cast<double>(w), static_cast<double>(h)};
  unit.renderedAtDPI = renderedAtDPI;
  unit.thumbnail = thumbnail(image);
  unit.coverage = coverage(reading.unreadLines, textLayer);
  unit.coverage.patternsSkipped = reading.skippedPatterns + skippedInTextLayer;
  for (auto& r : reading.regions) {
    if (!r.text.empty() && r.quarterTurns == 0 && r.slant == 0) r.bounds = inkFittedOverGlyphs(ink, rows, r.bounds);
  }
  std::vector<TextLayerWord> words = textLayer;
  for (auto& word : words)
    if (word.quarterTurns == 0 && !word.slanted()) word.bounds = inkFitted(ink, rows, word.bounds);
  if (ink) {
    // Fitted to their line's full height, boxes of a tightly set page reach into the tall letters
    // of the next line, which the check then reads inside them; so do the words' boxes, which
    // values found on other pages are placed on.
    std::vector<Rect> upright;
    for (const auto& r : reading.regions)
      if (!r.text.empty() && r.quarterTurns == 0 && r.slant == 0) upright.push_back(r.bounds);
    for (const auto& word : words)
      if (word.quarterTurns == 0 && !word.slanted()) upright.push_back(word.bounds);
    for (auto& d : detections) {
      if (d.category() == PIICategory::unreadText || !d.matchedText() ||
          directionUnder(d.bounds(), reading.regions, textLayer) != 0)
        continue;
      const Rect kept = offNeighbouringInk(d.bounds(), upright, *ink);
      if (kept != d.bounds())
        d = DetectionResult(d.id(), d.category(), kept, d.confidence(), d.matchedText(), d.detectorID(),
                            d.tierOverride());
    }
    for (auto& r : reading.regions)
      if (!r.text.empty() && r.quarterTurns == 0 && r.slant == 0)
        r.bounds = offNeighbouringInk(r.bounds, upright, *ink);
    for (auto& word : words)
      if (word.quarterTurns == 0 && !word.slanted()) word.bounds = offNeighbouringInk(word.bounds, upright, *ink);
  }
  unit.detections = std::move(detections);
  unit.textRegions = std::move(reading.regions);
  unit.textLayer = std::move(words);
  if (!reading.turnsRead.empty()) {
    unit.turnsRead = std::move(reading.turnsRead);
    unit.pixelsRead = platform::SharedReadings::digest(image, {});
  }
  return unit;
}

std::vector<DetectionResult> DocumentAnalyser::placedOnWords(std::vector<DetectionResult> detections,
                                                             const std::vector<detect::OCRTextRegion>& regions,
                                                             const std::vector<TextLayerWord>& textLayer) {
  auto empty = [](const DetectionResult& d) { return !(d.bounds().width > 0 && d.bounds().height > 0); };
  if (std::none_of(detections.begin(), detections.end(), empty)) return detections;
  std::vector<std::vector<PhraseSearch::Word>> lists(2);
  for (const auto& r : regions)
    if (!r.text.empty() && clippedArea(r.bounds) > 0) lists[0].push_back({r.text, r.bounds, r.quarterTurns});
  for (const auto& w : textLayer)
    if (clippedArea(w.bounds) > 0) lists[1].push_back({w.text, w.bounds, w.quarterTurns});
  std::vector<PhraseSearch::Folded> folded;
  for (const auto& words : lists) folded.push_back(PhraseSearch::fold(words));
  std::vector<DetectionResult> out;
  for (auto& d : detections) {
    if (!empty(d) || !d.matchedText()) {
      out.push_back(std::move(d));
      continue;
    }
    // Each line of the text on its own, as the text layer's findings are placed.
    std::vector<Rect> boxes;
    const std::string& text = *d.matchedText();
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      const std::string piece = text.substr(start, end - start);
      start = end + 1;
      std::optional<PhraseSearch::Match> best;
      double distance = 0;
      for (const auto& page : folded) {
        for (auto& match : PhraseSearch::find(piece, page, false)) {
          Rect u = match.boxes.front();
          for (const auto& b : match.boxes) u = u.united(b);
          const double away = std::abs(u.midY() - d.bounds().midY());
          if (!best || away < distance) best = std::move(match), distance = away;
        }
      }
      if (best) boxes.insert(boxes.end(), best->boxes.begin(), best->boxes.end());
      if (end >= text.size()) break;
    }
    if (boxes.empty()) {
      out.push_back(std::move(d));
      continue;
    }
    for (std::size_t i = 0; i < boxes.size(); ++i)
      out.emplace_back(i == 0 ? d.id() : DetectionResult::freshID(), d.category(), boxes[i], d.confidence(),
                       d.matchedText(), d.detectorID(), d.tierOverride());
  }
  return out;
}

std::vector<DetectionResult> DocumentAnalyser::overWholeWords(std::vector<DetectionResult> detections,
                                                              const std::vector<detect::OCRTextRegion>& regions,
                                                              const std::vector<TextLayerWord>& textLayer) {
  if (regions.empty()) return detections;
  const auto positive = [](const std::optional<Rect>& r) { return r && r->width > 0 && r->height > 0; };
  // Upright read pieces holding a letter or digit; punctuation beside a value ("123.") is no
  // piece of it. Found once for the page, not for every value.
  std::vector<Rect> readPieces;
  for (const auto& r : regions) {
    if (r.quarterTurns != 0 || r.slant != 0 || r.text.empty()) continue;
    const icu::UnicodeString read = platform::text::toUtf16(r.text);
    bool letters = false;
    for (int32_t k = 0; k < read.length() && !letters; k = read.moveIndex32(k, 1))
      letters = u_isalnum(read.char32At(k));
    if (letters) readPieces.push_back(r.bounds.standardized());
  }
  for (auto& d : detections) {
    if (d.category() == PIICategory::unreadText || !d.matchedText()) continue;
    Rect box = d.bounds().standardized();
    for (const auto& r : regions) {
      if (r.quarterTurns != 0 || r.slant != 0 || r.text.empty() || r.text.find(' ') != std::string::npos) continue;
      const Rect word = r.bounds.standardized();
      const auto meets = word.intersection(box);
      if (!positive(meets) || meets->height < 0.5 * std::min(word.height, box.height)) continue;
      if (word.minX() >= box.minX() && word.maxX() <= box.maxX()) continue;
      // The text layer's words that stand in the recognised word, left to right, on its line.
      std::vector<const TextLayerWord*> pieces;
      for (const auto& w : textLayer) {
        const Rect b = w.bounds.standardized();
        if (w.quarterTurns == 0 && !w.slanted() && b.midX() > word.minX() && b.midX() < word.maxX() &&
            b.midY() > word.minY() && b.midY() < word.maxY() && word.height < 2 * b.height)
          pieces.push_back(&w);
      }
      if (pieces.size() < 2) continue;
      std::sort(pieces.begin(), pieces.end(), [](const TextLayerWord* a, const TextLayerWord* b) {
        return a->bounds.standardized().minX() < b->bounds.standardized().minX();
      });
      // They are pieces of it when they spell it in order with a few letters missing between them.
      const icu::UnicodeString whole = platform::text::lowercase(platform::text::toUtf16(r.text));
      int32_t at = 0, missing = 0;
      bool spelled = true;
      for (const auto* piece : pieces) {
        const icu::UnicodeString part = platform::text::lowercase(platform::text::toUtf16(piece->text));
        const int32_t found = whole.indexOf(part, at);
        if (found < 0 || (piece != pieces.front() && found == at)) {
          spelled = false;
          break;
        }
        if (piece != pieces.front()) missing += found - at;
        at = found + part.length();
      }
      if (spelled && missing <= 4) box = box.united(word);
    }
    // Pieces recognition read apart where it lost letters ("Y", "ld", "r", "m" of a surname whose
    // dotless letters it could not read) touch or overlap one another: ink of the same word. Only
    // pieces on the value's own line count, and the box grows by at most its own width: touching
    // letters of a dot leader or a dense table row must not carry it across the line or the page.
    const Rect line = box;
    std::vector<Rect> beside;
    for (const Rect& piece : readPieces) {
      const auto across = std::min(piece.maxY(), line.maxY()) - std::max(piece.minY(), line.minY());
      if (across >= 0.5 * std::min(piece.height, line.height)) beside.push_back(piece);
    }
    for (bool grew = true; grew;) {
      grew = false;
      for (const Rect& piece : beside) {
        // A piece that goes on past one end of the box, from inside it or beside it.
        const bool right = piece.minX() > box.minX() && piece.maxX() > box.maxX();
        const bool left = piece.maxX() < box.maxX() && piece.minX() < box.minX();
        if (!right && !left) continue;
        const double gap = std::max(piece.minX() - box.maxX(), box.minX() - piece.maxX());
        if (gap > 0.2 * std::min(piece.height, line.height) || piece.width > 4 * line.width) continue;
        const Rect grown = box.united(piece);
        // A union that rounds to the box it was (a piece ending a hair past it) is no growth: taken
        // as one, it would be taken again on every pass, for ever.
        if (grown.width > 2 * line.width || grown.width <= box.width + 1e-9) continue;
        box = grown;
        grew = true;
      }
    }
    if (box != d.bounds().standardized())
      d = DetectionResult(d.id(), d.category(), box, d.confidence(), d.matchedText(), d.detectorID(), d.tierOverride());
  }
  return detections;
}

// ---- Cross-unit propagation ----

std::optional<PIICategory> DocumentAnalyser::addressKind(const std::string& word) {
  // The word as it stands in its sentence: brackets and a full stop or comma after it are not its.
  const auto first = word.find_first_not_of("([<\"'");
  const auto last = word.find_last_not_of(".,;:!?)]>\"'");
  if (first == std::string::npos || last == std::string::npos || last < first) return std::nullopt;
  const std::string w = word.substr(first, last - first + 1);
  // A host ends in a dot and two to four small letters ("berg-advies.nl", "example.com"): "J.P."
  // and "Mr.Jansen" do not.
  const auto host = [](const std::string& h) {
    const auto dot = h.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string end = h.substr(dot + 1);
    return end.size() >= 2 && end.size() <= 4 &&
           std::all_of(end.begin(), end.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  };
  const auto at = w.find('@');
  if (at != std::string::npos) {
    if (at > 0 && host(w.substr(at + 1))) return PIICategory::emailAddress;
    return std::nullopt;
  }
  std::string lower = w;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.find("://") != std::string::npos || lower.starts_with("www.")) return PIICategory::organisationName;
  const auto path = w.find('/');
  if (host(path == std::string::npos ? w : w.substr(0, path))) return PIICategory::organisationName;
  return std::nullopt;
}

std::string DocumentAnalyser::matchKey(const std::string& text) {
  const std::string normalised = detect::ScriptNormalizer::foldHomoglyphs(detect::ScriptNormalizer::normalize(text));
  const icu::UnicodeString folded =
      platform::text::fold(platform::text::toUtf16(normalised), platform::text::FoldOptions{true, true, false});
  icu::UnicodeString out;
  for (int32_t i = 0; i < folded.length();) {
    const UChar32 c = folded.char32At(i);
    i += U16_LENGTH(c);
    if (!u_isUWhiteSpace(c)) out.append(c);
  }
  return ValueOccurrence::withOneI(platform::text::toUtf8(out));
}

namespace {
bool keyCounts(const std::string& key) { return platform::text::graphemeCount(key) >= 3; }

std::size_t wordsIn(const icu::UnicodeString& u) {
  std::size_t words = 0;
  bool inWord = false;
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    const bool space = u_isUWhiteSpace(u.char32At(i));
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

// A read word without the punctuation at its ends ("Jansen," "(Jansen)"), a note's mark glued to
// its end ("Jansen1", "Jansen¹*") and a possessive ending ("Jansen's"): the name it holds,
// possibly nothing.
icu::UnicodeString bareNameWord(const std::string& text) {
  icu::UnicodeString u = platform::text::toUtf16(text);
  auto trimmed = [](UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_P_MASK | U_GC_S_MASK)) != 0; };
  auto number = [](UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_ND_MASK | U_GC_NO_MASK)) != 0; };
  int32_t start = 0, end = u.length();
  while (start < end && trimmed(u.char32At(start))) start = u.moveIndex32(start, 1);
  while (end > start && trimmed(u.char32At(u.moveIndex32(end, -1)))) end = u.moveIndex32(end, -1);
  int32_t letters = end, marks = 0;
  while (letters > start && marks < 3 && number(u.char32At(u.moveIndex32(letters, -1)))) {
    letters = u.moveIndex32(letters, -1);
    ++marks;
  }
  if (marks > 0 && letters - start >= 2 && u_isalpha(u.char32At(u.moveIndex32(letters, -1))) &&
      u_isalpha(u.char32At(u.moveIndex32(u.moveIndex32(letters, -1), -1)))) {
    end = letters;
    while (end > start && trimmed(u.char32At(u.moveIndex32(end, -1)))) end = u.moveIndex32(end, -1);
  }
  icu::UnicodeString word(u, start, end - start);
  for (const char16_t* ending : {u"'s", u"\u2019s", u"'S", u"\u2019S"}) {
    const icu::UnicodeString e(ending);
    if (word.length() > e.length() + 2 && word.endsWith(e)) {
      word.truncate(word.length() - e.length());
      break;
    }
  }
  return word;
}

// The key a read word is looked up by among name words: its bare name, folded.
std::string nameWordKey(const std::string& text) {
  return DocumentAnalyser::matchKey(platform::text::toUtf8(bareNameWord(text)));
}

// The value a read word spreads as: its bare name, so that "Jansen," is the value "Jansen" (the
// review groups values by their spelling, punctuation and all).
std::string nameWordText(const std::string& text) {
  const icu::UnicodeString word = bareNameWord(text);
  return word.isEmpty() ? text : platform::text::toUtf8(word);
}

// A read word without the opening brackets and quotes before it ("(R." of "(R. Majumdar)").
std::string withoutOpening(const std::string& text) {
  const icu::UnicodeString u = platform::text::toUtf16(text);
  int32_t start = 0;
  while (start < u.length()) {
    const UChar32 c = u.char32At(start);
    if (!((U_GET_GC_MASK(c) & (U_GC_PS_MASK | U_GC_PI_MASK)) != 0 || c == u'"' || c == u'\'')) break;
    start = u.moveIndex32(start, 1);
  }
  return start == 0 ? text : platform::text::toUtf8(icu::UnicodeString(u, start));
}

// Initials as a letter writes them before a surname: capitals each with its full stop, the parts of
// a hyphenated given name joined by a hyphen ("F.", "E.M.", "J.-B."), after a bracket or a quote
// that opens ("(R.").
bool isWrittenInitials(const std::string& text) {
  const icu::UnicodeString u = platform::text::toUtf16(withoutOpening(text));
  int letters = 0;
  for (int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    if (!u_isupper(c)) return false;
    i += U16_LENGTH(c);
    if (i >= u.length() || u.charAt(i) != u'.') return false;
    ++i;
    if (i < u.length() && u.charAt(i) == u'-') ++i;
    ++letters;
  }
  return letters >= 1 && letters <= 3;
}

// A file reference made of pieces ("TW/HdV/2291", "2024.0311/EMvdL"): parted by slashes or holding
// digits, and no e-mail address, link or host name.
bool isReference(const std::string& word) {
  const icu::UnicodeString u = platform::text::toUtf16(word);
  bool slash = false, digit = false;
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    const UChar32 c = u.char32At(i);
    if (c == u'@' || c == u':') return false;
    if (c == u'.' && i > 0 && i + 1 < u.length() && u_isalpha(u.char32At(u.moveIndex32(i, -1))) &&
        u_isalpha(u.char32At(i + 1)))
      return false;
    slash = slash || c == u'/';
    digit = digit || u_isdigit(c);
  }
  return slash || digit;
}

// The value phrases, prepared once for the whole document rather than once a page: the values,
// then the names (a name standing whole elsewhere is one value there, not one a word).
PhraseSearch::PhraseSet valuePhrases(const DocumentAnalyser::Tables& tables) {
  std::vector<std::string> texts;
  texts.reserve(tables.values.size() + tables.names.size());
  for (const auto& entry : tables.values) texts.push_back(entry.text);
  for (const auto& entry : tables.names) texts.push_back(entry.text);
  return PhraseSearch::PhraseSet(texts, true);
}

// A value read with the punctuation that stands around it on the page ("Jansen," "(Jansen"): the
// text as the value has it, so that it is one value with where it was found.
std::string asTheValueHasIt(std::string read, const std::string& value) {
  const auto punctuation = [](UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_P_MASK | U_GC_S_MASK)) != 0; };
  icu::UnicodeString r = platform::text::toUtf16(read);
  const icu::UnicodeString v = platform::text::toUtf16(value);
  while (r.length() > 1 && punctuation(r.char32At(r.moveIndex32(r.length(), -1))) &&
         !(v.length() > 0 && r.char32At(r.moveIndex32(r.length(), -1)) == v.char32At(v.moveIndex32(v.length(), -1))))
    r.truncate(r.moveIndex32(r.length(), -1));
  while (r.length() > 1 && punctuation(r.char32At(0)) && !(v.length() > 0 && r.char32At(0) == v.char32At(0)))
    r.remove(0, U16_LENGTH(r.char32At(0)));
  return platform::text::toUtf8(r);
}

// The capitalised words that the document itself writes small again and again ("Form", "Tax",
// "Federal" of a form's headings and sentences) and never as a name is written: after a courtesy
// title, in a name found beside a given name, or in a name a label or a pattern found. A given name
// here is a word shaped like one that the document never writes small and that stands somewhere
// inside a sentence on its own, between small words ("said Fanny.", "and Fanny was"): a heading's
// words ("Reconcile", "Reserve" of "Federal Reserve") stand among capitalised ones. The model reading
// such a word alone as a name, a place or an organisation reads the document's own word, and a
// name holding it does not spread it.
std::unordered_set<std::string> ordinaryWordsOf(const std::vector<UnitAnalysis>& units) {
  constexpr int timesSmall = 3;
  std::unordered_map<std::string, int> small;
  std::unordered_set<std::string> confirmed, alone;
  for (const auto& unit : units) {
    // One reading of each page: its text layer, else the words read off its image.
    const bool layer = !unit.textLayer.empty();
    const std::size_t count = layer ? unit.textLayer.size() : unit.textRegions.size();
    const auto textAt = [&](std::size_t i) -> const std::string& {
      return layer ? unit.textLayer[i].text : unit.textRegions[i].text;
    };
    const auto boundsAt = [&](std::size_t i) -> const Rect& {
      return layer ? unit.textLayer[i].bounds : unit.textRegions[i].bounds;
    };
    const auto sameLine = [&](std::size_t i, std::size_t j) {
      return std::abs(boundsAt(i).midY() - boundsAt(j).midY()) < 0.5 * std::max(boundsAt(i).height, boundsAt(j).height);
    };
    const auto startsSmall = [&](std::size_t i) {
      const icu::UnicodeString u = platform::text::toUtf16(textAt(i));
      return !u.isEmpty() && u_islower(u.char32At(0));
    };
    const auto startsWithPunctuation = [&](std::size_t i) {
      const icu::UnicodeString u = platform::text::toUtf16(textAt(i));
      return !u.isEmpty() && (U_GET_GC_MASK(u.char32At(0)) & U_GC_P_MASK) != 0;
    };
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& text = textAt(i);
      const icu::UnicodeString bare = bareNameWord(text);
      if (bare.isEmpty()) continue;
      const std::string key = DocumentAnalyser::matchKey(platform::text::toUtf8(bare));
      if (u_islower(bare.char32At(0))) {
        ++small[key];
        continue;
      }
      if (!u_isupper(bare.char32At(0)) || i == 0 || !sameLine(i - 1, i)) continue;
      if (detect::vocabulary::isTitle(nameWordKey(textAt(i - 1)))) {
        confirmed.insert(key);
        alone.insert(key);
        continue;
      }
      const icu::UnicodeString before = platform::text::toUtf16(textAt(i - 1));
      const UChar32 end = before.char32At(before.moveIndex32(before.length(), -1));
      if (!startsSmall(i - 1) || end == u'.' || end == u'!' || end == u'?' || end == u':' || end == u';') continue;
      const UChar32 last = text.empty() ? 0 : static_cast<unsigned char>(text.back());
      const bool closed = last == '.' || last == ',' || last == ';' || last == ':' || last == '!' || last == '?';
      if (closed || i + 1 == count || !sameLine(i, i + 1) || startsSmall(i + 1) || startsWithPunctuation(i + 1))
        alone.insert(key);
    }
  }
  if (small.empty()) return {};
  const auto shapedAsGivenName = [&](const icu::UnicodeString& w, const std::string& key) {
    if (w.length() < 2 || !u_isupper(w.char32At(0)) || small.count(key) || !alone.count(key) ||
        detect::vocabulary::isTitle(key) || detect::vocabulary::isNameParticle(key))
      return false;
    bool lower = false;
    for (int32_t i = w.moveIndex32(0, 1); i < w.length(); i = w.moveIndex32(i, 1)) {
      const UChar32 c = w.char32At(i);
      if (u_islower(c))
        lower = true;
      else if (c != u'-' && c != u'\'' && c != u'\u2019')
        return false;
    }
    return lower;
  };
  for (const auto& unit : units)
    for (const auto& d : unit.detections) {
      if (d.category() != PIICategory::personalName || !d.matchedText()) continue;
      std::vector<std::pair<icu::UnicodeString, std::string>> words;
      std::size_t start = 0;
      const std::string& text = *d.matchedText();
      while (start < text.size()) {
        std::size_t end = text.find_first_of(" \n\t", start);
        if (end == std::string::npos) end = text.size();
        const icu::UnicodeString bare = bareNameWord(text.substr(start, end - start));
        if (!bare.isEmpty()) words.emplace_back(bare, DocumentAnalyser::matchKey(platform::text::toUtf8(bare)));
        start = end + 1;
      }
      for (std::size_t i = 0; i < words.size(); ++i) {
        bool named = d.tier() != detect::DetectionTier::fuzzy;
        for (std::size_t j = 0; j < words.size() && !named; ++j)
          named = j != i && words[j].second != words[i].second && shapedAsGivenName(words[j].first, words[j].second);
        if (named) confirmed.insert(words[i].second);
      }
    }
  std::unordered_set<std::string> out;
  for (const auto& [key, times] : small)
    if (times >= timesSmall && !confirmed.count(key)) out.insert(key);
  return out;
}

// A finding the model made of one word that is an ordinary word of the document.
bool isOrdinaryWordReadAsName(const DetectionResult& d, const std::unordered_set<std::string>& ordinary) {
  if (ordinary.empty() || d.tier() != detect::DetectionTier::fuzzy || !d.matchedText()) return false;
  if (d.category() != PIICategory::personalName && d.category() != PIICategory::organisationName &&
      d.category() != PIICategory::locationName)
    return false;
  const icu::UnicodeString bare = bareNameWord(*d.matchedText());
  for (int32_t i = 0; i < bare.length(); i = bare.moveIndex32(i, 1))
    if (u_isUWhiteSpace(bare.char32At(i))) return false;
  return !bare.isEmpty() && u_isupper(bare.char32At(0)) &&
         ordinary.count(DocumentAnalyser::matchKey(platform::text::toUtf8(bare)));
}

std::vector<std::vector<std::string>> spacelessValues(const DocumentAnalyser::Tables& tables);

UnitAnalysis propagated(UnitAnalysis unit, const DocumentAnalyser::Tables& tables,
                        const PhraseSearch::PhraseSet& phrases, const std::vector<std::vector<std::string>>& spacings);

// A value spelled with other spacing than where it was found ("NL91 ABNA 0417 1643 00" and
// "NL91ABNA0417164300") is one value, as the review groups it. Its folded characters without white
// space, looked for among the words' characters without the spaces between them, starting at the
// start of a word and ending at the end of one.
std::vector<std::string> spaceless(const std::string& text) {
  std::vector<std::string> out;
  for (auto& g : PhraseSearch::needle(text).graphemes)
    if (g != " ") out.push_back(std::move(g));
  return out;
}

std::vector<std::pair<std::size_t, PhraseSearch::Match>> findSpacedOtherwise(
    const std::vector<std::vector<std::string>>& values, const PhraseSearch::Folded& page) {
  std::vector<std::pair<std::size_t, PhraseSearch::Match>> out;
  std::vector<const std::string*> characters;
  std::vector<std::int64_t> owner;
  for (std::size_t i = 0; i < page.characters.size(); ++i) {
    if (page.owner[i] < 0 || page.characters[i] == " ") continue;
    characters.push_back(&page.characters[i]);
    owner.push_back(page.owner[i]);
  }
  const std::size_t count = characters.size();
  std::unordered_map<std::string, std::vector<std::size_t>> byFirst;
  for (std::size_t k = 0; k < values.size(); ++k)
    if (values[k].size() >= 3) byFirst[values[k].front()].push_back(k);
  for (std::size_t start = 0; start < count; ++start) {
    if (start > 0 && owner[start - 1] == owner[start]) continue;  // not the start of a word
    const auto candidates = byFirst.find(*characters[start]);
    if (candidates == byFirst.end()) continue;
    for (const std::size_t k : candidates->second) {
      const auto& value = values[k];
      const std::size_t end = start + value.size();  // one past the last character
      if (end > count || (end < count && owner[end] == owner[end - 1])) continue;
      bool equal = true;
      for (std::size_t j = 0; j < value.size() && equal; ++j) equal = *characters[start + j] == value[j];
      if (!equal) continue;
      const std::int64_t first = owner[start], last = owner[end - 1];
      const std::vector<PhraseSearch::Word> words(page.words.begin() + first, page.words.begin() + last + 1);
      out.emplace_back(k, PhraseSearch::Match{first, last, PhraseSearch::lineBoxes(words)});
    }
  }
  return out;
}

// The values' spaceless spellings, then the names'.
std::vector<std::vector<std::string>> spacelessValues(const DocumentAnalyser::Tables& tables) {
  std::vector<std::vector<std::string>> out;
  out.reserve(tables.values.size() + tables.names.size());
  for (const auto& entry : tables.values) out.push_back(spaceless(entry.text));
  for (const auto& entry : tables.names) out.push_back(spaceless(entry.text));
  return out;
}
}  // namespace

namespace {
// The page's own spread (the engine's) copies a value found by a label onto every spelling: a
// small copy of a capitalised value is kept only where ValueOccurrence says it is the value, as
// the spread over the pages below and the check after writing say.
void dropOrdinaryWordCopies(UnitAnalysis& unit) {
  const std::vector<DetectionResult> found = unit.detections;
  if (std::none_of(found.begin(), found.end(),
                   [&](const DetectionResult& d) { return ValueOccurrence::isSmallCopyOfCapitalised(d, found); }))
    return;
  std::vector<std::vector<std::pair<std::string, Rect>>> lists(2);
  for (const auto& r : unit.textRegions) lists[0].emplace_back(r.text, r.bounds);
  for (const auto& w : unit.textLayer) lists[1].emplace_back(w.text, w.bounds);
  std::vector<ValueOccurrence::Page> pages;
  for (const auto& list : lists) {
    std::vector<std::string> texts;
    for (const auto& [text, bounds] : list) texts.push_back(text);
    pages.emplace_back(std::move(texts));
  }
  std::erase_if(unit.detections, [&](const DetectionResult& d) {
    if (!ValueOccurrence::isSmallCopyOfCapitalised(d, found)) return false;
    // Kept where it is read in a place that writes names small.
    for (std::size_t l = 0; l < lists.size(); ++l)
      for (std::size_t i = 0; i < lists[l].size(); ++i) {
        const auto shared = lists[l][i].second.intersection(d.bounds());
        if (shared && clippedArea(*shared) > 0 && pages[l].namesSmallAt(i)) return false;
      }
    return true;
  });
}
}  // namespace

std::vector<UnitAnalysis> DocumentAnalyser::propagate(std::vector<UnitAnalysis> units) {
  const auto& propagating = detect::ValuePropagator::propagating();
  for (auto& unit : units) dropOrdinaryWordCopies(unit);
  const std::unordered_set<std::string> ordinary = ordinaryWordsOf(units);
  if (!ordinary.empty()) {
    std::vector<std::string> keys;
    for (const auto& key : ordinary) keys.push_back(ValueOccurrence::wordKey(key));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (auto& unit : units) {
      std::erase_if(unit.detections, [&](const DetectionResult& d) { return isOrdinaryWordReadAsName(d, ordinary); });
      unit.ordinaryWords = keys;
    }
  }
  Tables tables;
  std::unordered_map<std::string, std::size_t> valueAt;  // key -> its entry in tables.values
  std::unordered_map<std::string, std::size_t> nameAt;   // key -> its entry in tables.names
  auto keep = [](std::vector<ValueEntry>& entries, std::unordered_map<std::string, std::size_t>& at,
                 const std::string& key, const std::string& text, const Source& candidate) {
    const bool capitalised = ValueOccurrence::isCapitalisedWords(text, candidate.category);
    const auto [it, added] = at.try_emplace(key, entries.size());
    if (added) {
      entries.push_back({key, text, candidate, capitalised});
    } else {
      entries[it->second].source = Source::preferred(candidate, entries[it->second].source);
      entries[it->second].capitalised = entries[it->second].capitalised && capitalised;
    }
  };
  for (const auto& unit : units) {
    for (const auto& d : unit.detections) {
      if (!propagating.count(d.category()) || !d.matchedText()) continue;
      if (d.category() == PIICategory::personalName) {
        const icu::UnicodeString u = platform::text::toUtf16(*d.matchedText());
        // In a name spelled with capitals, a word spelled small ("van", "der") is a particle, an
        // ordinary word of the text when it stands alone: it is not spread as the name.
        bool anyCapital = false;
        for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
          const UChar32 c = u.char32At(i);
          if ((i == 0 || u_isUWhiteSpace(u.char32At(u.moveIndex32(i, -1)))) && u_isupper(c)) anyCapital = true;
        }
        icu::UnicodeString piece;
        std::size_t wordsBefore = 0;
        const std::size_t wordCount = wordsIn(u);
        auto finish = [&] {
          if (piece.isEmpty()) return;
          const bool last = ++wordsBefore == wordCount && wordCount >= 2;
          const bool capitalised = u_isupper(piece.char32At(0));
          const bool particle = anyCapital && u_islower(piece.char32At(0));
          const std::string spelled = nameWordText(platform::text::toUtf8(piece));
          const std::string key = nameWordKey(spelled);
          piece.remove();
          if (particle) return;
          // A particle alone is nobody's name ("van", "de"), unless it ends the name as a surname
          // does ("Do" of "Thi Linh Do"); a short surname ends a name of two words or more.
          if (detect::vocabulary::isNameParticle(key) && !(last && capitalised)) return;
          if (d.tier() == detect::DetectionTier::fuzzy && ordinary.count(key)) return;
          if (!keyCounts(key) && !(last && capitalised && platform::text::graphemeCount(key) == 2)) return;
          if (!ValueOccurrence::isCapitalisedWords(spelled)) tables.smallTokens.insert(key);
          const auto it = tables.nameTokens.find(key);
          const std::optional<Source> existing =
              it == tables.nameTokens.end() ? std::nullopt : std::optional<Source>(it->second);
          tables.nameTokens[key] =
              Source::preferred(Source{PIICategory::personalName, d.tier(), d.confidence()}, existing);
        };
        for (int32_t i = 0; i < u.length();) {
          const UChar32 c = u.char32At(i);
          i += U16_LENGTH(c);
          if (u_isUWhiteSpace(c))
            finish();
          else
            piece.append(c);
        }
        finish();
        const std::string whole = matchKey(*d.matchedText());
        if (keyCounts(whole))
          keep(tables.names, nameAt, whole, *d.matchedText(),
               Source{PIICategory::personalName, d.tier(), d.confidence()});
        continue;
      }
      const std::string key = matchKey(*d.matchedText());
      if (!keyCounts(key)) continue;
      keep(tables.values, valueAt, key, *d.matchedText(), Source{d.category(), d.tier(), d.confidence()});
    }
  }
  if (tables.nameTokens.empty() && tables.values.empty() && tables.names.empty()) return units;
  const PhraseSearch::PhraseSet phrases = valuePhrases(tables);
  const auto spacings = spacelessValues(tables);
  for (auto& unit : units) unit = propagated(std::move(unit), tables, phrases, spacings);
  return units;
}

namespace {
UnitAnalysis propagated(UnitAnalysis unit, const DocumentAnalyser::Tables& tables,
                        const PhraseSearch::PhraseSet& phrases, const std::vector<std::vector<std::string>>& spacings) {
  using Source = DocumentAnalyser::Source;
  struct Candidate {
    std::string text;
    Rect box;
    Source source;
    // Where a surname goes on with what stands before it (particles, initials), that part: the
    // candidate is boxed unless it is covered already, whatever covers the surname.
    std::optional<Rect> lead = std::nullopt;
  };
  std::vector<std::vector<PhraseSearch::Word>> lists(2);
  for (const auto& r : unit.textRegions) lists[0].push_back({r.text, r.bounds, r.quarterTurns});
  for (const auto& w : unit.textLayer) lists[1].push_back({w.text, w.bounds, w.quarterTurns});
  std::vector<Candidate> candidates;
  const auto capitalisedToken = [&](const std::string& key) { return !tables.smallTokens.contains(key); };
  for (const auto& words : lists) {
    std::vector<std::string> texts;
    texts.reserve(words.size());
    for (const auto& word : words) texts.push_back(word.text);
    const ValueOccurrence::Page page(std::move(texts));
    for (std::size_t at = 0; at < words.size(); ++at) {
      const auto& word = words[at];
      const std::string key = nameWordKey(word.text);
      const auto it = tables.nameTokens.find(key);
      // A name spreads only as a name: "rose" of running text is not the "Rose" found.
      if (it != tables.nameTokens.end()) {
        if (page.isTheValue(capitalisedToken(key), at))
          candidates.push_back(
              {nameWordText(word.text), acrossWholeLine(word.bounds, word.quarterTurns, unit.textLayer), it->second});
        continue;
      }
      // A name word as one piece of a longer word ("maria.jansen@example.com", a link, "Jansen-Smit")
      // boxes the whole word: a box inside a read word is only an estimate. In an address a name is
      // spelled small. In a file reference the piece is the value ("HdV" of "TW/HdV/2291"), one with
      // the name's other places in the review.
      const PhraseSearch::Pieces pieces = PhraseSearch::piecesOf(word.text);
      if (pieces.texts.size() < 2) continue;
      const bool reference = isReference(word.text);
      for (const auto& piece : pieces.texts) {
        const std::string pieceKey = DocumentAnalyser::matchKey(piece);
        const auto named = tables.nameTokens.find(pieceKey);
        if (named == tables.nameTokens.end() || !page.isTheValue(capitalisedToken(pieceKey), at, piece, pieces.address))
          continue;
        Source source = named->second;
        if (const auto kind = reference ? std::nullopt : DocumentAnalyser::addressKind(word.text))
          source.category = *kind;
        candidates.push_back(
            {reference ? piece : word.text, acrossWholeLine(word.bounds, word.quarterTurns, unit.textLayer), source});
        break;
      }
    }
    // The particles of a surname stand with it ("de" of "Pieter de Wit", "van der" of "mevrouw van
    // der Berg"): the surname is hidden with the particles right before it on its line, as one
    // value. A particle is never a value of its own: alone it is an ordinary word of the text.
    for (std::size_t k = words.size(); k-- > 1;) {
      const std::string key = nameWordKey(words[k].text);
      const auto named = tables.nameTokens.find(key);
      if (named == tables.nameTokens.end()) continue;
      if (!page.isTheValue(capitalisedToken(key), k)) continue;
      const auto besideNext = [&](std::size_t j) {
        const auto& w = words[j];
        const auto& next = words[j + 1];
        return std::abs(w.bounds.midY() - next.bounds.midY()) < 0.5 * next.bounds.height &&
               w.quarterTurns == next.quarterTurns;
      };
      std::size_t first = k;
      for (std::size_t j = k; j-- > 0 && k - j <= 3;) {
        if (!besideNext(j) || !detect::vocabulary::isNameParticle(nameWordKey(words[j].text))) break;
        first = j;
      }
      // The initials before them are that person's too ("F. el Idrissi", "E.M. van der Linden"); "M."
      // only after a title ("Monsieur M. Le"): alone it is the French title ("M. Du Pont").
      // Not the "A." of "i. A." (signed on someone's behalf).
      const bool behalf = first > 1 && besideNext(first - 2) && nameWordKey(words[first - 2].text) == "i";
      if (first > 0 && besideNext(first - 1) && isWrittenInitials(words[first - 1].text) && !behalf) {
        const std::string initials = nameWordKey(words[first - 1].text);
        const bool title = detect::vocabulary::isTitle(initials);
        if (!title ||
            (first > 1 && besideNext(first - 2) && detect::vocabulary::isTitle(nameWordKey(words[first - 2].text))))
          --first;
      }
      if (first == k) continue;
      std::string text;
      Rect box = words[first].bounds, lead = words[first].bounds;
      for (std::size_t j = first; j <= k; ++j) {
        text += (j > first ? " " : "") + (j == k       ? nameWordText(words[j].text)
                                          : j == first ? withoutOpening(words[j].text)
                                                       : words[j].text);
        box = box.united(words[j].bounds);
        if (j < k) lead = lead.united(words[j].bounds);
      }
      const int turns = words[k].quarterTurns;
      candidates.push_back({text, acrossWholeLine(box, turns, unit.textLayer), named->second,
                            acrossWholeLine(lead, turns, unit.textLayer)});
    }
    if ((tables.values.empty() && tables.names.empty()) || words.empty()) continue;
    const PhraseSearch::Folded folded = PhraseSearch::fold(words);
    auto add = [&](const DocumentAnalyser::ValueEntry& entry, const PhraseSearch::Match& match) {
      std::string text;
      for (std::int64_t i = match.first; i <= match.last; ++i) {
        text += (i > match.first ? " " : "") + words[static_cast<std::size_t>(i)].text;
      }
      text = asTheValueHasIt(std::move(text), entry.text);
      if (!page.isTheValue(entry.capitalised, static_cast<std::size_t>(match.first))) return;
      const int turns = words[static_cast<std::size_t>(match.first)].quarterTurns;
      for (const auto& box : match.boxes)
        candidates.push_back({text, acrossWholeLine(box, turns, unit.textLayer), entry.source});
    };
    for (const auto& [k, matches] : phrases.find(folded)) {
      const auto& entry = k < tables.values.size() ? tables.values[k] : tables.names[k - tables.values.size()];
      for (const auto& match : matches) add(entry, match);
    }
    // The same values spaced otherwise; where the spacing is the same, the boxes found above
    // already cover them.
    for (const auto& [k, match] : findSpacedOtherwise(spacings, folded)) {
      if (k < tables.values.size()) {
        add(tables.values[k], match);
        continue;
      }
      // A name spaced as where it was found spreads word by word, through its name words.
      const auto& entry = tables.names[k - tables.values.size()];
      std::vector<std::string> spelled;
      for (std::int64_t i = match.first; i <= match.last; ++i) {
        for (auto& g : PhraseSearch::needle(words[static_cast<std::size_t>(i)].text).graphemes)
          spelled.push_back(std::move(g));
        if (i < match.last) spelled.emplace_back(" ");
      }
      if (spelled != PhraseSearch::needle(entry.text).graphemes) add(entry, match);
    }
  }
  std::vector<DetectionResult> added;
  auto covers = [](const DetectionResult& d, const Rect& box) {
    if (d.category() == PIICategory::unreadText || detect::isNotReadByTextModel(d)) return false;
    if (!(d.tier() == detect::DetectionTier::deterministic || d.confidence() >= 0.3f)) return false;
    const auto i = d.bounds().intersection(box);
    return i && clippedArea(*i) >= 0.5 * clippedArea(box);
  };
  // Longer places first: a word inside a value spread whole is covered by it, not boxed again.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return clippedArea(a.box) > clippedArea(b.box); });
  for (const auto& c : candidates) {
    // A word without area cannot be boxed: it would give a finding that fills nothing.
    if (!(clippedArea(c.box) > 0)) continue;
    const Rect& shown = c.lead ? *c.lead : c.box;
    const bool covered =
        std::any_of(unit.detections.begin(), unit.detections.end(), [&](const auto& d) { return covers(d, shown); }) ||
        std::any_of(added.begin(), added.end(), [&](const auto& d) { return covers(d, shown); });
    if (covered) continue;
    const float confidence = c.source.tier == detect::DetectionTier::deterministic ? 1.0f : c.source.confidence;
    added.emplace_back(DetectionResult::freshID(), c.source.category, c.box, confidence, c.text,
                       DocumentAnalyser::propagatorDetectorID, c.source.tier);
  }
  if (added.empty()) return unit;
  std::vector<DetectionResult> all = unit.detections;
  all.insert(all.end(), added.begin(), added.end());
  unit.detections = DocumentAnalyser::resolveOverlaps(all);
  return unit;
}
}  // namespace

}  // namespace calverin::kit
