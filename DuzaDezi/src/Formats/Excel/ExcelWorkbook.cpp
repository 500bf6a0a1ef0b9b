/*
 * Turns a workbook package into plain values that other code can work on. A caller starts with
 * book(), which finds the main part, its sheets and the shared string table through relationships.
 * sheetCells() then gives the cells of one worksheet, and displayValue() reads a cell against the
 * list built by sharedStrings(), so that list must come from the same book. decimal() and number()
 * are strict parsers that return nothing for text they can't take whole. printable() stands apart
 * and works on raw bytes.
 */
#include "ExcelInternal.h"

#include "duzadezi/Package/CleanError.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace duzadezi {

using namespace excel;

std::optional<std::int64_t> Excel::decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  std::size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  std::uint64_t value = 0;
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value never passes limit. With limit 9223372036854775807 and
    // value 922337203685477580, a final 7 is accepted and a final 8 is refused.
    if (value > (limit - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  if (!negative) return static_cast<std::int64_t>(value);
  // The magnitude 2^63 has no positive int64_t counterpart, so it can't go through the cast and
  // negation below.
  if (value == (std::uint64_t{1} << 63)) return INT64_MIN;
  return -static_cast<std::int64_t>(value);
}

std::optional<double> Excel::number(std::string_view text) {
  // Decimal forms only: no leading blanks, hexadecimal, infinities or NaN.
  if (text.empty() || text.size() > 400) return std::nullopt;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  // The character filter still lets through text such as "1.2.3" or "1e"; strtod stops early on
  // these, and the end check refuses them. "1e999" is read whole but overflows to infinity, which
  // the next test refuses.
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::vector<Relationship> Excel::relationshipsOf(Workspace& workspace, const std::string& part) {
  return workspace.relationships(part);
}

// Throws when the main part, its XML or its root is absent, but tolerates gaps below that: a sheet
// whose relationship can't be resolved is still listed, with its part left unset.
Excel::Book Excel::book(Workspace& workspace) {
  const auto main = workspace.package.mainDocumentPart();
  if (!main) throw CleanError::internalInconsistency("no workbook part");
  const auto document = workspace.xml(*main);
  if (!document) throw CleanError::internalInconsistency("no workbook part");
  const auto root = document->rootElement();
  if (!root) throw CleanError::internalInconsistency("no workbook part");

  Book book;
  book.part = *main;
  book.root = *root;
  const auto relationships = workspace.relationships(*main);
  if (const auto sheets = root->child(ns, "sheets")) {
    for (const XMLElement& element : sheets->children(ns, "sheet")) {
      Sheet sheet;
      sheet.element = element;
      sheet.name = attr(element, "name").value_or("");
      sheet.state = attr(element, "state").value_or("visible");
      if (const auto id = element.value(NS::relationships, "id")) {
        for (const Relationship& r : relationships) {
          if (r.id != *id) continue;
          if (r.resolved && workspace.package.contains(*r.resolved)) sheet.part = *r.resolved;
          // The first relationship with the id decides, even if its target is not in the package.
          break;
        }
      }
      book.sheets.push_back(std::move(sheet));
    }
  }
  const std::string sharedType = rel("sharedStrings");
  for (const Relationship& r : relationships) {
    if (r.type != sharedType) continue;
    if (!r.external && r.resolved && workspace.package.contains(*r.resolved)) book.sharedStringsPart = *r.resolved;
    break;
  }
  return book;
}

std::vector<XMLElement> Excel::cells(const std::vector<XMLElement>& rows) {
  std::vector<XMLElement> out;
  for (const XMLElement& row : rows)
    for (const XMLElement c : row.eachChildElement())
      if (c.isElement(ns, "c")) out.push_back(c);
  return out;
}

std::vector<XMLElement> Excel::sheetCells(const XMLElement& worksheetRoot) {
  const auto data = worksheetRoot.child(ns, "sheetData");
  if (!data) return {};
  return cells(data->children(ns, "row"));
}

std::vector<std::string> Excel::sharedStrings(Workspace& workspace, const Book& book) {
  if (!book.sharedStringsPart) return {};
  const auto root = rootOf(workspace, *book.sharedStringsPart);
  if (!root) return {};
  std::vector<std::string> out;
  // An item without text still adds an empty string, because cells refer to items by position.
  for (const XMLElement& si : root->children(ns, "si")) out.push_back(stringItemText(si));
  return out;
}

std::string Excel::stringItemText(const XMLElement& item) {
  std::string out;
  for (const XMLElement& t : item.descendants(ns, "t")) {
    // Phonetic guide runs are not shown in the cell.
    const auto phonetic = t.ancestor([](const XMLElement& a) { return a.isElement(ns, "rPh"); });
    if (phonetic) continue;
    out += t.stringValue();
  }
  return out;
}

std::string Excel::displayValue(const XMLElement& cell, const std::vector<std::string>& strings) {
  const auto vElement = cell.child(ns, "v");
  const std::string v = vElement ? vElement->stringValue() : std::string();
  const auto t = attr(cell, "t");
  if (!t) return v;
  if (*t == "s") {
    const auto n = decimal(v);
    // The v text is a zero-based index: "2" picks the third string. A negative, malformed or too
    // large index gives empty text.
    if (n && *n >= 0 && static_cast<std::uint64_t>(*n) < strings.size()) return strings[static_cast<std::size_t>(*n)];
    return {};
  }
  if (*t == "inlineStr") {
    const auto is = cell.child(ns, "is");
    return is ? stringItemText(*is) : std::string();
  }
  // Other types give the stored v text unchanged, so a boolean cell yields "1" or "0", not a word.
  return v;
}

namespace Strings {

// Collects runs of at least four printable ASCII characters in two passes: single bytes first,
// then little-endian 16-bit units at even offsets. In 41 00 42 00 43 00 44 00 the first pass sees
// only runs of one, and the second finds "ABCD".
std::vector<std::string> printable(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> out;
  std::string run;
  auto flush = [&] {
    if (run.size() >= 4) out.push_back(run);
    run.clear();
  };
  for (std::uint8_t b : bytes) {
    if (b >= 0x20 && b <= 0x7E)
      run.push_back(static_cast<char>(b));
    else
      flush();
  }
  // Ends a run that reaches the last byte, and keeps it from joining the first run of the second
  // pass.
  flush();
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    if (bytes[i + 1] == 0 && bytes[i] >= 0x20 && bytes[i] <= 0x7E)
      run.push_back(static_cast<char>(bytes[i]));
    else
      flush();
  }
  flush();
  return out;
}

}  // namespace Strings

}  // namespace duzadezi
