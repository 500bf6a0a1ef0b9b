/*
 * Turns a redaction report into the tables that accompany a production: a privilege log in three
 * styles, a Dutch inventory list and the classic load file. Withheld pages and document rows are
 * first merged into privilege entries, which the itemised and topical logs then number and print;
 * the categorical log works from the withheld pages alone. Tables are plain rows with the headings
 * first, and the CSV and sheet functions both build on those same rows. The code keeps no changing
 * state between calls.
 */
#include <calverin/kit/Evidence/ProductionExport.h>

#include <calverin/kit/Evidence/CSV.h>
#include <calverin/kit/Evidence/LoadFile.h>
#include <calverin/platform/AsciiText.h>
#include <calverin/platform/Text.h>

#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

namespace calverin::kit::ProductionExport {

namespace fs = std::filesystem;

namespace {
using C = PrivilegeLogColumn;
// Each column with its raw value and its heading in the log, in the log's order.
struct ColumnNames {
  C column;
  std::string_view raw;
  std::string_view key;
};
// Position matters here: defaultColumns leaves out the last entry, and namesOf falls back to the
// first. A column appended at the end would take the place of withheld as the one left out by
// default.
constexpr std::array<ColumnNames, 11> kColumns{{
    {C::id, "id", "privilege_id"},
    {C::bates, "bates", "bates"},
    {C::document, "document", "document"},
    {C::page, "page", "page"},
    {C::date, "date", "date (to complete)"},
    {C::author, "author", "author (to complete)"},
    {C::recipients, "recipients", "recipients (to complete)"},
    {C::description, "description", "description (to complete)"},
    {C::basis, "basis", "privilege_basis"},
    {C::redactedOrWithheld, "redactedOrWithheld", "redacted_or_withheld"},
    {C::withheld, "withheld", "withheld"},
}};

const ColumnNames& namesOf(PrivilegeLogColumn column) noexcept {
  for (const auto& names : kColumns) {
    if (names.column == column) return names;
  }
  return kColumns.front();
}

// "%0<width>d" without printf.
std::string padded(std::int64_t number, int width) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  std::string out = number < 0 ? "-" : "";
  // The minus sign counts towards the width, as it does in printf: -5 at width 4 gives "-005". A
  // number longer than the width is not cut.
  const int used = static_cast<int>(digits.size()) + (number < 0 ? 1 : 0);
  if (used < width) out.append(static_cast<std::size_t>(width - used), '0');
  return out + digits;
}

std::string privilegeID(std::int64_t n) { return "PRIV-" + padded(n, 4); }

using platform::text::joined;

// Gives a range only when the two ends differ; a document with one label, or without a last one,
// shows the first label alone. No first label means an empty string.
std::string documentBates(const DocumentEntry& d) {
  if (!d.firstBates) return {};
  if (d.lastBates && *d.lastBates != *d.firstBates) return *d.firstBates + "\u2013" + *d.lastBates;
  return *d.firstBates;
}

// Keeps the order in which values were first seen, which a set would lose.
void addOnce(std::vector<std::string>& list, const std::string& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}
}  // namespace

std::string_view rawValue(PrivilegeLogStyle style) noexcept {
  switch (style) {
    case PrivilegeLogStyle::itemised:
      return "itemised";
    case PrivilegeLogStyle::categorical:
      return "categorical";
    case PrivilegeLogStyle::topical:
      return "topical";
  }
  return "itemised";
}

std::optional<PrivilegeLogStyle> privilegeLogStyleFromRaw(std::string_view raw) noexcept {
  for (auto s : {PrivilegeLogStyle::itemised, PrivilegeLogStyle::categorical, PrivilegeLogStyle::topical}) {
    if (rawValue(s) == raw) return s;
  }
  return std::nullopt;
}

std::string_view rawValue(PrivilegeLogColumn column) noexcept { return namesOf(column).raw; }

// The match is exact and case-sensitive, and it is made on the raw value, not on the heading:
// "basis" is found, "privilege_basis" is not.
std::optional<PrivilegeLogColumn> privilegeLogColumnFromRaw(std::string_view raw) noexcept {
  const auto found =
      std::find_if(kColumns.begin(), kColumns.end(), [raw](const ColumnNames& names) { return names.raw == raw; });
  if (found == kColumns.end()) return std::nullopt;
  return found->column;
}

std::string_view key(PrivilegeLogColumn column) noexcept { return namesOf(column).key; }

bool isToComplete(PrivilegeLogColumn c) noexcept {
  return c == C::date || c == C::author || c == C::recipients || c == C::description;
}

const std::vector<PrivilegeLogColumn>& defaultColumns() {
  // Every column but the last.
  static const std::vector<PrivilegeLogColumn> columns = [] {
    std::vector<PrivilegeLogColumn> out;
    for (std::size_t i = 0; i + 1 < kColumns.size(); ++i) out.push_back(kColumns[i].column);
    return out;
  }();
  return columns;
}

std::vector<std::string> defaultColumnKeys() {
  std::vector<std::string> keys;
  for (auto c : defaultColumns()) keys.emplace_back(key(c));
  return keys;
}

// For each document, in report order, gives at most one entry for its partly redacted pages,
// followed by one entry for each withheld page. With includePartial off only the withheld pages
// remain. The topical log relies on the entries of one document standing next to each other.
std::vector<PrivilegeEntry> privilegeEntries(const RedactionReportV3& report, const EvidenceContext& context,
                                             bool includePartial) {
  const auto withheld = withheldPages(report, context.stamp ? &*context.stamp : nullptr);
  const auto documents = EvidenceTable::documents(report, context);
  std::vector<PrivilegeEntry> out;
  for (std::size_t d = 0; d < report.documents.size(); ++d) {
    const DocumentRecord& record = report.documents[d];
    // Report and table are paired by position, so EvidenceTable::documents must return one entry
    // per document in the report's order.
    const DocumentEntry& entry = documents[d];
    // These pointers refer into the withheld vector, which must not change while they are in use.
    std::vector<const WithheldPage*> own;
    for (const auto& w : withheld) {
      if (w.documentID == record.documentID) own.push_back(&w);
    }
    if (includePartial) {
      PrivilegeEntry partial{entry, {}, std::nullopt, {}, false};
      for (std::size_t u = 0; u < record.units.size(); ++u) {
        const UnitRecord& unit = record.units[u];
        if (unit.detection.approvedRegions.empty()) continue;
        const std::int64_t page = unitPageNumber(unit, u);
        // A withheld page gets an entry of its own below, so its approved regions must not list it
        // a second time as redacted.
        if (std::any_of(own.begin(), own.end(), [&](const WithheldPage* w) { return w->page == page; })) continue;
        partial.pages.push_back(page);
        for (const auto& region : unit.detection.approvedRegions) {
          if (region.reasonCode) addOnce(partial.basis, *region.reasonCode);
        }
      }
      if (!partial.pages.empty()) {
        // This is the Bates range of the whole document, not just of the redacted pages; the page
        // list tells which pages are meant.
        if (entry.firstBates) partial.bates = documentBates(entry);
        out.push_back(std::move(partial));
      }
    }
    for (const WithheldPage* w : own) {
      PrivilegeEntry page{entry, {w->page}, w->bates, {}, true};
      if (w->reasonCode) page.basis.push_back(*w->reasonCode);
      out.push_back(std::move(page));
    }
  }
  return out;
}

// Takes its argument by value because it sorts it. Pages 5, 1, 2, 3 become "1–3, 5": the run
// starting at 1 grows while the next page is exactly one higher, then 5 starts a new run. An empty
// list gives an empty string.
std::string pageRanges(std::vector<std::int64_t> pages) {
  std::sort(pages.begin(), pages.end());
  std::vector<std::string> runs;
  for (std::size_t i = 0; i < pages.size();) {
    std::size_t j = i;
    while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
    runs.push_back(i == j ? std::to_string(pages[i]) : std::to_string(pages[i]) + "\u2013" + std::to_string(pages[j]));
    i = j + 1;
  }
  return joined(runs, ", ");
}

// Splits a label into prefix, number and digit count: "ABC-000123" gives "ABC-", 123 and 6. The
// count is kept because the number alone loses its leading zeros. Only the digits at the very end
// are read, so "A1-07" has the prefix "A1-". A label that does not end in a digit, or whose number
// does not fit in 64 bits, gives nullopt.
std::optional<std::tuple<std::string, std::int64_t, int>> splitBates(std::string_view label) {
  std::size_t start = label.size();
  while (start > 0 && label[start - 1] >= '0' && label[start - 1] <= '9') --start;
  if (start == label.size()) return std::nullopt;
  const std::string_view digits = label.substr(start);
  std::int64_t number = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  return std::make_tuple(std::string(label.substr(0, start)), number, static_cast<int>(digits.size()));
}

// Joins labels into ranges in the order given, without sorting, so neighbours must already be
// adjacent in the list. "AB0009", "AB0010", "AB0012" give "AB0009–AB0010; AB0012". A change of
// prefix also starts a new range. Labels that splitBates cannot read are left out.
std::string batesRanges(const std::vector<std::string>& labels) {
  struct Range {
    std::string prefix;
    std::int64_t first;
    std::int64_t last;
    int width;
  };
  std::vector<Range> ranges;
  for (const auto& label : labels) {
    auto split = splitBates(label);
    if (!split) continue;
    auto& [prefix, number, width] = *split;
    if (!ranges.empty() && ranges.back().prefix == prefix && number == ranges.back().last + 1) {
      ranges.back().last = number;
    } else {
      // The width of the first label in a range is used to print both of its ends.
      ranges.push_back({prefix, number, number, width});
    }
  }
  std::vector<std::string> parts;
  for (const auto& r : ranges) {
    std::string text = r.prefix + padded(r.first, r.width);
    if (r.last != r.first) text += "\u2013" + padded(r.last, r.width);
    parts.push_back(std::move(text));
  }
  return joined(parts, "; ");
}

// The map sorts the groups by code, which gives the categorical log a stable order. Pages without
// a reason code share the group with the empty key, and that one sorts first. Inside a group the
// pages keep their incoming order.
std::vector<std::pair<std::string, std::vector<WithheldPage>>> groupedByGround(const std::vector<WithheldPage>& pages) {
  std::map<std::string, std::vector<WithheldPage>> groups;
  for (const auto& p : pages) groups[p.reasonCode.value_or("")].push_back(p);
  return {groups.begin(), groups.end()};
}

// Gathers the codes of all entries with this document's number, so partial redactions and withheld
// pages end up in one row.
std::vector<std::string> topicalRow(std::int64_t number, const DocumentEntry& document,
                                    const std::vector<PrivilegeEntry>& entries) {
  std::vector<std::string> codes;
  for (const auto& e : entries) {
    if (e.document.number != document.number) continue;
    for (const auto& c : e.basis) addOnce(codes, c);
  }
  std::string status = "Redacted";
  // With 10 pages, 10 withheld reads "Withheld in full", 3 reads "Withheld in part", and 0 leaves
  // "Redacted".
  if (document.pagesWithheld > 0)
    status = document.pagesWithheld == document.pages ? "Withheld in full" : "Withheld in part";
  return {privilegeID(number), documentBates(document), document.name(), "", "", "", "", joined(codes, "; "), status};
}

// The first row is the heading row in each style, even when nothing follows it; privilegeLogSheet
// depends on that. The columns argument affects only the itemised style, and includePartial has no
// effect on the categorical one.
Rows privilegeLog(const RedactionReportV3& report, const EvidenceContext& context, PrivilegeLogStyle style,
                  const std::vector<PrivilegeLogColumn>& columns, bool includePartial) {
  Rows rows;
  if (style == PrivilegeLogStyle::categorical) {
    rows.push_back({"privilege_basis", "pages_withheld", "bates_ranges", "description (to complete)"});
    for (const auto& [code, pages] :
         groupedByGround(withheldPages(report, context.stamp ? &*context.stamp : nullptr))) {
      std::vector<std::string> labels;
      for (const auto& p : pages) {
        // A page without a label still counts in pages_withheld, so that count can be higher than
        // the ranges suggest.
        if (p.bates) labels.push_back(*p.bates);
      }
      rows.push_back({code, std::to_string(pages.size()), batesRanges(labels), ""});
    }
    return rows;
  }
  const auto entries = privilegeEntries(report, context, includePartial);
  if (style == PrivilegeLogStyle::topical) {
    rows.push_back({"privilege_id", "bates_range", "document", "date (to complete)", "author (to complete)",
                    "recipients (to complete)", "topic (to complete)", "privilege_basis", "redacted_or_withheld"});
    std::int64_t n = 0;
    std::optional<std::int64_t> previous;
    for (const auto& e : entries) {
      // One row per document: comparing with the previous number is enough because
      // privilegeEntries keeps a document's entries together. The ID is raised only for rows that
      // are written, so the numbering has no gaps.
      if (previous == e.document.number) continue;
      previous = e.document.number;
      rows.push_back(topicalRow(++n, e.document, entries));
    }
    return rows;
  }
  std::vector<std::string> header;
  for (auto c : columns) header.emplace_back(key(c));
  rows.push_back(std::move(header));
  std::int64_t n = 0;
  for (const auto& e : entries) {
    // The ID counts entries, not documents, and advances even if the id column was not asked for.
    ++n;
    std::vector<std::string> row;
    for (auto c : columns) {
      switch (c) {
        case C::id:
          row.push_back(privilegeID(n));
          break;
        case C::bates:
          row.push_back(e.bates.value_or(""));
          break;
        case C::document:
          row.push_back(e.document.name());
          break;
        case C::page:
          row.push_back(pageRanges(e.pages));
          break;
        case C::date:
        case C::author:
        case C::recipients:
        case C::description:
          // An empty cell still has to be added, or the later values would slide under the wrong
          // headings.
          row.emplace_back();
          break;
        case C::basis:
          row.push_back(joined(e.basis, "; "));
          break;
        case C::redactedOrWithheld:
          row.push_back(e.withheld ? "Withheld" : "Redacted");
          break;
        case C::withheld:
          row.push_back(e.withheld ? "in full" : "in part");
          break;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string privilegeLogCSV(const RedactionReportV3& report, const EvidenceContext& context, PrivilegeLogStyle style,
                            const std::vector<PrivilegeLogColumn>& columns, bool includePartial) {
  return CSV::text(privilegeLog(report, context, style, columns, includePartial), ",");
}

EvidenceSheet privilegeLogSheet(const RedactionReportV3& report, const EvidenceContext& context,
                                const EvidenceText& text, PrivilegeLogStyle style,
                                const std::vector<PrivilegeLogColumn>& columns, bool includePartial) {
  Rows table = privilegeLog(report, context, style, columns, includePartial);
  // A copy of the untranslated keys: widths and the translation of cells are decided by these, not
  // by the translated headings.
  const std::vector<std::string> keys = table.front();
  std::vector<EvidenceSheet::Column> sheetColumns;
  for (const auto& k : keys) {
    const double width = k.find("to complete") != std::string::npos ? 36 : (k == "document" ? 30 : 16);
    sheetColumns.push_back({text.text(k), k == "pages_withheld", width});
  }
  Rows rows(table.begin() + 1, table.end());
  for (auto& row : rows) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // Only the status cells hold fixed wording from this code and go through the translation.
      // Codes, labels and document names stay as they are.
      if (keys[i] == "redacted_or_withheld" || keys[i] == "withheld") row[i] = text.text(row[i]);
    }
  }
  return EvidenceSheet(text.text("Privilege log"), std::move(sheetColumns), std::move(rows));
}

// The assessment is derived from the page counts, but one recorded in the context for this
// document ID takes precedence.
std::vector<std::string> wooRow(const DocumentEntry& entry, const EvidenceContext& context) {
  WooAssessment assessment = derivedWooAssessment(entry.pagesRedacted, entry.pages, entry.pagesWithheld);
  if (auto it = context.wooAssessments.find(entry.documentID); it != context.wooAssessments.end())
    assessment = it->second;
  std::string grounds;
  // Documents assessed as reedsOpenbaar or buitenReikwijdte show no grounds, even if the entry
  // carries some. For the others the set removes repeated codes and sorts them.
  if (assessment != WooAssessment::reedsOpenbaar && assessment != WooAssessment::buitenReikwijdte) {
    std::set<std::string> codes;
    for (const auto& g : entry.grounds) {
      if (g.code) codes.insert(*g.code);
    }
    grounds = joined(std::vector<std::string>(codes.begin(), codes.end()), ", ");
  }
  return {std::to_string(entry.number),
          entry.name(),
          std::to_string(entry.pages),
          "",
          "",
          std::string(rawValue(assessment)),
          grounds,
          "",
          ""};
}

Rows wooInventory(const RedactionReportV3& report, const EvidenceContext& context) {
  Rows rows{{"Nr.", "Document", "Pagina's", "Datum (te vullen)", "Type (te vullen)", "Beoordeling", "Weigeringsgronden",
             "Vindplaats (te vullen)", "Opmerkingen (te vullen)"}};
  for (const auto& e : EvidenceTable::documents(report, context)) rows.push_back(wooRow(e, context));
  return rows;
}

std::string wooInventoryCSV(const RedactionReportV3& report, const EvidenceContext& context) {
  // The inventory is separated by semicolons, the privilege log by commas.
  return CSV::text(wooInventory(report, context), ";");
}

// Gives the path of file below folder with forward slashes, or nullopt if it is not strictly
// inside, does not exist or cannot be resolved. "/case/out/A/1.pdf" under "/case/out" gives
// "A/1.pdf".
std::optional<std::string> relativePath(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  // Both paths are made absolute and existing symbolic links resolved, so two spellings of one
  // place compare equal.
  const fs::path f = fs::weakly_canonical(fs::absolute(file, ec).lexically_normal(), ec);
  if (ec) return std::nullopt;
  const fs::path d = fs::weakly_canonical(fs::absolute(folder, ec).lexically_normal(), ec);
  if (ec) return std::nullopt;
  std::vector<std::string> fileParts;
  std::vector<std::string> folderParts;
  for (const auto& p : f) {
    // A trailing slash yields an empty last component, which would spoil the comparison and is
    // skipped.
    if (!p.empty()) fileParts.push_back(p.string());
  }
  for (const auto& p : d) {
    if (!p.empty()) folderParts.push_back(p.string());
  }
  if (folderParts.size() >= fileParts.size()) return std::nullopt;
  // Comparing whole components keeps "/case/out2" from counting as inside "/case/out", which a
  // plain string prefix would allow.
  if (!std::equal(folderParts.begin(), folderParts.end(), fileParts.begin())) return std::nullopt;
  if (!fs::exists(f, ec)) return std::nullopt;
  return joined(
      std::vector<std::string>(fileParts.begin() + static_cast<std::ptrdiff_t>(folderParts.size()), fileParts.end()),
      "/");
}

std::string classicLoadFile(const RedactionReportV3& report, const std::map<std::string, std::string>& fileNames,
                            const std::optional<ProductionStamp>& stamp) {
  EvidenceContext context;
  context.fileNames = fileNames;
  context.stamp = stamp;
  const std::string bytes = LoadFile::make(report, context, LoadFile::Dialect::classic, {});
  std::string out;
  // The trip through UTF-16 replaces malformed UTF-8 with U+FFFD, so the result is well-formed.
  icu::UnicodeString::fromUTF8(bytes).toUTF8String(out);
  return out;
}

// Must stay in step, in names and order, with what LoadFile gives for the classic dialect.
const std::vector<std::string>& classicFieldNames() {
  static const std::vector<std::string> names{"BEGBATES",   "ENDBATES", "DOCID",   "PAGES",
                                              "NATIVEFILE", "REDACTED", "WITHHELD"};
  return names;
}

}  // namespace calverin::kit::ProductionExport

namespace calverin::kit {

EvidenceSheet EvidenceSheet::wooInventory(const RedactionReportV3& report, const EvidenceContext& context) {
  auto rows = ProductionExport::wooInventory(report, context);
  // One width per heading, matched by position: a new inventory column needs a width here too, or
  // the loop below reads past the end.
  const std::vector<double> widths{6, 40, 9, 16, 16, 18, 24, 30, 36};
  std::vector<Column> columns;
  for (std::size_t i = 0; i < rows.front().size(); ++i) {
    columns.push_back({rows.front()[i], i == 0 || i == 2, widths[i]});
  }
  // The headings now live in the columns, so the heading row must go or it would show up again as
  // data.
  rows.erase(rows.begin());
  return EvidenceSheet("Inventarislijst", std::move(columns), std::move(rows));
}

}  // namespace calverin::kit
