/*
 * Maps a character range of block i to a rectangle by asking a reading of that block for its box
 * and flipping the y axis. Where the text holds right-to-left script, a range that touches digits
 * is first widened to the whole number. A re-read registered for the index takes precedence over
 * the first candidate, while the secondary reading is asked separately. Boxes from the candidate
 * and secondary readings must also lie on the block's line, or no box is returned.
 */
#include "calverin/detect/Models/SubstringBoundsResolver.h"

#include <algorithm>

#include "Normalization/TextSupport.h"

namespace calverin::detect {

SubstringBoundsResolver::SubstringBoundsResolver(std::vector<RecognizedTextPtr> candidates,
                                                 std::map<int, RecognizedTextPtr> secondary,
                                                 std::vector<Rect> blockBounds, std::set<int> replaced,
                                                 std::map<int, ReRead> rereads)
    : candidates_(std::move(candidates)),
      secondary_(std::move(secondary)),
      blockBounds_(std::move(blockBounds)),
      replaced_(std::move(replaced)),
      rereads_(std::move(rereads)) {}

bool SubstringBoundsResolver::containsRightToLeft(const std::string& s) {
  const icu::UnicodeString u = text::u16(s);
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
    if (text::isRightToLeftScalar(u.char32At(i))) return true;
  return false;
}

// Offsets count graphemes, not bytes or UTF-16 units. With a right-to-left word, a space and
// "12-34", a range over "34" grows to cover "12-34".
CharRange SubstringBoundsResolver::widenedForRightToLeft(CharRange range, const std::string& s) {
  if (!containsRightToLeft(s)) return range;
  const icu::UnicodeString u = text::u16(s);
  const auto bounds = text::graphemeBounds(u);
  const int32_t count = static_cast<int32_t>(bounds.size()) - 1;
  // The lambdas below index bounds unchecked, so a range outside the text is returned as it came.
  if (range.start < 0 || range.end > count || range.start > range.end) return range;
  auto first = [&](int32_t k) { return u.char32At(bounds[static_cast<size_t>(k)]); };
  auto single = [&](int32_t k) { return bounds[static_cast<size_t>(k) + 1] - bounds[static_cast<size_t>(k)] == 1; };
  auto numeric = [&](int32_t k) { return text::isNumeric(first(k)); };
  auto separator = [&](int32_t k) {
    if (!single(k)) return false;
    const UChar32 c = first(k);
    return c == ' ' || c == '-' || c == '.' || c == '+' || c == '(' || c == ')' || c == '/';
  };
  bool anyNumeric = false;
  for (int32_t k = range.start; k < range.end; ++k)
    if (numeric(k)) anyNumeric = true;
  if (!anyNumeric) return range;
  CharRange out = range;
  if (range.start < count && numeric(range.start) && range.start > 0) {
    int32_t p = range.start;
    while (p > 0 && (numeric(p - 1) || separator(p - 1))) --p;
    // The walk back may have crossed leading separators; give them up until a digit or '+'. In "
    // (+49 30", a range over "30" ends up starting at '+'.
    int32_t q = p;
    while (q < range.start && !(numeric(q) || (single(q) && first(q) == '+'))) ++q;
    out.start = q;
  }
  if (range.end > 0 && numeric(range.end - 1) && range.end < count) {
    int32_t p = range.end;
    while (p < count && (numeric(p) || separator(p))) ++p;
    while (p > range.end && !numeric(p - 1)) --p;
    out.end = p;
  }
  return out;
}

std::optional<Rect> SubstringBoundsResolver::flippedBox(const RecognizedText& t, CharRange range) {
  const CharRange widened = widenedForRightToLeft(range, t.string());
  auto box = t.boundingBox(widened);
  if (!box) return std::nullopt;
  Rect b = box->standardized();
  // Flip the vertical origin of the unit square: y 0.7 with height 0.1 becomes 0.2.
  b.y = 1.0 - b.y - b.height;
  return b;
}

std::optional<Rect> SubstringBoundsResolver::tightBounds(CharRange range, int i) const {
  if (auto it = rereads_.find(i); it != rereads_.end()) {
    // A re-read without text ends the lookup here; the candidate is not tried instead.
    if (!it->second.text) return std::nullopt;
    auto box = flippedBox(*it->second.text, range);
    if (!box) return std::nullopt;
    const Rect c = it->second.crop.standardized();
    // The box is relative to the crop, so scale and shift it: crop x 0.2 and width 0.5 take box x
    // 0.4 to 0.4.
    return Rect{c.minX() + box->x * c.width, c.minY() + box->y * c.height, box->width * c.width,
                box->height * c.height};
  }
  if (i >= 0 && i < static_cast<int>(candidates_.size()) && !replaced_.contains(i) &&
      candidates_[static_cast<size_t>(i)]) {
    auto box = flippedBox(*candidates_[static_cast<size_t>(i)], range);
    if (!box) return std::nullopt;
    return onItsLine(*box, i);
  }
  return std::nullopt;
}

std::optional<Rect> SubstringBoundsResolver::tightBoundsInSecondary(CharRange range, int i) const {
  if (replaced_.contains(i)) return std::nullopt;
  auto it = secondary_.find(i);
  if (it == secondary_.end() || !it->second) return std::nullopt;
  auto box = flippedBox(*it->second, range);
  if (!box) return std::nullopt;
  return onItsLine(*box, i);
}

std::optional<std::string> SubstringBoundsResolver::secondaryText(int i) const {
  auto it = secondary_.find(i);
  if (it == secondary_.end() || !it->second) return std::nullopt;
  return it->second->string();
}

// Only vertical overlap counts, measured against the smaller height so that a short box within a
// tall block passes. Heights 0.02 and 0.04 need an overlap of 0.01. Without bounds for i, the box
// passes unchecked.
std::optional<Rect> SubstringBoundsResolver::onItsLine(const Rect& box, int i) const {
  if (i < 0 || i >= static_cast<int>(blockBounds_.size())) return box;
  const Rect& b = blockBounds_[static_cast<size_t>(i)];
  const double overlap = std::min(box.maxY(), b.maxY()) - std::max(box.minY(), b.minY());
  const double smaller = std::min(box.maxY() - box.minY(), b.maxY() - b.minY());
  if (overlap >= 0.5 * smaller) return box;
  return std::nullopt;
}

}  // namespace calverin::detect
