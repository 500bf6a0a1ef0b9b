/*
 * Finds where on the page a piece of recognised text stands. A search by value looks through the
 * text blocks, and a search by character range walks the blocks in step with their joined text.
 * Both ask the bounds resolver for a tight box and fall back to the boxes of whole blocks. Ranges
 * count user-perceived characters, not UTF-16 units, so hits are converted before they leave the
 * search. The keyword test at the end is separate and uses no geometry.
 */
#include "calverin/detect/Models/OCRResult.h"

#include <algorithm>
#include <cmath>

#include "Normalization/TextSupport.h"
#include "calverin/detect/Normalization/ScriptNormalizer.h"

namespace calverin::detect {

namespace {

// Case-insensitive search of `needle` in `hay`; the character range of the first hit.
std::optional<CharRange> findIgnoringCase(const icu::UnicodeString& hay, const icu::UnicodeString& foldedNeedle) {
  if (foldedNeedle.isEmpty()) return std::nullopt;
  // Folding can change a text's length, as when one letter folds to two, so a position in the
  // folded text has to be mapped back before it means anything in the original.
  const text::FoldedText fh = text::fold(hay, true, false);
  const int32_t at = fh.folded.indexOf(foldedNeedle);
  if (at < 0) return std::nullopt;
  const int32_t s = fh.startOf(at);
  const int32_t e = fh.endOf(at + foldedNeedle.length());
  const auto bounds = text::graphemeBounds(hay);
  // Rounding the start down and the end up makes a hit that begins or ends inside a character
  // cover that character whole.
  return CharRange{text::charIndexFloor(bounds, s), text::charIndexCeil(bounds, e)};
}

// The letters and digits of a text (by the first scalar of each character).
icu::UnicodeString compacted(const icu::UnicodeString& s) {
  icu::UnicodeString out;
  const auto bounds = text::graphemeBounds(s);
  // The bounds hold one entry more than there are characters; writing the test as k + 1 keeps an
  // empty list from wrapping below zero.
  for (size_t k = 0; k + 1 < bounds.size(); ++k) {
    const UChar32 c = s.char32At(bounds[k]);
    // The character is copied whole, so combining marks stay with their base letter.
    if (text::isAlphabetic(c) || text::isNumeric(c)) out.append(s, bounds[k], bounds[k + 1] - bounds[k]);
  }
  return out;
}

// Decides what blocks a keyword hit in containsKeyword: digits, punctuation and accented letters
// do not.
bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

OCRResult::OCRResult(std::vector<TextBlock> textBlocks_, std::string fullText_, std::string normalisedText_,
                     std::vector<TextBlock> correctedTextBlocks_, std::string correctedFullText_,
                     std::shared_ptr<const SubstringBoundsResolver> boundsResolver_,
                     std::vector<UnreadLine> unreadLines_, int failedReads_)
    : textBlocks(std::move(textBlocks_)),
      fullText(std::move(fullText_)),
      normalisedText(std::move(normalisedText_)),
      correctedTextBlocks(std::move(correctedTextBlocks_)),
      correctedFullText(std::move(correctedFullText_)),
      boundsResolver(std::move(boundsResolver_)),
      unreadLines(std::move(unreadLines_)),
      failedReads(failedReads_) {}

// No offset is remapped: the range is taken to mean the same character positions in the target
// text, and is refused when it does not fit, as 8 to 11 does in a text of 10 characters.
std::optional<CharRange> OCRResult::translateRange(CharRange range, int32_t targetCount) {
  if (range.start < 0 || range.end < range.start || range.start > targetCount || range.end > targetCount)
    return std::nullopt;
  return range;
}

// Tries three searches, from strict to loose: the value inside one block, its letters and digits
// inside one block, then its letters and digits across neighbouring blocks. Only the first can
// give a box tighter than a block.
std::optional<Rect> OCRResult::boundingBox(const std::string& value) const {
  if (value.empty()) return std::nullopt;
  const icu::UnicodeString n = ScriptNormalizer::normalize16(text::u16(value));
  const icu::UnicodeString foldedN = text::foldString(n, true, false);
  std::optional<Rect> best;
  double bestWeight = -1;
  for (size_t i = 0; i < textBlocks.size(); ++i) {
    const TextBlock& block = textBlocks[i];
    std::optional<CharRange> range;
    bool translated = false;
    if (auto r = findIgnoringCase(block.normalisedText16(), foldedN)) {
      range = translateRange(*r, block.textCharacterCount());
      translated = range.has_value();
    } else if (auto r2 = findIgnoringCase(block.text16(), foldedN)) {
      // A hit in the block's own text already counts in that text's characters and needs no
      // translation.
      range = r2;
      translated = true;
    } else {
      continue;
    }
    std::optional<Rect> candidate;
    if (boundsResolver && translated) candidate = boundsResolver->tightBounds(*range, static_cast<int>(i));
    // Without a resolver, a usable range or a tight box, the whole block stands in, so a hit still
    // yields a box.
    if (!candidate) candidate = block.bounds();
    const double weight = block.bounds().height;
    // The tallest block wins and the first wins a tie; starting from -1 lets even a block of zero
    // height count.
    if (weight > bestWeight) {
      bestWeight = weight;
      best = candidate;
    }
  }
  if (best) return best;

  // Dropping spaces and punctuation lets differently grouped values meet: "AB-12 3" and "AB 123"
  // both become "AB123" before folding.
  const icu::UnicodeString c = text::foldString(compacted(n), true, false);
  if (c.isEmpty()) return std::nullopt;
  std::vector<icu::UnicodeString> compactBlocks;
  compactBlocks.reserve(textBlocks.size());
  for (const auto& block : textBlocks)
    compactBlocks.push_back(text::foldString(compacted(block.normalisedText16()), true, false));
  for (size_t i = 0; i < textBlocks.size(); ++i)
    if (compactBlocks[i].indexOf(c) >= 0) return textBlocks[i].bounds();
  if (textBlocks.size() > 1) {
    const size_t maxWindow = std::min<size_t>(4, textBlocks.size());
    // Narrow windows come first, so the united box spans no more neighbouring blocks than the
    // match needs, up to four.
    for (size_t w = 2; w <= maxWindow; ++w) {
      for (size_t s = 0; s + w <= textBlocks.size(); ++s) {
        icu::UnicodeString joined;
        for (size_t k = s; k < s + w; ++k) joined.append(compactBlocks[k]);
        if (joined.indexOf(c) >= 0) {
          Rect u = textBlocks[s].bounds();
          for (size_t k = s + 1; k < s + w; ++k) u = u.united(textBlocks[k].bounds());
          return u;
        }
      }
    }
  }
  return std::nullopt;
}

std::optional<Rect> OCRResult::boundingBox(CharRange r, const std::string& joined,
                                           const std::vector<TextBlock>& blocks) const {
  if (blocks.empty() || joined.empty()) return std::nullopt;
  const icu::UnicodeString t = text::u16(joined);
  return boundingBox(r, t, text::graphemeBounds(t), blocks);
}

// Expects t to be the texts of the blocks in order with one separator character between them, and
// tBounds to be the character bounds of that same t. For blocks of 5 and 4 characters, t has 10;
// the range 6 to 10 skips the first block and becomes 0 to 4 in the second.
std::optional<Rect> OCRResult::boundingBox(CharRange r, const icu::UnicodeString& t,
                                           const std::vector<int32_t>& tBounds,
                                           const std::vector<TextBlock>& blocks) const {
  if (blocks.empty() || t.isEmpty() || tBounds.empty()) return std::nullopt;
  const int32_t tChars = static_cast<int32_t>(tBounds.size()) - 1;
  int32_t p = 0;
  std::optional<Rect> u;
  int overlapping = 0;
  std::optional<std::pair<size_t, CharRange>> within;  // the one block holding the whole range
  std::vector<std::pair<size_t, CharRange>> parts;     // each block's part of the range
  for (size_t i = 0; i < blocks.size(); ++i) {
    const TextBlock& block = blocks[i];
    const int32_t end = p + block.textCharacterCount();
    // A block that would run past the joined text shows that the two no longer match, so the walk
    // stops.
    if (end > tChars) break;
    // Ranges are half open, so one that covers only a separator overlaps no block and ends as no
    // box.
    if (p < r.end && r.start < end) {
      u = u ? u->united(block.bounds()) : block.bounds();
      ++overlapping;
      if (r.start >= p && r.end <= end) within = {i, CharRange{r.start - p, r.end - p}};
      parts.push_back({i, CharRange{std::max(r.start, p) - p, std::min(r.end, end) - p}});
    }
    p = end;
    // Steps over the separator, except at the end of the text, where none follows.
    if (p < tChars) ++p;
    if (p >= r.end) break;
  }
  if (!u) return std::nullopt;
  // The lookups in tBounds further down need a range that is in order and inside the text; any
  // other gets the united block boxes.
  if (r.start < 0 || r.end > tChars || r.start >= r.end) return u;
  // A range inside one block is placed where it stands, not where its text first occurs, so a
  // value repeated on one line gets a box at each place.
  if (overlapping == 1 && within && boundsResolver && &blocks == &textBlocks) {
    // The resolver numbers its blocks as textBlocks does, hence the address comparison: a range
    // over another list, such as the corrected blocks, is looked up by its text instead.
    if (auto box = boundsResolver->tightBounds(within->second, static_cast<int>(within->first))) return box;
  }
  // A range over the blocks of one line (recognition read the line in pieces) holds the parts it
  // takes of each, not the blocks whole: the rest of the line is no part of the value.
  if (overlapping > 1 && boundsResolver && &blocks == &textBlocks) {
    std::optional<Rect> held;
    bool placed = true;
    const Rect& first = blocks[parts.front().first].bounds();
    for (const auto& [i, part] : parts) {
      const Rect& b = blocks[i].bounds();
      // Two blocks share a line when their vertical centres are closer than half the smaller
      // height: with heights 20 and 24, less than 10 apart.
      const bool oneLine = std::abs(b.midY() - first.midY()) < 0.5 * std::min(b.height, first.height);
      const auto box = oneLine ? boundsResolver->tightBounds(part, static_cast<int>(i)) : std::nullopt;
      if (!box) {
        // One part without a box discards the others too, because their union would leave some of
        // the value uncovered.
        placed = false;
        break;
      }
      held = held ? held->united(*box) : *box;
    }
    if (placed && held) return held;
  }
  const std::string piece = text::u8(t, tBounds[static_cast<size_t>(r.start)], tBounds[static_cast<size_t>(r.end)]);
  // Last attempt: search for the characters themselves, limited to the area the blocks cover.
  if (auto tight = tightBounds(piece, *u)) return tight;
  return u;
}

std::optional<Rect> OCRResult::tightBounds(const std::string& value, const Rect& within) const {
  if (!boundsResolver) return std::nullopt;
  const icu::UnicodeString foldedN = text::foldString(ScriptNormalizer::normalize16(text::u16(value)), true, false);
  std::optional<Rect> best;
  double bestWeight = -1;
  for (size_t i = 0; i < textBlocks.size(); ++i) {
    const TextBlock& block = textBlocks[i];
    auto k = block.bounds().intersection(within);
    // Blocks that merely touch the area share no surface with it and are skipped; among the rest,
    // the largest shared surface wins.
    if (!k || !(k->width * k->height > 0)) continue;
    auto r = findIgnoringCase(block.normalisedText16(), foldedN);
    if (!r) continue;
    auto range = translateRange(*r, block.textCharacterCount());
    if (!range) continue;
    if (auto box = boundsResolver->tightBounds(*range, static_cast<int>(i))) {
      const double weight = k->width * k->height;
      if (weight > bestWeight) {
        bestWeight = weight;
        best = box;
      }
    }
  }
  return best;
}

std::optional<Rect> OCRResult::bounds(CharRange r, int a, int i) const {
  if (i < 0 || i >= static_cast<int>(textBlocks.size())) return std::nullopt;
  const TextBlock& block = textBlocks[static_cast<size_t>(i)];
  if (a < 0 || a >= static_cast<int>(block.alternativeCandidates().size())) return std::nullopt;
  const std::string& alt = block.alternativeCandidates()[static_cast<size_t>(a)];
  // Alternative 0 may come from a secondary reading, which has its own text and positions, so the
  // range is checked against that text's length.
  if (a == 0 && block.hasSecondaryReading() && boundsResolver) {
    if (auto s = boundsResolver->secondaryText(i)) {
      if (auto tr = translateRange(r, text::characterCount(*s))) return boundsResolver->tightBoundsInSecondary(*tr, i);
    }
  }
  // Any other alternative borrows the block's positions, which only works character for character:
  // "O123" can stand in for "0123", but not for "01234".
  if (text::characterCount(alt) != block.textCharacterCount()) return std::nullopt;
  auto tr = translateRange(r, block.textCharacterCount());
  if (!tr || !boundsResolver) return std::nullopt;
  return boundsResolver->tightBounds(*tr, i);
}

bool OCRResult::containsKeyword(const std::string& value, const std::vector<std::string>& keywords) {
  return containsKeyword(text::u16(value), keywords);
}

// Only the value is lowered, so keywords have to be given in lower case. An ASCII keyword must not
// touch an ASCII letter on either side: "pin" is found in "pin 4" and "pin4" but not in
// "shipping".
bool OCRResult::containsKeyword(const icu::UnicodeString& value, const std::vector<std::string>& keywords) {
  const icu::UnicodeString l = text::lower(value);
  // A keyword with a character beyond ASCII cannot stand in an ASCII text: no copy of it is made.
  bool asciiText = true;
  for (int32_t i = 0; i < l.length() && asciiText; ++i) asciiText = l.charAt(i) < 0x80;
  for (const auto& keyword : keywords) {
    if (keyword.empty()) continue;
    bool ascii = true;
    for (unsigned char ch : keyword)
      if (ch >= 0x80) ascii = false;
    if (!ascii) {
      // A keyword beyond ASCII counts wherever it occurs, with no test of the letters around it.
      if (!asciiText && l.indexOf(text::u16(keyword)) >= 0) return true;
      continue;
    }
    // An ASCII keyword is compared unit by unit, without a converted copy per call.
    const int32_t kl = static_cast<int32_t>(keyword.size());
    auto occurrence = [&](int32_t from) {
      for (int32_t at = from; at + kl <= l.length(); ++at) {
        int32_t j = 0;
        while (j < kl &&
               l.charAt(at + j) == static_cast<char16_t>(static_cast<unsigned char>(keyword[static_cast<size_t>(j)])))
          ++j;
        if (j == kl) return at;
      }
      return int32_t{-1};
    };
    int32_t from = 0;
    while (from <= l.length()) {
      const int32_t at = occurrence(from);
      if (at < 0) break;
      const int32_t end = at + kl;
      const bool letterBefore = at > 0 && isAsciiLetter(l.charAt(at - 1));
      const bool letterAfter = end < l.length() && isAsciiLetter(l.charAt(end));
      if (!letterBefore && !letterAfter) return true;
      // A rejected hit does not end the search: in "shipping pin" the hit at 4 is refused and the
      // one at 9 accepted.
      from = end;
    }
  }
  return false;
}

}  // namespace calverin::detect
