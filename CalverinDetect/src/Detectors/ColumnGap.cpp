/*
 * Decides whether two neighbouring blocks belong to one line of text or to separate columns, and
 * joins block texts accordingly. The join turns each block's bounds into reading direction, checks
 * that the pair shares a line, then asks the gutter test whether the gap is too wide. A label
 * ending in a colon overrides a wide gap, so that it stays on one line with its value.
 */
#include "calverin/detect/Detectors/ColumnGap.h"
#include "calverin/detect/Models/TextDirection.h"

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>

#include "Normalization/TextSupport.h"

namespace calverin::detect {

namespace {

bool isGapSpace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

// The text without spaces (category Zs) and tabs at either end.
icu::UnicodeString gapTrimmed(const icu::UnicodeString& s) {
  int32_t start = 0, end = s.length();
  while (start < end && isGapSpace(s.char32At(start))) start = s.moveIndex32(start, 1);
  while (end > start) {
    const int32_t prev = s.moveIndex32(end, -1);
    if (!isGapSpace(s.char32At(prev))) break;
    end = prev;
  }
  return icu::UnicodeString(s, start, end - start);
}

bool endsWithLabelColon(const icu::UnicodeString& t) {
  if (t.isEmpty()) return false;
  const auto bounds = text::graphemeBounds(t);
  // The bounds include the end of the text, so the last grapheme starts at the entry before the
  // last; the empty check above keeps this index valid.
  const int32_t lastStart = bounds[bounds.size() - 2];
  // A colon carrying a combining mark is not a plain colon.
  if (t.moveIndex32(lastStart, 1) != bounds.back()) return false;
  const UChar32 c = t.char32At(lastStart);
  return c == 0x003A || c == 0xFF1A || c == 0xFE55;
}

}  // namespace

bool ColumnGap::isLabel(const std::string& value) { return endsWithLabelColon(gapTrimmed(text::u16(value))); }

bool ColumnGap::isGutter(const Rect& p, const Rect& q, const std::string& s, const std::string& t) {
  // One of the two differences is the distance between the boxes, whichever comes first; both are
  // negative when they overlap.
  const double gap = std::max(q.minX() - p.maxX(), p.minX() - q.maxX());
  int32_t n = text::characterCount(s) + text::characterCount(t);
  // Keeps the division below from dividing by zero when both texts are empty.
  if (n < 2) n = 1;
  // Widths of 60 and 40 with 10 characters in all give an average of 10, so the gap must exceed 10
  // times the threshold.
  const double average = (p.width + q.width) / n;
  if (!(average * characters < gap)) return false;
  if (isLabel(s)) return false;
  const icu::UnicodeString tt = gapTrimmed(text::u16(t));
  if (tt.isEmpty()) return true;
  return !endsWithLabelColon(tt);
}

std::string lineAwareJoin(const std::vector<TextBlock>& blocks, BlockField field) {
  if (blocks.empty()) return {};
  auto fieldOf = [&](const TextBlock& b) -> const std::string& {
    return field == BlockField::text ? b.text() : b.normalisedText();
  };
  std::string out = fieldOf(blocks.front());
  for (size_t i = 1; i < blocks.size(); ++i) {
    const TextBlock& a = blocks[i - 1];
    const TextBlock& b = blocks[i];
    // Measured where the text stands upright; text running two different ways never shares a line.
    const Rect ra = TextDirection::toReading(a.bounds(), a.quarterTurns());
    const Rect rb = TextDirection::toReading(b.bounds(), b.quarterTurns());
    const double smaller = std::min(ra.height, rb.height);
    // The centres must lie closer than half the smaller height: with heights 20 and 12, less than
    // 6 apart.
    const bool sameLine = a.quarterTurns() == b.quarterTurns() && std::fabs(ra.midY() - rb.midY()) < smaller / 2;
    // Measured on the recognised text for either field, so both joins break at the same places.
    const bool lineFeed = !sameLine || ColumnGap::isGutter(ra, rb, a.text(), b.text());
    out.push_back(lineFeed ? '\n' : ' ');
    out += fieldOf(b);
  }
  return out;
}

}  // namespace calverin::detect
