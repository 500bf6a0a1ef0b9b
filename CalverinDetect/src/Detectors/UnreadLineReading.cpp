// Lines the first reading saw but could not read, read again in their own direction: a line set
// at a slant or upside down reads as nothing or as junk upright, and plainly along its own way.
#include <algorithm>
#include <cmath>

#include <calverin/platform/vision/ImageOps.h>

#include "Support/DetectLog.h"
#include "Normalization/TextSupport.h"
#include "calverin/detect/Coverage/CoverageMap.h"
#include "calverin/detect/Coverage/LineDirection.h"
#include "calverin/detect/Detectors/VisionDetector.h"

namespace calverin::detect {

namespace {

// A line read along its own direction, its boxes on the page: each character's box is the upright
// box on the page that holds it. Normalised, origin at the bottom left, as the bounds resolver
// expects of a recogniser.
class PlacedReading final : public RecognizedText {
public:
  PlacedReading(platform::RecognizedLine line, double width, double height)
      : line_(std::move(line)), width_(width), height_(height) {}
  const std::string& string() const override { return line_.text; }
  std::optional<Rect> boundingBox(CharRange range) const override {
    auto box = line_.boundingBox(range.start, range.end);
    if (!box || !(width_ > 0) || !(height_ > 0)) return std::nullopt;
    return Rect{box->x / width_, 1.0 - (box->y + box->height) / height_, box->width / width_, box->height / height_};
  }

private:
  platform::RecognizedLine line_;
  double width_, height_;
};

// Lines this close together (in glyph heights) are one area: a slanted line's glyphs are grouped
// into short upright pieces, one above the other.
constexpr double kJoin = 0.6;
// A reading's line counts from this confidence on, as a line read in another direction does.
constexpr float kLineKept = 0.6f;
// Glyphs a reading must account for before its area counts as read.
constexpr double kAccounted = 0.6;
// Within this many degrees of straight or of on end, an area is read in quarter turns.
constexpr double kStraight = 5;
// Areas that look like text read along their direction, at most.
constexpr std::size_t kMostAreas = 12;
// Darker than this (0…255) is ink, for the share of ink in a glyph's box.
constexpr int kInk = 140;

struct Area {
  platform::PixelBox box;
  std::vector<std::size_t> lines;
};

bool intersects(const platform::PixelBox& a, const platform::PixelBox& b) {
  return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

platform::PixelBox grownBy(const platform::PixelBox& b, double d) {
  return {b.x - d, b.y - d, b.width + 2 * d, b.height + 2 * d};
}

bool holdsCentre(const platform::PixelBox& area, const platform::PixelBox& b) {
  const double x = b.x + b.width / 2, y = b.y + b.height / 2;
  return x >= area.x && x <= area.maxX() && y >= area.y && y <= area.maxY();
}

double inkShare(const platform::Image& grey, const platform::PixelBox& b) {
  const int x0 = std::max(0, static_cast<int>(std::floor(b.x))), y0 = std::max(0, static_cast<int>(std::floor(b.y)));
  const int x1 = std::min(grey.width(), static_cast<int>(std::ceil(b.maxX())));
  const int y1 = std::min(grey.height(), static_cast<int>(std::ceil(b.maxY())));
  if (x1 <= x0 || y1 <= y0) return 0;
  std::int64_t dark = 0;
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* row = grey.row(y);
    for (int x = x0; x < x1; ++x) dark += row[x] < kInk ? 1 : 0;
  }
  return static_cast<double>(dark) / (static_cast<double>(x1 - x0) * (y1 - y0));
}

int letterCount(const std::string& text) { return CoverageMap::expectedGlyphs(text); }

}  // namespace

VisionDetector::AlongReading VisionDetector::readAlong(const std::vector<UnreadLine>& lines,
                                                       const std::vector<Rect>& glyphs, const PageImage& image,
                                                       const EngineConfiguration& configuration) const {
  AlongReading out;
  const double W = image.width(), H = image.height();
  if (lines.empty() || image.empty() || !services_.recognizer) return out;
  auto pixels = [&](const Rect& r) {
    const Rect s = r.standardized();
    return platform::PixelBox{s.x * W, s.y * H, s.width * W, s.height * H};
  };

  // Areas: the unread lines, those that lie together joined.
  std::vector<Area> areas;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].runs.empty()) continue;
    Rect u = lines[i].runs.front();
    for (const auto& r : lines[i].runs) u = u.united(r);
    areas.push_back({pixels(u), {i}});
  }
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t a = 0; a < areas.size() && !joined; ++a) {
      for (std::size_t b = a + 1; b < areas.size() && !joined; ++b) {
        const double reach = kJoin * std::min({areas[a].box.height, areas[b].box.height, 200.0});
        if (!intersects(grownBy(areas[a].box, reach), areas[b].box)) continue;
        areas[a].box = areas[a].box.united(areas[b].box);
        areas[a].lines.insert(areas[a].lines.end(), areas[b].lines.begin(), areas[b].lines.end());
        areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(b));
        joined = true;
      }
    }
  }

  std::vector<platform::PixelBox> page;
  for (const auto& g : glyphs) page.push_back(pixels(g));
  platform::Image grey;
  try {
    grey = image.format() == platform::Image::Format::gray8 ? platform::Image(image)
                                                            : platform::imageops::pictureGrey(image);
  } catch (const std::exception&) {
    return out;
  }
  auto passes = languagePasses(configuration);
  auto request =
      makeTextRequest(passes.empty() ? RecognitionLanguageResolver::Pass{"en-US"} : passes.front(), false, true);
  request.singleBlock = true;

  // Every area's ink is judged, which costs no reading: ink that is no text (a rule, a logo) is
  // never left counted as a line that could not be read because the readings ran out. Only the
  // areas that look like text are read, a few at most.
  struct Held {
    const Area* area;
    std::vector<platform::PixelBox> own;
    std::vector<Rect> boxes;
  };
  std::vector<Held> toRead;
  for (const auto& area : areas) {
    Held held{&area, {}, {}};
    std::vector<LineDirection::Glyph> inked;
    for (const auto& g : page) {
      if (!holdsCentre(area.box, g)) continue;
      held.own.push_back(g);
      held.boxes.push_back(Rect{g.x, g.y, g.width, g.height});
      inked.push_back({Rect{g.x, g.y, g.width, g.height}, inkShare(grey, g)});
    }
    if (!LineDirection::looksLikeText(inked)) {
      out.notText.insert(out.notText.end(), area.lines.begin(), area.lines.end());
      continue;
    }
    if (toRead.size() < kMostAreas) toRead.push_back(std::move(held));
  }

  for (const auto& [areaOf, own, boxes] : toRead) {
    const Area& area = *areaOf;
    const std::optional<double> angle = LineDirection::angleOf(boxes);
    if (!angle) continue;
    std::vector<double> sides;
    for (const auto& g : own) sides.push_back(std::min(g.width, g.height));
    std::nth_element(sides.begin(), sides.begin() + static_cast<std::ptrdiff_t>(sides.size() / 2), sides.end());
    const double glyph = std::max(4.0, sides[sides.size() / 2]);
    const platform::PixelBox grown = grownBy(area.box, glyph);
    const double x0 = std::max(0.0, std::floor(grown.x)), y0 = std::max(0.0, std::floor(grown.y));
    const double x1 = std::min(W, std::ceil(grown.maxX())), y1 = std::min(H, std::ceil(grown.maxY()));
    if (x1 - x0 < 2 || y1 - y0 < 2) continue;
    platform::Image cut;
    // Small print is read enlarged, as the recogniser reads letters some thirty pixels high best.
    const double scale = std::clamp(32.0 / glyph, 1.0, 3.0);
    try {
      cut = platform::imageops::cropped(grey, {x0, y0, x1 - x0, y1 - y0});
      if (scale > 1)
        cut = platform::imageops::resized(cut, std::max(1, static_cast<int>(std::lround(cut.width() * scale))),
                                          std::max(1, static_cast<int>(std::lround(cut.height() * scale))));
    } catch (const std::exception&) {
      continue;
    }

    // Both ways along the direction: the glyph boxes cannot tell a line from the same line
    // turned half round.
    struct Way {
      double slant = 0;  // degrees the cut-out is turned straight by
      int turns = 0;     // or quarter turns, for straight text and text on end
    };
    std::vector<Way> ways;
    const double off = std::abs(*angle - 90.0 * std::round(*angle / 90.0));
    if (off < kStraight && std::abs(*angle) < 45) {
      ways = {{0, 0}, {0, 2}};
    } else if (off < kStraight) {
      ways = {{0, 1}, {0, 3}};
    } else {
      ways = {{*angle, 0}, {*angle > 0 ? *angle - 180 : *angle + 180, 0}};
    }
    std::vector<platform::RecognitionResult> readings;
    bool failed = false;
    for (const auto& way : ways) {
      try {
        readings.push_back(way.slant != 0 ? platform::recognizeSlanted(*services_.recognizer, cut, request, way.slant)
                                          : platform::recognizeTurned(*services_.recognizer, cut, request, way.turns));
      } catch (const std::exception& e) {
        failed = true;
        log::error("VisionDetector", std::string("Reading an unread line along its direction failed: ") + e.what());
        readings.emplace_back();
      }
    }
    if (failed) ++out.failures;
    // The surer reading: its lines' confidence weighted by what they read.
    auto score = [](const platform::RecognitionResult& r) {
      double s = 0;
      for (const auto& line : r.lines) s += line.confidence * letterCount(line.text);
      return s;
    };
    std::size_t best = 0;
    for (std::size_t k = 1; k < readings.size(); ++k)
      if (score(readings[k]) > score(readings[best])) best = k;

    std::vector<platform::PixelBox> readBoxes;
    int readLetters = 0;
    for (auto line : readings[best].lines) {
      if (line.confidence < kLineKept || letterCount(line.text) == 0) continue;
      // Onto the page: out of the enlarged cut-out, and moved to where it was cut.
      auto place = [&](platform::PixelBox& b) {
        b = platform::PixelBox{x0 + b.x / scale, y0 + b.y / scale, b.width / scale, b.height / scale};
      };
      place(line.box);
      for (auto& c : line.characterBoxes) place(c);
      if (!holdsCentre(area.box, line.box)) continue;  // a neighbour's line caught in the margin
      line.quarterTurns = ways[best].turns;
      const std::string text = line.text;
      const Rect bounds{line.box.x / W, line.box.y / H, line.box.width / W, line.box.height / H};
      const double slant = ways[best].slant;
      // The words, each the upright box that holds it.
      const icu::UnicodeString text16 = text::u16(text);
      const auto graphemes = text::graphemeBounds(text16);
      const int count = graphemes.empty() ? 0 : static_cast<int>(graphemes.size()) - 1;
      for (int k = 0; k < count;) {
        while (k < count && text::isWhitespace(text16.char32At(graphemes[static_cast<std::size_t>(k)]))) ++k;
        const int start = k;
        while (k < count && !text::isWhitespace(text16.char32At(graphemes[static_cast<std::size_t>(k)]))) ++k;
        if (k == start) break;
        const auto box = line.boundingBox(start, k);
        if (!box) continue;
        OCRTextRegion word(
            platform::Uuid::random(),
            text::u8(text16, graphemes[static_cast<std::size_t>(start)], graphemes[static_cast<std::size_t>(k)]),
            Rect{box->x / W, box->y / H, box->width / W, box->height / H}, ways[best].turns);
        word.slant = slant;
        out.words.push_back(std::move(word));
      }
      readBoxes.push_back(line.box);
      readLetters += letterCount(text);
      out.blocks.emplace_back(text, normalisedForm(text), std::vector<std::string>{}, false, std::vector<std::string>{},
                              bounds, line.confidence, ways[best].turns);
      out.readings.push_back(std::make_shared<PlacedReading>(std::move(line), W, H));
    }
    // Read when the kept lines hold letters for most glyphs and lie over most of them.
    const auto covered = std::count_if(own.begin(), own.end(), [&](const platform::PixelBox& g) {
      return std::any_of(readBoxes.begin(), readBoxes.end(),
                         [&](const platform::PixelBox& b) { return holdsCentre(grownBy(b, glyph / 2), g); });
    });
    const double n = static_cast<double>(own.size());
    if (readLetters >= kAccounted * n && static_cast<double>(covered) >= kAccounted * n)
      out.readLines.insert(out.readLines.end(), area.lines.begin(), area.lines.end());
  }
  std::sort(out.readLines.begin(), out.readLines.end());
  std::sort(out.notText.begin(), out.notText.end());
  return out;
}

}  // namespace calverin::detect
