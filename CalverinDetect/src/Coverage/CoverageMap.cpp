/*
 * Works out which glyphs on a page no reading accounts for, and holds the checks that judge a
 * reading's text. For coverage, oneLineEach removes glyphs detected twice in different lines, and
 * unreadLines drops glyphs covered by trusted readings and groups the rest into runs and words.
 * The text checks count expected glyphs, spot words mixing alphabets, compare two passes, and turn
 * language tags into the scripts that foreignLetters then allows. Boxes are in page fractions, so
 * horizontal and vertical lengths need the page's proportions to be compared.
 */
#include "calverin/detect/Coverage/CoverageMap.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <unicode/locid.h>
#include <unicode/uchar.h>

#include "Normalization/TextSupport.h"
#include "calverin/detect/Normalization/ScriptNormalizer.h"

namespace calverin::detect {

namespace {

// Half-open, so a point on the edge shared by two adjoining boxes belongs to one of them.
bool containsPoint(const Rect& r, double x, double y) {
  return x >= r.minX() && x < r.maxX() && y >= r.minY() && y < r.maxY();
}

// Intersection over union.
double sameness(const Rect& a, const Rect& b) {
  const auto cut = a.intersection(b);
  if (!cut) return 0;
  const double shared = cut->width * cut->height;
  const double joint = a.width * a.height + b.width * b.height - shared;
  return joint > 0 ? shared / joint : 0;
}

}  // namespace

std::vector<std::vector<Rect>> CoverageMap::oneLineEach(std::vector<std::vector<Rect>> lines) {
  // Longer lines first keep their glyphs; equal lines in their order.
  std::vector<std::size_t> order(lines.size());
  // Indices are sorted instead of the lines, so the surviving lines keep their input order.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return lines[a].size() > lines[b].size(); });
  // Glyphs kept so far, by the cell of a coarse grid their centre falls in.
  constexpr double cell = 1.0 / 256;
  std::map<std::pair<long, long>, std::vector<Rect>> kept;
  auto cellOf = [](double v) { return static_cast<long>(std::floor(v / cell)); };
  auto known = [&](const Rect& g) {
    // Searches the glyph's own cell and its eight neighbours, since two boxes of one glyph can
    // have centres on either side of a cell border. A centre at x = 0.5 is in column 128, so
    // columns 127 to 129 are searched.
    const long cx = cellOf(g.midX()), cy = cellOf(g.midY());
    for (long x = cx - 1; x <= cx + 1; ++x)
      for (long y = cy - 1; y <= cy + 1; ++y)
        if (auto at = kept.find({x, y}); at != kept.end())
          for (const auto& k : at->second)
            if (sameness(g, k) >= 0.6) return true;
    return false;
  };
  for (const std::size_t i : order) {
    std::vector<Rect> own;
    for (const auto& g : lines[i]) {
      const Rect b = g.standardized();
      if (!known(b)) own.push_back(g);
    }
    // Entered after the whole line has been tested, so glyphs of one line are compared with
    // earlier lines and never with each other.
    for (const auto& g : own)
      kept[{cellOf(g.standardized().midX()), cellOf(g.standardized().midY())}].push_back(g.standardized());
    lines[i] = std::move(own);
  }
  std::erase_if(lines, [](const std::vector<Rect>& line) { return line.empty(); });
  return lines;
}

std::vector<UnreadLine> CoverageMap::unreadLines(const std::vector<std::vector<Rect>>& characterBoxes,
                                                 const std::vector<Reading>& readings, ImageSize imageSize) {
  // Turns a length in page heights into page widths. On a page 1000 wide and 1500 high it is 1.5:
  // a vertical 0.02 is 30 pixels, which is 0.03 of the width.
  const double xPerY = imageSize.width > 0 ? imageSize.height / imageSize.width : 1.0;
  std::vector<Rect> all;
  for (const auto& line : characterBoxes)
    for (const auto& box : line) all.push_back(box.standardized());
  std::vector<Rect> covered;
  for (const auto& reading : readings) {
    if (!reading.trusted) continue;
    const Rect b = reading.bounds.standardized();
    // Adding 4 keeps negative turns in range: -1 becomes 3, which is odd, so the text stands on
    // end and its thickness is the box's width.
    const bool onEnd = ((reading.quarterTurns % 4) + 4) % 4 % 2 == 1;
    const double thickness = onEnd ? b.width / xPerY : b.height;  // in heights of the page
    const double dy = 0.3 * thickness;
    const double dx = 0.3 * thickness * xPerY;
    const Rect grown{b.x - dx, b.y - dy, b.width + 2 * dx, b.height + 2 * dy};
    int count = 0;
    for (const auto& g : all)
      if (containsPoint(grown, g.midX(), g.midY())) ++count;
    // A reading covers its area only if it has at least 0.6 characters per glyph centre inside:
    // over 20 glyphs it needs 12. A shorter reading has missed text, and its glyphs stay unread.
    if (count * 0.6 <= reading.characters) covered.push_back(grown);
  }
  auto isCovered = [&](const Rect& g) {
    for (const auto& c : covered)
      if (containsPoint(c, g.midX(), g.midY())) return true;
    return false;
  };
  std::vector<UnreadLine> out;
  for (const auto& line : characterBoxes) {
    std::vector<Rect> boxes;
    for (const auto& b : line) boxes.push_back(b.standardized());
    std::stable_sort(boxes.begin(), boxes.end(), [](const Rect& a, const Rect& b) { return a.minX() < b.minX(); });
    std::vector<std::vector<Rect>> runs;
    std::vector<Rect> current;
    auto close = [&] {
      // A lone uncovered glyph between covered ones is dropped.
      if (current.size() >= 2) runs.push_back(current);
      current.clear();
    };
    for (const auto& box : boxes) {
      // A covered glyph ends the run, so no run spans text that was read.
      if (isCovered(box))
        close();
      else
        current.push_back(box);
    }
    close();
    if (runs.empty()) continue;
    UnreadLine unread;
    for (const auto& run : runs) {
      Rect u = run.front();
      for (const auto& r : run) u = u.united(r);
      unread.runs.push_back(u);
      for (const auto& w : words(run, xPerY)) unread.words.push_back(w);
    }
    out.push_back(std::move(unread));
  }
  return out;
}

// Expects the run sorted from left to right. A gap wider than a third of the median glyph height
// starts a new word: with a median of 0.03 and xPerY of 1.5 the limit is 0.015 of the page width.
// The median keeps one tall glyph or a speck from shifting the limit.
std::vector<Rect> CoverageMap::words(const std::vector<Rect>& run, double xPerY) {
  std::vector<Rect> out;
  if (run.empty()) return out;
  std::vector<double> heights;
  for (const auto& r : run) heights.push_back(r.height);
  std::sort(heights.begin(), heights.end());
  const double median = heights[heights.size() / 2];
  const double threshold = xPerY * median / 3;
  Rect word = run.front();
  for (size_t i = 1; i < run.size(); ++i) {
    if (run[i].minX() - word.maxX() > threshold) {
      out.push_back(word);
      word = run[i];
    } else {
      word = word.united(run[i]);
    }
  }
  out.push_back(word);
  return out;
}

// Counts by code point, without white space, and takes an ideograph as two: two ideographs, a
// space and "A" give 5.
int CoverageMap::expectedGlyphs(const std::string& value) {
  const icu::UnicodeString s = text::u16(value);
  int total = 0;
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
    const UChar32 c = s.char32At(i);
    if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) continue;
    total += u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC) ? 2 : 1;
  }
  return total;
}

bool CoverageMap::mixesAlphabets(const std::string& value) {
  static const RegexPtr alphabets[] = {RegularExpression::compile("\\p{sc=Latn}"),
                                       RegularExpression::compile("\\p{sc=Cyrl}"),
                                       RegularExpression::compile("\\p{sc=Grek}")};
  // Folded first, so a look-alike letter that the normaliser maps to another alphabet is judged by
  // its folded form.
  const icu::UnicodeString folded = ScriptNormalizer::foldHomoglyphs16(text::u16(value));
  const auto bounds = text::graphemeBounds(folded);
  icu::UnicodeString word;
  // Tests the collected word and empties it for the next. Words are judged one by one, so a Latin
  // word beside a Cyrillic one does not count as mixed.
  auto testWord = [&] {
    if (word.isEmpty()) return false;
    int hits = 0;
    for (const auto& re : alphabets)
      if (re->search(word)) ++hits;
    word.remove();
    return hits >= 2;
  };
  for (size_t k = 0; k + 1 < bounds.size(); ++k) {
    if (text::isAlphabetic(folded.char32At(bounds[k]))) {
      word.append(folded, bounds[k], bounds[k + 1] - bounds[k]);
    } else if (testWord()) {
      return true;
    }
  }
  // The last word has no following character to trigger its test.
  return testWord();
}

// Without a second pass there is nothing to contradict the first. White space is ignored and case
// is not: "12 34" agrees with "1234", "Ab" not with "ab".
bool CoverageMap::passesAgree(const std::string& first, const std::optional<std::string>& second) {
  if (!second) return true;
  auto strip = [](const std::string& v) {
    const icu::UnicodeString s = text::u16(v);
    icu::UnicodeString out;
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1))
      if (!text::isWhitespace(s.char32At(i))) out.append(s.char32At(i));
    return out;
  };
  return strip(first) == strip(*second);
}

std::set<std::string> CoverageMap::scripts(const std::vector<std::string>& languageTags) {
  std::set<std::string> out;
  for (const auto& tag : languageTags) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    if (U_FAILURE(status)) continue;
    // Fills in the script a tag leaves out: "de" gives Latn, "ja" gives Jpan.
    locale.addLikelySubtags(status);
    if (U_FAILURE(status)) continue;
    const std::string script = locale.getScript();
    if (script.empty()) continue;
    // These codes name writing systems, not values of the Unicode script property that the
    // patterns below test, so they are replaced by the scripts of their characters.
    if (script == "Hans" || script == "Hant") {
      out.insert("Hani");
    } else if (script == "Jpan") {
      out.insert({"Hani", "Hira", "Kana"});
    } else if (script == "Kore") {
      out.insert({"Hang", "Hani"});
    } else {
      out.insert(script);
    }
  }
  return out;
}

bool CoverageMap::contains(const std::string& script, const std::string& value) {
  try {
    return RegularExpression::asciiBounded("\\p{sc=" + script + "}")->search(text::u16(value));
  } catch (const RegexCompileError&) {
    return false;
  }
}

// Builds a pattern for letters outside the allowed scripts; for Cyrl and Latn it is
// [\p{L}&&[^\p{sc=Cyrl}\p{sc=Latn}]]. Null means no check is possible, either because no script is
// known or because a code does not compile, so callers must test for it.
RegexPtr CoverageMap::foreignLetters(const std::set<std::string>& allowed) {
  if (allowed.empty()) return nullptr;
  std::string classes;
  for (const auto& code : allowed) classes += "\\p{sc=" + code + "}";  // std::set iterates in ascending order
  try {
    return RegularExpression::compile("[\\p{L}&&[^" + classes + "]]");
  } catch (const RegexCompileError&) {
    return nullptr;
  }
}

}  // namespace calverin::detect
