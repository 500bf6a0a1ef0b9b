#include "calverin/detect/Detectors/TableFieldDetector.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "Normalization/TextSupport.h"
#include "calverin/platform/Text.h"
#include "calverin/detect/Detectors/ColumnGap.h"
#include "calverin/detect/Detectors/DocumentLayoutDetector.h"
#include "calverin/detect/Detectors/RegionalPIIDetector.h"
#include "calverin/detect/Normalization/ScriptNormalizer.h"
#include "calverin/detect/Vocabulary/FormLabels.h"
#include "calverin/detect/Vocabulary/Words.h"

namespace calverin::detect {
namespace {

bool isSpaceOrTab(UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; }

// Canonically equivalent texts (composed or decomposed accents) compare equal.
std::string nfc(const std::string& s) { return platform::text::normalize(s, platform::text::NormalizationForm::nfc); }

std::optional<DocumentLayoutDetector::LabelMapping> headerMapping(const std::string& text,
                                                                  const EngineConfiguration& configuration) {
  const auto* kinds = vocabulary::kindsListing(nfc(TableFieldDetector::normalisedHeader(text)));
  if (!kinds) return std::nullopt;
  for (size_t i : *kinds) {
    const auto& m = vocabulary::formLabelKinds()[i];
    if (!configuration.enabledTiers.count(m.tier) || configuration.disabledCategories.count(m.category)) continue;
    return DocumentLayoutDetector::LabelMapping{&m.labels(), m.category, m.tier};
  }
  return std::nullopt;
}

// A cell that names a kind of value rather than holding one: a form label of any tier, or words
// that are all labels of the values the pattern detectors find ("Geburtsdatum", "Handy", "Bank").
bool isLabelCell(const std::string& transcript) {
  return vocabulary::kindsListing(nfc(TableFieldDetector::normalisedHeader(transcript))) ||
         DocumentLayoutDetector::isLabelText(text::u16(ScriptNormalizer::normalize(transcript)));
}

const RecognizedTable::Cell* firstCellOf(const std::vector<RecognizedTable::Cell>& row) {
  const RecognizedTable::Cell* first = nullptr;
  for (const auto& c : row)
    if (!first || c.firstColumn < first->firstColumn) first = &c;
  return first;
}

// A table of rows that each start with their own label ("Name | Jan", "Geburtsdatum | 1. 2. 1980"):
// its first column holds labels, and a label in its top left is no column header.
bool labelsItsRows(const RecognizedTable& table) {
  int labelled = 0, rows = 0;
  for (const auto& row : table.rows) {
    const auto* first = firstCellOf(row);
    if (!first || row.size() < 2) continue;
    ++rows;
    if (isLabelCell(first->transcript)) ++labelled;
  }
  return rows >= 2 && labelled * 2 > rows;
}

constexpr int kLongestCell = 40;  // characters of a table's cell

// A piece of a line read as one cell, with its box in the reading's top-left coordinates.
struct LineCell {
  std::string text;
  Rect bounds;
};

// The cells of one block: recognition reads a table's row as one line ("Sanne Bloemendaal
// 111222333"), so its words are split where the gap between two is wider than a gutter. A block
// whose words cannot be placed stays one cell.
std::vector<LineCell> cellsOf(const OCRResult& reading, size_t index) {
  const TextBlock& block = reading.textBlocks[index];
  std::vector<LineCell> whole{{block.text(), block.bounds()}};
  if (!reading.boundsResolver || block.quarterTurns() != 0) return whole;
  const icu::UnicodeString t = text::u16(block.text());
  const std::vector<int32_t> bounds = text::graphemeBounds(t);
  struct Word {
    int32_t first, end;  // characters
    Rect box;
  };
  std::vector<Word> words;
  const auto n = static_cast<int32_t>(bounds.size()) - 1;
  for (int32_t c = 0; c < n;) {
    if (text::isWhitespace(t.char32At(bounds[static_cast<size_t>(c)]))) {
      ++c;
      continue;
    }
    int32_t e = c;
    while (e < n && !text::isWhitespace(t.char32At(bounds[static_cast<size_t>(e)]))) ++e;
    const auto box = reading.boundsResolver->tightBounds({c, e}, static_cast<int>(index));
    if (!box) return whole;
    words.push_back({c, e, *box});
    c = e;
  }
  if (words.size() < 2) return whole;
  double widths = 0;
  int32_t characters = 0;
  for (const auto& w : words) {
    widths += w.box.width;
    characters += w.end - w.first;
  }
  const double gutter = ColumnGap::characters * widths / std::max(characters, 1);
  std::vector<LineCell> out;
  size_t from = 0;
  auto close = [&](size_t to) {
    Rect box = words[from].box;
    for (size_t k = from + 1; k < to; ++k) box = box.united(words[k].box);
    out.push_back(
        {text::u8(t, bounds[static_cast<size_t>(words[from].first)], bounds[static_cast<size_t>(words[to - 1].end)]),
         box});
  };
  for (size_t k = 1; k < words.size(); ++k)
    if (words[k].box.minX() - words[k - 1].box.maxX() > gutter) {
      close(k);
      from = k;
    }
  close(words.size());
  return out;
}

class GeometricTableRecogniser final : public TableRecogniser {
public:
  std::vector<RecognizedTable> tables(const PageImage&, const OCRResult& reading,
                                      const std::vector<std::string>&) const override {
    // The cells of every block that holds text; the ruling lines of a table read as empty blocks.
    std::vector<LineCell> cells;
    for (size_t i = 0; i < reading.textBlocks.size(); ++i) {
      if (text::u16(reading.textBlocks[i].text()).trim().isEmpty()) continue;
      for (auto& c : cellsOf(reading, i)) cells.push_back(std::move(c));
    }
    if (cells.empty()) return {};
    // Lines: cells whose vertical centres lie within half a cell height of each other.
    std::vector<size_t> order(cells.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return cells[a].bounds.midY() < cells[b].bounds.midY(); });
    std::vector<std::vector<size_t>> lines;
    for (size_t i : order) {
      const Rect& r = cells[i].bounds;
      if (!lines.empty()) {
        const Rect& ref = cells[lines.back().front()].bounds;
        if (std::abs(r.midY() - ref.midY()) < 0.5 * std::max(r.height, ref.height)) {
          lines.back().push_back(i);
          continue;
        }
      }
      lines.push_back({i});
    }
    for (auto& line : lines)
      std::stable_sort(line.begin(), line.end(),
                       [&](size_t a, size_t b) { return cells[a].bounds.minX() < cells[b].bounds.minX(); });

    // The header: the first line of two cells or more with a label among them (a title above the
    // table is no header), or else the first line of two cells or more. Every later line is a row.
    auto multi = [](const auto& l) { return l.size() >= 2; };
    auto header = std::find_if(lines.begin(), lines.end(), [&](const auto& l) {
      return multi(l) && std::any_of(l.begin(), l.end(), [&](size_t i) { return isLabelCell(cells[i].text); });
    });
    if (header == lines.end()) header = std::find_if(lines.begin(), lines.end(), multi);
    if (header == lines.end()) return {};
    auto flip = [](const Rect& r) { return Rect{r.minX(), 1.0 - r.maxY(), r.maxX() - r.minX(), r.maxY() - r.minY()}; };
    std::vector<Rect> heads;
    RecognizedTable table;
    std::vector<RecognizedTable::Cell> headerRow;
    for (size_t c = 0; c < header->size(); ++c) {
      const LineCell& h = cells[(*header)[c]];
      heads.push_back(h.bounds);
      headerRow.push_back({static_cast<int>(c), static_cast<int>(c), h.text, flip(h.bounds)});
    }
    table.rows.push_back(headerRow);
    // A column reaches from halfway to the header before it to halfway to the one after it, so a
    // cell wider than its header, or set to the right under it, still stands in its column.
    auto columnSpan = [&](size_t c) {
      const double left = c == 0 ? -1.0 : (heads[c - 1].maxX() + heads[c].minX()) / 2;
      const double right = c + 1 == heads.size() ? 2.0 : (heads[c].maxX() + heads[c + 1].minX()) / 2;
      return std::pair{left, right};
    };
    for (auto line = std::next(header); line != lines.end(); ++line) {
      // Running text across the table's width ends it: the letter goes on below.
      if (line->size() == 1) {
        const LineCell& only = cells[line->front()];
        if (text::characterCount(only.text) > kLongestCell && only.bounds.minX() <= heads.front().minX() &&
            only.bounds.maxX() >= heads.back().minX())
          break;
      }
      std::vector<RecognizedTable::Cell> row;
      for (size_t i : *line) {
        const Rect& r = cells[i].bounds;
        int best = -1;
        double bestOverlap = 0;
        for (size_t c = 0; c < heads.size(); ++c) {
          const auto [left, right] = columnSpan(c);
          const double overlap = std::min(r.maxX(), right) - std::max(r.minX(), left);
          if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = static_cast<int>(c);
          }
        }
        if (best >= 0) row.push_back({best, best, cells[i].text, flip(r)});
      }
      if (!row.empty()) table.rows.push_back(std::move(row));
    }
    return {table};
  }
};

}  // namespace

std::shared_ptr<const TableRecogniser> geometricTableRecogniser() {
  static const auto recogniser = std::make_shared<const GeometricTableRecogniser>();
  return recogniser;
}

std::string TableFieldDetector::normalisedHeader(const std::string& input) {
  icu::UnicodeString s = text::u16(ScriptNormalizer::normalize(input));
  int32_t start = 0, end = s.length();
  while (start < end && isSpaceOrTab(s.char32At(start))) start = s.moveIndex32(start, 1);
  while (end > start && isSpaceOrTab(s.char32At(s.moveIndex32(end, -1)))) end = s.moveIndex32(end, -1);
  return vocabulary::formLabelKey(icu::UnicodeString(s, start, end - start));
}

bool TableFieldDetector::looksTabular(const OCRResult& reading, const EngineConfiguration& configuration) {
  const auto& blocks = reading.textBlocks;
  // A header is a block, or a cell of a block that holds a whole header line.
  std::vector<Rect> headers;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (headerMapping(blocks[i].normalisedText(), configuration)) {
      headers.push_back(blocks[i].bounds());
      continue;
    }
    if (blocks[i].text().find(' ') == std::string::npos) continue;
    for (const auto& cell : cellsOf(reading, i))
      if (cell.text != blocks[i].text() &&
          headerMapping(ScriptNormalizer::foldHomoglyphs(ScriptNormalizer::normalize(cell.text)), configuration))
        headers.push_back(cell.bounds);
  }
  for (const Rect& h : headers) {
    const double height = h.maxY() - h.minY();
    int below = 0;
    for (const auto& b : blocks) {
      const Rect& r = b.bounds();
      if (r.minY() >= h.maxY() - 0.2 * height && r.minX() < h.maxX() + height && r.maxX() > h.minX() - height) ++below;
    }
    if (below >= 2) return true;
  }
  return false;
}

std::vector<DetectionResult> TableFieldDetector::detect(const PageImage& image, const OCRResult* ocrResult,
                                                        const EngineConfiguration& configuration,
                                                        std::stop_token stop) const {
  std::vector<DetectionResult> out;
  if (!ocrResult || !recogniser_ || !looksTabular(*ocrResult, configuration) || stop.stop_requested()) return out;
  const std::vector<std::string> languages = configuration.recognitionLanguageOverride
                                                 ? *configuration.recognitionLanguageOverride
                                                 : RegionalPIIDetector::environmentPreferredLanguages();
  for (const RecognizedTable& table :
       recogniser_->tables(image, *ocrResult, languages.empty() ? std::vector<std::string>{"en-US"} : languages)) {
    if (table.rows.empty()) continue;
    auto report = [&](const DocumentLayoutDetector::LabelMapping* m, const RecognizedTable::Cell* cell) {
      // A label is never the value of another label: the rows of a table keep their own labels.
      if (isLabelCell(cell->transcript)) return;
      icu::UnicodeString value = text::u16(cell->transcript);
      int32_t start = 0, end = value.length();
      while (start < end && text::isWhitespace(value.char32At(start))) start = value.moveIndex32(start, 1);
      while (end > start && text::isWhitespace(value.char32At(value.moveIndex32(end, -1))))
        end = value.moveIndex32(end, -1);
      value = icu::UnicodeString(value, start, end - start);
      if (text::characterCount(value) < 2) return;
      // Under a header that names a person, a cell with a word in small letters other than a
      // particle is a label of the row beside it ("Tax due" under "Name"), not a name.
      if (m->category == PIICategory::personalName) {
        bool small = false;
        std::istringstream words(text::u8(value));
        for (std::string word; words >> word;)
          if (u_islower(text::u16(word).char32At(0)) && !vocabulary::isNameParticle(word)) small = true;
        if (small) return;
      }
      if (m->category == PIICategory::idNumber) {
        int digits = 0;
        for (int32_t i = 0; i < value.length(); i = value.moveIndex32(i, 1))
          if (text::isNumeric(value.char32At(i))) ++digits;
        if (digits < 4) return;
      }
      const Rect& b = cell->boundingBox;
      const Rect bounds{b.minX(), 1.0 - b.maxY(), b.maxX() - b.minX(), b.maxY() - b.minY()};
      out.emplace_back(DetectionResult::freshID(), m->category, bounds, m->confidence(), text::u8(value),
                       id_ + "." + std::string(rawValue(m->category)), std::nullopt);
    };
    if (labelsItsRows(table)) {
      // Each row's label decides the kind of the cells beside it.
      for (const auto& row : table.rows) {
        const auto* first = firstCellOf(row);
        if (!first) continue;
        const auto m = headerMapping(first->transcript, configuration);
        if (!m) continue;
        for (const auto& cell : row)
          if (&cell != first) report(&*m, &cell);
      }
      continue;
    }
    for (const auto& headerCell : table.rows[0]) {
      const auto m = headerMapping(headerCell.transcript, configuration);
      if (!m || table.rows.size() < 2) continue;
      for (size_t r = 1; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        const auto cell = std::find_if(row.begin(), row.end(), [&](const RecognizedTable::Cell& c) {
          return c.firstColumn == headerCell.firstColumn && c.lastColumn == headerCell.lastColumn;
        });
        if (cell == row.end()) continue;
        report(&*m, &*cell);
      }
    }
  }
  return out;
}

}  // namespace calverin::detect
