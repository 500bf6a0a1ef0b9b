#include "calverin/detect/Detectors/VisionDetector.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <set>

#include <unicode/uchar.h>

#include <calverin/platform/Executor.h>
#include <calverin/platform/vision/ImageOps.h>

#include "Support/DetectLog.h"
#include "Normalization/TextSupport.h"
#include "calverin/detect/Coverage/CoverageMap.h"
#include "calverin/detect/Detectors/ColumnGap.h"
#include "calverin/detect/Detectors/LanguageRecognizer.h"
#include "calverin/detect/Detectors/RegionalPIIDetector.h"
#include "calverin/detect/Models/TextDirection.h"
#include "calverin/detect/Normalization/ScriptNormalizer.h"

namespace calverin::detect {

namespace {

using Pass = RecognitionLanguageResolver::Pass;

// One candidate reading of a recognised line. Its boxes are normalised to the image the line was
// read on, origin at the bottom left (the frame the bounds resolver expects of a recogniser).
class LineReading final : public RecognizedText {
public:
  LineReading(std::string text, std::shared_ptr<const platform::RecognizedLine> line, int width, int height)
      : text_(std::move(text)), line_(std::move(line)), width_(width), height_(height) {}
  const std::string& string() const override { return text_; }
  std::optional<Rect> boundingBox(CharRange range) const override {
    auto box = line_->boundingBox(range.start, range.end);
    if (!box || width_ <= 0 || height_ <= 0) return std::nullopt;
    return Rect{box->x / width_, 1.0 - (box->y + box->height) / height_, box->width / width_, box->height / height_};
  }

private:
  std::string text_;
  std::shared_ptr<const platform::RecognizedLine> line_;
  int width_, height_;
};

Rect normalised(const platform::PixelBox& b, int width, int height) {
  return {b.x / width, b.y / height, b.width / width, b.height / height};
}

bool matchesPrefix(const std::string& tag, const std::string& prefix) {
  return tag == prefix || tag.rfind(prefix + "-", 0) == 0;
}

std::string listText(const Pass& pass) {
  std::string out = "(";
  for (size_t i = 0; i < pass.size(); ++i) out += (i ? ", " : "") + pass[i];
  return out + ")";
}

std::vector<VisionDetector::Observation> allOf(
    const std::vector<std::pair<Pass, std::vector<VisionDetector::Observation>>>& requests) {
  std::vector<VisionDetector::Observation> out;
  for (const auto& [pass, obs] : requests) out.insert(out.end(), obs.begin(), obs.end());
  return out;
}

bool containsCentre(const Rect& area, const Rect& box) {
  const double x = box.midX(), y = box.midY();
  return x >= area.minX() && x <= area.maxX() && y >= area.minY() && y <= area.maxY();
}

// The picture searches' own worker. Each search copies the page, and spread over every worker
// of the shared pool those copies stayed cached in as many malloc arenas (a third more peak
// memory); one worker, helped by the waiting reader, keeps them in two.
platform::ThreadPool& pictureWorker() {
  // Never torn down, like the other process-wide workers: a page may still be read at exit.
  static auto* pool = new platform::ThreadPool(1);
  return *pool;
}

// Corrected readings run here beside the raw reading of the same page: one worker for each of
// the two pages that are commonly read at once. A page whose corrected reading finds every
// worker busy reads it itself, once its raw reading is done.
platform::ThreadPool& correctedReadingWorkers() {
  static auto* pool = new platform::ThreadPool(2);
  return *pool;
}

// The directions of a corrected reading, read beside each other where a corrected reading's
// worker is free: when the raw reading of the same page is shared with another reader (a page
// checked before it is written), this reading is the page's longest. Where every worker reads a
// page of its own, the readings are read here one after another. Results keep the order given;
// the first failure in that order is thrown once all have ended.
std::vector<platform::RecognitionResult> onFreeCorrectedWorker(
    const std::vector<std::function<platform::RecognitionResult()>>& readings) {
  const std::size_t n = readings.size();
  std::vector<platform::RecognitionResult> results(n);
  std::vector<std::exception_ptr> failures(n);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < n; i = next++) {
      try {
        results[i] = readings[i]();
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  if (n > 1) {
    platform::TaskGroup beside(correctedReadingWorkers());
    try {
      beside.run([&work](std::stop_token) { work(); });
    } catch (...) {
      // No helper: all are read here.
    }
    work();
    beside.wait();
  } else {
    work();
  }
  for (auto& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return results;
}

// A word read with less confidence than this is doubted; clear print reads above 0.85.
constexpr float kDoubtedWord = 0.5f;
// At most this many doubted lines of one reading are read again, the least sure first.
constexpr std::size_t kMostLinesReadAgain = 12;

// The confidence of a line's least sure word, as the recogniser rates words; 1 where none is rated.
float leastSure(const platform::RecognizedLine& line) {
  float least = 1;
  for (const float c : line.wordConfidences) least = std::min(least, c);
  return least;
}

// A page's reading can misjudge one line of a skewed scan, reading a plain "7360 8377" as
// "7s00 63/7" with little confidence, while the same line cut out with half its height of paper
// around it reads plainly. Each upright line holding a doubted word (outside the solid fills) is
// read so again, and the line of that reading that lies across the line's middle takes its place
// when its least sure word is surer and the line as a whole no less sure.
platform::RecognitionResult readDoubtedLinesAlone(const platform::TextRecognizer& recognizer,
                                                  const platform::Image& image, platform::RecognitionRequest request,
                                                  platform::RecognitionResult reading,
                                                  const std::vector<platform::PixelBox>& fills) {
  std::vector<std::size_t> doubted;
  for (std::size_t i = 0; i < reading.lines.size(); ++i) {
    const auto& line = reading.lines[i];
    if (line.quarterTurns != 0 || line.onEnd || !(line.box.width > 0 && line.box.height > 0)) continue;
    if (!(leastSure(line) < kDoubtedWord)) continue;
    const double cx = line.box.x + line.box.width / 2, cy = line.box.y + line.box.height / 2;
    if (std::any_of(fills.begin(), fills.end(),
                    [&](const auto& f) { return cx >= f.x && cx <= f.maxX() && cy >= f.y && cy <= f.maxY(); }))
      continue;
    doubted.push_back(i);
  }
  std::stable_sort(doubted.begin(), doubted.end(), [&](std::size_t a, std::size_t b) {
    return leastSure(reading.lines[a]) < leastSure(reading.lines[b]);
  });
  if (doubted.size() > kMostLinesReadAgain) doubted.resize(kMostLinesReadAgain);
  request.singleBlock = true;
  const int bytes = platform::Image::bytesPerPixel(image.format());
  for (const std::size_t i : doubted) {
    platform::RecognizedLine& line = reading.lines[i];
    const double margin = std::ceil(line.box.height / 2);
    const int x0 = static_cast<int>(std::clamp(std::floor(line.box.x - margin), 0.0, double(image.width())));
    const int y0 = static_cast<int>(std::clamp(std::floor(line.box.y - margin), 0.0, double(image.height())));
    const int x1 = static_cast<int>(std::clamp(std::ceil(line.box.maxX() + margin), 0.0, double(image.width())));
    const int y1 = static_cast<int>(std::clamp(std::ceil(line.box.maxY() + margin), 0.0, double(image.height())));
    if (x1 <= x0 || y1 <= y0) continue;
    platform::Image part = platform::Image::forOverwrite(x1 - x0, y1 - y0, image.format());
    for (int row = y0; row < y1; ++row)
      std::copy_n(image.row(row) + static_cast<std::size_t>(x0) * static_cast<std::size_t>(bytes),
                  static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(bytes), part.row(row - y0));
    platform::RecognitionResult again;
    try {
      again = recognizer.recognize(part, request);
    } catch (const std::exception& e) {
      log::error("VisionDetector", std::string("A doubted line could not be read again: ") + e.what());
      continue;
    }
    const double middle = line.box.y + line.box.height / 2 - y0;
    for (auto& other : again.lines) {
      if (other.onEnd || !(other.box.y <= middle && other.box.maxY() >= middle)) continue;
      if (!(leastSure(other) > leastSure(line)) || other.confidence < line.confidence) break;
      other.box.x += x0, other.box.y += y0;
      for (auto& c : other.characterBoxes) c.x += x0, c.y += y0;
      line = std::move(other);
      break;
    }
  }
  return reading;
}

}  // namespace

const VisionServices& VisionServices::system() {
  static const VisionServices services = [] {
    VisionServices s;
    s.recognizer = platform::makeTesseractRecognizer();
    s.glyphs = platform::makeGlyphBoxDetector();
    try {
      s.faces = platform::makeFaceDetector();
    } catch (const platform::VisionError& e) {
      log::error("VisionDetector", e.what());  // pages are then read without looking for faces
    }
    s.barcodes = platform::makeBarcodeReader();
    s.people = platform::makePersonDetector();
    s.supportedLanguages = RecognitionLanguageResolver::supportedLanguages();
    return s;
  }();
  return services;
}

VisionDetector::VisionDetector(std::string id, VisionServices services)
    : id_(std::move(id)), services_(std::move(services)) {
  if (services_.supportedLanguages.empty()) services_.supportedLanguages = {"en-US", "en-GB"};
}

const std::vector<std::string>& VisionDetector::pinnedScriptPrefixes() {
  static const std::vector<std::string> list = {"ar", "ars", "zh", "yue", "ja", "ko", "th"};
  return list;
}

const std::vector<std::string>& VisionDetector::customWords() {
  static const std::vector<std::string> words = {
      "@",           ".com",     ".co.uk",  ".org",     ".net",     ".edu",     ".gov",     ".io",   ".app",
      ".dev",        ".ai",      "IBAN",    "SWIFT",    "BIC",      "SEPA",     "DOB",      "SSN",   "NI",
      "NHS",         "TIN",      "CVV",     "CVC",      "PIN",      "AKIA",     "ASIA",     "AROA",  "AIDA",
      "AGPA",        "ANPA",     "ANVA",    "APKA",     "ghp_",     "gho_",     "ghu_",     "ghs_",  "ghr_",
      "github_pat_", "sk-proj-", "sk-ant-", "sk_live_", "pk_live_", "sk_test_", "pk_test_", "xoxb-", "xoxp-",
      "xoxa-",       "xoxr-",    "xoxs-",   "npm_",     "pypi-",    "shpat_",   "SG.",      "eyJ",   "SORT CODE",
      "ACCOUNT",     "PASSPORT", "DRIVER",  "LICENCE",  "EMPLOYEE", "PATIENT",  "REFERENCE"};
  return words;
}

platform::RecognitionRequest VisionDetector::makeTextRequest(const std::vector<std::string>& languages,
                                                             bool languageCorrection, bool /*autoDetect*/) {
  // Tesseract has no language detection of its own: the pass's list already names what to read.
  platform::RecognitionRequest request;
  request.languages = languages;
  request.languageCorrection = languageCorrection;
  request.customWords = customWords();
  return request;
}

std::vector<std::string> VisionDetector::preferredLanguages() const {
  return services_.preferredLanguages ? *services_.preferredLanguages
                                      : RegionalPIIDetector::environmentPreferredLanguages();
}

std::vector<Pass> VisionDetector::languagePasses(const EngineConfiguration& configuration) const {
  const std::set<std::string> supported(services_.supportedLanguages.begin(), services_.supportedLanguages.end());
  const auto wanted =
      configuration.recognitionLanguageOverride ? *configuration.recognitionLanguageOverride : preferredLanguages();
  return RecognitionLanguageResolver::buildPasses(RecognitionLanguageResolver::matchToSupported(wanted, supported));
}

bool VisionDetector::expectsUnreadableRightToLeft(const EngineConfiguration& configuration) const {
  std::vector<std::string> wanted;
  if (configuration.recognitionLanguageOverride) wanted = *configuration.recognitionLanguageOverride;
  for (const auto& t : preferredLanguages()) wanted.push_back(t);
  for (const auto& t : configuration.languageHints) wanted.push_back(t);
  const std::set<std::string> supported(services_.supportedLanguages.begin(), services_.supportedLanguages.end());
  return RecognitionLanguageResolver::includesUnreadableRightToLeft(wanted, supported);
}

std::vector<Pass> VisionDetector::pinnedLanguageLists(const std::vector<Pass>& passes,
                                                      const std::vector<Observation>& firstReading) const {
  auto pinned = [](const std::string& tag) {
    for (const auto& p : pinnedScriptPrefixes())
      if (matchesPrefix(tag, p)) return true;
    return false;
  };
  auto nativeFirst = [&](const Pass& list) -> std::optional<Pass> {
    Pass first, rest;
    for (const auto& t : list) (pinned(t) ? first : rest).push_back(t);
    if (first.empty()) return std::nullopt;
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  std::vector<Pass> result;
  for (const auto& p : passes)
    if (auto n = nativeFirst(p)) result.push_back(*n);
  std::string text;
  for (const auto& o : firstReading) {
    if (o.candidates.empty()) continue;
    if (!text.empty()) text.push_back(' ');
    text += o.top();
  }
  const auto hypotheses = LanguageRecognizer::hypotheses(text, 1);
  if (!hypotheses.empty()) {
    const std::string dominant = hypotheses.front().language;
    bool present = false;
    for (const auto& list : result)
      for (const auto& t : list)
        if (t.rfind(dominant, 0) == 0) present = true;
    if (!present) {
      const std::set<std::string> supported(services_.supportedLanguages.begin(), services_.supportedLanguages.end());
      for (const auto& pass : RecognitionLanguageResolver::buildPasses(
               RecognitionLanguageResolver::matchToSupported({dominant}, supported))) {
        if (std::any_of(pass.begin(), pass.end(), pinned)) {
          result.push_back(*nativeFirst(pass));
          break;
        }
      }
    }
  }
  if (result.size() > 2) result.resize(2);
  return result;
}

std::vector<VisionDetector::Observation> VisionDetector::observations(const platform::RecognitionResult& result,
                                                                      int width, int height) {
  std::vector<Observation> out;
  for (const auto& line : result.lines) {
    auto shared = std::make_shared<const platform::RecognizedLine>(line);
    Observation o;
    o.box = normalised(line.box, width, height);
    o.confidence = line.confidence;
    o.quarterTurns = line.quarterTurns;
    for (size_t i = 0; i < line.candidates.size() && i < 3; ++i)
      o.candidates.push_back(std::make_shared<LineReading>(line.candidates[i], shared, width, height));
    const icu::UnicodeString text16 = text::u16(line.text);
    const auto bounds = text::graphemeBounds(text16);
    const size_t count = bounds.empty() ? 0 : bounds.size() - 1;
    if (count == line.characterBoxes.size()) {
      size_t k = 0;
      while (k < count) {
        while (k < count && text::isWhitespace(text16.char32At(bounds[k]))) ++k;
        if (k >= count) break;
        const size_t start = k;
        platform::PixelBox box = line.characterBoxes[k];
        while (k < count && !text::isWhitespace(text16.char32At(bounds[k]))) box = box.united(line.characterBoxes[k++]);
        const std::string word = text::u8(text16, bounds[start], bounds[k]);
        o.words.emplace_back(normalised(box, width, height), CoverageMap::expectedGlyphs(word));
      }
    }
    out.push_back(std::move(o));
  }
  return out;
}

std::vector<platform::UprightWord> onImage(const std::vector<PrintedWord>& words, double width, double height) {
  std::vector<platform::UprightWord> out;
  out.reserve(words.size());
  for (const auto& word : words) {
    const Rect b = word.bounds.standardized();
    out.push_back({{b.x * width, b.y * height, b.width * width, b.height * height}, word.text});
  }
  return out;
}

VisionDetector::Requests::Ink VisionDetector::inkCells(const platform::Image& grey, const platform::PixelBox& box) {
  Requests::Ink out;
  if (grey.format() != platform::Image::Format::gray8 || grey.empty()) return out;
  const int x0 = std::clamp(static_cast<int>(std::floor(box.x)), 0, grey.width());
  const int y0 = std::clamp(static_cast<int>(std::floor(box.y)), 0, grey.height());
  const int x1 = std::clamp(static_cast<int>(std::ceil(box.x + box.width)), 0, grey.width());
  const int y1 = std::clamp(static_cast<int>(std::ceil(box.y + box.height)), 0, grey.height());
  if (x1 <= x0 || y1 <= y0) return out;
  // About forty cells across the shorter side: a line of print is a few cells high.
  const int side = std::max(4, std::min(x1 - x0, y1 - y0) / 40);
  // Paper is light; print, and every part of a photograph but its highlights, is darker.
  constexpr std::uint8_t paper = 200;
  for (int y = y0; y < y1; y += side) {
    const int h = std::min(side, y1 - y);
    for (int x = x0; x < x1; x += side) {
      const int w = std::min(side, x1 - x);
      int dark = 0;
      for (int yy = y; yy < y + h; ++yy) {
        const std::uint8_t* row = grey.row(yy);
        for (int xx = x; xx < x + w; ++xx)
          if (row[xx] < paper) ++dark;
      }
      ++out.cells;
      // A speck of a few pixels is no ink to explain.
      if (dark * 50 >= w * h) out.inked.push_back({double(x), double(y), double(w), double(h)});
    }
  }
  return out;
}

VisionOutput VisionDetector::runVisionRequests(const PageImage& image, const EngineConfiguration& configuration,
                                               bool lookForPeople, const KnownLayout& layout) const {
  Requests requests;
  std::vector<std::string> failures;

  // Picture requests. None of them needs the text, so they run while this thread reads; each
  // writes only its own part of `requests`. A search that cannot run leaves its findings (and,
  // for the glyph search, the unread lines) missing but is not a failed read of the text.
  struct PictureSearch {
    const char* what;
    std::function<void()> run;
    bool logged;  // the people search fails without a word
  };
  // The searches look at grey levels only: one grey copy of a colour page, made by whichever
  // search starts first, serves them all instead of one conversion each.
  std::once_flag greyMade;
  platform::Image greyCopy;
  auto greyPage = [&]() -> const platform::Image& {
    if (image.format() == platform::Image::Format::gray8) return image;
    std::call_once(greyMade, [&] { greyCopy = platform::imageops::pictureGrey(image); });
    return greyCopy;
  };
  std::vector<PictureSearch> searches;
  searches.push_back({"faces",
                      [&] {
                        if (!services_.faces) throw platform::VisionError("no face detector is installed");
                        requests.faces = services_.faces->faces(greyPage());
                      },
                      true});
  searches.push_back({"codes",
                      [&] {
                        if (services_.barcodes) requests.codes = services_.barcodes->codes(greyPage());
                      },
                      true});
  searches.push_back({"glyphs",
                      [&] {
                        if (services_.glyphs) requests.glyphLines = services_.glyphs->lines(greyPage());
                      },
                      true});
  if (lookForPeople) {
    searches.push_back({"people",
                        [&] {
                          if (!services_.people) return;
                          requests.person = services_.people->people(greyPage());
                          if (requests.person) requests.personInk = inkCells(greyPage(), *requests.person);
                        },
                        false});
  }
  // Declared after what its tasks touch: leaving early (no text could be read) cancels the
  // searches not yet started and waits for the running ones.
  platform::TaskGroup pictures(pictureWorker());
  for (auto& search : searches) {
    pictures.run([&search](std::stop_token) {
      auto span = log::performance(std::string("VisionDetector.") + search.what);
      try {
        search.run();
      } catch (const std::exception& e) {
        if (search.logged)
          log::error("VisionDetector",
                     std::string("Face/barcode/text-rectangle requests failed: ") + search.what + ": " + e.what());
      }
    });
  }

  std::vector<platform::PixelBox> fills;
  for (const auto& fill : layout.fills) {
    const Rect b = fill.standardized();
    fills.push_back({b.x * image.width(), b.y * image.height(), b.width * image.width(), b.height * image.height()});
  }
  const std::vector<platform::UprightWord> printed = onImage(layout.uprightWords, image.width(), image.height());
  const auto passes = languagePasses(configuration);
  // The raw, corrected and pinned readings all read the page as the recogniser converts it: it
  // is converted once here for all of them, not once by each (the same pixels either way).
  const std::optional<platform::Image::Format> form = services_.recognizer->readsAs();
  platform::Image converted;
  try {
    if (form && *form != image.format() && !image.empty()) converted = image.converted(*form);
  } catch (const std::bad_alloc&) {
    // Each reading then converts the page itself, and fails as its own pass.
  }
  const platform::Image& readable = converted.empty() ? static_cast<const platform::Image&>(image) : converted;
  bool anyResults = false;
  // A direction counts as read only where every pass read the whole page in it.
  std::optional<std::vector<int>> turnsRead;
  auto readIn = [&turnsRead](const std::vector<int>& turns) {
    if (!turnsRead) {
      turnsRead = turns;
      return;
    }
    std::erase_if(*turnsRead, [&](int t) { return std::find(turns.begin(), turns.end(), t) == turns.end(); });
  };
  for (const auto& pass : passes) {
    if (!configuration.correctedReadingOfItsOwn) {
      // The corrected reading is the raw reading's own best lines. Read a second time with the
      // dictionary and language model, it gave the same findings, unread lines and written files
      // on every page of the fixture corpora, for as much recognition again.
      try {
        auto raw = platform::recognizeEveryWay(*services_.recognizer, readable, makeTextRequest(pass, false, true),
                                               layout.textTurns, fills, {}, {}, printed, layout.nearFillsOnly);
        readIn(raw.turnsRead);
        raw.merged = readDoubtedLinesAlone(*services_.recognizer, readable, makeTextRequest(pass, false, true),
                                           std::move(raw.merged), fills);
        auto observed = observations(raw.merged, image.width(), image.height());
        requests.corrected.emplace_back(pass, observed);
        requests.raw.emplace_back(pass, std::move(observed));
        anyResults = true;
      } catch (const std::exception& e) {
        failures.push_back(e.what());
        log::error("VisionDetector", "OCR pass " + listText(pass) + " failed: " + e.what());
      }
      continue;
    }
    // Each pass is read twice, without and with the recogniser's dictionary and language model:
    // the corrected reading is the second opinion that a line must agree with to count as read,
    // and the reading the name and date detectors work on. The two readings are independent,
    // so the corrected one runs beside the raw one on another core; their results are taken
    // raw first, as if read one after the other: a failure of either is one failed pass, and a
    // raw reading made is kept.
    std::optional<platform::RecognitionResult> corrected;
    std::exception_ptr correctedFailure;
    platform::TaskGroup second(correctedReadingWorkers());
    second.run([&](std::stop_token) {
      try {
        corrected =
            readDoubtedLinesAlone(*services_.recognizer, readable, makeTextRequest(pass, true, true),
                                  platform::recognizeEveryWay(
                                      *services_.recognizer, readable, makeTextRequest(pass, true, true),
                                      layout.textTurns, fills, {}, onFreeCorrectedWorker, printed, layout.nearFillsOnly)
                                      .merged,
                                  fills);
      } catch (...) {
        correctedFailure = std::current_exception();
      }
    });
    try {
      // Text that runs up, down or upside down is read in its own direction, in both readings.
      auto raw = platform::recognizeEveryWay(*services_.recognizer, readable, makeTextRequest(pass, false, true),
                                             layout.textTurns, fills, {}, {}, printed, layout.nearFillsOnly);
      readIn(raw.turnsRead);
      raw.merged = readDoubtedLinesAlone(*services_.recognizer, readable, makeTextRequest(pass, false, true),
                                         std::move(raw.merged), fills);
      requests.raw.emplace_back(pass, observations(raw.merged, image.width(), image.height()));
      anyResults = true;
      second.wait();
      if (correctedFailure) std::rethrow_exception(correctedFailure);
      requests.corrected.emplace_back(pass, observations(*corrected, image.width(), image.height()));
    } catch (const std::exception& e) {
      failures.push_back(e.what());
      log::error("VisionDetector", "OCR pass " + listText(pass) + " failed: " + e.what());
    }
  }
  if (!failures.empty() && !anyResults) throw TextRecognitionUnavailable(failures.back());

  for (const auto& list : pinnedLanguageLists(passes, allOf(requests.raw))) {
    try {
      auto lines = services_.recognizer->recognize(readable, makeTextRequest(list, false, false));
      requests.pinned.emplace_back(list, observations(lines, image.width(), image.height()));
    } catch (const std::exception& e) {
      failures.push_back(e.what());
      log::error("VisionDetector", "Pinned OCR " + listText(list) + " failed: " + e.what());
    }
  }

  converted = platform::Image();  // every reading is made: not held while the searches end
  pictures.wait();

  // Glyphs are grouped into lines across the page as it stands: the glyphs of text that runs up
  // or down the page stand one above the other and make no line, so a line of it that was not
  // read would not show as unread. Where text runs that way, its glyphs are grouped turned too.
  if (services_.glyphs) {
    std::set<int> turned;
    for (const auto& [pass, obs] : requests.raw)
      for (const auto& o : obs)
        if (o.quarterTurns % 2 == 1) turned.insert(o.quarterTurns);
    for (const int t : layout.textTurns)
      if (((t % 4) + 4) % 4 % 2 == 1) turned.insert(((t % 4) + 4) % 4);
    for (const int t : turned) {
      try {
        auto span = log::performance("VisionDetector.turnedGlyphs");
        for (auto& line : services_.glyphs->lines(platform::imageops::turnedBack(greyPage(), t))) {
          for (auto& box : line) box = box.turnedBack(t, image.width(), image.height());
          requests.glyphLines.push_back(std::move(line));
        }
      } catch (const std::exception& e) {
        log::error("VisionDetector", std::string("Glyph search along turned text failed: ") + e.what());
      }
    }
  }

  VisionOutput output = buildOutput(requests, image.width(), image.height(), configuration);
  output.ocrResult.failedReads = static_cast<int>(failures.size());
  // A pass that failed read nothing: no direction counts as read.
  if (failures.empty() && turnsRead) output.turnsRead = std::move(*turnsRead);
  return output;
}

// ---- page text assembly ------------------------------------------------------------------------

double VisionDetector::overlap(const Rect& a, const Rect& b) {
  auto inter = a.standardized().intersection(b.standardized());
  if (!inter || inter->width <= 0 || inter->height <= 0) return 0;
  const double i = inter->width * inter->height;
  const double u = a.area() + b.area() - i;
  return u > 0 ? i / u : 0;
}

std::vector<VisionDetector::Observation> VisionDetector::deduplicateObservations(std::vector<Observation> list,
                                                                                 double threshold) {
  if (list.size() < 2) return list;
  std::stable_sort(list.begin(), list.end(),
                   [](const Observation& a, const Observation& b) { return a.confidence > b.confidence; });
  std::vector<Observation> kept;
  for (auto& o : list) {
    bool duplicate = false;
    for (const auto& k : kept)
      if (overlap(o.box, k.box) > threshold) duplicate = true;
    if (!duplicate) kept.push_back(std::move(o));
  }
  return kept;
}

int VisionDetector::nonLatinLetters(const Observation& o) {
  const icu::UnicodeString s = text::u16(o.top());
  int n = 0;
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
    const UChar32 c = s.char32At(i);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) && c > 0x024F && !(c >= 0x1E00 && c <= 0x1EFF)) ++n;
  }
  return n;
}

std::vector<VisionDetector::Pair> VisionDetector::pairReadings(const std::vector<Observation>& automatic,
                                                               const std::vector<Observation>& pinned) {
  std::vector<Observation> remaining = pinned;
  std::vector<Pair> pairs;
  for (const auto& q : automatic) {
    if (remaining.empty()) {
      pairs.emplace_back(q, std::nullopt);
      continue;
    }
    size_t best = 0;
    double bestOverlap = -1;
    for (size_t i = 0; i < remaining.size(); ++i) {
      const double o = overlap(q.box, remaining[i].box);
      if (o > bestOverlap) {
        bestOverlap = o;
        best = i;
      }
    }
    if (bestOverlap > 0.5) {
      Observation b = remaining[best];
      remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(best));
      if (nonLatinLetters(q) < nonLatinLetters(b))
        pairs.emplace_back(b, q);
      else
        pairs.emplace_back(q, b);
    } else {
      pairs.emplace_back(q, std::nullopt);
    }
  }
  for (auto& p : remaining) pairs.emplace_back(p, std::nullopt);
  // Reading order: lines top to bottom; boxes whose centres lie within half the smaller height
  // of each other count as one line and go left to right. Text that runs another way is ordered
  // the same way in its own reading frame, after the upright text.
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
    if (a.first.quarterTurns != b.first.quarterTurns) return a.first.quarterTurns < b.first.quarterTurns;
    const Rect ra = TextDirection::toReading(a.first.box, a.first.quarterTurns);
    const Rect rb = TextDirection::toReading(b.first.box, b.first.quarterTurns);
    const double limit = std::min(ra.height, rb.height) / 2;
    if (std::abs(ra.midY() - rb.midY()) > limit) return ra.midY() < rb.midY();
    return ra.minX() < rb.minX();
  });
  return pairs;
}

std::string VisionDetector::normalisedForm(const std::string& text) {
  std::string s = ScriptNormalizer::foldHomoglyphs(ScriptNormalizer::normalize(text));
  auto replaceAll = [&s](const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
  };
  replaceAll("\u2019", "'");
  replaceAll("\u201C", "\"");
  replaceAll("\u201D", "\"");
  return s;
}

VisionOutput VisionDetector::buildOutput(const Requests& requests, int imageWidth, int imageHeight,
                                         const EngineConfiguration& configuration) const {
  // Text half.
  const auto rawObs = deduplicateObservations(allOf(requests.raw), 0.6);
  const auto pinnedObs = deduplicateObservations(allOf(requests.pinned), 0.6);
  const auto pairs = pairReadings(rawObs, pinnedObs);

  // A "face" over lines that were read as words is a title or running text the face search took
  // for a face (text-only pages): a face in a picture holds no read line. Short lines (a letter's
  // closing lines) fill little of such a box, but lie in it whole.
  auto overReadText = [&pairs](const Rect& b) {
    double textArea = 0;
    int wholeLines = 0;
    for (const auto& [r, s] : pairs) {
      if (r.confidence < 0.5 || r.candidates.empty()) continue;
      int letters = 0;
      const icu::UnicodeString t = text::u16(r.top());
      for (int32_t i = 0; i < t.length(); i = t.moveIndex32(i, 1))
        if (u_isalpha(t.char32At(i))) ++letters;
      if (letters < 3) continue;
      if (const auto common = r.box.intersection(b)) {
        textArea += common->width * common->height;
        if (common->area() >= 0.5 * r.box.area()) ++wholeLines;
      }
    }
    return b.area() > 0 && (textArea >= 0.2 * b.area() || wholeLines >= 2);
  };
  // Whether every part of the person box that holds ink meets a read line (a few specks aside).
  auto inkOnlyInReadLines = [&](const Rect& b) {
    if (requests.personInk.cells == 0) return false;
    std::vector<Rect> lines;
    for (const auto& [r, s] : pairs) {
      if (r.confidence < 0.5 || r.candidates.empty()) continue;
      const double h = std::min(r.box.width, r.box.height);
      lines.push_back({r.box.x - 0.5 * h, r.box.y - 0.25 * h, r.box.width + h, r.box.height + 0.5 * h});
    }
    std::size_t unexplained = 0;
    for (const auto& cell : requests.personInk.inked) {
      const Rect c = normalised(cell, imageWidth, imageHeight);
      if (!b.intersection(c)) continue;
      if (std::none_of(lines.begin(), lines.end(), [&](const Rect& l) { return l.intersection(c).has_value(); }))
        ++unexplained;
    }
    return unexplained * 50 <= requests.personInk.cells;
  };
  std::vector<platform::FoundFace> faces;
  for (const auto& f : requests.faces)
    if (!overReadText(normalised(f.box, imageWidth, imageHeight))) faces.push_back(f);

  // Glyph boxes in the page frame. Boxes inside a found face or code are picture, not text.
  std::vector<Rect> pictureAreas;
  for (const auto& f : faces) pictureAreas.push_back(normalised(f.box, imageWidth, imageHeight));
  for (const auto& c : requests.codes) pictureAreas.push_back(normalised(c.box, imageWidth, imageHeight));
  std::vector<std::vector<Rect>> characterBoxes;
  for (const auto& line : requests.glyphLines) {
    std::vector<Rect> boxes;
    for (const auto& b : line) {
      const Rect r = normalised(b, imageWidth, imageHeight);
      if (std::none_of(pictureAreas.begin(), pictureAreas.end(), [&](const Rect& a) { return containsCentre(a, r); }))
        boxes.push_back(r);
    }
    characterBoxes.push_back(std::move(boxes));
  }
  // The page's glyphs grouped turned as well are the same glyphs: each is counted once, in the
  // line it runs along, or every reading would seem to leave half its ink unread.
  characterBoxes = CoverageMap::oneLineEach(std::move(characterBoxes));

  const auto correctedObs = deduplicateObservations(allOf(requests.corrected), 0.6);

  auto readings = [&](bool ask) {
    std::vector<CoverageMap::Reading> out;
    for (const auto& [r, s] : pairs) {
      const std::string text = r.top();
      CoverageMap::Reading reading;
      reading.characters = CoverageMap::expectedGlyphs(text);
      reading.bounds = r.box;
      reading.quarterTurns = r.quarterTurns;
      auto agreement = [&] {
        if (!ask) return true;
        std::optional<std::string> other;
        double best = 0.5;
        const Observation* chosen = nullptr;
        for (const auto& c : correctedObs) {
          const double o = overlap(r.box, c.box);
          if (o > best) {
            best = o;
            chosen = &c;
          }
        }
        if (chosen && !chosen->candidates.empty()) other = chosen->top();
        return CoverageMap::passesAgree(text, other);
      };
      if (CoverageMap::mixesAlphabets(text)) {
        reading.trusted = false;
      } else if (r.confidence >= 0.5) {
        reading.trusted = agreement();
      } else {
        // Calibrated for Tesseract: a line it reads below 0.5 is never trusted. Its printed lines
        // read at 0.75 or more even on noisy scans, while ink blots read as letters at 0, and the
        // corrected reading of a blot is as confident as the raw one: the first coverage pass
        // would take the blot as read and show no unread line (see the calibration test).
        reading.trusted = false;
      }
      if (r.words.empty()) {
        out.push_back(reading);
      } else {
        for (const auto& [box, glyphs] : r.words) out.push_back({box, reading.trusted, glyphs, r.quarterTurns});
      }
    }
    return out;
  };
  const CoverageMap::ImageSize size{double(imageWidth), double(imageHeight)};
  auto lines = CoverageMap::unreadLines(characterBoxes, readings(false), size);
  if (!lines.empty()) lines = CoverageMap::unreadLines(characterBoxes, readings(true), size);

  const bool rightToLeftPossible = expectsUnreadableRightToLeft(configuration) || !lines.empty();

  std::vector<TextBlock> blocks;
  std::vector<RecognizedTextPtr> resolverCandidates;
  std::map<int, RecognizedTextPtr> secondaries;
  std::vector<Rect> blockBounds;
  for (const auto& [p, s] : pairs) {
    if (p.candidates.empty()) continue;
    RecognizedTextPtr secondary = s && !s->candidates.empty() ? s->candidates.front() : nullptr;
    const std::string text = p.candidates.front()->string();
    const std::string norm = normalisedForm(text);
    const auto rtl = ScriptNormalizer::rightToLeftDigitReadings(norm, false);
    std::vector<std::string> assumed;
    if (rtl.empty() && rightToLeftPossible) assumed = ScriptNormalizer::rightToLeftDigitReadings(norm, true);
    std::vector<std::string> alternatives;
    if (secondary) alternatives.push_back(normalisedForm(secondary->string()));
    for (size_t i = 1; i < p.candidates.size(); ++i) alternatives.push_back(normalisedForm(p.candidates[i]->string()));
    alternatives.insert(alternatives.end(), rtl.begin(), rtl.end());
    const int k = static_cast<int>(blocks.size());
    blocks.emplace_back(text, norm, alternatives, secondary != nullptr, assumed, p.box, p.confidence, p.quarterTurns);
    resolverCandidates.push_back(p.candidates.front());
    if (secondary) secondaries[k] = secondary;
    blockBounds.push_back(p.box);
  }
  auto resolver = std::make_shared<const SubstringBoundsResolver>(
      resolverCandidates, secondaries, blockBounds, std::set<int>{}, std::map<int, SubstringBoundsResolver::ReRead>{});
  std::vector<TextBlock> corrected;
  for (const auto& o : correctedObs) {
    if (o.candidates.empty()) continue;
    corrected.emplace_back(o.top(), o.top(), std::vector<std::string>{}, false, std::vector<std::string>{}, o.box,
                           o.confidence, o.quarterTurns);
  }
  const std::string fullText = lineAwareJoin(blocks, BlockField::text);
  const std::string normalisedText = lineAwareJoin(blocks, BlockField::normalisedText);
  const std::string correctedFullText = lineAwareJoin(corrected, BlockField::text);

  // Findings half.
  std::vector<DetectionResult> findings;
  if (configuration.enabledTiers.contains(DetectionTier::fuzzy)) {
    for (const auto& line : lines) {
      Rect u = line.runs.front();
      for (const auto& r : line.runs) u = u.united(r);
      findings.emplace_back(DetectionResult::freshID(), PIICategory::unreadText, u, 0.5f, std::nullopt,
                            id_ + ".unread_text", std::nullopt);
    }
  }
  std::vector<Rect> faceBoxes;
  for (const auto& f : faces) {
    const Rect b = normalised(f.box, imageWidth, imageHeight);
    faceBoxes.push_back(b);
    findings.emplace_back(DetectionResult::freshID(), PIICategory::face, b, f.confidence, std::nullopt, id_ + ".face",
                          std::nullopt);
  }
  if (requests.person) {
    const Rect b = normalised(*requests.person, imageWidth, imageHeight);
    // At least a hundredth of the picture, like a person mask would need.
    // The people search takes the columns of a title and an abstract for a person as well. Its
    // box is all it found on the page at once, so it is text only where all its ink lies in read
    // lines: a photograph beside a column of text, which no line explains, keeps its person.
    bool covered = b.width * b.height < 0.01 || (overReadText(b) && inkOnlyInReadLines(b));
    for (const auto& f : faceBoxes) {
      auto inter = b.intersection(f);
      const double smaller = std::min(b.area(), f.area());
      if (inter && smaller > 0 && inter->width * inter->height / smaller > 0.5) covered = true;
    }
    if (!covered)
      findings.emplace_back(DetectionResult::freshID(), PIICategory::face, b, 0.75f, std::nullopt,
                            id_ + ".person_segmentation", std::nullopt);
  }
  for (const auto& c : requests.codes) {
    findings.emplace_back(DetectionResult::freshID(), c.isQRCode ? PIICategory::qrCode : PIICategory::barcode,
                          normalised(c.box, imageWidth, imageHeight), 1.0f, c.payload, id_ + ".barcode", std::nullopt);
  }

  OCRResult ocr(std::move(blocks), fullText, normalisedText, std::move(corrected), correctedFullText, resolver,
                std::move(lines), 0);
  std::vector<Rect> glyphs;
  for (const auto& line : characterBoxes) glyphs.insert(glyphs.end(), line.begin(), line.end());
  return VisionOutput{std::move(ocr), std::move(findings), std::move(glyphs)};
}

// ---- block re-reads ------------------------------------------------------------------------------

VisionDetector::ReReadRun VisionDetector::reOCR(const std::vector<std::pair<int, TextBlock>>& blocks,
                                                const PageImage& image, const EngineConfiguration& configuration,
                                                bool assumeRightToLeft) const {
  const bool unreadable = assumeRightToLeft || expectsUnreadableRightToLeft(configuration);
  ReReadRun run;
  for (const auto& [index, block] : blocks)
    if (auto r = reRead(index, block, image, configuration, unreadable, run.failures))
      run.reads.push_back(std::move(*r));
  return run;
}

std::optional<VisionDetector::ReRead> VisionDetector::reRead(int index, const TextBlock& block, const PageImage& image,
                                                             const EngineConfiguration& configuration,
                                                             bool unreadableRightToLeft, int& failures) const {
  const double W = image.width(), H = image.height();
  const Rect b = block.bounds().standardized();
  // Whole pixels, rounded outward; floating-point dust (0.3 × 1000 = 300.00000000000006) is
  // not a pixel.
  auto snapped = [](double v) {
    const double r = std::round(v);
    return std::abs(v - r) < 1e-6 ? r : v;
  };
  const double gx0 = std::floor(snapped(b.x * W)), gy0 = std::floor(snapped(b.y * H));
  const double gx1 = std::ceil(snapped((b.x + b.width) * W)), gy1 = std::ceil(snapped((b.y + b.height) * H));
  const double gw = gx1 - gx0, gh = gy1 - gy0;
  if (!(gw > 0) || !(gh > 0)) return std::nullopt;
  const double mx = std::max(0.02 * gw, 0.3 * gh), my = 0.3 * gh;
  // The cut-out in whole pixels, so the band below is measured on the pixels actually read.
  const double cx0 = std::max(0.0, std::floor(gx0 - mx)), cy0 = std::max(0.0, std::floor(gy0 - my));
  const double cx1 = std::min(W, std::ceil(gx1 + mx)), cy1 = std::min(H, std::ceil(gy1 + my));
  if (cx1 - cx0 < 1 || cy1 - cy0 < 1) return std::nullopt;
  platform::Image cut = platform::imageops::cropped(image, {cx0, cy0, cx1 - cx0, cy1 - cy0});
  if (cut.empty() || cut.width() < 1) return std::nullopt;
  const double scale = std::max(1.0, std::min(96.0 / gh, 1024.0 / cut.width()));
  const int ew = std::max(1, static_cast<int>(scale * cut.width()));
  const int eh = std::max(1, static_cast<int>(scale * cut.height()));
  platform::Image enlarged;
  try {
    enlarged = scale > 1 ? platform::imageops::resized(cut, ew, eh) : std::move(cut);
  } catch (const platform::ImageError&) {
    return std::nullopt;
  }
  const double ch = cy1 - cy0;
  auto passes = languagePasses(configuration);
  const Pass languages = passes.empty() ? Pass{"en-US"} : passes.front();
  auto request = makeTextRequest(languages, false, true);
  request.singleBlock = true;
  std::vector<Observation> found;
  try {
    found = observations(services_.recognizer->recognize(enlarged, request), enlarged.width(), enlarged.height());
  } catch (const std::exception& e) {
    ++failures;
    log::error("VisionDetector", std::string("Re-read failed: ") + e.what());
    return std::nullopt;
  }
  const double lo = (gy0 - cy0) / ch, hi = (gy1 - cy0) / ch;
  std::erase_if(found, [&](const Observation& o) {
    const double centre = o.box.midY();
    return centre < lo || centre > hi;
  });
  std::stable_sort(found.begin(), found.end(),
                   [](const Observation& a, const Observation& c) { return a.box.minX() < c.box.minX(); });
  std::vector<RecognizedTextPtr> tops;
  float newConfidence = 1;
  for (const auto& o : found) {
    if (!o.candidates.empty()) tops.push_back(o.candidates.front());
  }
  if (tops.empty()) return std::nullopt;
  for (const auto& o : found) newConfidence = std::min(newConfidence, o.confidence);
  if (!(block.confidence() < newConfidence)) return std::nullopt;
  std::string text;
  for (size_t i = 0; i < tops.size(); ++i) text += (i ? " " : "") + tops[i]->string();
  const std::string norm = normalisedForm(text);
  const auto rtl = ScriptNormalizer::rightToLeftDigitReadings(norm, false);
  std::vector<std::string> assumed;
  if (rtl.empty() && unreadableRightToLeft) assumed = ScriptNormalizer::rightToLeftDigitReadings(norm, true);
  std::vector<std::string> alternatives = rtl;
  std::vector<std::string> old = {block.normalisedText()};
  old.insert(old.end(), block.alternativeCandidates().begin(), block.alternativeCandidates().end());
  for (const auto& s : old)
    if (!s.empty() && s != norm && std::find(alternatives.begin(), alternatives.end(), s) == alternatives.end())
      alternatives.push_back(s);
  for (const auto& a : block.assumedReadings()) assumed.push_back(a);
  ReRead out{index, TextBlock(text, norm, alternatives, false, assumed, block.bounds(), newConfidence), std::nullopt};
  if (tops.size() == 1)
    out.reading = SubstringBoundsResolver::ReRead{tops.front(), Rect{cx0 / W, cy0 / H, (cx1 - cx0) / W, ch / H}};
  return out;
}

}  // namespace calverin::detect
