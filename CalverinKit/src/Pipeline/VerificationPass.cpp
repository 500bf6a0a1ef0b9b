#include <calverin/kit/Pipeline/VerificationPass.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cxxabi.h>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <typeinfo>

#include <sched.h>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <calverin/detect/Detectors/VisionDetector.h>
#include <calverin/detect/Models/TextDirection.h>
#include <calverin/detect/Normalization/ScriptNormalizer.h>
#include <calverin/kit/Intake/PhraseSearch.h>
#include <calverin/kit/Intake/RecognitionScheduler.h>
#include <calverin/kit/Intake/ValueOccurrence.h>
#include <calverin/kit/Pipeline/ReadBackFindings.h>
#include <calverin/kit/Pipeline/VisibleText.h>
#include <calverin/platform/Crypto.h>
#include <calverin/platform/Executor.h>
#include <calverin/platform/Text.h>
#include <calverin/platform/vision/TextRecognizer.h>

namespace calverin::kit {

namespace {

const std::shared_ptr<const platform::TextRecognizer>& defaultRecognizer() {
  static const std::shared_ptr<const platform::TextRecognizer> recognizer = platform::makeTesseractRecognizer();
  return recognizer;
}

// The type of the error, never its message.
std::string typeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Grapheme index of each byte offset of `text` (and of its end).
std::vector<int> graphemeIndexOfBytes(const std::string& text) {
  std::vector<int> index(text.size() + 1, 0);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  if (U_FAILURE(status) || !it) return index;
  it->setText(u);
  // Walk the UTF-8 text and the UTF-16 boundaries together.
  std::vector<bool> boundary(static_cast<std::size_t>(u.length()) + 1, false);
  for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next())
    boundary[static_cast<std::size_t>(p)] = true;
  int grapheme = -1;
  int32_t unit = 0;
  std::size_t byte = 0;
  while (byte < text.size()) {
    if (unit < static_cast<int32_t>(boundary.size()) && boundary[static_cast<std::size_t>(unit)]) ++grapheme;
    const UChar32 c = u.char32At(unit);
    const int bytes = U8_LENGTH(c) > 0 ? U8_LENGTH(c) : 1;
    for (int k = 0; k < bytes && byte < text.size(); ++k) index[byte++] = std::max(grapheme, 0);
    unit += U16_LENGTH(c);
  }
  index[text.size()] = grapheme + 1;
  return index;
}

detect::Rect unitBox(const platform::PixelBox& box, int width, int height) {
  return {box.x / width, box.y / height, box.width / width, box.height / height};
}

detect::Rect grown(const detect::Rect& r, double d) { return {r.x - d, r.y - d, r.width + 2 * d, r.height + 2 * d}; }

// Whether a word's box counts as inside a region: enough of its area lies in the grown region.
bool countsInside(const VerificationPass::Recognised& recognised, const ApprovedRegion& region,
                  double overlapRatioThreshold, double dilation, double maximumDilation) {
  const detect::Rect& word = recognised.bounds;
  const double area = word.width * word.height;
  if (!(area > 0)) return false;
  const detect::Rect fill = region.bounds.standardized();
  // A word of the line above or below, wholly off the fill across its text, is its own line's:
  // the margin a fill is given takes in letters beside it along the line, not a neighbouring line
  // whose box reaches into it. So is a word read along a slight slant (a reading a few degrees off
  // the page's lines takes in upright lines too): beside the fill along such a slant, a word
  // still shares the fill's height.
  const double slant = std::fmod(std::fmod(recognised.slant, 360.0) + 360.0, 360.0);
  if (slant <= 10 || slant >= 350) {
    const detect::Rect w = word.standardized();
    const bool onEnd = recognised.quarterTurns % 2 != 0;
    const bool apart = onEnd ? (w.maxX() <= fill.minX() || w.minX() >= fill.maxX())
                             : (w.maxY() <= fill.minY() || w.minY() >= fill.maxY());
    if (apart) return false;
  }
  const double d = std::min(maximumDilation, dilation * fill.height);
  const auto cut = word.intersection(grown(fill, d));
  return cut && cut->area() / word.standardized().area() >= overlapRatioThreshold;
}

// Words of recognised lines split at spaces, each with the box of its own characters; pixel boxes
// are moved by the offset and scaled to the page's unit coordinates.
std::vector<VerificationPass::Recognised> wordsOf(const platform::RecognitionResult& result, double offsetX,
                                                  double offsetY, int width, int height) {
  std::vector<VerificationPass::Recognised> words;
  for (const auto& line : result.lines) {
    const std::string& text = line.text;
    std::vector<int> graphemes;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) {
        if (graphemes.empty()) graphemes = graphemeIndexOfBytes(text);
        const int first = graphemes[start];
        const int last = graphemes[end - 1] + 1;
        platform::PixelBox box = line.boundingBox(first, last).value_or(line.box);
        box.x += offsetX;
        box.y += offsetY;
        words.push_back({text.substr(start, end - start), unitBox(box, width, height), line.quarterTurns});
      }
      start = end + 1;
    }
  }
  return words;
}

VisibleText::Rect visibleRect(const detect::Rect& r) { return {r.x, r.y, r.width, r.height}; }

// How many readings of one page may run at once: the processors this process may run on, shared
// evenly among the scheduler's slots, so that all slots busy never ask for more than there are.
std::size_t readingsPerSlot(std::int64_t slots) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::int64_t processors = 1;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) processors = CPU_COUNT(&set);
  return static_cast<std::size_t>(std::max<std::int64_t>(1, processors / std::max<std::int64_t>(1, slots)));
}

// Runs the independent `readings` of one page, at most `atOnce` at a time: the calling thread
// reads, and helpers from the shared pool read beside it. Each result lands at its own index, so
// the results come back in the order given whichever finished first; once all have ended, the
// first failure in that order is rethrown.
std::vector<platform::RecognitionResult> readSideBySide(
    const std::vector<std::function<platform::RecognitionResult()>>& readings, std::size_t atOnce) {
  const std::size_t n = readings.size();
  std::vector<platform::RecognitionResult> results(n);
  std::vector<std::exception_ptr> failures(n);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) {
      try {
        results[i] = readings[i]();
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  const std::size_t helpers = n == 0 ? 0 : std::min(std::max<std::size_t>(atOnce, 1), n) - 1;
  if (helpers == 0) {
    work();
  } else {
    platform::TaskGroup beside;
    try {
      for (std::size_t k = 0; k < helpers; ++k) beside.run([&work](std::stop_token) { work(); });
    } catch (...) {
      // A helper that cannot be had leaves its readings to this thread.
    }
    work();
    beside.wait();
  }
  for (auto& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return results;
}

VisibleText::Rect overlap(const VisibleText::Rect& a, const VisibleText::Rect& b) {
  const double x1 = std::max(a.minX(), b.minX()), y1 = std::max(a.minY(), b.minY());
  const double x2 = std::min(a.maxX(), b.maxX()), y2 = std::min(a.maxY(), b.maxY());
  if (x2 <= x1 || y2 <= y1) return {};
  return {x1, y1, x2 - x1, y2 - y1};
}

// The solid fills a word's box runs onto.
std::vector<VisibleText::Rect> solidFillsUnder(const VisibleText::Rect& box,
                                               const std::vector<VisibleText::Rect>& fills,
                                               const VisibleText::Raster& bitmap) {
  std::vector<VisibleText::Rect> out;
  for (const auto& f : fills) {
    const auto c = overlap(box, f);
    if (!c.isEmpty() && VisibleText::isSolidlyFilled(c, bitmap)) out.push_back(f);
  }
  return out;
}

// Darker than this (0…255 luminance) is ink.
constexpr int kInk = 128;
// Ink at least this share of the box's height tall could be a letter or digit; full stops and
// commas are shorter.
constexpr double kLetterHeight = 0.3;

int luminance(const std::uint8_t* p) { return (p[0] * 299 + p[1] * 587 + p[2] * 114 + 500) / 1000; }

// The pixels of a word's box with the solid fills painted as paper, on a margin of paper, ready
// to be read again; and the boxes (page pixels) of the ink in it tall enough to be a letter.
struct Cutout {
  platform::Image image;
  int offsetX = 0;
  int offsetY = 0;
  std::vector<platform::PixelBox> letterInk;
  int letterHeight = 0;
  bool anyInk = false;
  // The box's connected ink: each pixel's piece (−1 for paper), row by row over the box, and each
  // piece's size and whether it runs on past the box's edges across its line, onto the page.
  struct Piece {
    std::int64_t pixels = 0;
    bool runsOnBefore = false;
    bool runsOnAfter = false;
    // It runs on past the box for more than half again the box's thickness: a rule, no glyph.
    bool rule = false;
    int height = 0;  // rows
  };
  int firstColumn = 0;
  int firstRow = 0;
  int columns = 0;
  int rows = 0;
  std::vector<int> piece;
  std::vector<Piece> pieces;
};

Cutout cutout(const VisibleText::Rect& box, const std::vector<VisibleText::Rect>& solid,
              const VisibleText::Raster& bitmap, int quarterTurns) {
  Cutout out;
  const auto span = VisibleText::pixelSpan(box, bitmap.width, bitmap.height);
  if (span.isEmpty()) return out;
  const int w = span.endColumn - span.firstColumn, h = span.endRow - span.firstRow;
  const auto paper = VisibleText::paperColour(span, bitmap);
  const int paperLevel = paper ? (paper->r * 299 + paper->g * 587 + paper->b * 114 + 500) / 1000 : 255;
  std::vector<VisibleText::PixelSpan> hidden;
  // One pixel more on every side: the page read back from the written file can place a fill's
  // edge a pixel off its region, which would leave a hairline beside the painted-out fill.
  for (const auto& f : solid) {
    auto s = VisibleText::pixelSpan(f, bitmap.width, bitmap.height);
    hidden.push_back({s.firstColumn - 1, s.endColumn + 1, s.firstRow - 1, s.endRow + 1});
  }
  auto isHidden = [&](int column, int row) {
    return std::any_of(hidden.begin(), hidden.end(), [&](const VisibleText::PixelSpan& s) {
      return column >= s.firstColumn && column < s.endColumn && row >= s.firstRow && row < s.endRow;
    });
  };

  // Grey levels of the box, fills as paper.
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int row = 0; row < h; ++row) {
    for (int column = 0; column < w; ++column) {
      const int x = span.firstColumn + column, y = span.firstRow + row;
      grey[static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(column)] =
          static_cast<std::uint8_t>(isHidden(x, y) ? paperLevel : luminance(bitmap.at(x, y)));
    }
  }

  // Ink of the page just outside the box, beside a pixel on its edge: the piece runs on there.
  auto inkOutside = [&](int x, int y) {
    for (int d = -1; d <= 1; ++d) {
      const int column = x + d;
      if (column < 0 || y < 0 || column >= bitmap.width || y >= bitmap.height || isHidden(column, y)) continue;
      if (luminance(bitmap.at(column, y)) < kInk) return true;
    }
    return false;
  };
  auto inkOutsideBeside = [&](int x, int y) {
    for (int d = -1; d <= 1; ++d) {
      const int row = y + d;
      if (row < 0 || x < 0 || row >= bitmap.height || x >= bitmap.width || isHidden(x, row)) continue;
      if (luminance(bitmap.at(x, row)) < kInk) return true;
    }
    return false;
  };
  const bool acrossIsVertical = quarterTurns % 2 == 0;
  auto inkAt = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < bitmap.width && y < bitmap.height && !isHidden(x, y) &&
           luminance(bitmap.at(x, y)) < kInk;
  };
  // How far (pixels) a thin stroke of ink runs on from (x, y) away from the box, `step` ±1 across
  // the line, while it stays connected: no further than `limit`. A row where the ink spreads wide
  // (a rule crossing it) is passed over in the stroke's own columns, a few such rows at most.
  const int thickness = acrossIsVertical ? h : w;
  const int limit = thickness + thickness / 2 + 1;
  auto reach = [&](int x, int y, int step) {
    int from = acrossIsVertical ? x : y, to = from, travelled = 0, wide = 0;
    for (int k = 1; k <= limit; ++k) {
      int lo = std::numeric_limits<int>::max(), hi = std::numeric_limits<int>::min();
      for (int a = from - 1; a <= to + 1; ++a) {
        const bool inked = acrossIsVertical ? inkAt(a, y + step * k) : inkAt(x + step * k, a);
        if (inked) lo = std::min(lo, a), hi = std::max(hi, a);
      }
      if (lo > hi) break;
      travelled = k;
      if (hi - lo + 1 > std::max(2, thickness / 4)) {
        if (++wide > std::max(2, thickness / 4)) break;
        continue;
      }
      from = lo, to = hi;
    }
    return travelled;
  };

  // Connected ink (eight neighbours): its height, and each pixel's piece.
  out.firstColumn = span.firstColumn;
  out.firstRow = span.firstRow;
  out.columns = w;
  out.rows = h;
  out.piece.assign(grey.size(), -1);
  std::vector<std::pair<int, int>> stack;
  const int letter = std::max(2, static_cast<int>(std::ceil(kLetterHeight * h)));
  out.letterHeight = letter;
  for (int row = 0; row < h; ++row) {
    for (int column = 0; column < w; ++column) {
      const std::size_t at =
          static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(column);
      if (out.piece[at] >= 0 || grey[at] >= kInk) continue;
      out.anyInk = true;
      const int id = static_cast<int>(out.pieces.size());
      Cutout::Piece piece;
      int top = row, bottom = row, left = column, right = column;
      out.piece[at] = id;
      stack.assign(1, {column, row});
      while (!stack.empty()) {
        const auto [cx, cy] = stack.back();
        stack.pop_back();
        ++piece.pixels;
        top = std::min(top, cy), bottom = std::max(bottom, cy), left = std::min(left, cx), right = std::max(right, cx);
        const int px = span.firstColumn + cx, py = span.firstRow + cy;
        // Measured once a side, from the first pixel where the piece runs on.
        const bool before =
            acrossIsVertical ? cy == 0 && inkOutside(px, py - 1) : cx == 0 && inkOutsideBeside(px - 1, py);
        const bool after =
            acrossIsVertical ? cy == h - 1 && inkOutside(px, py + 1) : cx == w - 1 && inkOutsideBeside(px + 1, py);
        if (before && !piece.runsOnBefore) {
          piece.runsOnBefore = true;
          piece.rule = piece.rule || reach(px, py, -1) >= limit;
        }
        if (after && !piece.runsOnAfter) {
          piece.runsOnAfter = true;
          piece.rule = piece.rule || reach(px, py, 1) >= limit;
        }
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const std::size_t n =
                static_cast<std::size_t>(ny) * static_cast<std::size_t>(w) + static_cast<std::size_t>(nx);
            if (out.piece[n] >= 0 || grey[n] >= kInk) continue;
            out.piece[n] = id;
            stack.push_back({nx, ny});
          }
        }
      }
      piece.height = bottom - top + 1;
      out.pieces.push_back(piece);
      // A rule is no letter, however tall its piece in the box.
      if (bottom - top + 1 >= letter && !piece.rule)
        out.letterInk.push_back({static_cast<double>(span.firstColumn + left), static_cast<double>(span.firstRow + top),
                                 static_cast<double>(right - left + 1), static_cast<double>(bottom - top + 1)});
    }
  }

  // A margin of paper around the cut-out, as around a word on a page.
  const int margin = std::max(8, h / 2);
  out.offsetX = span.firstColumn - margin;
  out.offsetY = span.firstRow - margin;
  out.image = platform::Image(w + 2 * margin, h + 2 * margin, platform::Image::Format::gray8);
  for (int row = 0; row < out.image.height(); ++row) std::fill_n(out.image.row(row), out.image.width(), paperLevel);
  for (int row = 0; row < h; ++row)
    std::copy_n(grey.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(w), w,
                out.image.row(row + margin) + margin);
  return out;
}

// The bounds (page units) of the ink of a cut-out inside a box given in page units.
std::optional<detect::Rect> inkWithin(const Cutout& cut, const detect::Rect& box, int width, int height) {
  const int x0 = std::max(0, static_cast<int>(std::floor(box.minX() * width)) - cut.offsetX);
  const int x1 = std::min(cut.image.width(), static_cast<int>(std::ceil(box.maxX() * width)) - cut.offsetX);
  const int y0 = std::max(0, static_cast<int>(std::floor(box.minY() * height)) - cut.offsetY);
  const int y1 = std::min(cut.image.height(), static_cast<int>(std::ceil(box.maxY() * height)) - cut.offsetY);
  int left = x1, right = x0 - 1, top = y1, bottom = y0 - 1;
  for (int row = y0; row < y1; ++row) {
    const std::uint8_t* p = cut.image.row(row);
    for (int column = x0; column < x1; ++column) {
      if (p[column] >= kInk) continue;
      left = std::min(left, column), right = std::max(right, column);
      top = std::min(top, row), bottom = std::max(bottom, row);
    }
  }
  if (right < left || bottom < top) return std::nullopt;
  return unitBox({static_cast<double>(left + cut.offsetX), static_cast<double>(top + cut.offsetY),
                  static_cast<double>(right - left + 1), static_cast<double>(bottom - top + 1)},
                 width, height);
}

// How many pixels of each piece of the cut-out's ink lie inside a box given in page units.
std::vector<std::int64_t> piecePixelsIn(const Cutout& cut, const detect::Rect& box, int width, int height) {
  std::vector<std::int64_t> count(cut.pieces.size(), 0);
  const int x0 = std::max(0, static_cast<int>(std::floor(box.minX() * width)) - cut.firstColumn);
  const int x1 = std::min(cut.columns, static_cast<int>(std::ceil(box.maxX() * width)) - cut.firstColumn);
  const int y0 = std::max(0, static_cast<int>(std::floor(box.minY() * height)) - cut.firstRow);
  const int y1 = std::min(cut.rows, static_cast<int>(std::ceil(box.maxY() * height)) - cut.firstRow);
  for (int row = y0; row < y1; ++row)
    for (int column = x0; column < x1; ++column) {
      const int p = cut.piece[static_cast<std::size_t>(row) * static_cast<std::size_t>(cut.columns) +
                              static_cast<std::size_t>(column)];
      if (p >= 0) ++count[static_cast<std::size_t>(p)];
    }
  return count;
}

// The bounds (page units) of the ink inside a box that belongs to the pieces `own`.
std::optional<detect::Rect> ownInkWithin(const Cutout& cut, const detect::Rect& box, const std::vector<bool>& own,
                                         int width, int height) {
  const int x0 = std::max(0, static_cast<int>(std::floor(box.minX() * width)) - cut.firstColumn);
  const int x1 = std::min(cut.columns, static_cast<int>(std::ceil(box.maxX() * width)) - cut.firstColumn);
  const int y0 = std::max(0, static_cast<int>(std::floor(box.minY() * height)) - cut.firstRow);
  const int y1 = std::min(cut.rows, static_cast<int>(std::ceil(box.maxY() * height)) - cut.firstRow);
  int left = x1, right = x0 - 1, top = y1, bottom = y0 - 1;
  for (int row = y0; row < y1; ++row)
    for (int column = x0; column < x1; ++column) {
      const int p = cut.piece[static_cast<std::size_t>(row) * static_cast<std::size_t>(cut.columns) +
                              static_cast<std::size_t>(column)];
      if (p < 0 || !own[static_cast<std::size_t>(p)]) continue;
      left = std::min(left, column), right = std::max(right, column);
      top = std::min(top, row), bottom = std::max(bottom, row);
    }
  if (right < left || bottom < top) return std::nullopt;
  return unitBox({static_cast<double>(left + cut.firstColumn), static_cast<double>(top + cut.firstRow),
                  static_cast<double>(right - left + 1), static_cast<double>(bottom - top + 1)},
                 width, height);
}

}  // namespace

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

VerificationRecord VerificationPass::verify(const platform::Image& raster, std::span<const ApprovedRegion> regions,
                                            std::vector<std::string> languages) const {
  return verify(raster, regions, std::move(languages), PageChecks{});
}

VerificationRecord VerificationPass::verify(const platform::Image& raster, std::span<const ApprovedRegion> regions,
                                            std::vector<std::string> languages, const PageChecks& checks) const {
  std::optional<Reading> none;
  return verify(raster, regions, std::move(languages), checks, none, false);
}

VerificationRecord VerificationPass::verify(const platform::Image& raster, std::span<const ApprovedRegion> regions,
                                            std::vector<std::string> languages, std::optional<Reading>& reading) const {
  return verify(raster, regions, std::move(languages), PageChecks{}, reading, true);
}

VerificationRecord VerificationPass::verify(const platform::Image& raster, std::span<const ApprovedRegion> regions,
                                            std::vector<std::string> languages, const PageChecks& checks,
                                            std::optional<Reading>& reading) const {
  return verify(raster, regions, std::move(languages), checks, reading, true);
}

VerificationRecord VerificationPass::verifyInHeldSlot(const platform::Image& raster,
                                                      std::span<const ApprovedRegion> regions,
                                                      std::vector<std::string> languages, const PageChecks& checks,
                                                      std::optional<Reading>* reading) const {
  std::optional<Reading> none;
  return verify(raster, regions, std::move(languages), checks, reading ? *reading : none, reading != nullptr, true);
}

template <typename F>
auto VerificationPass::inSlot(bool slotHeld, F&& work) const -> std::invoke_result_t<std::decay_t<F>> {
  if (slotHeld) return std::forward<F>(work)();
  return scheduler_->run(std::forward<F>(work));
}

std::array<std::uint8_t, 32> VerificationPass::pixelDigest(const platform::Image& raster) {
  platform::crypto::Sha256 digest;
  const std::int64_t header[3] = {raster.width(), raster.height(), static_cast<std::int64_t>(raster.format())};
  digest.update({reinterpret_cast<const std::uint8_t*>(header), sizeof header});
  const int w = raster.empty() ? 0 : raster.width();
  const bool padded = raster.format() == platform::Image::Format::rgbx8;
  const std::size_t rowBytes =
      static_cast<std::size_t>(w) * (raster.format() == platform::Image::Format::gray8 ? 1 : 4);
  std::vector<std::uint8_t> packed(padded ? static_cast<std::size_t>(w) * 3 : 0);
  for (int y = 0; !raster.empty() && y < raster.height(); ++y) {
    const std::uint8_t* row = raster.row(y);
    if (!padded) {
      digest.update({row, rowBytes});
      continue;
    }
    // Byte by byte: a three-byte copy per pixel became a library call per pixel in a sanitized build.
    std::uint8_t* to = packed.data();
    for (const std::uint8_t *from = row, *end = row + 4 * static_cast<std::size_t>(w); from != end; from += 4) {
      *to++ = from[0];
      *to++ = from[1];
      *to++ = from[2];
    }
    digest.update({packed.data(), packed.size()});
  }
  return digest.finish();
}

VerificationRecord VerificationPass::verify(const platform::Image& raster, std::span<const ApprovedRegion> regions,
                                            std::vector<std::string> languages, const PageChecks& checks,
                                            std::optional<Reading>& reading, bool keep, bool slotHeld) const {
  const auto count = static_cast<std::int64_t>(regions.size());
  std::array<std::uint8_t, 32> pixels{};
  // Directions read around the regions alone, where the raster is the page they were asked for.
  std::vector<int> nearFillsOnly = checks.nearFillsOnly;
  if (keep) {
    pixels = pixelDigest(raster);
    if (reading && reading->pixels == pixels && reading->languages == languages &&
        reading->recognizer == recognizer_.get() && reading->textTurns == checks.textTurns &&
        reading->textAngles == checks.textAngles && reading->uprightWords == checks.uprightWords &&
        reading->nearFillsOnly == checks.nearFillsOnly) {
      try {
        return VerificationRecord(judged(reading->words, regions, raster, languages, checks, slotHeld),
                                  std::move(languages), count);
      } catch (const std::exception& e) {
        return VerificationRecord(VerificationOutcome::notRun(typeName(typeid(e))), std::move(languages), count);
      } catch (...) {
        return VerificationRecord(VerificationOutcome::notRun("unknown error"), std::move(languages), count);
      }
    }
    if (reading && reading->pixels != pixels) nearFillsOnly.clear();
    reading.reset();
  }
  for (int attempt = 0;; ++attempt) {
    std::string failure;
    std::vector<Recognised> words;
    try {
      // The slot is given back as soon as recognition returns or throws.
      words = inSlot(slotHeld, [&] {
        return recognise(raster, languages, checks.textTurns, regions, checks.textAngles, checks.uprightWords,
                         nearFillsOnly);
      });
    } catch (const std::exception& e) {
      failure = typeName(typeid(e));
    } catch (...) {
      failure = "unknown error";
    }
    if (failure.empty()) {
      if (keep) {
        try {
          reading = Reading{
              pixels,        languages, recognizer_.get(), checks.textTurns, checks.textAngles, checks.uprightWords,
              nearFillsOnly, words};
        } catch (const std::exception&) {
          reading.reset();  // only a later read is saved by it
        }
      }
      try {
        return VerificationRecord(judged(std::move(words), regions, raster, languages, checks, slotHeld),
                                  std::move(languages), count);
      } catch (const std::exception& e) {
        // The page still gets its record, whatever failed while it was judged.
        return VerificationRecord(VerificationOutcome::notRun(typeName(typeid(e))), std::move(languages), count);
      } catch (...) {
        return VerificationRecord(VerificationOutcome::notRun("unknown error"), std::move(languages), count);
      }
    }
    if (attempt >= retries)
      return VerificationRecord(VerificationOutcome::notRun(failure), std::move(languages), count);
    const auto wait =
        attempt < 64 ? std::chrono::milliseconds(200LL << std::min(attempt, 40)) : std::chrono::milliseconds(0);
    try {
      sleep(wait);
    } catch (...) {}
  }
}

std::vector<VerificationPass::Recognised> VerificationPass::recognise(
    const platform::Image& raster, const std::vector<std::string>& languages, const std::vector<int>& textTurns,
    std::span<const ApprovedRegion> regions, const std::vector<double>& textAngles,
    const std::vector<detect::PrintedWord>& uprightWords, const std::vector<int>& nearFillsOnly) const {
  platform::RecognitionRequest request;
  request.languages = languages;
  request.languageCorrection = false;
  // The engine's own word list, as its raw reading of a page has: the text layer's words are read
  // from the very page checked here, and the same pixels read with the same settings are read once.
  request.customWords = detect::VisionDetector::customWords();
  // The fills themselves, read as letters, say nothing about the direction of the page's text.
  std::vector<platform::PixelBox> fills;
  for (const auto& region : regions) {
    const detect::Rect b = region.bounds.standardized();
    fills.push_back(
        {b.x * raster.width(), b.y * raster.height(), b.width * raster.width(), b.height * raster.height()});
  }
  // Slanted text reads as nothing, or as junk, any of the four ways: it is read turned straight.
  // A page without a text layer to say so shows its slant in its pixels.
  std::vector<double> angles = textAngles;
  if (angles.empty())
    if (const auto seen = platform::slantOfText(raster, fills)) angles.push_back(*seen);

  // The page read every way, its independent readings side by side on the cores of this slot:
  // upright with each slant, then the other directions the upright reading calls for. Merged in
  // the order they are asked for, the words are those read one reading after another.
  const std::size_t atOnce = readingsPerSlot(scheduler_->concurrencyLimit());
  std::vector<platform::BesideReading> slanted;
  for (const double degrees : angles)
    slanted.push_back([&, degrees](const platform::Image& page) {
      return platform::recognizeSlanted(*recognizer_, page, request, degrees);
    });
  platform::EveryWayReading read = platform::recognizeEveryWay(
      *recognizer_, raster, request, textTurns, fills, slanted,
      [atOnce](const std::vector<std::function<platform::RecognitionResult()>>& readings) {
        return readSideBySide(readings, atOnce);
      },
      detect::onImage(uprightWords, raster.width(), raster.height()), nearFillsOnly);

  const int w = std::max(raster.width(), 1), h = std::max(raster.height(), 1);
  std::vector<Recognised> words = wordsOf(read.merged, 0, 0, w, h);
  for (std::size_t k = 0; k < angles.size(); ++k) {
    for (auto& word : wordsOf(read.beside[k], 0, 0, w, h)) {
      word.slant = angles[k];
      words.push_back(std::move(word));
    }
  }
  return words;
}

VerificationOutcome VerificationPass::judged(std::vector<Recognised> words, std::span<const ApprovedRegion> regions,
                                             const platform::Image& raster, const std::vector<std::string>& languages,
                                             const PageChecks& checks, bool slotHeld) const {
  // Values are looked for in the words as read: a value read whole is readable, in a region or not.
  std::vector<FailedRegionRef> values = valuesReadOn(words, checks.values, regions);
  // And whatever the detectors find in what was read, outside the regions, that nobody decided
  // to leave visible: recognition that missed a value before writing may read it now.
  const double aspect = raster.width() > 0 ? static_cast<double>(raster.height()) / raster.width() : 1.0;
  for (auto& ref : ReadBackFindings::unboxed(words, regions, checks.visibleValues, overlapRatioThreshold,
                                             regionDilation, maximumDilation, aspect))
    values.push_back(std::move(ref));
  VerificationOutcome outcome = prepared(std::move(words), regions, raster, languages, slotHeld);
  if (values.empty()) return outcome;
  std::vector<FailedRegionRef> failed =
      outcome.kind == VerificationOutcome::Kind::failed ? outcome.regions : std::vector<FailedRegionRef>{};
  for (auto& ref : values)
    if (std::find(failed.begin(), failed.end(), ref) == failed.end()) failed.push_back(std::move(ref));
  return VerificationOutcome::failed(std::move(failed));
}

namespace {

// valueKey without its shortest length: a piece may be part of a longer value.
std::string foldedKey(const std::string& text) {
  const icu::UnicodeString folded =
      platform::text::fold(platform::text::toUtf16(text), platform::text::FoldOptions{true, true, false});
  return ValueOccurrence::withOneI(VerificationPass::matchKey(platform::text::toUtf8(folded)));
}

// A word's pieces between marks, with their keys.
struct WordPieces {
  std::vector<std::string> texts;
  std::vector<std::string> keys;
  bool address = false;
};

WordPieces piecesOf(const std::string& text) {
  PhraseSearch::Pieces p = PhraseSearch::piecesOf(text);
  WordPieces out{std::move(p.texts), {}, p.address};
  for (const auto& t : out.texts) out.keys.push_back(foldedKey(t));
  return out;
}

// A word that ends in a joining mark right before a fill is the visible front of a longer one
// ("lucas." before the box over "mulder@example.com").
bool runsUnderFill(const VerificationPass::Recognised& word, std::span<const detect::Rect> fills) {
  if (fills.empty() || word.slant != 0 || word.text.empty()) return false;
  const char last = word.text.back();
  if (last != '.' && last != '@' && last != '_' && last != '-' && last != '+') return false;
  const detect::Rect w = detect::TextDirection::toReading(word.bounds, word.quarterTurns);
  // The fill goes on where the word's letters stop; one after a space ("year." before a boxed
  // "Form W-4") follows the end of a sentence, and the word is the ordinary one it spells.
  const double gap = std::max(0.15 * w.height, 0.0);
  return std::any_of(fills.begin(), fills.end(), [&](const detect::Rect& fill) {
    const detect::Rect f = detect::TextDirection::toReading(fill.standardized(), word.quarterTurns);
    const double middle = w.minY() + w.height / 2;
    return f.minY() <= middle && middle <= f.maxY() && f.minX() >= w.minX() && f.minX() <= w.maxX() + gap;
  });
}

}  // namespace

std::vector<VerificationPass::ValuePlace> VerificationPass::valuePlaces(std::span<const Recognised> words,
                                                                        std::span<const DecidedValue> values,
                                                                        std::span<const detect::Rect> fills) {
  std::vector<ValuePlace> out;
  if (values.empty() || words.empty()) return out;
  std::vector<std::string> keys;
  std::vector<WordPieces> pieces;
  std::vector<bool> spelledSmallOK;
  keys.reserve(words.size());
  pieces.reserve(words.size());
  spelledSmallOK.reserve(words.size());
  for (const auto& w : words) {
    const bool area = w.bounds.width > 0 && w.bounds.height > 0;
    // A short word ("J.P.", "de") is a part of a longer value all the same; only a value itself
    // must be long enough to tell from other text.
    keys.push_back(area ? foldedKey(w.text) : "");
    pieces.push_back(area ? piecesOf(w.text) : WordPieces{});
    spelledSmallOK.push_back(area && (pieces.back().address || runsUnderFill(w, fills)));
  }
  auto add = [&](std::size_t value, std::size_t first, std::size_t last) {
    ValuePlace place{value, {}, words[first].bounds};
    for (std::size_t k = first; k <= last; ++k) {
      place.words.push_back(k);
      place.bounds = place.bounds.united(words[k].bounds);
    }
    if (std::find(out.begin(), out.end(), place) == out.end()) out.push_back(std::move(place));
  };
  std::vector<std::string> texts;
  texts.reserve(words.size());
  for (const auto& w : words) texts.push_back(w.text);
  const ValueOccurrence::Page page(std::move(texts));
  for (std::size_t v = 0; v < values.size(); ++v) {
    const DecidedValue& value = values[v];
    if (value.key.empty()) continue;
    for (std::size_t start = 0; start < words.size(); ++start) {
      if (!page.isTheValue(value.capitalised, start, spelledSmallOK[start])) continue;
      std::string joined;
      for (std::size_t k = start; k < words.size(); ++k) {
        // A run never crosses from one direction's or slant's reading into another's, nor over a
        // word of punctuation alone.
        if (keys[k].empty() || words[k].quarterTurns != words[start].quarterTurns ||
            words[k].slant != words[start].slant)
          break;
        joined += keys[k];
        if (joined.size() > value.key.size() || value.key.compare(0, joined.size(), joined) != 0) break;
        if (joined.size() == value.key.size()) {
          add(v, start, k);
          break;
        }
      }
    }
    // Within one word, a run of its pieces.
    for (std::size_t w = 0; w < words.size(); ++w) {
      const WordPieces& p = pieces[w];
      if (p.texts.size() < 2) continue;
      bool read = false;
      for (std::size_t start = 0; start < p.texts.size() && !read; ++start) {
        if (!page.isTheValue(value.capitalised, w, p.texts[start], spelledSmallOK[w])) continue;
        std::string joined;
        for (std::size_t k = start; k < p.keys.size(); ++k) {
          joined += p.keys[k];
          if (joined.size() > value.key.size() || value.key.compare(0, joined.size(), joined) != 0) break;
          if (joined.size() == value.key.size()) {
            read = k > start || !value.surnameWithParticles;
            break;
          }
        }
      }
      if (read) add(v, w, w);
    }
  }
  return out;
}

std::vector<std::vector<std::size_t>> VerificationPass::linesOf(std::span<const Recognised> words,
                                                                std::span<const std::size_t> place) {
  std::vector<std::vector<std::size_t>> out;
  detect::Rect line;
  for (const std::size_t k : place) {
    const detect::Rect r = detect::TextDirection::toReading(words[k].bounds, words[k].quarterTurns);
    // Words read along a slant rise or fall along their line: one reading's run is one line.
    if (!out.empty() && words[k].slant != 0 && words[out.back().back()].slant == words[k].slant) {
      out.back().push_back(k);
      line = line.united(r);
      continue;
    }
    if (!out.empty()) {
      const double shared = std::min(r.maxY(), line.maxY()) - std::max(r.minY(), line.minY());
      if (shared >= 0.5 * std::min(r.height, line.height)) {
        out.back().push_back(k);
        line = line.united(r);
        continue;
      }
    }
    out.push_back({k});
    line = r;
  }
  return out;
}

std::vector<FailedRegionRef> VerificationPass::valuesReadOn(std::span<const Recognised> words,
                                                            std::span<const DecidedValue> values,
                                                            std::span<const ApprovedRegion> regions) {
  std::vector<detect::Rect> fills;
  fills.reserve(regions.size());
  for (const auto& region : regions) fills.push_back(region.bounds);
  std::vector<FailedRegionRef> out;
  for (const auto& place : valuePlaces(words, values, fills)) {
    const detect::Rect b = place.bounds.standardized();
    FailedRegionRef ref{"", values[place.value].category, {b.x, b.y, b.width, b.height}};
    if (std::find(out.begin(), out.end(), ref) == out.end()) out.push_back(std::move(ref));
  }
  return out;
}

VerificationOutcome VerificationPass::prepare(std::vector<Recognised> words, std::span<const ApprovedRegion> regions,
                                              const platform::Image& raster,
                                              const std::vector<std::string>& languages) const {
  return prepared(std::move(words), regions, raster, languages, false);
}

VerificationOutcome VerificationPass::prepared(std::vector<Recognised> words, std::span<const ApprovedRegion> regions,
                                               const platform::Image& raster, const std::vector<std::string>& languages,
                                               bool slotHeld) const {
  const int width = raster.width(), height = raster.height();
  if (width > 0 && height > 0 && !regions.empty() && !words.empty()) {
    std::vector<VisibleText::Rect> fills;
    fills.reserve(regions.size());
    for (const auto& region : regions) {
      const detect::Rect b = region.bounds.standardized();
      const double minX = std::floor(b.minX() * width), maxX = std::ceil(b.maxX() * width);
      const double minY = std::floor(b.minY() * height), maxY = std::ceil(b.maxY() * height);
      fills.push_back({minX / width, minY / height, (maxX - minX) / width, (maxY - minY) / height});
    }
    auto touches = [](const detect::Rect& w, const VisibleText::Rect& f) {
      return w.maxX() >= f.minX() && w.minX() <= f.maxX() && w.maxY() >= f.minY() && w.minY() <= f.maxY();
    };
    const bool anyTouch = std::any_of(words.begin(), words.end(), [&](const Recognised& w) {
      return std::any_of(fills.begin(), fills.end(), [&](const VisibleText::Rect& f) { return touches(w.bounds, f); });
    });
    if (anyTouch) {
      if (const auto bitmap = VisibleText::raster(raster)) {
        std::vector<Recognised> parts;
        // Words that would fail a region only because their box runs off a solid fill onto the
        // paper beside it: the recogniser read the fill itself as letters and stretched the box.
        struct Doubt {
          VisibleText::Rect box;
          std::vector<VisibleText::Rect> solid;
          std::vector<Recognised> pieces;
          int quarterTurns = 0;
          double slant = 0;
          const Recognised* word = nullptr;
        };
        std::vector<Doubt> doubts;
        for (const auto& w : words) {
          const VisibleText::Rect box = visibleRect(w.bounds);
          std::vector<Recognised> pieces;
          for (const auto& part : VisibleText::visibleParts(box, fills, *bitmap))
            pieces.push_back({w.text, {part.x, part.y, part.width, part.height}, w.quarterTurns, w.slant});
          auto inside = [&](const Recognised& p) {
            return std::any_of(regions.begin(), regions.end(), [&](const ApprovedRegion& r) {
              return countsInside(p, r, overlapRatioThreshold, regionDilation, maximumDilation);
            });
          };
          const bool failsSomewhere = !matchKey(w.text).empty() && std::any_of(pieces.begin(), pieces.end(), inside);
          auto solid = failsSomewhere ? solidFillsUnder(box, fills, *bitmap) : std::vector<VisibleText::Rect>{};
          if (solid.empty()) {
            parts.insert(parts.end(), pieces.begin(), pieces.end());
          } else {
            doubts.push_back({box, std::move(solid), std::move(pieces), w.quarterTurns, w.slant, &w});
          }
        }
        if (!doubts.empty()) {
          std::vector<std::optional<std::vector<Recognised>>> reread(doubts.size());
          try {
            inSlot(slotHeld, [&] {
              for (std::size_t i = 0; i < doubts.size(); ++i) {
                // Ink beside the fill that the page's reading read as words of their own (a line
                // above or below that the box reaches into) is read, and no letter left unread.
                std::vector<detect::Rect> others, apart;
                for (const auto& w : words)
                  if (&w != doubts[i].word && !matchKey(w.text).empty() && w.slant == doubts[i].slant) {
                    others.push_back(w.bounds);
                    // A word that is itself read again is not judged as the page read it.
                    if (std::none_of(doubts.begin(), doubts.end(), [&](const Doubt& d) { return d.word == &w; }))
                      apart.push_back(w.bounds);
                  }
                reread[i] = readBesideFills(doubts[i].box, doubts[i].solid, *bitmap, languages, doubts[i].quarterTurns,
                                            others, apart, regions);
              }
            });
          } catch (const std::exception&) {
            // Words not read again stay as they were.
          }
          for (std::size_t i = 0; i < doubts.size(); ++i) {
            auto found = reread[i] ? *reread[i] : doubts[i].pieces;
            for (auto& p : found) p.slant = doubts[i].slant;  // read again, it stays in its own reading
            parts.insert(parts.end(), found.begin(), found.end());
          }
        }
        words = std::move(parts);
      }
    }
  }
  return labelsReadAlone(evaluate(words, regions, overlapRatioThreshold, regionDilation, maximumDilation), words,
                         regions, raster, languages, slotHeld);
}

std::optional<std::vector<VerificationPass::Recognised>> VerificationPass::readBesideFills(
    const VisibleText::Rect& box, const std::vector<VisibleText::Rect>& solid, const VisibleText::Raster& bitmap,
    const std::vector<std::string>& languages, int quarterTurns, const std::vector<detect::Rect>& read,
    const std::vector<detect::Rect>& apart, std::span<const ApprovedRegion> judged) const {
  const Cutout cut = cutout(box, solid, bitmap, quarterTurns);
  if (!cut.anyInk) return std::vector<Recognised>{};
  platform::RecognitionRequest request;
  request.languages = languages;
  request.languageCorrection = false;
  request.singleBlock = true;
  std::vector<Recognised> found;
  try {
    // Read the way the word was read: a word of text that runs up the page is read turned.
    found = wordsOf(platform::recognizeTurned(*recognizer_, cut.image, request, quarterTurns), cut.offsetX, cut.offsetY,
                    bitmap.width, bitmap.height);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // A word counts only where its ink is: the recogniser can place letters on bare paper at the
  // end of a line it was given. And only where its own ink is: a piece of ink that runs on past the
  // box across its line is a glyph of the line beside it, when the page's reading holds that piece
  // in a word of its own (judged for itself), or a rule, when it runs on far; a piece that another
  // word read here holds more of is that word's, and a speck lower than a letter that it holds as
  // much of is neither's. Such ink would stretch the word over the fill.
  const std::size_t pieces = cut.pieces.size();
  std::vector<bool> besideTheWord(pieces, false);
  for (std::size_t p = 0; p < pieces; ++p) besideTheWord[p] = cut.pieces[p].rule;
  for (const auto& r : apart) {
    if (!r.intersection(detect::Rect{box.x, box.y, box.width, box.height})) continue;
    const auto held = piecePixelsIn(cut, r, bitmap.width, bitmap.height);
    for (std::size_t p = 0; p < pieces; ++p) {
      const auto& piece = cut.pieces[p];
      if ((piece.runsOnBefore || piece.runsOnAfter) &&
          static_cast<double>(held[p]) >= 0.9 * static_cast<double>(piece.pixels))
        besideTheWord[p] = true;
    }
  }
  std::vector<std::vector<std::int64_t>> heldByWord;
  for (const auto& w : found) heldByWord.push_back(piecePixelsIn(cut, w.bounds, bitmap.width, bitmap.height));
  std::vector<Recognised> inked, own;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Recognised& w = found[i];
    const auto ink = inkWithin(cut, w.bounds, bitmap.width, bitmap.height);
    // Ink lower than a letter (a hairline, a full stop) holds no letter or digit.
    if (!ink || std::lround(ink->height * bitmap.height) < cut.letterHeight) continue;
    inked.push_back({w.text, *ink, w.quarterTurns});
    std::vector<bool> mine(pieces, false);
    for (std::size_t p = 0; p < pieces; ++p) {
      if (besideTheWord[p] || heldByWord[i][p] == 0) continue;
      const bool speck = cut.pieces[p].height < cut.letterHeight;
      bool taken = false;
      for (std::size_t j = 0; j < heldByWord.size() && !taken; ++j)
        if (j != i) taken = heldByWord[j][p] > heldByWord[i][p] || (speck && heldByWord[j][p] == heldByWord[i][p]);
      mine[p] = !taken;
    }
    const auto mineInk = ownInkWithin(cut, w.bounds, mine, bitmap.width, bitmap.height);
    if (mineInk && std::lround(mineInk->height * bitmap.height) >= cut.letterHeight)
      own.push_back({w.text, *mineInk, w.quarterTurns});
  }
  found = std::move(inked);
  // Ink that could be a letter but that neither reading saw is not explained away. Ink the page's
  // reading holds whole in a word of its own was seen: that word is judged for itself. So is ink
  // that, read as a word of its own, would count inside none of the regions judged: a letter
  // beside the fill ("A" before a boxed "Form W-4"), which the reading of a cut-out that small
  // can pass over, fails no region however it reads.
  for (const auto& ink : cut.letterInk) {
    const detect::Rect inkBox = unitBox(ink, bitmap.width, bitmap.height);
    const Recognised asWord{"", inkBox, quarterTurns, 0};
    if (std::none_of(judged.begin(), judged.end(), [&](const ApprovedRegion& r) {
          return countsInside(asWord, r, overlapRatioThreshold, regionDilation, maximumDilation);
        }))
      continue;
    const bool again = std::any_of(found.begin(), found.end(),
                                   [&](const Recognised& w) { return inkBox.intersection(w.bounds).has_value(); });
    const bool before = std::any_of(read.begin(), read.end(), [&](const detect::Rect& w) {
      const auto cut = inkBox.intersection(w);
      return cut && cut->area() >= 0.9 * inkBox.area();
    });
    if (!again && !before) return std::nullopt;
  }
  return own;
}

VerificationOutcome VerificationPass::evaluate(std::span<const Recognised> words,
                                               std::span<const ApprovedRegion> regions, double overlapRatioThreshold,
                                               double dilation, double maximumDilation) {
  std::vector<Recognised> readable;
  for (const auto& w : words)
    if (!matchKey(w.text).empty()) readable.push_back(w);
  std::vector<FailedRegionRef> failed;
  for (const auto& region : regions) {
    // A box without area fills nothing: what it was to hide stays wherever it is.
    const detect::Rect b = region.bounds.standardized();
    if (!(b.width > 0 && b.height > 0)) {
      failed.push_back({region.id, region.category});
      continue;
    }
    std::vector<Recognised> inside;
    for (const auto& w : readable)
      if (countsInside(w, region, overlapRatioThreshold, dilation, maximumDilation)) inside.push_back(w);
    if (inside.empty() || readsExpectedLabel(std::move(inside), region)) continue;
    failed.push_back({region.id, region.category});
  }
  if (failed.empty()) return VerificationOutcome::passed();
  return VerificationOutcome::failed(std::move(failed));
}

namespace {

// Letters and digits the recogniser takes for one another in small print, made one.
std::string lookAlikeKey(std::string key) {
  for (char& c : key) {
    if (c == '0') c = 'o';
    if (c == '1' || c == 'i') c = 'l';
    if (c == '5') c = 's';
  }
  return key;
}

}  // namespace

namespace {

// The pixels of a region's box alone, grey, enlarged and on a margin of its own background, dark
// text on light: a placeholder drawn small to fit a short value's box is read there as a line of
// its own, not run together with the words beside it. Its letters' height is the box's height, or
// its width where the placeholder runs along a turned line (`quarterTurns` odd).
std::optional<platform::Image> enlargedBox(const detect::Rect& box, const VisibleText::Raster& bitmap,
                                           int quarterTurns) {
  const auto span = VisibleText::pixelSpan(visibleRect(box), bitmap.width, bitmap.height);
  if (span.isEmpty()) return std::nullopt;
  const int w = span.endColumn - span.firstColumn, h = span.endRow - span.firstRow;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int row = 0; row < h; ++row)
    for (int column = 0; column < w; ++column)
      grey[static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(column)] =
          static_cast<std::uint8_t>(luminance(bitmap.at(span.firstColumn + column, span.firstRow + row)));
  // The box's own colour is what most of it shows; a label written light on a dark fill is turned.
  std::vector<std::uint8_t> sorted = grey;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const std::uint8_t background = sorted[sorted.size() / 2];
  if (background < kInk)
    for (auto& g : grey) g = static_cast<std::uint8_t>(255 - g);
  const std::uint8_t paper = background < kInk ? static_cast<std::uint8_t>(255 - background) : background;
  // Letters some sixty pixels tall or more, as the recogniser reads best.
  const int across = quarterTurns % 2 != 0 ? w : h;
  const int scale = std::clamp(static_cast<int>(std::ceil(64.0 / across)), 2, 4);
  const int sw = w * scale, sh = h * scale, margin = std::max(16, sh / 2);
  platform::Image image(sw + 2 * margin, sh + 2 * margin, platform::Image::Format::gray8);
  for (int row = 0; row < image.height(); ++row) std::fill_n(image.row(row), image.width(), paper);
  auto at = [&](int column, int row) {
    return static_cast<double>(grey[static_cast<std::size_t>(std::clamp(row, 0, h - 1)) * static_cast<std::size_t>(w) +
                                    static_cast<std::size_t>(std::clamp(column, 0, w - 1))]);
  };
  for (int row = 0; row < sh; ++row) {
    const double y = (row + 0.5) / scale - 0.5;
    const int y0 = static_cast<int>(std::floor(y));
    const double fy = y - y0;
    std::uint8_t* out = image.row(row + margin) + margin;
    for (int column = 0; column < sw; ++column) {
      const double x = (column + 0.5) / scale - 0.5;
      const int x0 = static_cast<int>(std::floor(x));
      const double fx = x - x0;
      const double v = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
                       (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
      out[column] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
  }
  return image;
}

// Whether a word read in a box could be some of the value the box hides: its key a part of the
// value's (two letters or more), or the value's within it.
bool holdsPieceOf(const std::string& text, const std::string& value) {
  if (value.empty()) return false;
  const std::string key = foldedKey(text);
  if (platform::text::graphemeCount(key) < 2) return false;
  return value.find(key) != std::string::npos || key.find(value) != std::string::npos;
}

}  // namespace

VerificationOutcome VerificationPass::labelsReadAlone(VerificationOutcome outcome, std::span<const Recognised> words,
                                                      std::span<const ApprovedRegion> regions,
                                                      const platform::Image& raster,
                                                      const std::vector<std::string>& languages, bool slotHeld) const {
  if (outcome.kind != VerificationOutcome::Kind::failed || raster.empty()) return outcome;
  const auto bitmap = VisibleText::raster(raster);
  if (!bitmap) return outcome;
  std::vector<FailedRegionRef> failed;
  for (auto& ref : outcome.regions) {
    const auto region = std::find_if(regions.begin(), regions.end(), [&](const ApprovedRegion& r) {
      return !ref.regionID.empty() && r.id == ref.regionID;
    });
    bool label = false;
    if (region != regions.end() && region->expectedLabel && !matchKey(*region->expectedLabel).empty()) {
      // The value is looked for in every word the page's reading placed in the box, as ever: any
      // piece of it read there fails the box, whatever a second reading finds.
      const std::string value = region->value ? foldedKey(*region->value) : std::string();
      std::vector<Recognised> inside;
      for (const auto& w : words)
        if (!matchKey(w.text).empty() &&
            countsInside(w, *region, overlapRatioThreshold, regionDilation, maximumDilation))
          inside.push_back(w);
      const bool valueRead =
          std::any_of(inside.begin(), inside.end(), [&](const Recognised& w) { return holdsPieceOf(w.text, value); });
      const detect::Rect box = region->bounds.standardized();
      const int turns = inside.empty() ? 0 : inside.front().quarterTurns;
      // A placeholder along a turned line is read alone turned upright, as the page's reading read it.
      if (!valueRead && box.width > 0 && box.height > 0)
        if (const auto image = enlargedBox(box, *bitmap, turns)) {
          platform::RecognitionRequest request;
          request.languages = languages;
          request.languageCorrection = false;
          request.singleBlock = true;
          try {
            const auto read =
                inSlot(slotHeld, [&] { return platform::recognizeTurned(*recognizer_, *image, request, turns); });
            std::vector<Recognised> again = wordsOf(read, 0, 0, image->width(), image->height());
            sortInReadingOrder(again);
            std::string joined;
            bool piece = false;
            for (const auto& w : again) {
              joined += matchKey(w.text);
              piece = piece || holdsPieceOf(w.text, value);
            }
            // Read alone, the box gives its label and nothing else: a misreading of it is no label.
            const std::string expected = matchKey(*region->expectedLabel);
            label = !piece && (joined == expected || lookAlikeKey(joined) == lookAlikeKey(expected));
            // A word of the page's reading that ran from the box onto the paper beside it is read
            // again there, the box painted as paper: nothing it holds may count inside the box.
            const detect::Rect reach = grown(box, std::min(maximumDilation, regionDilation * box.height));
            const double minX = std::floor(box.minX() * bitmap->width), maxX = std::ceil(box.maxX() * bitmap->width);
            const double minY = std::floor(box.minY() * bitmap->height), maxY = std::ceil(box.maxY() * bitmap->height);
            const std::vector<VisibleText::Rect> fill{{minX / bitmap->width, minY / bitmap->height,
                                                       (maxX - minX) / bitmap->width, (maxY - minY) / bitmap->height}};
            inSlot(slotHeld, [&] {
              for (const auto& w : inside) {
                const detect::Rect b = w.bounds.standardized();
                if (!label) return;
                if (b.minX() >= reach.minX() && b.maxX() <= reach.maxX() && b.minY() >= reach.minY() &&
                    b.maxY() <= reach.maxY())
                  continue;
                const auto beside = readBesideFills(visibleRect(b), fill, *bitmap, languages, w.quarterTurns, {}, {},
                                                    std::span<const ApprovedRegion>(region, 1));
                label = beside && std::none_of(beside->begin(), beside->end(), [&](const Recognised& p) {
                          return holdsPieceOf(p.text, value) ||
                                 (!matchKey(p.text).empty() &&
                                  countsInside(p, *region, overlapRatioThreshold, regionDilation, maximumDilation));
                        });
              }
            });
          } catch (const std::exception&) {
            label = false;  // not read again: the box fails as read
          }
        }
    }
    if (!label) failed.push_back(std::move(ref));
  }
  if (failed.empty()) return VerificationOutcome::passed();
  return VerificationOutcome::failed(std::move(failed));
}

bool VerificationPass::readsExpectedLabel(std::vector<Recognised> inside, const ApprovedRegion& region) {
  if (!region.expectedLabel) return false;
  // A label drawn upright over slanted text is read once straight and again along the slant:
  // joined across readings it would be read twice, and never equal itself.
  std::stable_sort(inside.begin(), inside.end(),
                   [](const Recognised& a, const Recognised& b) { return a.slant < b.slant; });
  const std::string label = matchKey(*region.expectedLabel);
  const std::string value = region.value ? valueKey(*region.value) : std::string();
  for (auto from = inside.begin(); from != inside.end();) {
    const auto to = std::find_if(from, inside.end(), [&](const Recognised& w) { return w.slant != from->slant; });
    std::vector<Recognised> reading(from, to);
    from = to;
    sortInReadingOrder(reading);
    std::string joined;
    for (const auto& w : reading) joined += matchKey(w.text);
    if (joined == label) continue;
    // Read along a slant, the upright label comes out as letters it does not hold: what such a
    // reading must not find in the box is any piece of the value it hides.
    const bool slanted = reading.front().slant != 0;
    const bool pieceOfValue = std::any_of(reading.begin(), reading.end(), [&](const Recognised& w) {
      const std::string key = valueKey(w.text);
      return !key.empty() && value.find(key) != std::string::npos;
    });
    // A placeholder drawn small in a short name's box reads with a digit for a like letter
    // ("PERS0N-5"): it is still the label, unless the reading holds a piece of the value.
    if (!pieceOfValue && lookAlikeKey(joined) == lookAlikeKey(label)) continue;
    if (!slanted || value.empty() || pieceOfValue) return false;
  }
  return true;
}

std::string VerificationPass::matchKey(std::string_view text) {
  const icu::UnicodeString normalised = icu::UnicodeString::fromUTF8(detect::ScriptNormalizer::normalize(text));
  icu::UnicodeString kept;
  for (int32_t i = 0; i < normalised.length();) {
    const UChar32 c = normalised.char32At(i);
    if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0) kept.append(c);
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

std::string VerificationPass::valueKey(std::string_view text) {
  std::string key = foldedKey(std::string(text));
  return platform::text::graphemeCount(key) >= 3 ? key : std::string();
}

void VerificationPass::sortInReadingOrder(std::vector<Recognised>& words) {
  // Words that run another way are ordered where their text stands upright, after upright words.
  std::stable_sort(words.begin(), words.end(), [](const Recognised& a, const Recognised& b) {
    if (a.quarterTurns != b.quarterTurns) return a.quarterTurns < b.quarterTurns;
    const detect::Rect ra = detect::TextDirection::toReading(a.bounds, a.quarterTurns);
    const detect::Rect rb = detect::TextDirection::toReading(b.bounds, b.quarterTurns);
    if (ra.minY() != rb.minY()) return ra.minY() < rb.minY();
    return ra.minX() < rb.minX();
  });
}

}  // namespace calverin::kit
