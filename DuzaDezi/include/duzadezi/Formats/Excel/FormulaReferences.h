#pragma once
// What a spreadsheet formula (A1 style) refers to, read without evaluating it:
// sheets, sheet spans, external workbooks, defined names, tables and cell
// areas. When a target cannot be named from the text, `uncertain` is set and
// callers must assume the formula may refer to anything.

#include "duzadezi/Formats/Excel/Runs.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace duzadezi {

struct FormulaReferences {
  // Bounds of cell references.
  static constexpr std::int64_t maxColumn = 16384;
  static constexpr std::int64_t maxRow = 1048576;

  struct Area {
    // Lower-cased sheet of the prefix in force; absent on the formula's own sheet.
    std::optional<std::string> sheet;
    // Closed, 1-based; absent means every row (or every column).
    std::optional<ClosedIntRange> rows;
    std::optional<ClosedIntRange> columns;
    bool operator==(const Area&) const = default;
  };

  std::set<std::string> sheets;
  std::vector<std::pair<std::string, std::string>> spans;
  std::set<std::int64_t> externalBooks;
  std::set<std::string> names;
  std::set<std::string> tables;
  std::vector<Area> areas;
  bool uncertain = false;

  FormulaReferences() = default;
  explicit FormulaReferences(std::string_view formula);

  bool operator==(const FormulaReferences&) const = default;

  struct Cell {
    std::int64_t row = 0;
    std::int64_t column = 0;
    bool operator==(const Cell&) const = default;
  };

  static std::optional<Cell> cell(std::string_view text);
  static std::optional<std::int64_t> column(std::string_view text);
  static std::optional<std::int64_t> row(std::string_view text);
  // Bijective base 26 (A = 1); "" gives 0; absent for a non-letter or a
  // value past 2^40.
  static std::optional<std::int64_t> columnIndex(std::string_view letters);
  static std::string columnLetters(std::int64_t n);
  // "[n]rest" -> (n, rest).
  static std::optional<std::pair<std::int64_t, std::string>> externalIndex(std::string_view text);
  static std::optional<Area> area(std::string_view first, std::optional<std::string_view> second,
                                  std::optional<std::string> sheet);
};

}  // namespace duzadezi
