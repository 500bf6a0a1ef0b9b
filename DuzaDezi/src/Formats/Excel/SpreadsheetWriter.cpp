/*
 * Builds a complete .xlsx package in memory from a list of sheets. workbook settles the sheet
 * names, writes the parts that describe the package, has worksheet render each sheet, and hands
 * the bytes to a ZipWriter. Sheet n is tied together by its number alone: the part name
 * sheetN.xml, the relationship id rIdN and the sheetId must agree across the content types, the
 * workbook, its relationships and the zip entries. Text from the caller goes through escape before
 * it enters the XML, except cell values already checked to be whole numbers.
 */
#include "duzadezi/Formats/Excel/SpreadsheetWriter.h"
#include "duzadezi/XML/Namespaces.h"

#include "duzadezi/Zip/ZipWriter.h"

#include <unicode/brkiter.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <memory>

namespace duzadezi::SpreadsheetWriter {

namespace {

constexpr std::string_view mainNS = NS::spreadsheetML;
constexpr std::string_view relNS = NS::relationships;
constexpr std::string_view pkgRelNS = NS::packageRelationships;

std::vector<std::uint8_t> xml(const std::string& body) {
  const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + body;
  return {text.begin(), text.end()};
}

// Base-10 whole number of 64 bits: optional single sign, ASCII digits.
bool wholeNumber(std::string_view t) {
  // Index of the first digit, after one optional sign. Empty text and a lone sign both stop at the
  // next test.
  std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  if (i == t.size()) return false;
  for (std::size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  std::int64_t value = 0;
  // from_chars takes a leading minus but not a plus, so the plus is stepped over.
  const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
  const auto [ptr, ec] = std::from_chars(begin, t.data() + t.size(), value);
  // Digits that do not fit 64 bits fail here, so 9223372036854775808 is not a whole number for
  // this test and its cell is written as text.
  return ec == std::errc() && ptr == t.data() + t.size();
}

// Splits text into the characters a reader sees, so a letter and its combining accent stay in one
// entry. The root locale keeps the result independent of the machine's settings.
std::vector<std::string> graphemes(std::string_view text) {
  std::vector<std::string> out;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without an iterator each byte becomes an entry; joining the entries still gives back the same
  // text.
  if (U_FAILURE(status) || !it) {
    for (char c : text) out.emplace_back(1, c);
    return out;
  }
  // The iterator works on u itself, so u must stay alive and unchanged until the loop ends.
  it->setText(u);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    std::string piece;
    u.tempSubStringBetween(start, end).toUTF8String(piece);
    out.push_back(std::move(piece));
  }
  return out;
}

std::string worksheet(const Sheet& sheet) {
  const std::size_t C = sheet.columns.size();
  const std::size_t R = sheet.rows.size();
  // At least one column, so a sheet without columns can still hold values in column A and gets a
  // valid filter range.
  const std::size_t W = std::max<std::size_t>(C, 1);
  std::string s = "<worksheet xmlns=\"" + std::string(mainNS) + "\" xmlns:r=\"" + std::string(relNS) + "\">";
  // Freezes row 1, the title row. The elements from here on follow the order the worksheet schema
  // fixes: views, format, cols, sheetData, autoFilter.
  s += "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
       "state=\"frozen\"/><selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\"/></sheetView></sheetViews>";
  s += "<sheetFormatPr defaultRowHeight=\"15\"/>";
  // The schema does not allow an empty cols element, so it is left out when there are no columns.
  if (C > 0) {
    s += "<cols>";
    for (std::size_t c = 0; c < C; ++c)
      s += "<col min=\"" + std::to_string(c + 1) + "\" max=\"" + std::to_string(c + 1) + "\" width=\"" +
           number(sheet.columns[c].width) + "\" customWidth=\"1\"/>";
    s += "</cols>";
  }
  s += "<sheetData>";
  if (C == 0) {
    s += "<row r=\"1\"/>";
  } else {
    s += "<row r=\"1\">";
    // Style 1 is the bold entry of cellXfs in workbook. Titles are inline strings, so the package
    // needs no shared string table.
    for (std::size_t c = 0; c < C; ++c)
      s += "<c r=\"" + reference(c, 1) + "\" s=\"1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
           escape(sheet.columns[c].title) + "</t></is></c>";
    s += "</row>";
  }
  for (std::size_t i = 0; i < R; ++i) {
    const auto& row = sheet.rows[i];
    // Row numbers start at 1 and the titles take row 1, so sheet.rows[0] lands in row 2.
    const std::uint64_t r = i + 2;
    std::string cells;
    // Values beyond the last column are dropped; a short row just ends early.
    for (std::size_t c = 0; c < std::min(row.size(), W); ++c) {
      const std::string& text = row[c];
      if (text.empty()) continue;
      // Only a whole number in a number column becomes a numeric cell. Something like 1.5 or n/a
      // in such a column stays text.
      if (c < C && sheet.columns[c].isNumber && wholeNumber(text))
        cells += "<c r=\"" + reference(c, r) + "\"><v>" + text + "</v></c>";
      else
        cells += "<c r=\"" + reference(c, r) + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + escape(text) +
                 "</t></is></c>";
    }
    const std::string rowNumber = std::to_string(r);
    s += cells.empty() ? "<row r=\"" + rowNumber + "\"/>" : "<row r=\"" + rowNumber + "\">" + cells + "</row>";
  }
  s += "</sheetData>";
  // Covers titles and data: with 3 columns and 2 rows the range is A1:C3.
  s += "<autoFilter ref=\"A1:" + reference(W - 1, R + 1) + "\"/>";
  s += "</worksheet>";
  return s;
}

}  // namespace

// Makes text fit for element content and for double-quoted attributes; apostrophes pass unchanged
// because no attribute here uses single quotes.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    // Moves i past one code point and gives a negative c for an ill-formed sequence, so the loop
    // always advances.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) continue;  // not UTF-8: dropped rather than written as broken XML
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        // XML 1.0 cannot carry these characters even as references, so they are left out.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) break;
        out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

std::string safeName(std::string_view name, std::size_t index) {
  std::string filtered;
  for (const std::string& g : graphemes(name)) {
    if (g.size() == 1 && std::string_view("[]:*?/\\").find(g[0]) != std::string_view::npos) continue;
    filtered += g;
  }
  std::string joined;
  std::size_t start = 0;
  while (start <= filtered.size()) {
    const auto space = filtered.find(' ', start);
    const std::string piece = filtered.substr(start, space == std::string::npos ? std::string::npos : space - start);
    if (!piece.empty()) joined += (joined.empty() ? "" : " ") + piece;
    if (space == std::string::npos) break;
    start = space + 1;
  }
  auto characters = graphemes(joined);
  // The cut comes before the trimming because it can leave a space or an apostrophe at the new
  // end.
  if (characters.size() > 31) characters.resize(31);
  std::size_t first = 0, last = characters.size();
  while (first < last && (characters[first] == "'" || characters[first] == " ")) ++first;
  while (last > first && (characters[last - 1] == "'" || characters[last - 1] == " ")) --last;
  std::string out;
  for (std::size_t i = first; i < last; ++i) out += characters[i];
  if (out.empty()) out = "Sheet" + std::to_string(index + 1);
  return out;
}

// Column letters count in base 26 without a zero, hence the - 1 in both steps. Column 26 starts as
// n = 27, gives A, leaves n = 1, gives A again: AA. Column 25 is Z.
std::string reference(std::size_t column, std::uint64_t row) {
  std::string letters;
  std::uint64_t n = std::uint64_t(column) + 1;
  while (n > 0) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return letters + std::to_string(row);
}

std::string number(double value) {
  // Whole values are written without fraction or exponent, 12.0 as 12. The size limit keeps the
  // cast within the range of int64_t.
  if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.2233720368547758e18)
    return std::to_string(static_cast<std::int64_t>(value));
  char buffer[64];
  // to_chars ignores the locale, so the decimal mark is always a point, and it writes the shortest
  // digits that read back as the same value.
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "0";
  return std::string(buffer, ptr);
}

std::vector<std::uint8_t> workbook(const std::vector<Sheet>& sheets) {
  const std::size_t S = sheets.size();
  std::vector<std::string> names;
  for (std::size_t i = 0; i < S; ++i) names.push_back(safeName(sheets[i].name, i));

  std::string types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  // Each worksheet needs its own override, since the default for xml names only the general type.
  for (std::size_t n = 1; n <= S; ++n)
    types += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(n) +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  types += "</Types>";

  const std::string rootRels = "<Relationships xmlns=\"" + std::string(pkgRelNS) +
                               "\"><Relationship Id=\"rId1\" Type=\"" + std::string(relNS) +
                               "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";

  std::string book = "<workbook xmlns=\"" + std::string(mainNS) + "\" xmlns:r=\"" + std::string(relNS) + "\"><sheets>";
  // The r:id here is looked up in bookRels below, so both loops must number the sheets alike.
  for (std::size_t n = 1; n <= S; ++n)
    book += "<sheet name=\"" + escape(names[n - 1]) + "\" sheetId=\"" + std::to_string(n) + "\" r:id=\"rId" +
            std::to_string(n) + "\"/>";
  book += "</sheets></workbook>";

  std::string bookRels = "<Relationships xmlns=\"" + std::string(pkgRelNS) + "\">";
  for (std::size_t n = 1; n <= S; ++n)
    bookRels += "<Relationship Id=\"rId" + std::to_string(n) + "\" Type=\"" + std::string(relNS) +
                "/worksheet\" Target=\"worksheets/sheet" + std::to_string(n) + ".xml\"/>";
  // Styles take the id after the last sheet, so two sheets use rId1 and rId2 and styles use rId3.
  bookRels += "<Relationship Id=\"rId" + std::to_string(S + 1) + "\" Type=\"" + std::string(relNS) +
              "/styles\" Target=\"styles.xml\"/></Relationships>";

  // Cells refer to cellXfs by position: 0 is plain and 1 is bold, used for the titles. Excel
  // reserves the first two fills for none and gray125, so both stay although no style here uses
  // the second.
  const std::string styles =
      "<styleSheet xmlns=\"" + std::string(mainNS) +
      "\"><fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><sz val=\"11\"/><name "
      "val=\"Calibri\"/></font></fonts><fills count=\"2\"><fill><patternFill "
      "patternType=\"none\"/></fill><fill><patternFill "
      "patternType=\"gray125\"/></fill></fills><borders "
      "count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
      "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/><xf numFmtId=\"0\" "
      "fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/></cellXfs><cellStyles "
      "count=\"1\"><cellStyle "
      "name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";

  ZipWriter zip;
  zip.add("[Content_Types].xml", xml(types), ZipWriter::Method::deflated);
  zip.add("_rels/.rels", xml(rootRels), ZipWriter::Method::deflated);
  zip.add("xl/workbook.xml", xml(book), ZipWriter::Method::deflated);
  zip.add("xl/_rels/workbook.xml.rels", xml(bookRels), ZipWriter::Method::deflated);
  zip.add("xl/styles.xml", xml(styles), ZipWriter::Method::deflated);
  for (std::size_t n = 1; n <= S; ++n)
    zip.add("xl/worksheets/sheet" + std::to_string(n) + ".xml", xml(worksheet(sheets[n - 1])),
            ZipWriter::Method::deflated);
  return zip.finish();
}

}  // namespace duzadezi::SpreadsheetWriter
