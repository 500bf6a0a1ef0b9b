#pragma once
// Minimal, fixed-shape xlsx workbooks written from plain tables of text:
// bold frozen header row, auto-filter, the same styles every time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duzadezi::SpreadsheetWriter {

struct Column {
  std::string title;
  bool isNumber = false;  // whole numbers in this column are written as numbers
  double width = 10;      // Excel character units; finite, below 2^63
};

struct Sheet {
  std::string name;
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;  // header row excluded; "" means no cell
};

// The bytes of the whole package. Throws ZipError.
std::vector<std::uint8_t> workbook(const std::vector<Sheet>& sheets);
std::string safeName(std::string_view name, std::size_t index);
std::string escape(std::string_view text);
std::string reference(std::size_t column, std::uint64_t row);
std::string number(double value);

}  // namespace duzadezi::SpreadsheetWriter
