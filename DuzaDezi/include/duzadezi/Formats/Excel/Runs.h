#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace duzadezi {

// A half-open integer range: lower included, upper excluded.
struct IntRange {
  std::int64_t lower = 0;
  std::int64_t upper = 0;
  bool empty() const noexcept { return upper <= lower; }
  bool operator==(const IntRange&) const = default;
};

// A closed integer range (both bounds included), as formula areas use.
struct ClosedIntRange {
  std::int64_t lower = 0;
  std::int64_t upper = 0;
  bool operator==(const ClosedIntRange&) const = default;
};

// A set of integers held as sorted, merged, non-touching half-open ranges.
struct Runs {
  // Indices above this are never inside a set.
  static constexpr std::int64_t maxIndex = (std::int64_t{1} << 40) - 1;

  struct Piece {
    IntRange range;
    bool inside = false;
    bool operator==(const Piece&) const = default;
  };

  std::vector<IntRange> ranges;

  Runs() = default;
  explicit Runs(std::vector<IntRange> input);

  bool contains(std::int64_t x) const noexcept;
  bool overlaps(IntRange range) const noexcept;
  std::optional<std::size_t> first(std::int64_t endingAfter) const noexcept;
  std::vector<Piece> pieces(IntRange range) const;

  // The repeat count written in an attribute, between 1 and limit.
  static std::int64_t count(std::optional<std::string_view> text, std::int64_t limit) noexcept;

  bool operator==(const Runs&) const = default;

private:
  std::size_t firstIndexEndingAfter(std::int64_t x) const noexcept;
};

// Masked cell rectangles: row bands, each with its own column set.
struct MaskedCells {
  struct Group {
    IntRange rows;
    Runs columns;
  };

  // Bands in ascending, non-overlapping row order (callers build them so).
  std::vector<Group> groups;
  Runs columns;  // union of the columns of all groups

  MaskedCells() = default;
  explicit MaskedCells(std::vector<Group> bands);

  bool contains(std::int64_t row, std::int64_t column) const noexcept;

  // Whether a formula area (absent rows: every row; absent columns: every
  // column) meets a masked cell. Past 64 bands that meet the rows the
  // answer comes from the column union: it may say yes where no single band
  // meets the area, never no where one does.
  bool touches(std::optional<ClosedIntRange> rows, std::optional<ClosedIntRange> columns) const noexcept;
};

}  // namespace duzadezi
