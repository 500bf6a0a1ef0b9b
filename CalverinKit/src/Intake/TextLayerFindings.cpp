// Findings in a PDF page's own text layer, placed on the boxes of the words that carry them.
#include <calverin/detect/Detectors/ColumnGap.h>
#include <calverin/detect/Models/TextDirection.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/platform/Text.h>

#include <algorithm>
#include <cmath>

namespace calverin::kit {

namespace {
using detect::DetectionResult;
using detect::PIICategory;
using detect::Rect;

// Two readings of one value that differ by a few letters (recognition took "t" for "i"), neither
// holding the other: the same value, one of them misread.
bool misreadOf(const std::string& read, const std::string& written) {
  const std::string a = platform::text::lowercase(read), b = platform::text::lowercase(written);
  if (a == b || a.find(b) != std::string::npos || b.find(a) != std::string::npos) return false;
  const std::size_t longer = std::max(a.size(), b.size());
  const std::size_t allowed = std::max<std::size_t>(1, longer / 5);
  if (longer - std::min(a.size(), b.size()) > allowed) return false;
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()] <= allowed;
}

Rect unionOf(const std::vector<TextLayerWord>& words) {
  Rect r = words.front().bounds;
  for (const auto& w : words) r = r.united(w.bounds);
  return r;
}

std::vector<PhraseSearch::Word> asWords(const std::vector<TextLayerWord>& words) {
  std::vector<PhraseSearch::Word> out;
  out.reserve(words.size());
  for (const auto& w : words) out.push_back({w.text, w.bounds, w.quarterTurns});
  return out;
}

// A word's box in the frame where its text stands upright: lines, columns and reading order are
// measured there, whichever way the text runs on the page.
Rect reading(const TextLayerWord& w) { return detect::TextDirection::toReading(w.bounds, w.quarterTurns); }
}  // namespace

std::vector<std::vector<TextLayerWord>> DocumentAnalyser::columnSegments(const std::vector<TextLayerWord>& line) {
  // A slanted line is one line from its first word to its last.
  if (line.size() <= 1 || line.front().slanted()) return {line};
  double widths = 0;
  std::size_t characters = 0;
  for (const auto& w : line) {
    widths += reading(w).width;
    characters += platform::text::graphemeCount(w.text);
  }
  const double threshold = 3 * widths / static_cast<double>(std::max<std::size_t>(characters, 1));
  std::vector<TextLayerWord> sorted = line;
  std::stable_sort(sorted.begin(), sorted.end(), [](const TextLayerWord& a, const TextLayerWord& b) {
    return reading(a).minX() < reading(b).minX();
  });
  std::vector<double> cuts;
  const TextLayerWord* current = &sorted.front();
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const TextLayerWord& next = sorted[i];
    if (reading(next).minX() - reading(*current).maxX() > threshold && !detect::ColumnGap::isLabel(current->text) &&
        !detect::ColumnGap::isLabel(next.text)) {
      cuts.push_back(reading(next).minX());
    }
    if (reading(next).maxX() > reading(*current).maxX()) current = &next;
  }
  if (cuts.empty()) return {line};
  std::vector<std::pair<std::size_t, std::vector<TextLayerWord>>> columns;
  for (const auto& w : line) {
    const auto column = static_cast<std::size_t>(
        std::count_if(cuts.begin(), cuts.end(), [&](double c) { return c <= reading(w).minX(); }));
    auto it = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return c.first == column; });
    if (it == columns.end()) {
      columns.push_back({column, {w}});
    } else {
      it->second.push_back(w);
    }
  }
  std::vector<std::vector<TextLayerWord>> out;
  for (auto& [c, words] : columns) out.push_back(std::move(words));
  return out;
}

std::vector<DocumentAnalyser::LineSegment> DocumentAnalyser::textLayerLines(const std::vector<TextLayerWord>& words) {
  // Line boxes are kept in the reading frame of their words, which all run the same way.
  std::vector<std::pair<std::vector<TextLayerWord>, Rect>> lines;
  for (const auto& w : words) {
    const Rect r = reading(w);
    if (!lines.empty()) {
      auto& [lineWords, box] = lines.back();
      const TextLayerWord& head = lineWords.front();
      // Words of a slanted line rise or fall along it: they belong to it by its number.
      const bool joins = head.slanted() || w.slanted()
                             ? head.slantedLine == w.slantedLine
                             : head.quarterTurns == w.quarterTurns &&
                                   std::abs(r.midY() - box.midY()) <= 0.5 * std::max(r.height, box.height);
      if (joins) {
        lineWords.push_back(w);
        box = box.united(r);
        continue;
      }
    }
    lines.push_back({{w}, r});
  }
  std::vector<LineSegment> out;
  for (const auto& [lineWords, box] : lines) {
    for (const auto& segment : columnSegments(lineWords)) {
      std::string text;
      for (std::size_t i = 0; i < segment.size(); ++i) text += (i ? " " : "") + segment[i].text;
      out.push_back({std::move(text), unionOf(segment)});
    }
  }
  return out;
}

std::vector<Rect> DocumentAnalyser::wordBoxes(const DetectionResult& finding, const std::vector<LineSegment>& lines,
                                              const PhraseSearch::Folded& folded) {
  std::vector<Rect> out;
  if (!finding.matchedText() || lines.empty()) return out;
  const auto n = static_cast<double>(lines.size());
  const auto last = static_cast<std::int64_t>(lines.size()) - 1;
  const std::int64_t first =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(finding.bounds().minY() * n + 0.000001)), 0, last);
  const std::int64_t final =
      std::max(first, std::min(last, static_cast<std::int64_t>(std::floor(finding.bounds().maxY() * n - 0.000001))));
  std::vector<Rect> lineBoxes;
  for (std::int64_t i = first; i <= final; ++i) lineBoxes.push_back(lines[static_cast<std::size_t>(i)].bounds);
  const std::string& matched = *finding.matchedText();
  std::size_t start = 0;
  while (start <= matched.size()) {
    const std::size_t end = std::min(matched.find('\n', start), matched.size());
    const std::string piece = matched.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) {
      if (end >= matched.size()) break;
      continue;
    }
    std::vector<Rect> pieceBoxes;
    for (const auto& match : PhraseSearch::find(piece, folded, false)) {
      std::optional<Rect> united;
      for (const auto& box : match.boxes) {
        const bool meets = std::any_of(lineBoxes.begin(), lineBoxes.end(),
                                       [&](const Rect& l) { return box.intersection(l).has_value(); });
        if (meets) united = united ? united->united(box) : box;
      }
      if (united) pieceBoxes.push_back(*united);
    }
    if (pieceBoxes.empty()) pieceBoxes = lineBoxes;
    out.insert(out.end(), pieceBoxes.begin(), pieceBoxes.end());
    if (end >= matched.size()) break;
  }
  return out;
}

std::vector<DetectionResult> DocumentAnalyser::textLayerDetections(const std::vector<TextLayerWord>& words,
                                                                   int* skippedPatterns) const {
  if (skippedPatterns) *skippedPatterns = 0;
  if (words.empty()) return {};
  const auto lines = textLayerLines(words);
  const auto n = static_cast<std::int64_t>(lines.size());
  const PhraseSearch::Folded folded = PhraseSearch::fold(asWords(words));
  std::vector<std::string> texts;
  for (const auto& l : lines) texts.push_back(l.text);
  const auto findings = engine_->analyzeText(texts, options, {}, skippedPatterns);
  std::vector<DetectionResult> out;
  for (const auto& finding : findings) {
    std::vector<Rect> boxes = wordBoxes(finding, lines, folded);
    if (boxes.empty()) {
      if (detect::isNotReadByTextModel(finding) && finding.bounds() == Rect{0, 0, 1, 1}) {
        boxes.push_back(finding.bounds());
      } else {
        const auto segment =
            std::min<std::int64_t>(n - 1, static_cast<std::int64_t>(finding.bounds().midY() * static_cast<double>(n)));
        boxes.push_back(lines[static_cast<std::size_t>(std::max<std::int64_t>(0, segment))].bounds);
      }
    }
    for (const auto& box : boxes) {
      const bool duplicate = std::any_of(out.begin(), out.end(), [&](const DetectionResult& d) {
        return d.category() == finding.category() && d.bounds() == box;
      });
      if (duplicate) continue;
      out.emplace_back(DetectionResult::freshID(), finding.category(), box, finding.confidence(), finding.matchedText(),
                       std::string(textLayerDetectorPrefix) + finding.detectorID(), finding.tierOverride());
    }
  }
  return out;
}

std::vector<DetectionResult> DocumentAnalyser::merging(const std::vector<DetectionResult>& raster,
                                                       const std::vector<DetectionResult>& textLayer) {
  std::vector<DetectionResult> working = raster;
  std::vector<DetectionResult> keptText;
  for (const auto& t : textLayer) {
    if (t.category() == PIICategory::unreadText) {
      keptText.push_back(t);
      continue;
    }
    // Only a raster finding of the same category can displace or drop a text-layer finding; other
    // categories stay side by side and meet in overlap resolution, so that a face touching an
    // IBAN in the text layer cannot drop the IBAN.
    std::vector<std::size_t> touching;
    for (std::size_t i = 0; i < working.size(); ++i) {
      const auto& r = working[i];
      if (r.category() == PIICategory::unreadText || r.category() != t.category()) continue;
      // Boxes of two lines that meet at their edges hold two values: a name in the row below does
      // not take the place of this one.
      const auto cut = r.bounds().intersection(t.bounds());
      const double lower = std::min(r.bounds().maxY() - r.bounds().minY(), t.bounds().maxY() - t.bounds().minY());
      if (cut && cut->height >= 0.5 * lower) touching.push_back(i);
    }
    if (touching.empty()) {
      keptText.push_back(t);
      continue;
    }
    const bool stronger = std::any_of(touching.begin(), touching.end(),
                                      [&](std::size_t i) { return working[i].confidence() >= t.confidence(); });
    // Recognition that reads a dot as a space splits "ann.lee@example.org" and finds only its
    // tail: the text layer's longer reading takes the value's place, or the rest stays readable.
    const bool readsMore =
        t.matchedText() && std::all_of(touching.begin(), touching.end(), [&](std::size_t i) {
          const auto& m = working[i].matchedText();
          if (!m || m->size() >= t.matchedText()->size()) return false;
          return platform::text::lowercase(*t.matchedText()).find(platform::text::lowercase(*m)) != std::string::npos;
        });
    if (stronger && !readsMore) {
      // The box stays recognition's, but the value is what the text layer says the page holds: a
      // misread value would be spread, checked and kept in a project as text the document never has.
      if (touching.size() == 1 && t.matchedText()) {
        auto& r = working[touching.front()];
        if (r.matchedText() && misreadOf(*r.matchedText(), *t.matchedText()))
          r = DetectionResult(r.id(), r.category(), r.bounds(), r.confidence(), t.matchedText(), r.detectorID(),
                              r.tierOverride());
      }
      continue;
    }
    for (auto it = touching.rbegin(); it != touching.rend(); ++it)
      working.erase(working.begin() + static_cast<std::ptrdiff_t>(*it));
    keptText.push_back(t);
  }
  working.insert(working.end(), keptText.begin(), keptText.end());
  return working;
}

}  // namespace calverin::kit
