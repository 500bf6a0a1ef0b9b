// Reading text that runs up, down or upside down on a page: the page is turned until the text
// stands upright, read, and what was read is turned back onto the page.
#include <calverin/platform/vision/ImageOps.h>
#include <calverin/platform/vision/TextRecognizer.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

#include <opencv2/imgproc.hpp>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>

#include "OpenCVSupport.h"
#include <unicode/unistr.h>

namespace calverin::platform {

namespace {

double area(const PixelBox& b) { return std::max(0.0, b.width) * std::max(0.0, b.height); }

double shared(const PixelBox& a, const PixelBox& b) {
  const double w = std::min(a.maxX(), b.maxX()) - std::max(a.x, b.x);
  const double h = std::min(a.maxY(), b.maxY()) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

int letters(const std::string& text) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  int n = 0;
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
    if (u_isalpha(u.char32At(i))) ++n;
  return n;
}

bool hiddenBy(const PixelBox& box, const std::vector<PixelBox>& ignored) {
  double hidden = 0;
  for (const auto& f : ignored) hidden += shared(box, f);
  return area(box) > 0 && hidden >= 0.5 * area(box);
}

// Where each user-perceived character of `u` starts: one for each character box of a line.
std::vector<int32_t> characterStarts(const icu::UnicodeString& u) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return {};
  it->setText(u);
  std::vector<int32_t> starts;
  for (int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
    starts.push_back(start);
  return starts;
}

struct Outside {
  float confidence = 1;
  int letters = 0;
};

// A line's reading without the characters lying in `ignored`, rated as the recogniser rates a line
// (a word by its least certain character, the line by the mean of its words); nothing when none of
// them lies there, or when the characters cannot be told apart.
std::optional<Outside> outsideFills(const RecognizedLine& line, const std::vector<PixelBox>& ignored) {
  const std::size_t n = line.characterBoxes.size();
  if (ignored.empty() || n == 0 || line.characterConfidences.size() != n) return std::nullopt;
  std::vector<bool> hidden(n, false);
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    hidden[i] = line.characterConfidences[i] >= 0 && hiddenBy(line.characterBoxes[i], ignored);
    any = any || hidden[i];
  }
  if (!any) return std::nullopt;
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(line.text);
  const std::vector<int32_t> starts = characterStarts(u);
  if (starts.size() != n) return std::nullopt;
  Outside out;
  double sum = 0;
  int words = 0;
  float least = 1;
  bool inWord = false;  // a character of the current word lies outside the fills
  const auto endWord = [&] {
    if (inWord) sum += least, ++words;
    least = 1, inWord = false;
  };
  for (std::size_t i = 0; i < n; ++i) {
    const float c = line.characterConfidences[i];
    if (c < 0) {
      endWord();
      continue;
    }
    if (hidden[i]) continue;
    least = std::min(least, c), inWord = true;
    if (u_isalpha(u.char32At(starts[i]))) ++out.letters;
  }
  endWord();
  if (words > 0) out.confidence = static_cast<float>(sum / words);
  return out;
}

// Letters folded to lower case: how a reading and a text layer are compared.
std::u32string foldedLetters(const icu::UnicodeString& u) {
  std::u32string out;
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    const UChar32 c = u.char32At(i);
    if (u_isalpha(c)) out.push_back(static_cast<char32_t>(u_tolower(c)));
  }
  return out;
}

// Read as printed, allowing the recogniser a misread letter in four (an accent, "rn" for "m").
bool readAsPrinted(const std::u32string& read, const std::u32string& printed) {
  const std::size_t allowed = std::max<std::size_t>(1, std::min(read.size(), printed.size()) / 4);
  if (read.size() > printed.size() + allowed || printed.size() > read.size() + allowed) return false;
  std::vector<std::size_t> row(printed.size() + 1), next(printed.size() + 1);
  for (std::size_t j = 0; j <= printed.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= read.size(); ++i) {
    next[0] = i;
    for (std::size_t j = 1; j <= printed.size(); ++j)
      next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (read[i - 1] == printed[j - 1] ? 0 : 1)});
    std::swap(row, next);
  }
  return row[printed.size()] <= allowed;
}

// Whether every word a poorly read line reads is upright text the text layer prints there: a word
// of three letters or more read as the printed word (or run of words) under it, or letters read
// from printed dots and figures (a dot leader reads as "eeee"); a shorter word where anything is
// printed. A word over printed letters it does not read, or over nothing printed, may be text that
// runs another way, and so may a line whose characters cannot be told apart. Words lying in the
// fills are left out.
bool printedUprightThere(const RecognizedLine& line, const std::vector<UprightWord>& printed,
                         const std::vector<PixelBox>& ignored) {
  const std::size_t n = line.characterBoxes.size();
  if (printed.empty() || n == 0) return false;
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(line.text);
  const std::vector<int32_t> starts = characterStarts(u);
  if (starts.size() != n) return false;
  bool anyWord = false;
  std::size_t i = 0;
  while (i < n) {
    if (u_isUWhiteSpace(u.char32At(starts[i]))) {
      ++i;
      continue;
    }
    const std::size_t from = i;
    std::size_t hidden = 0;
    for (; i < n && !u_isUWhiteSpace(u.char32At(starts[i])); ++i)
      if (hiddenBy(line.characterBoxes[i], ignored)) ++hidden;
    const PixelBox box = *line.boundingBox(static_cast<int>(from), static_cast<int>(i));
    if (2 * hidden >= i - from) continue;
    const int32_t end = i < n ? starts[i] : u.length();
    const std::u32string read = foldedLetters(u.tempSubStringBetween(starts[from], end));
    if (read.empty()) continue;
    std::vector<const UprightWord*> under;
    for (const auto& word : printed)
      if (shared(box, word.box) > 0) under.push_back(&word);
    if (under.empty()) return false;
    anyWord = true;
    if (read.size() < 3) continue;
    std::sort(under.begin(), under.end(),
              [](const UprightWord* a, const UprightWord* b) { return a->box.x < b->box.x; });
    std::u32string run;
    bool agrees = false, lettersPrinted = false;
    for (const UprightWord* word : under) {
      const std::u32string p = foldedLetters(icu::UnicodeString::fromUTF8(word->text));
      lettersPrinted = lettersPrinted || !p.empty();
      agrees = agrees || (!p.empty() && readAsPrinted(read, p));
      run += p;
    }
    if (lettersPrinted && !agrees && !readAsPrinted(read, run)) return false;
  }
  return anyWord;
}

// Printed lines read the right way round come back at 0.75 or more even from noisy scans; a line
// of several letters below this was most likely read the wrong way round.
constexpr float kTurnedConfidence = 0.7f;
constexpr int kTurnedLetters = 4;
// A reading in another direction adds a line only where it reads it with some confidence: what it
// makes of text that runs another way again is as poor as the upright reading's guess.
constexpr float kTurnedLineKept = 0.6f;

}  // namespace

RecognitionResult recognizeTurned(const TextRecognizer& recognizer, const Image& image,
                                  const RecognitionRequest& request, int quarterTurns) {
  const int turns = ((quarterTurns % 4) + 4) % 4;
  if (turns == 0) return recognizer.recognize(image, request);
  RecognitionResult result = recognizer.recognize(imageops::turnedBack(image, turns), request);
  const double w = image.width(), h = image.height();
  for (auto& line : result.lines) {
    line.box = line.box.turnedBack(turns, w, h);
    for (auto& c : line.characterBoxes) c = c.turnedBack(turns, w, h);
    line.quarterTurns = turns;
  }
  return result;
}

bool showsTurnedText(const RecognitionResult& upright, const std::vector<PixelBox>& ignored,
                     const std::vector<UprightWord>& printedUpright) {
  return std::any_of(upright.lines.begin(), upright.lines.end(), [&](const RecognizedLine& line) {
    if (!line.onEnd && !(line.confidence < kTurnedConfidence && letters(line.text) >= kTurnedLetters)) return false;
    if (hiddenBy(line.box, ignored)) return false;
    if (line.onEnd) return true;
    // Black boxes inside a line read as stray letters and pull its confidence down: only what it
    // reads outside them tells which way its text runs.
    if (const auto outside = outsideFills(line, ignored))
      if (!(outside->confidence < kTurnedConfidence && outside->letters >= kTurnedLetters)) return false;
    // Only where the reading agrees with the text layer: a layer that does not match the pixels
    // (a scan read upside down by another program) proves nothing.
    return !printedUprightThere(line, printedUpright, ignored);
  });
}

RecognitionResult merged(const std::vector<RecognitionResult>& readings) {
  std::vector<const RecognizedLine*> lines;
  for (const auto& reading : readings)
    for (const auto& line : reading.lines)
      if (!line.onEnd && (line.quarterTurns == 0 || line.confidence >= kTurnedLineKept)) lines.push_back(&line);
  RecognitionResult out;
  for (const RecognizedLine* line : lines) {
    const double own = area(line->box);
    double covered = 0;
    for (const RecognizedLine* other : lines) {
      if (other->quarterTurns == line->quarterTurns || !(other->confidence > line->confidence)) continue;
      covered += shared(line->box, other->box);
    }
    if (own > 0 && covered >= 0.25 * own) continue;
    out.lines.push_back(*line);
  }
  return out;
}

PixelBox StraightenedImage::onOriginal(const PixelBox& b) const {
  double x0 = width, y0 = height, x1 = 0, y1 = 0;
  for (const auto& [px, py] : {std::pair{b.x, b.y}, {b.maxX(), b.y}, {b.x, b.maxY()}, {b.maxX(), b.maxY()}}) {
    const double x = back[0] * px + back[1] * py + back[2], y = back[3] * px + back[4] * py + back[5];
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  x0 = std::clamp(x0, 0.0, width), x1 = std::clamp(x1, 0.0, width);
  y0 = std::clamp(y0, 0.0, height), y1 = std::clamp(y1, 0.0, height);
  return PixelBox{x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

StraightenedImage straightened(const Image& image, double degrees) {
  StraightenedImage out;
  const double w = image.width(), h = image.height();
  out.width = w, out.height = h;
  const double radians = degrees * std::numbers::pi / 180.0;
  const double c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
  const int W = static_cast<int>(std::ceil(w * c + h * s)), H = static_cast<int>(std::ceil(w * s + h * c));
  // OpenCV turns anticlockwise for a positive angle; the page is turned clockwise, about its
  // centre, then moved to the middle of the larger canvas.
  cv::Mat turn =
      cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(w / 2), static_cast<float>(h / 2)), -degrees, 1.0);
  turn.at<double>(0, 2) += W / 2.0 - w / 2;
  turn.at<double>(1, 2) += H / 2.0 - h / 2;
  // Every pixel of the canvas is written, white where the page does not reach.
  out.image = Image::forOverwrite(W, H, image.format());
  cv::Mat target = cvsupport::view(out.image);
  cv::warpAffine(cvsupport::view(image), target, turn, target.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                 cv::Scalar(255, 255, 255, 255));
  cvsupport::checkWritten(target, out.image);
  cv::Mat back;
  cv::invertAffineTransform(turn, back);
  for (int k = 0; k < 6; ++k) out.back[k] = back.at<double>(k / 3, k % 3);
  return out;
}

RecognitionResult recognizeSlanted(const TextRecognizer& recognizer, const Image& image,
                                   const RecognitionRequest& request, double degrees) {
  if (image.empty()) return recognizer.recognize(image, request);
  const StraightenedImage straight = straightened(image, degrees);
  RecognitionResult result = recognizer.recognize(straight.image, request);
  for (auto& line : result.lines) {
    line.box = straight.onOriginal(line.box);
    for (auto& box : line.characterBoxes) box = straight.onOriginal(box);
  }
  return result;
}

std::optional<double> slantOfText(const Image& image, const std::vector<PixelBox>& ignored) {
  if (image.empty()) return std::nullopt;
  // A small copy is enough to see lines by, and keeps the search to a few milliseconds.
  const double scale = std::min(1.0, 1000.0 / std::max(image.width(), image.height()));
  cv::Mat grey = cvsupport::grey(image), small, ink;
  cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_AREA);
  cv::threshold(small, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  for (const auto& box : ignored) {
    const cv::Rect r(static_cast<int>(std::floor(box.x * scale)) - 1, static_cast<int>(std::floor(box.y * scale)) - 1,
                     static_cast<int>(std::ceil(box.width * scale)) + 3,
                     static_cast<int>(std::ceil(box.height * scale)) + 3);
    ink(r & cv::Rect(0, 0, ink.cols, ink.rows)).setTo(0);
  }
  std::vector<cv::Point> points;
  cv::findNonZero(ink, points);
  // Mostly dark: a photograph or a fill, not lines of text.
  if (points.size() < 200 || points.size() > ink.total() / 3) return std::nullopt;
  const std::size_t step = std::max<std::size_t>(1, points.size() / 30000);
  const double reach = std::hypot(ink.cols, ink.rows);
  std::vector<double> rows(static_cast<std::size_t>(2 * reach) + 2);
  // How sharply the ink falls into rows across `degrees`: the sum of squared row counts.
  auto sharpness = [&](double degrees) {
    const double a = degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    std::fill(rows.begin(), rows.end(), 0.0);
    for (std::size_t i = 0; i < points.size(); i += step) {
      const double across = points[i].y * c + points[i].x * s + reach;
      rows[static_cast<std::size_t>(across)] += 1;
    }
    double sum = 0;
    for (const double n : rows) sum += n * n;
    return sum;
  };
  double best = 0, bestScore = -1;
  for (int d = -88; d <= 90; d += 2) {
    const double score = sharpness(d);
    if (score > bestScore) best = d, bestScore = score;
  }
  for (double d = best - 1.5; d <= best + 1.5; d += 0.25) {
    const double score = sharpness(d);
    if (score > bestScore) best = d, bestScore = score;
  }
  // Within a few degrees of straight or of on end, the recogniser reads the lines as they are.
  const double off = std::abs(best - 90.0 * std::round(best / 90.0));
  if (off < 4.0) return std::nullopt;
  // The lines must stand out clearly against the straight reading, or it is no text at a slant.
  const double straight = std::max(sharpness(0), sharpness(90));
  if (!(bestScore >= 1.5 * straight)) return std::nullopt;
  return best;
}

std::vector<RecognitionResult> oneAfterAnother(const std::vector<std::function<RecognitionResult()>>& readings) {
  std::vector<RecognitionResult> results;
  results.reserve(readings.size());
  for (const auto& reading : readings) results.push_back(reading());
  return results;
}

std::vector<PixelBox> windowsAround(const std::vector<PixelBox>& boxes, int width, int height) {
  std::vector<PixelBox> windows;
  for (const auto& box : boxes) {
    if (!(box.width > 0 && box.height > 0)) continue;
    // Text that runs another way crosses the box: its letters beside the box are read with it.
    const double grow = std::max(box.width, box.height);
    const double x0 = std::clamp(std::floor(box.x - grow), 0.0, static_cast<double>(width));
    const double y0 = std::clamp(std::floor(box.y - grow), 0.0, static_cast<double>(height));
    const double x1 = std::clamp(std::ceil(box.maxX() + grow), 0.0, static_cast<double>(width));
    const double y1 = std::clamp(std::ceil(box.maxY() + grow), 0.0, static_cast<double>(height));
    if (x1 > x0 && y1 > y0) windows.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  // Overlapping windows are read as one: a line read in two would be read twice, or cut.
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < windows.size() && !joined; ++i)
      for (std::size_t j = i + 1; j < windows.size() && !joined; ++j)
        if (shared(windows[i], windows[j]) > 0) {
          windows[i] = windows[i].united(windows[j]);
          windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(j));
          joined = true;
        }
  }
  std::sort(windows.begin(), windows.end(),
            [](const PixelBox& a, const PixelBox& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  return windows;
}

namespace {

// `image` read turned only in `windows`, what was read placed back on the whole image.
RecognitionResult recognizeTurnedIn(const TextRecognizer& recognizer, const Image& image,
                                    const RecognitionRequest& request, int quarterTurns,
                                    const std::vector<PixelBox>& windows) {
  RecognitionResult out;
  const int bytes = Image::bytesPerPixel(image.format());
  for (const auto& window : windows) {
    const int x = static_cast<int>(window.x), y = static_cast<int>(window.y);
    const int w = static_cast<int>(window.width), h = static_cast<int>(window.height);
    Image part = Image::forOverwrite(w, h, image.format());
    for (int row = 0; row < h; ++row)
      std::copy_n(image.row(y + row) + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes),
                  static_cast<std::size_t>(w) * static_cast<std::size_t>(bytes), part.row(row));
    for (auto& line : recognizeTurned(recognizer, part, request, quarterTurns).lines) {
      line.box.x += x, line.box.y += y;
      for (auto& c : line.characterBoxes) c.x += x, c.y += y;
      out.lines.push_back(std::move(line));
    }
  }
  return out;
}

}  // namespace

EveryWayReading recognizeEveryWay(const TextRecognizer& recognizer, const Image& colour,
                                  const RecognitionRequest& request, const std::vector<int>& alsoTurns,
                                  const std::vector<PixelBox>& ignored, const std::vector<BesideReading>& beside,
                                  const ReadingRunner& run, const std::vector<UprightWord>& printedUpright,
                                  const std::vector<int>& nearIgnoredOnly) {
  const ReadingRunner& runAll = run ? run : ReadingRunner(oneAfterAnother);
  // Converted once for every direction, and turned in the smaller form: conversion and turning
  // commute pixel for pixel, so each reading is the one the image itself would give.
  const std::optional<Image::Format> form = recognizer.readsAs();
  const Image converted = form && *form != colour.format() && !colour.empty() ? colour.converted(*form) : Image();
  const Image& image = converted.empty() ? colour : converted;
  std::vector<std::function<RecognitionResult()>> first{[&] { return recognizer.recognize(image, request); }};
  for (const auto& reading : beside) first.push_back([&colour, r = &reading] { return (*r)(colour); });
  std::vector<RecognitionResult> read = runAll(first);
  EveryWayReading out;
  out.beside.assign(std::make_move_iterator(read.begin() + 1), std::make_move_iterator(read.end()));
  std::vector<int> turns;
  if (showsTurnedText(read.front(), ignored, printedUpright)) {
    turns = {1, 2, 3};
  } else {
    for (int t : alsoTurns) {
      t = ((t % 4) + 4) % 4;
      if (t != 0 && std::find(turns.begin(), turns.end(), t) == turns.end()) turns.push_back(t);
    }
    std::sort(turns.begin(), turns.end());
  }
  if (turns.empty()) {
    out.merged = std::move(read.front());
    return out;
  }
  std::vector<std::function<RecognitionResult()>> turned;
  std::vector<PixelBox> windows;
  for (const int t : turns) {
    const bool near =
        std::any_of(nearIgnoredOnly.begin(), nearIgnoredOnly.end(), [t](int n) { return ((n % 4) + 4) % 4 == t; });
    if (!near) {
      out.turnsRead.push_back(t);
      turned.push_back([&, t] { return recognizeTurned(recognizer, image, request, t); });
      continue;
    }
    if (windows.empty()) windows = windowsAround(ignored, image.width(), image.height());
    if (!windows.empty())
      turned.push_back([&, t] { return recognizeTurnedIn(recognizer, image, request, t, windows); });
  }
  std::vector<RecognitionResult> readings{std::move(read.front())};
  for (auto& reading : runAll(turned)) readings.push_back(std::move(reading));
  out.merged = merged(readings);
  return out;
}

RecognitionResult recognizeEveryWay(const TextRecognizer& recognizer, const Image& image,
                                    const RecognitionRequest& request, const std::vector<int>& alsoTurns,
                                    const std::vector<PixelBox>& ignored,
                                    const std::vector<UprightWord>& printedUpright) {
  return recognizeEveryWay(recognizer, image, request, alsoTurns, ignored, {}, {}, printedUpright).merged;
}

}  // namespace calverin::platform
