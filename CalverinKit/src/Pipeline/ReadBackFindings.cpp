#include <calverin/kit/Pipeline/ReadBackFindings.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/detect/Models/AnalysisOptions.h>
#include <calverin/detect/Models/EngineConfiguration.h>
#include <calverin/detect/Models/TextDirection.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/TextLayer.h>

namespace calverin::kit {

namespace {

// The deterministic detectors alone: what they find has a shape (an address, an account, a
// number), whatever the page is about; names and places are the decided values' business.
const detect::MurkveilEngine& detectors() {
  static const auto* engine = new detect::MurkveilEngine(detect::EngineConfiguration::tier1Only());
  return *engine;
}

struct Line {
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // byte range of each word in text
  std::vector<std::size_t> words;
  bool downRows = false;  // read down the page through two upright rows or more
};

// Whether the words of a line read turned run down through two upright rows of words or more: a
// column of a table's figures, one figure of each row.
bool runsDownRows(std::span<const VerificationPass::Recognised> words, const std::vector<std::size_t>& line) {
  if (line.empty()) return false;
  detect::Rect b = words[line.front()].bounds.standardized();
  for (const std::size_t i : line) b = b.united(words[i].bounds.standardized());
  std::vector<detect::Rect> crossed;
  for (const auto& w : words) {
    if (w.quarterTurns != 0 || w.slant != 0) continue;
    const detect::Rect u = w.bounds.standardized();
    if (u.minX() <= b.midX() && b.midX() <= u.maxX() && u.maxY() > b.minY() && u.minY() < b.maxY())
      crossed.push_back(u);
  }
  std::sort(crossed.begin(), crossed.end(),
            [](const detect::Rect& a, const detect::Rect& c) { return a.midY() < c.midY(); });
  int rows = crossed.empty() ? 0 : 1;
  for (std::size_t k = 1; k < crossed.size(); ++k)
    if (crossed[k].midY() - crossed[k - 1].midY() > 0.5 * std::min(crossed[k].height, crossed[k - 1].height)) ++rows;
  return rows >= 2;
}

// Glyphs of a word: its characters but for spaces.
std::size_t glyphsOf(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != ' ') ++n;
  return n;
}

// Whether a recognised word is a row of marks read as figures or letters (leader dots read as
// "2.0.0.0..."): its ink is lower than half the words beside it on its line, and far lower than
// the glyphs it was read as are wide, as no letter or figure is. Measured in page pixels across
// and along its reading; a word with nothing beside it on its line is taken as read.
bool marksReadAsGlyphs(std::span<const VerificationPass::Recognised> words, std::size_t i, double aspect) {
  const auto& w = words[i];
  const bool onEnd = w.quarterTurns % 2 != 0;
  const detect::Rect b = w.bounds.standardized();
  const double along = onEnd ? b.height * aspect : b.width, across = onEnd ? b.width : b.height * aspect;
  const std::size_t glyphs = glyphsOf(w.text);
  if (!(across > 0) || glyphs == 0 || along / static_cast<double>(glyphs) <= 1.5 * across) return false;
  std::vector<double> beside;
  for (std::size_t j = 0; j < words.size(); ++j) {
    const auto& o = words[j];
    if (j == i || o.quarterTurns != w.quarterTurns || o.slant != w.slant) continue;
    if (VerificationPass::matchKey(o.text).empty()) continue;
    const detect::Rect u = o.bounds.standardized();
    const bool sameLine =
        onEnd ? (u.minX() <= b.midX() && b.midX() <= u.maxX()) : (u.minY() <= b.midY() && b.midY() <= u.maxY());
    if (sameLine) beside.push_back(onEnd ? u.width : u.height * aspect);
  }
  if (beside.empty()) return false;
  std::nth_element(beside.begin(), beside.begin() + static_cast<std::ptrdiff_t>(beside.size() / 2), beside.end());
  return across < 0.5 * beside[beside.size() / 2];
}

bool inside(const detect::Rect& word, const ApprovedRegion& region, double threshold, double dilation,
            double maximumDilation) {
  const double area = word.width * word.height;
  if (!(area > 0)) return false;
  const detect::Rect r = region.bounds.standardized();
  const double d = std::min(maximumDilation, dilation * r.height);
  const auto cut = word.intersection({r.x - d, r.y - d, r.width + 2 * d, r.height + 2 * d});
  return cut && cut->area() / word.standardized().area() >= threshold;
}

}  // namespace

std::vector<ReadBackFindings::Found> ReadBackFindings::find(std::span<const VerificationPass::Recognised> words,
                                                            double aspect, bool recognised) {
  // Readings: one per direction and slant, each in its own reading order.
  std::map<std::pair<int, double>, std::vector<std::size_t>> readings;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (!VerificationPass::matchKey(words[i].text).empty() && words[i].bounds.width > 0 && words[i].bounds.height > 0)
      readings[{words[i].quarterTurns, words[i].slant}].push_back(i);
  std::vector<Line> lines;
  for (auto& [way, indexes] : readings) {
    const int turns = way.first;
    const double slant = way.second;
    // A reading along a slant gives each word the upright box that holds it on the page: its line
    // rises through those boxes, so the boxes are measured turned straight again, about their
    // middles (in page widths, `aspect` being the page's height over its width).
    const double a = slant * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    auto reading = [&](std::size_t i) {
      const detect::Rect upright = detect::TextDirection::toReading(words[i].bounds, turns);
      if (slant == 0) return upright;
      const double x = upright.midX(), y = upright.midY() * aspect;
      const double along = x * c - y * s, across = x * s + y * c;
      // A word of thickness t and length l set at the slant has the upright box l cos + t sin by
      // l sin + t cos, so t cos 2a = h cos - w sin: its line's thickness.
      const double w = upright.width, h = upright.height * aspect;
      const double thick =
          std::max(0.25 * std::min(w, h), std::abs(h * c - w * s) / std::max(std::abs(std::cos(2 * a)), 0.3));
      return detect::Rect{along - w / 2, across - thick / 2, w, thick};
    };
    // Lines by the middle of their words across the line, as read; each left to right.
    std::stable_sort(indexes.begin(), indexes.end(),
                     [&](std::size_t a, std::size_t b) { return reading(a).midY() < reading(b).midY(); });
    std::vector<std::vector<std::size_t>> rows;
    for (const std::size_t i : indexes) {
      const detect::Rect r = reading(i);
      if (!rows.empty()) {
        const detect::Rect last = reading(rows.back().back());
        if (std::abs(r.midY() - last.midY()) <= 0.5 * std::min(r.height, last.height)) {
          rows.back().push_back(i);
          continue;
        }
      }
      rows.push_back({i});
    }
    for (auto& row : rows) {
      std::stable_sort(row.begin(), row.end(),
                       [&](std::size_t a, std::size_t b) { return reading(a).minX() < reading(b).minX(); });
      // A row runs over columns and table cells: it is cut at their gaps as the analysis cuts its
      // lines, so that figures of neighbouring cells are not read as one number here either.
      std::vector<TextLayerWord> asRead;
      for (const std::size_t i : row) asRead.push_back({words[i].text, reading(i)});
      std::vector<bool> taken(row.size(), false);
      bool first = true;
      for (const auto& segment : DocumentAnalyser::columnSegments(asRead)) {
        // The cells of one row are no line and the next: an empty line between them keeps the
        // joining of values broken over a line end from running across the gap.
        if (!first) lines.emplace_back();
        first = false;
        Line line;
        for (const auto& word : segment) {
          std::size_t k = 0;
          while (k < row.size() && (taken[k] || !(asRead[k] == word))) ++k;
          if (k == row.size()) continue;
          taken[k] = true;
          const std::size_t i = row[k];
          if (!line.text.empty()) line.text += ' ';
          line.spans.emplace_back(line.text.size(), line.text.size() + words[i].text.size());
          line.text += words[i].text;
          line.words.push_back(i);
        }
        if (!line.words.empty()) {
          line.downRows = turns % 2 != 0 && runsDownRows(words, line.words);
          lines.push_back(std::move(line));
        }
      }
    }
  }
  if (lines.empty()) return {};
  std::vector<std::string> texts;
  for (const auto& l : lines) texts.push_back(l.text);
  detect::AnalysisOptions options = detect::AnalysisOptions::defaultOptions();
  options.recognisedText = recognised;
  const auto findings = detectors().analyzeText(texts, options);
  const double n = static_cast<double>(lines.size());
  std::vector<Found> out;
  for (const auto& f : findings) {
    if (!f.matchedText() || f.matchedText()->empty()) continue;
    // Line i of n spans y = i/n to (i+1)/n.
    const auto at = static_cast<std::size_t>(std::clamp(std::floor(f.bounds().midY() * n), 0.0, n - 1));
    const Line& line = lines[at];
    // As the analysis reads them: figures read down a column are no number.
    if (line.downRows && detect::MurkveilEngine::isNumberCategory(f.category())) continue;
    Found found{std::string(detect::rawValue(f.category())), *f.matchedText(), {}};
    const std::size_t start = line.text.find(*f.matchedText());
    for (std::size_t k = 0; k < line.words.size(); ++k) {
      const auto [from, to] = line.spans[k];
      // Where the value stands in the line, the words it touches; where it cannot be placed (a
      // value read across a line break, or normalised), every word of its line.
      if (start == std::string::npos || (from < start + f.matchedText()->size() && to > start))
        found.words.push_back(line.words[k]);
    }
    // A value read in nothing but rows of marks is none: recognition made figures of dots.
    if (recognised && !found.words.empty() && std::all_of(found.words.begin(), found.words.end(), [&](std::size_t i) {
          return marksReadAsGlyphs(words, i, aspect);
        }))
      continue;
    out.push_back(std::move(found));
  }
  return out;
}

std::vector<FailedRegionRef> ReadBackFindings::unboxed(std::span<const VerificationPass::Recognised> words,
                                                       std::span<const ApprovedRegion> regions,
                                                       std::span<const std::string> visible,
                                                       double overlapRatioThreshold, double dilation,
                                                       double maximumDilation, double aspect, bool recognised) {
  std::vector<FailedRegionRef> out;
  for (const auto& f : find(words, aspect, recognised)) {
    const bool boxed = std::all_of(f.words.begin(), f.words.end(), [&](std::size_t i) {
      return std::any_of(regions.begin(), regions.end(), [&](const ApprovedRegion& r) {
        return inside(words[i].bounds, r, overlapRatioThreshold, dilation, maximumDilation);
      });
    });
    if (boxed) continue;
    const std::string key = VerificationPass::valueKey(f.text);
    const bool shown = !key.empty() && std::any_of(visible.begin(), visible.end(), [&](const std::string& v) {
      return !v.empty() && (v.find(key) != std::string::npos || key.find(v) != std::string::npos);
    });
    if (shown) continue;
    // Named by where it was read on this page: no region decided it.
    detect::Rect place = words[f.words.front()].bounds.standardized();
    for (const std::size_t i : f.words) place = place.united(words[i].bounds.standardized());
    FailedRegionRef ref{"", f.category, {place.x, place.y, place.width, place.height}};
    if (std::find(out.begin(), out.end(), ref) == out.end()) out.push_back(std::move(ref));
  }
  return out;
}

}  // namespace calverin::kit
