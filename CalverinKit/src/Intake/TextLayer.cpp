#include <calverin/kit/Intake/TextLayer.h>

#include <calverin/detect/Coverage/CoverageMap.h>
#include <calverin/kit/Intake/PDFRasteriser.h>
#include <calverin/platform/PdfRenderer.h>
#include <calverin/platform/Text.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_map>

#include "Intake/ReadAhead.h"

#include <unicode/regex.h>

namespace calverin::kit {

namespace TextLayer {

detect::Rect normalise(double x, double y, double width, double height, double displayedWidth, double displayedHeight) {
  return {x / displayedWidth, y / displayedHeight, width / displayedWidth, height / displayedHeight};
}

detect::Rect normaliseUnrotated(double minX, double minY, double width, double height, double cropX, double cropY,
                                double cropWidth, double cropHeight, int rotation) {
  const double x = (minX - cropX) / cropWidth, w = width / cropWidth;
  const double h = height / cropHeight;
  const double yTop = 1 - (minY - cropY) / cropHeight - h;
  const double yBottom = 1 - yTop - h, xRight = 1 - x - w;
  int r = rotation % 360;
  if (r < 0) r += 360;
  switch (r / 90) {
    case 1:
      return {yBottom, x, h, w};
    case 2:
      return {xRight, yBottom, w, h};
    case 3:
      return {yTop, xRight, h, w};
    default:
      return {x, yTop, w, h};
  }
}

namespace {
// The renderer's word boxes run from the font's cap-height ascent to its descent (0.718 and 0.207
// em for Helvetica), which leaves accents on capitals and the lower part of descenders outside.
// A word's box takes the whole line instead, as the fonts' own line metrics give it (about 1.075
// and 0.299 em): grown by these parts of its height above and below the text.
constexpr double lineAbove = 0.386, lineBelow = 0.1;

// A box in the frame of the text running `quarterTurns` on the displayed page: `along` the
// line, and `across` it with "up" towards larger values.
struct InFrame {
  double along0, along1, across0, across1;
};

InFrame inFrame(double x, double y, double width, double height, int quarterTurns) {
  switch (quarterTurns) {
    case 1:  // up is to the right
      return {y, y + height, x, x + width};
    case 2:  // up is down
      return {-(x + width), -x, y, y + height};
    case 3:  // up is to the left
      return {-(y + height), -y, -(x + width), -x};
    default:
      return {x, x + width, -(y + height), -y};
  }
}

// Grows a displayed-page box across its text line by `above` and `below` (lengths on the page);
// `quarterTurns` is the way the word runs on the displayed page, which turns the text's "up" with it.
void takeWholeLine(double& x, double& y, double& width, double& height, int quarterTurns, double above, double below) {
  switch (quarterTurns) {
    case 1:
      x -= below, width += above + below;
      break;
    case 2:
      y -= below, height += above + below;
      break;
    case 3:
      x -= above, width += above + below;
      break;
    default:
      y -= above, height += above + below;
      break;
  }
}

// How far each word's box grows across its line: by the line's own metrics, but never into the
// glyphs of the words on the lines above and below it, which a box grown into them would black
// out though nobody chose to hide them. Where lines are set solid, the gap between them goes to
// the lower line: accents on its capitals rise well above its glyph box, while descenders reach
// little past the one above.
std::vector<std::pair<double, double>> growthAcrossLines(const std::vector<platform::PdfRenderer::Word>& words,
                                                         const std::vector<bool>& blank) {
  std::vector<std::pair<double, double>> growth(words.size(), {0.0, 0.0});
  std::vector<InFrame> frames(words.size());
  // Per direction, the words that can stop a growth, by the middle of their line.
  std::array<std::vector<std::size_t>, 4> byMiddle;
  std::array<double, 4> halfThickest{};
  const auto middle = [&](std::size_t k) { return (frames[k].across0 + frames[k].across1) / 2; };
  for (std::size_t k = 0; k < words.size(); ++k) {
    const auto& w = words[k];
    const int turns = w.rotation & 3;
    frames[k] = inFrame(w.x, w.y, w.width, w.height, turns);
    if (blank[k] || w.line >= 0 || !(w.width > 0) || !(w.height > 0)) continue;
    byMiddle[turns].push_back(k);
    halfThickest[turns] = std::max(halfThickest[turns], (frames[k].across1 - frames[k].across0) / 2);
  }
  for (auto& list : byMiddle)
    std::stable_sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) { return middle(a) < middle(b); });
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& w = words[i];
    if (w.line >= 0 || !(w.width > 0) || !(w.height > 0)) continue;
    const int turns = w.rotation & 3;
    const InFrame& f = frames[i];
    const double h = f.across1 - f.across0;
    double top = f.across1 + lineAbove * h, bottom = f.across0 - lineBelow * h;
    const auto& list = byMiddle[turns];
    const auto along = [&](const InFrame& g) { return std::min(f.along1, g.along1) > std::max(f.along0, g.along0); };
    // Lines above: the growth stops at their glyphs; a line whose glyphs lie beyond it cannot.
    for (auto it = std::upper_bound(list.begin(), list.end(), f.across1,
                                    [&](double v, std::size_t k) { return v < middle(k); });
         it != list.end() && middle(*it) - halfThickest[turns] < top; ++it) {
      const InFrame& g = frames[*it];
      if (along(g)) top = std::min(top, std::max(f.across1, g.across0));
    }
    // Lines below: the growth stops where theirs upwards would reach.
    const double reach = 1 + 2 * lineAbove;
    for (auto it = std::lower_bound(list.begin(), list.end(), f.across0,
                                    [&](std::size_t k, double v) { return middle(k) < v; });
         it != list.begin() && middle(*std::prev(it)) + reach * halfThickest[turns] > bottom;) {
      --it;
      const InFrame& g = frames[*it];
      if (along(g)) bottom = std::max(bottom, std::min(f.across0, g.across1 + lineAbove * (g.across1 - g.across0)));
    }
    growth[i] = {top - f.across1, f.across0 - bottom};
  }
  return growth;
}
}  // namespace

// Most words hold an ASCII character that is not white space; only the rest need ICU.
static bool isBlank(const std::string& text) {
  bool onlyAscii = true;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) {
      onlyAscii = false;
    } else if (b != ' ' && (b < '\t' || b > '\r')) {
      return false;
    }
  }
  if (onlyAscii) return true;
  const auto t = platform::text::toUtf16(text);
  for (int32_t i = 0; i < t.length(); ++i)
    if (!u_isUWhiteSpace(t.charAt(i))) return false;
  return true;
}

std::vector<TextLayerWord> words(const RenderableDocument& document, int index) {
  std::vector<TextLayerWord> out;
  const auto geometry = document.geometry(index);
  if (!geometry || !(geometry->cropWidth > 0) || !(geometry->cropHeight > 0)) return out;
  int r = geometry->rotation % 360;
  if (r < 0) r += 360;
  const bool swapped = (r / 90) % 2 == 1;
  const double displayedWidth = swapped ? geometry->cropHeight : geometry->cropWidth;
  const double displayedHeight = swapped ? geometry->cropWidth : geometry->cropHeight;
  // The renderer lays words out on the displayed page already (rotation applied, crop-box
  // relative, y downwards), which is exactly where the rotation table takes a box.
  document.checkContent(index);
  std::vector<platform::PdfRenderer::Word> raw = [&] {
    if (auto kept = ReadAhead::take(document.document(), index)) return std::move(*kept);
    return document.document().words(index);
  }();
  std::vector<bool> blank(raw.size());
  for (std::size_t k = 0; k < raw.size(); ++k) blank[k] = isBlank(raw[k].text);
  const std::vector<std::pair<double, double>> growth = growthAcrossLines(raw, blank);
  for (std::size_t k = 0; k < raw.size(); ++k) {
    auto& word = raw[k];
    if (!(word.width > 0) || !(word.height > 0)) continue;
    if (blank[k]) continue;
    // The word's own direction, not the page's: content may be drawn turned on any page.
    const int turns = word.rotation & 3;
    if (word.line >= 0) {
      // A slanted word's box holds its glyphs' boxes at the slant, each a line's height across it;
      // grown a little on every side for accents and descenders.
      const double m = 0.1 * std::min(word.width, word.height);
      word.x -= m, word.y -= m, word.width += 2 * m, word.height += 2 * m;
    } else {
      takeWholeLine(word.x, word.y, word.width, word.height, turns, growth[k].first, growth[k].second);
    }
    // Never past the displayed page.
    const double x0 = std::max(0.0, word.x), y0 = std::max(0.0, word.y);
    const double x1 = std::min(displayedWidth, word.x + word.width),
                 y1 = std::min(displayedHeight, word.y + word.height);
    if (!(x1 > x0) || !(y1 > y0)) continue;
    word.x = x0, word.y = y0, word.width = x1 - x0, word.height = y1 - y0;
    out.push_back({std::move(word.text),
                   normalise(word.x, word.y, word.width, word.height, displayedWidth, displayedHeight), turns,
                   word.line >= 0 ? word.angle : 0.0, word.line});
  }
  return out;
}

}  // namespace TextLayer

namespace ReadAhead {
namespace {
// Only the page-rendering actor touches this, so it needs no lock.
std::unordered_map<const platform::PdfRenderer*, std::unordered_map<int, std::vector<platform::PdfRenderer::Word>>>&
kept() {
  static auto* map = new std::unordered_map<const platform::PdfRenderer*,
                                            std::unordered_map<int, std::vector<platform::PdfRenderer::Word>>>();
  return *map;
}
}  // namespace

void keep(const platform::PdfRenderer& renderer, int index, std::vector<platform::PdfRenderer::Word> words) {
  kept()[&renderer][index] = std::move(words);
}

std::optional<std::vector<platform::PdfRenderer::Word>> take(const platform::PdfRenderer& renderer, int index) {
  auto document = kept().find(&renderer);
  if (document == kept().end()) return std::nullopt;
  auto page = document->second.find(index);
  if (page == document->second.end()) return std::nullopt;
  std::vector<platform::PdfRenderer::Word> words = std::move(page->second);
  document->second.erase(page);
  if (document->second.empty()) kept().erase(document);
  return words;
}

void forget(const platform::PdfRenderer& renderer) { kept().erase(&renderer); }

}  // namespace ReadAhead

namespace ScriptCoverage {

std::set<std::string> coveredScripts(const std::vector<std::string>& languages) {
  std::set<std::string> covered = detect::CoverageMap::scripts(languages);
  covered.insert("Latn");
  return covered;
}

std::size_t uncoveredCount(const std::vector<std::string>& texts, const std::vector<std::string>& languages) {
  std::string pattern = "[\\p{L}&&[^";
  for (const auto& code : coveredScripts(languages)) pattern += "\\p{sc=" + code + "}";
  pattern += "]]";
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse;
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(platform::text::toUtf16(pattern), 0, parse, status));
  if (U_FAILURE(status) || !compiled) return 0;
  std::size_t count = 0;
  for (const auto& text : texts) {
    const icu::UnicodeString u = platform::text::toUtf16(text);
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(u, status));
    if (U_SUCCESS(status) && matcher->find()) ++count;
  }
  return count;
}

}  // namespace ScriptCoverage

}  // namespace calverin::kit
