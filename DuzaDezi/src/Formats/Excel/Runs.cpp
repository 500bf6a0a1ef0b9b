/*
 * Keeps sets of integer indexes as sorted, separate half-open ranges and answers membership,
 * overlap and splitting questions by binary search. The Runs constructor establishes that order,
 * and the lookups rely on it through firstIndexEndingAfter. MaskedCells pairs bands of rows with
 * such column sets and also keeps the union of their columns for a coarser answer.
 */
#include "duzadezi/Formats/Excel/Runs.h"

#include <algorithm>

namespace duzadezi {

// Sorting by lower bound lets one pass merge neighbours. Ranges that only touch merge too: [5,8),
// [1,3), [3,4) become [1,4), [5,8).
Runs::Runs(std::vector<IntRange> input) {
  std::erase_if(input, [](const IntRange& r) { return r.lower == r.upper || r.upper < r.lower; });
  std::stable_sort(input.begin(), input.end(), [](const IntRange& a, const IntRange& b) { return a.lower < b.lower; });
  for (const auto& r : input) {
    if (!ranges.empty() && r.lower <= ranges.back().upper)
      ranges.back().upper = std::max(ranges.back().upper, r.upper);
    else
      ranges.push_back(r);
  }
}

// Merging leaves the upper bounds ascending too, which this search needs. For [1,4), [5,8) and x =
// 4 it gives 1, as upper bounds are exclusive.
std::size_t Runs::firstIndexEndingAfter(std::int64_t x) const noexcept {
  auto it =
      std::upper_bound(ranges.begin(), ranges.end(), x, [](std::int64_t v, const IntRange& r) { return v < r.upper; });
  return static_cast<std::size_t>(it - ranges.begin());
}

std::optional<std::size_t> Runs::first(std::int64_t endingAfter) const noexcept {
  std::size_t i = firstIndexEndingAfter(endingAfter);
  if (i < ranges.size()) return i;
  return std::nullopt;
}

bool Runs::contains(std::int64_t x) const noexcept {
  if (x > maxIndex || ranges.empty()) return false;
  std::size_t i = firstIndexEndingAfter(x);
  return i < ranges.size() && ranges[i].lower <= x;
}

bool Runs::overlaps(IntRange range) const noexcept {
  if (range.empty() || ranges.empty()) return false;
  // Earlier runs end at or before range.lower and later ones start further right, so this one run
  // settles it.
  std::size_t i = firstIndexEndingAfter(range.lower);
  return i < ranges.size() && ranges[i].lower < range.upper;
}

std::vector<Runs::Piece> Runs::pieces(IntRange range) const {
  std::vector<Piece> out;
  std::int64_t a = range.lower;
  const std::int64_t b = range.upper;
  std::size_t i = firstIndexEndingAfter(a);
  // Pieces come out in order without gaps: [0,6) over [1,4), [5,8) gives [0,1) false, [1,4) true,
  // [4,5) false, [5,6) true.
  while (a < b) {
    if (i < ranges.size() && a >= ranges[i].lower) {
      std::int64_t end = std::min(b, ranges[i].upper);
      out.push_back({{a, end}, true});
      a = end;
      ++i;
    } else {
      std::int64_t c = b;
      if (i < ranges.size() && ranges[i].lower < b) c = ranges[i].lower;
      out.push_back({{a, c}, false});
      a = c;
    }
  }
  return out;
}

std::int64_t Runs::count(std::optional<std::string_view> text, std::int64_t limit) noexcept {
  std::string_view s = text ? *text : std::string_view("1");
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 1 && static_cast<unsigned char>(s[i]) <= 32) ++i;
  if (i < s.size() && s[i] == '-') return 1;
  if (i < s.size() && s[i] == '+') ++i;
  std::int64_t value = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    value = value * 10 + (s[i] - '0');
    // Tested after each digit so value cannot overflow; a number this large gives 1, not limit.
    if (value >= (std::int64_t{1} << 31)) return 1;
    ++i;
  }
  if (value < 1) value = 1;
  if (value > limit) value = limit;
  return value;
}

MaskedCells::MaskedCells(std::vector<Group> bands) : groups(std::move(bands)) {
  std::vector<IntRange> all;
  for (const auto& g : groups) all.insert(all.end(), g.columns.ranges.begin(), g.columns.ranges.end());
  columns = Runs(std::move(all));
}

bool MaskedCells::contains(std::int64_t row, std::int64_t column) const noexcept {
  // Needs groups in ascending row order without overlap; the constructor keeps the order it is
  // given.
  auto it = std::upper_bound(groups.begin(), groups.end(), row,
                             [](std::int64_t v, const Group& g) { return v < g.rows.upper; });
  return it != groups.end() && it->rows.lower <= row && it->columns.contains(column);
}

bool MaskedCells::touches(std::optional<ClosedIntRange> rows, std::optional<ClosedIntRange> cols) const noexcept {
  constexpr std::int64_t cap = std::int64_t{1} << 40;
  IntRange span{};
  if (cols) {
    // Turns the closed bound into an exclusive one, 2..4 into [2,5); the cap keeps the + 1 from
    // overflowing.
    std::int64_t upper = cols->upper >= cap - 1 ? cap : cols->upper + 1;
    span = {cols->lower, upper};
  }
  auto fromUnion = [&]() {
    if (!cols) return true;
    if (cols->lower > Runs::maxIndex || span.empty()) return false;
    return columns.overlaps(span);
  };
  if (!rows) return fromUnion();

  auto it = std::upper_bound(groups.begin(), groups.end(), rows->lower,
                             [](std::int64_t v, const Group& g) { return v < g.rows.upper; });
  int meeting = 0;
  for (; it != groups.end(); ++it) {
    if (it->rows.lower > rows->upper) return false;
    // From the 65th meeting group on, the union answers. It holds the columns of all groups, so it
    // may say true too often but misses no touch.
    if (++meeting > 64) return fromUnion();
    if (!cols) return true;
    if (cols->lower <= Runs::maxIndex && !span.empty() && it->columns.overlaps(span)) return true;
  }
  return false;
}

}  // namespace duzadezi
