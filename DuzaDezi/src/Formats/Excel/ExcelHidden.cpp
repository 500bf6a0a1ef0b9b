/*
 * Works out what a reader of a sheet cannot see: rows and columns that are hidden or have zero
 * size, and cells whose style blanks the value or colours it like its background. hidden answers
 * from the tree of one sheet. invisibleStyles turns the workbook's styles into a set of style
 * positions, against which invisible then tests a single cell.
 */
#include "ExcelInternal.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <map>

namespace duzadezi {

using namespace excel;

namespace {

bool isBlank(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

// Whether the text is empty once spaces, tabs and other space separators are
// trimmed from both ends (line breaks stay).
bool blankPiece(std::string_view piece) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
  const auto length = static_cast<int32_t>(piece.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || !isBlank(c)) return false;
  }
  return true;
}

bool zero(const std::optional<std::string>& text) {
  // A missing size is read as 1, so an absent attribute does not count as zero.
  const auto value = Excel::number(text.value_or("1"));
  return value && *value == 0.0;
}

bool flagged(const std::optional<std::string>& text) { return text == "1" || text == "true"; }

// Gives the last six digits in upper case, so that an alpha prefix and letter case do not disturb
// the comparison: "ff00aa10" becomes "00AA10". A colour given without rgb, such as a theme or
// indexed one, yields nothing.
std::optional<std::string> rgb(const std::optional<XMLElement>& element) {
  if (!element) return std::nullopt;
  auto value = attr(*element, "rgb");
  if (!value || value->size() < 6) return std::nullopt;
  for (char& c : *value) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return value->substr(value->size() - 6);
}

}  // namespace

Excel::Hidden Excel::hidden(const XMLElement& root) {
  Hidden out;
  if (const auto data = root.child(ns, "sheetData")) {
    for (const XMLElement& row : data->children(ns, "row")) {
      // A height of zero counts only when customHeight marks it as set explicitly.
      const bool zeroHeight = attr(row, "customHeight") == "1" && zero(attr(row, "ht"));
      if (!(flagged(attr(row, "hidden")) || zeroHeight)) continue;
      if (const auto r = decimal(attr(row, "r").value_or(""))) out.rows.insert(*r);
    }
  }
  std::vector<IntRange> ranges;
  if (const auto cols = root.child(ns, "cols")) {
    for (const XMLElement& col : cols->children(ns, "col")) {
      if (!(flagged(attr(col, "hidden")) || zero(attr(col, "width")))) continue;
      const auto min = decimal(attr(col, "min").value_or(""));
      const auto max = decimal(attr(col, "max").value_or(""));
      if (!min || !max || *min > *max || *min > FormulaReferences::maxColumn) continue;
      const std::int64_t lower = std::max<std::int64_t>(*min, 1);
      // The bounds are clamped to the sheet and stored half-open: min 0 and max 2 become columns 1
      // to 2, kept as {1, 3}.
      const std::int64_t upper = std::min<std::int64_t>(*max, FormulaReferences::maxColumn);
      // A range wholly below column 1 leaves nothing after clamping.
      if (upper < lower) continue;
      ranges.push_back({lower, upper + 1});
    }
  }
  out.columns = Runs(std::move(ranges));
  return out;
}

// Returns positions in cellXfs, the numbers that the s attribute of a cell holds. A style is
// listed when its custom number format has three or more sections, all blank, or when its font and
// fill colours are both known and equal.
std::set<std::int64_t> Excel::invisibleStyles(Workspace& workspace, const Book& book) {
  std::set<std::int64_t> out;
  std::optional<std::string> stylesPart;
  const std::string stylesType = rel("styles");
  for (const Relationship& r : workspace.relationships(book.part)) {
    if (r.type != stylesType) continue;
    if (r.resolved) stylesPart = r.resolved;
    break;
  }
  if (!stylesPart) return out;
  const auto root = rootOf(workspace, *stylesPart);
  if (!root) return out;

  std::map<std::string, std::string> formats;
  if (const auto numFmts = root->child(ns, "numFmts"))
    for (const XMLElement& f : numFmts->children(ns, "numFmt"))
      if (const auto id = attr(f, "numFmtId")) formats[*id] = attr(f, "formatCode").value_or("");

  // Fonts and fills are addressed by position, so every entry adds one item; an unknown colour is
  // stored as an empty optional rather than left out.
  std::vector<std::optional<std::string>> fonts;
  if (const auto list = root->child(ns, "fonts"))
    for (const XMLElement& font : list->children(ns, "font")) fonts.push_back(rgb(font.child(ns, "color")));

  std::vector<std::optional<std::string>> fills;
  if (const auto list = root->child(ns, "fills")) {
    for (const XMLElement& fill : list->children(ns, "fill")) {
      const auto pattern = fill.child(ns, "patternFill");
      if (!pattern) {
        fills.push_back(std::string("FFFFFF"));
        continue;
      }
      // Without a pattern the white sheet shows through. Patterns other than solid mix two
      // colours, so there is no single one to compare.
      const auto type = attr(*pattern, "patternType");
      if (!type || *type == "none")
        fills.push_back(std::string("FFFFFF"));
      else if (*type == "solid")
        fills.push_back(rgb(pattern->child(ns, "fgColor")));
      else
        fills.push_back(std::nullopt);
    }
  }

  const auto xfs = root->child(ns, "cellXfs");
  if (!xfs) return out;
  std::int64_t position = 0;
  for (const XMLElement& xf : xfs->children(ns, "xf")) {
    const std::int64_t i = position++;
    std::string code;
    if (const auto id = attr(xf, "numFmtId"))
      if (const auto found = formats.find(*id); found != formats.end()) code = found->second;
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
      const auto semi = code.find(';', start);
      pieces.push_back(
          std::string_view(code).substr(start, semi == std::string::npos ? std::string::npos : semi - start));
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
    // The format ";;;" gives four blank pieces and hides the value. "0;;" gives three, but the
    // first still shows positive numbers, so the style is not listed here. An id that is not in
    // numFmts, as with built-in formats, leaves a single piece.
    if (pieces.size() >= 3) {
      bool allBlank = true;
      for (auto p : pieces) allBlank = allBlank && blankPiece(p);
      if (allBlank) {
        out.insert(i);
        continue;
      }
    }
    std::optional<std::string> font;
    if (const auto id = decimal(attr(xf, "fontId").value_or("")))
      if (*id >= 0 && static_cast<std::uint64_t>(*id) < fonts.size()) font = fonts[static_cast<std::size_t>(*id)];
    std::optional<std::string> fill;
    const auto fillId = decimal(attr(xf, "fillId").value_or(""));
    if (!fillId)
      fill = std::string("FFFFFF");
    else if (*fillId >= 0 && static_cast<std::uint64_t>(*fillId) < fills.size())
      fill = fills[static_cast<std::size_t>(*fillId)];
    // White text with rgb FFFFFFFF in a cell without a fill compares FFFFFF with FFFFFF and is
    // listed. A fillId outside the list leaves fill unset, so the style is not.
    if (font && fill && *font == *fill) out.insert(i);
  }
  return out;
}

bool Excel::hasContent(const XMLElement& cell) {
  return cell.child(ns, "v") || cell.child(ns, "f") || cell.child(ns, "is");
}

// A style alone hides nothing: the cell must also hold a value, a formula or an inline string.
bool Excel::invisible(const XMLElement& cell, const std::set<std::int64_t>& styles) {
  if (!hasContent(cell)) return false;
  const auto s = decimal(attr(cell, "s").value_or(""));
  return s && styles.count(*s) != 0;
}

}  // namespace duzadezi
