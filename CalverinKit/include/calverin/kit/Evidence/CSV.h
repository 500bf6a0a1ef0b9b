#pragma once
// CSV text of evidence tables: UTF-8 with a byte-order mark, CR LF rows, fields quoted where they
// would break the row, and formula-looking fields defused for spreadsheet programs.
#include <string>
#include <string_view>
#include <vector>

namespace calverin::kit::CSV {

using Rows = std::vector<std::vector<std::string>>;

std::string text(const Rows& rows, std::string_view separator);
std::string field(std::string_view cell, std::string_view separator);
// The whole cell is -?[0-9]+(\.[0-9]+)?
bool isNumber(std::string_view cell) noexcept;

}  // namespace calverin::kit::CSV
