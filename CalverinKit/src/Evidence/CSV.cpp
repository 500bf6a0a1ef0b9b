/*
 * Turns rows of cells into delimited text that spreadsheet programs can open. Each cell passes
 * through field, which first puts an apostrophe before text that would read as a formula and then
 * decides on quoting from the changed text. The caller's separator travels the whole path, so
 * quoting matches the way cells are joined.
 */
#include <calverin/kit/Evidence/CSV.h>

namespace calverin::kit::CSV {

// Needs at least one digit, and at least one more after a point: "-12.50" passes, while "", "-",
// ".5", "5." and "+5" do not.
bool isNumber(std::string_view cell) noexcept {
  std::size_t i = 0;
  if (i < cell.size() && cell[i] == '-') ++i;
  const std::size_t intStart = i;
  while (i < cell.size() && cell[i] >= '0' && cell[i] <= '9') ++i;
  if (i == intStart) return false;
  if (i == cell.size()) return true;
  if (cell[i] != '.') return false;
  ++i;
  const std::size_t fracStart = i;
  while (i < cell.size() && cell[i] >= '0' && cell[i] <= '9') ++i;
  return i > fracStart && i == cell.size();
}

namespace {

bool needsQuotes(std::string_view s, std::string_view separator) {
  // An empty separator would be found at position 0 of any cell and force quotes everywhere, hence
  // the first test.
  if (!separator.empty() && s.find(separator) != std::string_view::npos) return true;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case ',':
      case ';':
      case '\t':
      case '"':
      case '\n':
      case '\v':
      case '\f':
      case '\r':
        return true;
      default:
        break;
    }
    // U+0085 (C2 85), U+2028 (E2 80 A8), U+2029 (E2 80 A9)
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return true;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80) {
      const unsigned char d = static_cast<unsigned char>(s[i + 2]);
      if (d == 0xA8 || d == 0xA9) return true;
    }
  }
  return false;
}

}  // namespace

std::string field(std::string_view cell, std::string_view separator) {
  std::string out;
  if (!cell.empty()) {
    const char first = cell.front();
    // A plain negative such as "-12.5" keeps its form, while "-A1" becomes "'-A1".
    if ((first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r') &&
        !isNumber(cell)) {
      out.push_back('\'');
    }
  }
  out.append(cell);
  if (!needsQuotes(out, separator)) return out;
  std::string quoted = "\"";
  for (char c : out) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string text(const Rows& rows, std::string_view separator) {
  std::string out = "\xEF\xBB\xBF";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out += "\r\n";
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (c > 0) out.append(separator);
      out += field(rows[r][c], separator);
    }
  }
  // Joins are written only between rows, so the last line end is added here; with no rows the
  // result is the byte order mark and one CR LF.
  out += "\r\n";
  return out;
}

}  // namespace calverin::kit::CSV
