/*
 * Finds values that a line end cuts in two and gives each line its own box. joinedLines glues
 * neighbouring lines into a second reading whose block k belongs to join k; brokenValues maps
 * findings made on that reading back to the page, so both need the same OCRResult. continuations
 * and perLine start from findings on the page itself and also hand over the joined spellings
 * through wholeForms, while toWordEnds widens names that stop inside a word. Offsets are UTF-16
 * units in a block's normalised text until placed turns them into a box.
 */
#include "Detectors/LineBreaks.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include <unicode/uchar.h>

#include "Normalization/TextSupport.h"

namespace calverin::detect::line_breaks {

namespace {

// Besides the plain hyphen this takes the Unicode hyphen, the non-breaking hyphen and the soft
// hyphen. Dashes such as U+2013 do not count, so a line ending in one is not taken as going on.
bool isLineEndHyphen(UChar32 c) { return c == u'-' || c == 0x2010 || c == 0x2011 || c == 0x00AD; }

bool endsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The page's blocks joined with one separator, as the readings' own page text is, with the
// offset at which each block starts.
struct PageText {
  icu::UnicodeString text;
  std::vector<int32_t> starts;
  std::vector<int32_t> characters;
};

// The separator counts as one unit: blocks of 5 and 6 units start at 0 and 6. It has to stay a
// line feed, because perLine searches this text for matched texts that contain one.
PageText pageText(const OCRResult& ocr) {
  PageText page;
  for (size_t i = 0; i < ocr.textBlocks.size(); ++i) {
    if (i > 0) page.text.append(u'\n');
    page.starts.push_back(page.text.length());
    page.text.append(ocr.textBlocks[i].normalisedText16());
  }
  page.characters = text::graphemeBounds(page.text);
  return page;
}

// The box of UTF-16 range [from, to) of block `index`, where the reading places it.
std::optional<Rect> placed(const OCRResult& ocr, const PageText& page, size_t index, int32_t from, int32_t to) {
  if (from >= to) return std::nullopt;
  const int32_t s = page.starts[index] + from;
  const int32_t e = page.starts[index] + to;
  // The start rounds down and the end rounds up to whole graphemes, so a range that cuts between a
  // letter and its combining mark still covers both.
  const CharRange range{text::charIndexFloor(page.characters, s), text::charIndexCeil(page.characters, e)};
  return ocr.boundingBox(range, page.text, page.characters, ocr.textBlocks);
}

// Whether a digit stands among the `count` letters and digits on either side of a join.
bool digitNear(const icu::UnicodeString& above, int32_t aboveEnd, const icu::UnicodeString& below, int32_t belowFrom) {
  // Only letters and digits use up the window of six on each side; spaces and punctuation are
  // passed over. With "Rekening NL" above "91 ABNA" the upper side has no digit among its last
  // six, and the 9 below settles it.
  int seen = 0;
  for (int32_t k = aboveEnd; k > 0 && seen < 6;) {
    k = above.moveIndex32(k, -1);
    const UChar32 c = above.char32At(k);
    if (text::isNumeric(c)) return true;
    if (u_isalnum(c)) ++seen;
  }
  seen = 0;
  for (int32_t k = belowFrom; k < below.length() && seen < 6; k = below.moveIndex32(k, 1)) {
    const UChar32 c = below.char32At(k);
    if (text::isNumeric(c)) return true;
    if (u_isalnum(c)) ++seen;
  }
  return false;
}

enum class Standing { checked, withHyphen, never };

// How a category's value broken over a line end is taken: by its own check, only where a hyphen
// says the line goes on, or not here (e-mail addresses are joined by their own step).
Standing standing(const DetectionResult& f) {
  using C = PIICategory;
  // This comes before the category is looked at: an unchecked IBAN would otherwise pass as
  // checked, although nothing confirms that the two lines belong together.
  if (f.detectorID().find(".unchecked") != std::string::npos) return Standing::never;
  // A prefix test. Findings of this detector count as checked whatever their category, so the
  // hyphen rule below does not apply to them.
  if (f.detectorID().rfind("RegionalPIIDetector", 0) == 0) return Standing::checked;
  switch (f.category()) {
    case C::iban:
    case C::creditCard:
    case C::ssn:
    case C::niNumber:
    case C::itin:
    case C::vin:
    case C::imei:
      return Standing::checked;
    case C::phoneNumber:
    case C::idNumber:
    case C::longNumericID:
    case C::sortCode:
    case C::ipv4Address:
    case C::macAddress:
      return Standing::withHyphen;
    default:
      return Standing::never;
  }
}

}  // namespace

// Picks the block below by geometry alone, with y growing downwards. There is no next line for a
// turned or flat block, nor when a neighbour starts within 1.5 line heights to the right. That
// neighbour may come late in the list, so the loop runs to the end and can still discard a
// candidate it has already chosen. The index must be valid.
std::optional<size_t> nextLine(const std::vector<TextBlock>& blocks, size_t index) {
  const TextBlock& block = blocks[index];
  const Rect a = block.bounds().standardized();
  if (block.quarterTurns() != 0 || !(a.height > 0)) return std::nullopt;
  std::optional<size_t> best;
  for (size_t k = 0; k < blocks.size(); ++k) {
    if (k == index || blocks[k].quarterTurns() != 0) continue;
    const Rect b = blocks[k].bounds().standardized();
    if (!(b.height > 0)) continue;
    const bool sameLine = std::fabs(a.midY() - b.midY()) < 0.5 * std::min(a.height, b.height);
    // The line goes on to the right: this block is not its end.
    if (sameLine && b.minX() >= a.maxX() - 0.5 * a.height && b.minX() - a.maxX() < 1.5 * a.height) return std::nullopt;
    if (sameLine || b.midY() <= a.maxY()) continue;
    if (b.minY() - a.maxY() > std::max(a.height, b.height)) continue;
    if (std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX()) <= 0) continue;
    // The next line of a column starts at its left, not past the middle of the line above.
    if (b.minX() > a.midX()) continue;
    if (!best) {
      best = k;
      continue;
    }
    const Rect c = blocks[*best].bounds().standardized();
    // A candidate wins by starting more than half a line higher, or about level but further left.
    // With a height of 10, tops at 100 and 104 count as level, so a slightly skewed row still
    // yields its leftmost block.
    if (b.minY() < c.minY() - 0.5 * c.height ||
        (std::fabs(b.minY() - c.minY()) <= 0.5 * c.height && b.minX() < c.minX()))
      best = k;
  }
  return best;
}

namespace {

// A line's text as a join takes it: past leading spaces, before trailing ones, and whether it
// ends with a hyphen.
struct LineText {
  int32_t from = 0, end = 0, kept = 0;
  bool hyphen = false;
};

// For "  NL03 RABO- " from is 2, kept 11 and end 12: end takes in the hyphen, kept stops before
// it. A blank line gives no result. A line holding only a hyphen gives kept equal to from, which
// joinedLines refuses for an upper line.
std::optional<LineText> lineText(const icu::UnicodeString& line) {
  LineText t;
  while (t.from < line.length() && text::isWhitespace(line.char32At(t.from))) t.from = line.moveIndex32(t.from, 1);
  t.end = line.length();
  while (t.end > t.from && text::isWhitespace(line.char32At(line.moveIndex32(t.end, -1))))
    t.end = line.moveIndex32(t.end, -1);
  if (t.end == t.from) return std::nullopt;
  t.hyphen = isLineEndHyphen(line.char32At(line.moveIndex32(t.end, -1)));
  t.kept = t.hyphen ? line.moveIndex32(t.end, -1) : t.end;
  return t;
}

// Whether a line is nothing but a short run of a value's groups ("RABO 03-"), as a narrow column
// sets the middle of a long number.
bool isGroupsOnly(const icu::UnicodeString& line, const LineText& t) {
  // The closing hyphen is not counted in the sixteen units. Only a line that passes here lets
  // joinedLines reach on to a third one, so loosening the test multiplies the joins made for a
  // page.
  if (t.kept - t.from > 16) return false;
  for (int32_t k = t.from; k < t.kept; k = line.moveIndex32(k, 1)) {
    const UChar32 c = line.char32At(k);
    if (!u_isalnum(c) && c != u' ' && !isLineEndHyphen(c)) return false;
  }
  return true;
}

}  // namespace

// Makes one join for each combination of separators: two for a pair of lines, four for three
// lines. Whether the break fell between groups or inside one cannot be told from the layout, so
// both spellings are offered and the detectors decide which is a value.
Joins joinedLines(const OCRResult& ocr) {
  std::vector<TextBlock> blocks;
  std::vector<Joins::Join> joins;
  std::vector<icu::UnicodeString> texts;
  const auto& page = ocr.textBlocks;
  // The joins of a run of lines: at each line end the hyphen dropped, or else a space and nothing.
  const auto add = [&](const std::vector<size_t>& run) {
    std::vector<LineText> lines;
    for (size_t b : run) {
      const auto t = lineText(page[b].normalisedText16());
      // A blank line drops the whole run before anything is stored, so texts and joins stay
      // equally long and index k means the same in both.
      if (!t) return;
      lines.push_back(*t);
    }
    std::vector<std::vector<const char16_t*>> separators{{}};
    for (size_t k = 0; k + 1 < run.size(); ++k) {
      std::vector<std::vector<const char16_t*>> more;
      for (const auto& s : separators) {
        // The pointer itself carries meaning: null cuts the line at kept, while an empty string
        // cuts it at end and adds nothing. Only null sets join.hyphen, which brokenValues demands
        // for the withHyphen categories.
        if (lines[k].hyphen) {
          more.push_back(s), more.back().push_back(nullptr);  // hyphen dropped
          more.push_back(s), more.back().push_back(u"");      // hyphen kept
        } else {
          more.push_back(s), more.back().push_back(u" ");
          more.push_back(s), more.back().push_back(u"");
        }
      }
      separators = std::move(more);
    }
    for (const auto& s : separators) {
      icu::UnicodeString joined;
      Joins::Join join;
      for (size_t k = 0; k < run.size(); ++k) {
        const icu::UnicodeString& line = page[run[k]].normalisedText16();
        const bool last = k + 1 == run.size();
        const bool dropped = !last && s[k] == nullptr;
        const int32_t to = dropped ? lines[k].kept : lines[k].end;
        // The piece has to be recorded before the append, while joined.length() is still its
        // start. "NL91 ABNA 04-" above "17 1643 00" with the hyphen dropped gives a piece at 0 of
        // length 12 with line end 13, and one at 12 of length 10.
        join.pieces.push_back({run[k], joined.length(), lines[k].from, to - lines[k].from, lines[k].end});
        joined.append(line, lines[k].from, to - lines[k].from);
        if (!last && s[k]) joined.append(s[k]);
        join.hyphen = join.hyphen || dropped;
      }
      texts.push_back(joined);
      joins.push_back(std::move(join));
    }
  };
  for (size_t i = 0; i < page.size(); ++i) {
    const auto next = nextLine(page, i);
    if (!next) continue;
    const icu::UnicodeString& above = page[i].normalisedText16();
    const icu::UnicodeString& below = page[*next].normalisedText16();
    const auto a = lineText(above);
    const auto b = lineText(below);
    if (!a || !b || a->kept == a->from) continue;
    if (!u_isalnum(above.char32At(above.moveIndex32(a->kept, -1))) || !u_isalnum(below.char32At(b->from))) continue;
    // Every value with a check is written with digits near any place it can break.
    if (!digitNear(above, a->kept, below, b->from)) continue;
    add({i, *next});
    // The run of three comes in addition to the pair, since the value may just as well end on the
    // short line.
    if (isGroupsOnly(below, *b))
      if (const auto third = nextLine(page, *next)) {
        const icu::UnicodeString& after = page[*third].normalisedText16();
        if (const auto c = lineText(after); c && u_isalnum(after.char32At(c->from))) add({i, *next, *third});
      }
  }
  std::string full;
  const double n = static_cast<double>(texts.size());
  // Block k gets the strip from k/n to (k+1)/n of a page of height 1, so the box of a finding is
  // enough to tell its join. With four joins, block 2 spans 0.5 to 0.75. Without joins the loop
  // does not run and nothing is divided by zero.
  for (size_t k = 0; k < texts.size(); ++k) {
    const std::string t = text::u8(texts[k]);
    blocks.emplace_back(t, t, std::vector<std::string>{}, false, std::vector<std::string>{},
                        Rect{0, static_cast<double>(k) / n, 1, 1.0 / n}, 1.0f);
    if (k > 0) full.push_back('\n');
    full += t;
  }
  Joins out{OCRResult(std::move(blocks), full, full, {}, "", nullptr, {}, 0), std::move(joins)};
  out.reading.recognised = ocr.recognised;
  return out;
}

std::vector<DetectionResult> brokenValues(const OCRResult& ocr, const Joins& joins,
                                          const std::vector<DetectionResult>& joinedFindings,
                                          const std::vector<DetectionResult>& found) {
  std::vector<DetectionResult> out;
  if (joins.joins.empty()) return out;
  const PageText page = pageText(ocr);
  std::set<std::string> foundValues;
  for (const auto& f : found)
    if (f.matchedText()) foundValues.insert(text::lower(*f.matchedText()));
  std::set<std::tuple<PIICategory, size_t, int32_t, int32_t>> made;
  const auto n = static_cast<double>(joins.joins.size());
  for (const auto& f : joinedFindings) {
    if (!f.matchedText() || f.matchedText()->empty()) continue;
    const Standing how = standing(f);
    if (how == Standing::never) continue;
    // Undoes the strips of joinedLines: with four joins, a box centred at 0.625 gives 2.5 and so
    // join 2. The clamp keeps a centre on or beyond the page edge within the list.
    const auto index = static_cast<size_t>(std::clamp(std::floor(f.bounds().midY() * n), 0.0, n - 1));
    const Joins::Join& join = joins.joins[index];
    if (how == Standing::withHyphen && !join.hyphen) continue;
    const icu::UnicodeString& joined = joins.reading.textBlocks[index].normalisedText16();
    const icu::UnicodeString value = text::u16(*f.matchedText());
    // The box only names the join, not the place in it, so each occurrence of the text is tried
    // until one really crosses a line end.
    for (int32_t at = joined.indexOf(value); at >= 0; at = joined.indexOf(value, at + 1)) {
      const int32_t end = at + value.length();
      // Each line's part of the match: the line's range, and its text.
      struct Part {
        size_t block;
        int32_t from, to;
        std::string text;
      };
      std::vector<Part> parts;
      for (size_t k = 0; k < join.pieces.size(); ++k) {
        const Joins::Piece& p = join.pieces[k];
        // Intersects the match with one line's piece. For "NL91 ABNA 0417 1643 00", matched from 0
        // to 22, the first line gives 0 to 12, widened to 13 to cover its hyphen, and the second
        // gives 12 to 22, which is 0 to 10 on that line. An added space belongs to no piece and
        // drops out.
        const int32_t s = std::max(at, p.joinedStart), e = std::min(end, p.joinedStart + p.length);
        if (s >= e) continue;
        const int32_t from = p.lineFrom + (s - p.joinedStart);
        // A part the value goes on from keeps its line's hyphen under the box.
        const int32_t to = end > p.joinedStart + p.length ? p.lineEnd : p.lineFrom + (e - p.joinedStart);
        parts.push_back({p.block, from, to, text::u8(ocr.textBlocks[p.block].normalisedText16(), from, to)});
      }
      if (parts.size() < 2) continue;
      // A value whole on one line, with a line's first or last characters tacked on, is no
      // value broken between them.
      if (std::any_of(parts.begin(), parts.end(),
                      [&](const Part& p) { return foundValues.contains(text::lower(p.text)); }))
        continue;
      for (const auto& p : parts) {
        // The joins of the same lines with and without a space can yield the same part, and so can
        // a pair and the run of three that starts with it. The set lets each range through once
        // per category.
        if (!made.insert({f.category(), p.block, p.from, p.to}).second) continue;
        const auto box = placed(ocr, page, p.block, p.from, p.to);
        if (!box) continue;
        out.emplace_back(DetectionResult::freshID(), f.category(), *box, f.confidence(), p.text,
                         f.detectorID() + ".lineBroken", f.tierOverride());
      }
      break;
    }
  }
  return out;
}

// Follows a value that ends its line with a hyphen to the word that opens the next line: "Achter-"
// above "berg" gives a finding on "berg" with the category and confidence of the first part.
// Findings already split by line are passed over, as their other lines have findings of their own.
std::vector<DetectionResult> continuations(const OCRResult& ocr, const std::vector<DetectionResult>& found,
                                           std::vector<DetectionResult>& wholeForms) {
  std::vector<DetectionResult> out;
  const auto& blocks = ocr.textBlocks;
  if (blocks.size() < 2) return out;
  const PageText page = pageText(ocr);
  std::set<std::tuple<PIICategory, size_t, int32_t>> made;
  for (const auto& f : found) {
    if (!f.matchedText() || f.matchedText()->empty() || isLinePart(f)) continue;
    if (f.category() == PIICategory::emailAddress || f.category() == PIICategory::unreadText) continue;
    icu::UnicodeString value = text::u16(*f.matchedText());
    while (!value.isEmpty() && text::isWhitespace(value.char32At(value.length() - 1)))
      value.truncate(value.length() - 1);
    if (value.isEmpty()) continue;
    for (size_t i = 0; i < blocks.size(); ++i) {
      const auto meets = blocks[i].bounds().standardized().intersection(f.bounds().standardized());
      if (!meets || !(meets->width * meets->height > 0)) continue;
      const icu::UnicodeString& line = blocks[i].normalisedText16();
      // Only the last occurrence can stand at the line's end, so an earlier copy on the same line
      // must not be the one tested.
      const int32_t at = line.lastIndexOf(value);
      if (at < 0) continue;
      int32_t k = at + value.length();
      bool hyphen = isLineEndHyphen(value.char32At(value.length() - 1));
      if (!hyphen && k < line.length() && isLineEndHyphen(line.char32At(k))) {
        hyphen = true;
        k = line.moveIndex32(k, 1);
      }
      while (k < line.length() && text::isWhitespace(line.char32At(k))) k = line.moveIndex32(k, 1);
      // The hyphen may lie inside the match or right after it, but apart from spaces nothing may
      // follow. In "Achter-berg" the scan stops at the b, so a word that is whole on its line is
      // not continued.
      if (!hyphen || k != line.length()) continue;
      const auto next = nextLine(blocks, i);
      if (!next) continue;
      const icu::UnicodeString& below = blocks[*next].normalisedText16();
      int32_t from = 0;
      while (from < below.length() && text::isWhitespace(below.char32At(from))) from = below.moveIndex32(from, 1);
      if (from >= below.length() || !u_isalpha(below.char32At(from))) continue;
      // Hyphens and apostrophes are taken along so that a compound word stays whole; those left at
      // its end are then stepped back over, so "berg-" gives "berg".
      int32_t to = from;
      while (to < below.length()) {
        const UChar32 c = below.char32At(to);
        const bool inWord =
            u_isalnum(c) || u_charType(c) == U_NON_SPACING_MARK || isLineEndHyphen(c) || c == u'\'' || c == 0x2019;
        if (!inWord) break;
        to = below.moveIndex32(to, 1);
      }
      while (to > from && !u_isalnum(below.char32At(below.moveIndex32(to, -1)))) to = below.moveIndex32(to, -1);
      // A second finding of the same category that leads to the same word adds neither another box
      // nor more whole forms.
      if (to == from || !made.insert({f.category(), *next, from}).second) break;
      const icu::UnicodeString word(below, from, to - from);
      if (const auto box = placed(ocr, page, *next, from, to))
        out.emplace_back(DetectionResult::freshID(), f.category(), *box, f.confidence(), text::u8(word),
                         f.detectorID() + ".continued", f.tierOverride());
      icu::UnicodeString base = value;
      if (isLineEndHyphen(base.char32At(base.length() - 1))) base.truncate(base.length() - 1);
      // A word hyphenated by the layout is written without its hyphen ("Achterberg"); a name of two
      // parts keeps it ("Vries-Oosterhout"). Both forms are looked for.
      for (const icu::UnicodeString& form :
           {icu::UnicodeString(base).append(word), icu::UnicodeString(base).append(u'-').append(word)})
        wholeForms.emplace_back(DetectionResult::freshID(), f.category(), f.bounds(), f.confidence(), text::u8(form),
                                f.detectorID(), f.tierOverride());
      break;
    }
  }
  return out;
}

// Splits a finding whose text runs over lines into one finding per line. If fewer than two lines
// can be placed, it is returned as it came and not lost. The first part keeps the identifier and
// the others get fresh ones; the whole text goes to wholeForms with its line feeds turned into
// spaces.
std::vector<DetectionResult> perLine(const OCRResult& ocr, std::vector<DetectionResult> found,
                                     std::vector<DetectionResult>& wholeForms) {
  const bool anyOverLines = std::any_of(found.begin(), found.end(), [](const DetectionResult& f) {
    return f.matchedText() && f.matchedText()->find('\n') != std::string::npos;
  });
  if (!anyOverLines) return found;
  const PageText page = pageText(ocr);
  std::vector<DetectionResult> out;
  for (auto& f : found) {
    if (!f.matchedText() || f.matchedText()->find('\n') == std::string::npos ||
        f.category() == PIICategory::unreadText) {
      out.push_back(std::move(f));
      continue;
    }
    const icu::UnicodeString value = text::u16(*f.matchedText());
    struct Part {
      size_t block;
      int32_t from, to;
      Rect box;
    };
    std::vector<Part> parts;
    for (int32_t at = page.text.indexOf(value); at >= 0 && parts.empty(); at = page.text.indexOf(value, at + 1)) {
      const int32_t end = at + value.length();
      std::optional<Rect> all;
      for (size_t b = 0; b < ocr.textBlocks.size(); ++b) {
        const icu::UnicodeString& line = ocr.textBlocks[b].normalisedText16();
        // Clips the occurrence to this block; a block outside it gets s >= e. With "Lange" above
        // "Straat" the text matches from 0 to 12 and the blocks start at 0 and 6, giving 0 to 5 on
        // the first and 0 to 6 on the second.
        const int32_t s = std::max(at, page.starts[b]) - page.starts[b];
        int32_t e = std::min(end, page.starts[b] + line.length()) - page.starts[b];
        if (s >= e) continue;
        int32_t from = s;
        while (from < e && text::isWhitespace(line.char32At(from))) from = line.moveIndex32(from, 1);
        while (e > from && text::isWhitespace(line.char32At(line.moveIndex32(e, -1)))) e = line.moveIndex32(e, -1);
        if (from >= e) continue;
        const auto box = placed(ocr, page, b, from, e);
        if (!box) continue;
        parts.push_back({b, from, e, *box});
        all = all ? all->united(*box) : *box;
      }
      // The occurrence the finding stands for is the one under its box.
      if (parts.size() < 2 || !all || !all->intersection(f.bounds())) parts.clear();
    }
    if (parts.empty()) {
      out.push_back(std::move(f));
      continue;
    }
    for (size_t k = 0; k < parts.size(); ++k) {
      const auto& p = parts[k];
      out.emplace_back(k == 0 ? f.id() : DetectionResult::freshID(), f.category(), p.box, f.confidence(),
                       text::u8(ocr.textBlocks[p.block].normalisedText16(), p.from, p.to),
                       f.detectorID() + ".lineBroken", f.tierOverride());
    }
    std::string whole = *f.matchedText();
    std::replace(whole.begin(), whole.end(), '\n', ' ');
    wholeForms.emplace_back(DetectionResult::freshID(), f.category(), f.bounds(), f.confidence(), whole, f.detectorID(),
                            f.tierOverride());
  }
  return out;
}

// Widens a personal name that stops partway through a word, so that the rest of the word does not
// stay outside its box. Names running over several lines are left as they are.
std::vector<DetectionResult> toWordEnds(const OCRResult& ocr, std::vector<DetectionResult> found) {
  const auto inWord = [](UChar32 c) { return u_isalnum(c) || u_charType(c) == U_NON_SPACING_MARK; };
  std::optional<PageText> page;
  for (auto& f : found) {
    if (f.category() != PIICategory::personalName || !f.matchedText() || f.matchedText()->empty() ||
        f.matchedText()->find('\n') != std::string::npos)
      continue;
    const icu::UnicodeString value = text::u16(*f.matchedText());
    for (size_t i = 0; i < ocr.textBlocks.size(); ++i) {
      const auto meets = ocr.textBlocks[i].bounds().standardized().intersection(f.bounds().standardized());
      if (!meets || !(meets->width * meets->height > 0)) continue;
      const icu::UnicodeString& line = ocr.textBlocks[i].normalisedText16();
      const int32_t at = line.indexOf(value);
      if (at < 0) continue;
      int32_t s = at, e = at + value.length();
      // On past letters, and past marks with letters after them in the same word of ink, where the
      // name stops inside a word: recognition reads letters it cannot tell (the dotless ones of
      // "Y\u0131ld\u0131r\u0131m" on a fax) as marks ("Y:Id-r-m"), and the rest of the word would stay
      // readable beside the box. Marks that end the word ("Jansen,") stay outside it.
      const auto goesOn = [&](int32_t k) {
        for (; k < line.length(); k = line.moveIndex32(k, 1)) {
          const UChar32 c = line.char32At(k);
          if (inWord(c)) return true;
          if (u_isUWhiteSpace(c)) return false;
        }
        return false;
      };
      // To the right the scan may cross marks, so "Vries" in "Vries-Oosterhout" grows from 5 units
      // to 16. To the left it steps only over adjoining letters and digits. A name that itself
      // ends in a mark does not grow to the right.
      if (e > s && inWord(line.char32At(line.moveIndex32(e, -1))))
        while (goesOn(e)) e = line.moveIndex32(e, 1);
      while (s > 0 && inWord(line.char32At(line.moveIndex32(s, -1))) && inWord(line.char32At(s)))
        s = line.moveIndex32(s, -1);
      if (s == at && e == at + value.length()) break;
      // The joined page text is built at the first name that grows and reused for the later ones,
      // since it covers all blocks.
      if (!page) page = pageText(ocr);
      // The union keeps everything the old box covered, even where the new one is tighter. If the
      // wider range cannot be placed, the finding stays unchanged.
      if (const auto box = placed(ocr, *page, i, s, e))
        f = DetectionResult(f.id(), f.category(), box->united(f.bounds()), f.confidence(), text::u8(line, s, e),
                            f.detectorID(), f.tierOverride());
      break;
    }
  }
  return found;
}

// Goes by the end of the detector ID alone. The suffixes must match those that brokenValues,
// perLine and continuations append, and anything added after them would hide the finding from this
// test.
bool isLinePart(const DetectionResult& finding) {
  return endsWith(finding.detectorID(), ".lineBroken") || endsWith(finding.detectorID(), ".continued");
}

}  // namespace calverin::detect::line_breaks
