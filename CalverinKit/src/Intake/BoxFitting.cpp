// Fitting findings to the recognised text that spells them, and resolving overlapping findings.
#include <calverin/kit/Intake/DocumentAnalyser.h>

#include <calverin/detect/Models/TextDirection.h>
#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/kit/Intake/InkFit.h>

#include <calverin/platform/Text.h>

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace calverin::kit {

namespace {

namespace text = platform::text;
using detect::DetectionResult;
using detect::PIICategory;
using detect::Rect;

// Negative sides count as zero, so a rectangle with two of them does not come out with a positive
// area.
double areaOf(const Rect& r) { return std::max(0.0, r.width) * std::max(0.0, r.height); }

bool positive(const std::optional<Rect>& r) { return r && r->width > 0 && r->height > 0; }

// Everything but the box and, where one is passed, the id is carried over. A finding split into
// several pieces needs a fresh id for each piece after the first, as resolveOverlaps takes equal
// ids for the same finding.
DetectionResult withBounds(const DetectionResult& d, const Rect& bounds,
                           std::optional<calverin::platform::Uuid> id = {}) {
  return DetectionResult(id.value_or(d.id()), d.category(), bounds, d.confidence(), d.matchedText(), d.detectorID(),
                         d.tierOverride());
}

// Grown by 0.12 of the line's height on every side, the same in pixels across and along the line;
// the line's height lies across the page for text that runs up or down it.
Rect grown(const Rect& r, double aspect, int quarterTurns = 0) {
  if (quarterTurns % 2 == 0) {
    const double m = 0.12 * r.height;
    return Rect{r.x - m * aspect, r.y - m, r.width + 2 * m * aspect, r.height + 2 * m};
  }
  const double m = 0.12 * r.width;
  // The conversion runs the other way here, since m is now a fraction of the page's width. An
  // aspect of zero or less leaves m as it is rather than dividing by it.
  const double along = aspect > 0 ? m / aspect : m;
  return Rect{r.x - m, r.y - along, r.width + 2 * m, r.height + 2 * along};
}

// The length of a box along its text.
double lengthAlong(const Rect& r, int quarterTurns) { return quarterTurns % 2 == 0 ? r.width : r.height; }

bool isTrimmed(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_P_MASK | U_GC_S_MASK)) != 0; }

// Splits into characters as a reader sees them, so a letter with a combining accent counts as one
// difference in tokensMatch, not two.
std::vector<std::string> graphemesOf(const std::string& s) {
  const icu::UnicodeString u = text::toUtf16(s);
  text::GraphemeIndex index(u);
  std::vector<std::string> out;
  const auto& b = index.boundaries();
  // Written as i + 1 < size so that an empty boundary list ends the loop at once; size() - 1 would
  // wrap round.
  for (std::size_t i = 0; i + 1 < b.size(); ++i)
    out.push_back(text::toUtf8(icu::UnicodeString(u, b[i], b[i + 1] - b[i])));
  return out;
}

}  // namespace

// Categories that give way to others: overlapPriority puts them last, and resolveOverlaps lets a
// finding of another category absorb them on easier terms.
const std::set<PIICategory>& DocumentAnalyser::weakCategories() {
  static const std::set<PIICategory> weak{PIICategory::idNumber, PIICategory::longNumericID,
                                          PIICategory::genericHighEntropySecret, PIICategory::dateTimestamp};
  return weak;
}

// The key by which overlapping findings are ranked, smallest first and compared field by field. A
// fuzzy personalName at 0.4 gives (0, 1, -0.4, ...) and so comes before a deterministic idNumber
// at 1.0 with (1, 0, -1.0, ...). Larger boxes win next, and the category's name settles what is
// still equal.
std::tuple<int, int, float, double, std::string> DocumentAnalyser::overlapPriority(const DetectionResult& d) {
  return {weakCategories().count(d.category()) ? 1 : 0, d.tier() == detect::DetectionTier::deterministic ? 0 : 1,
          -d.confidence(), -areaOf(d.bounds()), std::string(detect::rawValue(d.category()))};
}

// Cuts at white space and strips punctuation and symbols from the ends of each piece only:
// "(12-34)," gives "12-34". Both the finding's text and the read regions pass through here, so
// they are compared in the same folded form.
std::vector<std::string> DocumentAnalyser::wordTokens(const std::string& input) {
  const icu::UnicodeString folded = text::fold(text::toUtf16(input), text::FoldOptions{true, true, false});
  std::vector<std::string> out;
  icu::UnicodeString piece;
  auto finish = [&] {
    int32_t start = 0, end = piece.length();
    while (start < end && isTrimmed(piece.char32At(start))) start += U16_LENGTH(piece.char32At(start));
    while (end > start) {
      // char32At gives the whole code point even when the index falls on the second half of a
      // surrogate pair, so stepping back by its length never cuts one in two.
      const UChar32 c = piece.char32At(end - 1);
      if (!isTrimmed(c)) break;
      end -= U16_LENGTH(c);
    }
    // A piece of nothing but punctuation yields no token, so a dash standing alone does not
    // interrupt a run of matching words.
    if (end > start) out.push_back(text::toUtf8(icu::UnicodeString(piece, start, end - start)));
    piece.remove();
  };
  for (int32_t i = 0; i < folded.length();) {
    const UChar32 c = folded.char32At(i);
    i += U16_LENGTH(c);
    if (u_isUWhiteSpace(c)) {
      finish();
    } else {
      piece.append(c);
    }
  }
  // The last word has no white space after it to close it.
  finish();
  return out;
}

// Accepts equal tokens, or tokens one edit apart (a character replaced, added or lost), to allow
// for a misread letter. "jansen" and "janssen" match: they part at the fifth character, the longer
// one skips its extra "s", and the rest agrees. "12345" and "12354" do not, as they differ in two
// places.
bool DocumentAnalyser::tokensMatch(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const auto x = graphemesOf(a), y = graphemesOf(b);
  // In a short token a single different character is too likely to mean another word, so these
  // must be equal.
  if (x.size() < 5 || y.size() < 5) return false;
  const std::size_t diff = x.size() > y.size() ? x.size() - y.size() : y.size() - x.size();
  if (diff > 1) return false;
  std::size_t i = 0, j = 0;
  bool edited = false;
  while (i < x.size() && j < y.size()) {
    if (x[i] == y[j]) {
      ++i, ++j;
      continue;
    }
    if (edited) return false;
    edited = true;
    if (x.size() > y.size())
      ++i;
    else if (y.size() > x.size())
      ++j;
    else
      ++i, ++j;
  }
  // The loop stops when one token runs out. One character left over on the other is itself the
  // edit, as in "jansen" and "jansens", and is accepted only if no edit was used before it.
  const std::size_t left = (x.size() - i) + (y.size() - j);
  if (left == 0) return true;
  return left == 1 && !edited;
}

void DocumentAnalyser::sortInReadingOrder(std::vector<detect::OCRTextRegion>& regions) {
  // Text that runs the same way is read in its own frame; upright text comes first, then each
  // other direction in turn.
  std::stable_sort(regions.begin(), regions.end(), [](const detect::OCRTextRegion& a, const detect::OCRTextRegion& b) {
    if (a.quarterTurns != b.quarterTurns) return a.quarterTurns < b.quarterTurns;
    const Rect ra = detect::TextDirection::toReading(a.bounds, a.quarterTurns);
    const Rect rb = detect::TextDirection::toReading(b.bounds, b.quarterTurns);
    // Boxes whose centres lie within half the lower one's height count as one line and are ordered
    // from the left. With heights 0.02 and 0.03 the limit is 0.01, so centres 0.008 apart share a
    // line.
    const double t = 0.5 * std::min(ra.height, rb.height);
    const double d = ra.midY() - rb.midY();
    if (std::abs(d) > t) return d < 0;
    return ra.minX() < rb.minX();
  });
}

// Finds the read regions that spell the finding's text: those lying mostly in its box are put in
// reading order and cut into tokens, and the first unbroken run of tokens that matches wins. Gives
// nullopt when there is no text to look for or no such run, and the callers then leave the finding
// as it is.
std::optional<std::vector<PhraseSearch::Word>> DocumentAnalyser::matchingRegions(
    const DetectionResult& d, const std::vector<detect::OCRTextRegion>& regions) {
  if (d.category() == PIICategory::unreadText || !d.matchedText()) return std::nullopt;
  const auto wanted = wordTokens(*d.matchedText());
  if (wanted.empty()) return std::nullopt;
  std::vector<detect::OCRTextRegion> candidates;
  for (const auto& r : regions) {
    if (r.text.empty() || !(r.bounds.width > 0 && r.bounds.height > 0)) continue;
    const auto i = r.bounds.intersection(d.bounds());
    // Measured against the region's own area, not the finding's, because a finding's box may be
    // many times larger than one word of it.
    if (!i || !(areaOf(*i) > 0.5 * areaOf(r.bounds))) continue;
    candidates.push_back(r);
  }
  sortInReadingOrder(candidates);
  // Each token remembers the region it came from, since one region may hold several words or none.
  std::vector<std::pair<std::string, std::size_t>> sequence;
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    for (auto& t : wordTokens(candidates[c].text)) sequence.emplace_back(std::move(t), c);
  }
  if (sequence.size() < wanted.size()) return std::nullopt;
  for (std::size_t p = 0; p + wanted.size() <= sequence.size(); ++p) {
    bool all = true;
    for (std::size_t j = 0; j < wanted.size() && all; ++j) all = tokensMatch(wanted[j], sequence[p + j].first);
    if (!all) continue;
    std::vector<PhraseSearch::Word> out;
    // Whole regions are returned, each once, even where the value starts or ends in the middle of
    // one. A region between them that gave no token, such as a lone dash, is included.
    for (std::size_t c = sequence[p].second; c <= sequence[p + wanted.size() - 1].second; ++c) {
      out.push_back({candidates[c].text, candidates[c].bounds, candidates[c].quarterTurns});
    }
    return out;
  }
  return std::nullopt;
}

DetectionResult DocumentAnalyser::fittedAsOneBox(const DetectionResult& d,
                                                 const std::vector<detect::OCRTextRegion>& regions, double aspect) {
  const auto words = matchingRegions(d, regions);
  if (!words || words->empty()) return d;
  Rect u = words->front().bounds;
  for (const auto& w : *words) u = u.united(w.bounds);
  const int turns = words->front().quarterTurns;
  // Shrinks only when the words are clearly shorter than the box. For a box 0.40 long the limit is
  // 0.36: words 0.37 long leave it alone, words 0.30 long replace it.
  if (lengthAlong(u, turns) >= 0.9 * lengthAlong(d.bounds(), turns)) return d;
  // The margin is cut off at the old box, so fitting can make a finding smaller but never push it
  // outside where it was.
  const auto i = grown(u, aspect, turns).intersection(d.bounds());
  if (!positive(i)) return d;
  return withBounds(d, *i);
}

// Gives a value that runs over several lines one box a line, so the space between and beside the
// lines is not taken in. A value on a single line goes to fittedAsOneBox.
std::vector<DetectionResult> DocumentAnalyser::fitted(const DetectionResult& d,
                                                      const std::vector<detect::OCRTextRegion>& regions,
                                                      double aspect) {
  const auto words = matchingRegions(d, regions);
  if (!words || words->empty()) return {d};
  const auto lines = PhraseSearch::lineBoxes(*words);
  if (lines.size() < 2) return {fittedAsOneBox(d, regions, aspect)};
  const int turns = words->front().quarterTurns;
  std::vector<DetectionResult> pieces;
  for (const auto& line : lines) {
    const auto i = grown(line, aspect, turns).intersection(d.bounds());
    // If one line fails, the pieces made so far are dropped and the finding is returned whole;
    // otherwise part of the value would have no box.
    if (!positive(i)) return {d};
    pieces.push_back(pieces.empty() ? withBounds(d, *i) : withBounds(d, *i, DetectionResult::freshID()));
  }
  return pieces;
}

// Narrows a box that takes in more lines of the text layer than its value stands on. Over three
// lines with the value on one, the result is one box on that line. Where the layer does not spell
// the value, the finding comes back unchanged.
std::vector<DetectionResult> DocumentAnalyser::onTextLayerLines(const DetectionResult& d,
                                                                const std::vector<TextLayerWord>& textLayer) {
  if (d.category() == PIICategory::unreadText || !d.matchedText() || textLayer.empty()) return {d};
  const Rect box = d.bounds().standardized();
  // The upright words of the text layer that stand inside the box.
  std::vector<PhraseSearch::Word> inside;
  for (const auto& w : textLayer) {
    if (w.quarterTurns != 0 || w.slanted() || w.text.empty()) continue;
    const Rect b = w.bounds.standardized();
    if (b.midX() > box.minX() && b.midX() < box.maxX() && b.midY() > box.minY() && b.midY() < box.maxY())
      inside.push_back({w.text, b, 0});
  }
  if (inside.empty()) return {d};
  const auto lines = PhraseSearch::lineBoxes(inside);
  if (lines.size() < 2) return {d};
  auto found = PhraseSearch::find(*d.matchedText(), inside, true);
  if (found.empty()) found = PhraseSearch::find(*d.matchedText(), inside, false);
  if (found.empty()) return {d};
  std::vector<Rect> boxes;
  // The boxes of all matches are gathered, so a value that stands twice inside the box stays
  // covered in both places.
  for (const auto& m : found) boxes.insert(boxes.end(), m.boxes.begin(), m.boxes.end());
  const auto pieces = PhraseSearch::lineBoxes(boxes);
  // When the value stands on as many lines as the box holds, there is no foreign line to leave
  // out.
  if (pieces.empty() || pieces.size() >= lines.size()) return {d};
  std::vector<DetectionResult> out;
  for (const auto& piece : pieces)
    out.push_back(out.empty() ? withBounds(d, piece) : withBounds(d, piece, DetectionResult::freshID()));
  return out;
}

// Moves the top and bottom edges inwards where letters of a neighbouring line reach into the box.
// The sides stay as they are, and neither edge passes the middle. Without such a neighbour, or
// without ink to look at, the box comes back as given.
Rect DocumentAnalyser::offNeighbouringInk(const Rect& box, const std::vector<Rect>& words, const InkFit& ink) {
  const Rect b = box.standardized();
  if (!(b.width > 0 && b.height > 0) || ink.width <= 0 || ink.height <= 0) return box;
  const double W = static_cast<double>(ink.width), H = static_cast<double>(ink.height);
  // Where the words of the lines below (above) begin (end) inside the box.
  std::optional<double> belowTop, aboveBottom;
  for (const Rect& w : words) {
    if (!(w.width > 0 && w.height > 0) || !(w.maxX() > b.minX() && w.minX() < b.maxX())) continue;
    // A word belongs to the line below when its centre is under the box and its top is inside it.
    // The highest such top is kept, as the furthest any of them reaches in.
    if (w.midY() > b.maxY() && w.minY() < b.maxY()) belowTop = std::min(belowTop.value_or(w.minY()), w.minY());
    if (w.midY() < b.minY() && w.maxY() > b.minY()) aboveBottom = std::max(aboveBottom.value_or(w.maxY()), w.maxY());
  }
  if (!belowTop && !aboveBottom) return box;
  const auto row = [&](double v) { return std::clamp<std::int64_t>(static_cast<std::int64_t>(v), 0, ink.height); };
  // Rounded outwards, so a pixel column the box covers only in part is searched for ink too.
  const auto c0 = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(b.minX() * W)), 0, ink.width);
  const auto c1 = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(b.maxX() * W)), 0, ink.width);
  const std::int64_t top = row(std::floor(b.minY() * H)), bottom = row(std::ceil(b.maxY() * H));
  const std::int64_t middle = row(b.midY() * H);
  double minY = b.minY(), maxY = b.maxY();
  if (belowTop) {
    // From the box's last row up to its middle, the first blank row; the ink under it must begin
    // no higher than the word below does.
    for (std::int64_t y = bottom - 1; y > middle; --y) {
      if (ink.inkedRow(y, c0, c1)) continue;
      // The blank row must have ink under it, or nothing reaches the edge. Say the box ends at row
      // 140 and the word below starts at row 136, so the limit is 135. Ink in rows 137 to 139 with
      // row 136 blank moves the edge to 137. Ink going up to row 131 starts above the limit, so it
      // may be the value's own and the edge stays.
      if (y < bottom - 1 && static_cast<double>(y + 1) >= std::floor(*belowTop * H) - 1)
        maxY = static_cast<double>(y + 1) / H;
      break;
    }
  }
  if (aboveBottom) {
    for (std::int64_t y = top; y < middle; ++y) {
      if (ink.inkedRow(y, c0, c1)) continue;
      // The mirror of the step above. The blank row itself stays inside the box in both cases,
      // hence y here and y + 1 there.
      if (y > top && static_cast<double>(y) <= std::ceil(*aboveBottom * H) + 1) minY = static_cast<double>(y) / H;
      break;
    }
  }
  if (minY == b.minY() && maxY == b.maxY()) return box;
  return Rect{b.minX(), minY, b.width, maxY - minY};
}

// True when the value exists only by reading across the gap between columns, in which case
// assembled drops the finding.
bool DocumentAnalyser::joinsCells(const DetectionResult& d, const std::vector<TextLayerWord>& textLayer) {
  if (d.category() == PIICategory::unreadText || !d.matchedText() || textLayer.empty()) return false;
  // A person's or an address's words may stand in cells of their own (given name and surname, street and
  // town): such a value is kept whole, as the cells read apart may not be found again.
  switch (d.category()) {
    case PIICategory::personalName:
    case PIICategory::organisationName:
    case PIICategory::postalAddress:
    case PIICategory::streetAddress:
    case PIICategory::dateOfBirth:
      return false;
    default:
      break;
  }
  const Rect box = d.bounds().standardized();
  std::vector<TextLayerWord> inside;
  for (const auto& w : textLayer) {
    if (w.quarterTurns != 0 || w.slanted() || w.text.empty()) continue;
    const Rect b = w.bounds.standardized();
    if (b.midX() > box.minX() && b.midX() < box.maxX() && b.midY() > box.minY() && b.midY() < box.maxY())
      inside.push_back(w);
  }
  if (inside.size() < 2) return false;
  std::vector<PhraseSearch::Word> words;
  // Kept in the same order as inside, because the indexes of a match are used to look up words
  // there.
  for (const auto& w : inside) words.push_back({w.text, w.bounds.standardized(), 0});
  auto found = PhraseSearch::find(*d.matchedText(), words, true);
  if (found.empty()) found = PhraseSearch::find(*d.matchedText(), words, false);
  // Only where every place the text stands runs over a gap: a text the layer does not spell, or
  // spells within one cell, is left as it was read.
  if (found.empty()) return false;
  return std::all_of(found.begin(), found.end(), [&](const PhraseSearch::Match& m) {
    // The words of the match, row by row.
    std::vector<std::vector<TextLayerWord>> rows;
    for (auto i = m.first; i <= m.last; ++i) {
      const TextLayerWord& w = inside[static_cast<std::size_t>(i)];
      const Rect b = w.bounds.standardized();
      const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::vector<TextLayerWord>& r) {
        const Rect f = r.front().bounds.standardized();
        // Words are sorted into rows first, so that a value wrapped onto a second line is not
        // mistaken for one that crosses a gap; only a break within one row counts.
        return std::abs(f.midY() - b.midY()) <= 0.5 * std::max(f.height, b.height);
      });
      if (row == rows.end()) {
        rows.push_back({w});
      } else {
        row->push_back(w);
      }
    }
    return std::any_of(rows.begin(), rows.end(),
                       [](const std::vector<TextLayerWord>& r) { return columnSegments(r).size() > 1; });
  });
}

// True when the text layer has words in the box but none of them holds an ordinary letter or
// digit, only marks and mathematical symbols.
bool DocumentAnalyser::readOverMarks(const DetectionResult& d, const std::vector<TextLayerWord>& textLayer) {
  if (d.category() == PIICategory::unreadText || !d.matchedText() || textLayer.empty()) return false;
  const Rect box = d.bounds().standardized();
  bool any = false;
  for (const auto& w : textLayer) {
    if (w.quarterTurns != 0 || w.slanted() || w.text.empty()) continue;
    const Rect b = w.bounds.standardized();
    if (!(b.midX() > box.minX() && b.midX() < box.maxX() && b.midY() > box.minY() && b.midY() < box.maxY())) continue;
    const icu::UnicodeString text = platform::text::toUtf16(w.text);
    // The letters of a formula's symbols (𝑉, 𝑢𝑙,𝑗) are no letters of a value: recognition reads
    // them as "Vunj", which is nobody's name.
    for (int32_t k = 0; k < text.length(); k = text.moveIndex32(k, 1)) {
      // Read by code point, since many mathematical letters take two UTF-16 units and half of one
      // has neither property tested below.
      const UChar32 c = text.char32At(k);
      if (u_isalnum(c) && !u_hasBinaryProperty(c, UCHAR_MATH)) return false;
    }
    any = true;
  }
  // A box without words of the layer gives false: there is nothing there to contradict the
  // reading.
  return any;
}

// For findings whose detector id ends in ".assumedOrder": true when the layer has digits inside
// the box, yet its words on that line do not spell the value.
bool DocumentAnalyser::readInAnotherOrder(const DetectionResult& d, const std::vector<TextLayerWord>& textLayer) {
  if (!d.matchedText() || textLayer.empty() || !d.detectorID().ends_with(".assumedOrder")) return false;
  const Rect box = d.bounds().standardized();
  std::vector<PhraseSearch::Word> row;
  bool figuresInside = false;
  for (const auto& w : textLayer) {
    if (w.quarterTurns != 0 || w.slanted() || w.text.empty()) continue;
    const Rect b = w.bounds.standardized();
    // Only the height is tested, so the whole line is collected and a value reaching past the
    // sides of the box can still be found.
    if (!(b.midY() > box.minY() && b.midY() < box.maxY())) continue;
    const icu::UnicodeString t = platform::text::toUtf16(w.text);
    bool figure = false;
    for (int32_t k = 0; k < t.length(); k = t.moveIndex32(k, 1)) {
      const UCharDirection way = u_charDirection(t.char32At(k));
      // One right-to-left character on the line is enough to keep the finding, as the order of
      // figures there can differ from left to right.
      if (way == U_RIGHT_TO_LEFT || way == U_RIGHT_TO_LEFT_ARABIC) return false;
      if (u_isdigit(t.char32At(k))) figure = true;
    }
    if (figure && b.midX() > box.minX() && b.midX() < box.maxX()) figuresInside = true;
    row.push_back({w.text, b, 0});
  }
  return figuresInside && PhraseSearch::find(*d.matchedText(), row, false).empty();
}

// True when a number was put together from words standing under one another: the words crossing
// the box's vertical centre line lie on more than one row.
bool DocumentAnalyser::readDownRows(const DetectionResult& d, const std::vector<TextLayerWord>& textLayer) {
  if (!d.matchedText() || textLayer.empty() || !detect::MurkveilEngine::isNumberCategory(d.category())) return false;
  const Rect box = d.bounds().standardized();
  std::vector<Rect> crossed;
  for (const auto& w : textLayer) {
    if (w.quarterTurns != 0 || w.slanted() || w.text.empty()) continue;
    const Rect b = w.bounds.standardized();
    if (b.minX() <= box.midX() && box.midX() <= b.maxX() && b.midY() > box.minY() && b.midY() < box.maxY())
      crossed.push_back(b);
  }
  std::sort(crossed.begin(), crossed.end(), [](const Rect& a, const Rect& b) { return a.midY() < b.midY(); });
  // Sorted by height on the page, so comparing neighbours is enough. Two words 0.02 high with
  // centres at 0.30 and 0.32 are 0.02 apart, more than the limit of 0.01, and count as two rows.
  for (std::size_t k = 1; k < crossed.size(); ++k)
    if (crossed[k].midY() - crossed[k - 1].midY() > 0.5 * std::min(crossed[k].height, crossed[k - 1].height))
      return true;
  return false;
}

// Takes the findings from strongest to weakest and either merges each into the first kept one that
// accepts it or keeps it as well. The result is in the order of the input, whatever the ranking
// was.
std::vector<DetectionResult> DocumentAnalyser::resolveOverlaps(const std::vector<DetectionResult>& detections) {
  if (detections.size() < 2) return detections;
  std::vector<std::size_t> order(detections.size());
  std::iota(order.begin(), order.end(), 0);
  std::vector<std::tuple<int, int, float, double, std::string>> priority;
  for (const auto& d : detections) priority.push_back(overlapPriority(d));
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return priority[a] < priority[b]; });
  // These two categories neither absorb another finding nor are absorbed.
  auto neverMerges = [](PIICategory c) { return c == PIICategory::unreadText || c == PIICategory::manualRedaction; };
  std::vector<std::pair<std::size_t, DetectionResult>> kept;
  for (std::size_t position : order) {
    const DetectionResult& d = detections[position];
    if (neverMerges(d.category()) || kept.empty()) {
      kept.emplace_back(position, d);
      continue;
    }
    bool merged = false;
    for (auto& [keptPosition, k] : kept) {
      if (neverMerges(k.category()) || k.id() == d.id()) continue;
      const auto i = k.bounds().intersection(d.bounds());
      if (!positive(i)) continue;
      const double a = areaOf(*i);
      bool accepts = false;
      if (k.category() == d.category()) {
        // Within one category only deterministic findings merge, and only when the weaker one is
        // no larger and at least 0.8 of it lies in the other. Two neighbouring values that merely
        // touch therefore stay two.
        accepts = k.tier() == detect::DetectionTier::deterministic &&
                  d.tier() == detect::DetectionTier::deterministic && areaOf(d.bounds()) <= areaOf(k.bounds()) &&
                  a >= 0.8 * areaOf(d.bounds());
      } else {
        // Different categories must cover nearly the same place: the shared area is at least 0.9
        // of the box around both. A box 0.095 wide inside one 0.10 wide of equal height gives 0.95
        // and merges.
        accepts = a >= 0.9 * areaOf(k.bounds().united(d.bounds()));
        // A weak finding needs only 0.8 of its own area inside a stronger one, however large that
        // is. The ranking has already put the stronger one in kept.
        if (!accepts && weakCategories().count(d.category()) && !weakCategories().count(k.category())) {
          accepts = a >= 0.8 * areaOf(d.bounds());
        }
      }
      if (accepts) {
        // The kept finding retains its id, category and text but grows over both boxes, so no
        // covered area is lost. Later findings are compared with the grown box.
        k = withBounds(k, k.bounds().united(d.bounds()));
        merged = true;
        break;
      }
    }
    if (!merged) kept.emplace_back(position, d);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<DetectionResult> out;
  for (auto& [p, d] : kept) out.push_back(std::move(d));
  return out;
}

}  // namespace calverin::kit
