/*
 * Turns a redaction report into two tables, an index with one row per document and a log with one
 * row per approved region, and writes the log as CSV or PDF. entries() flattens the report into a
 * single list that both csvRows and draw convert to cells, so the two forms of the log hold the
 * same regions in the same order. Rows and headers are matched by position alone, so a column has
 * to be added to both at the same place.
 */
#include <calverin/kit/Evidence/RedactionLog.h>

#include <calverin/kit/Evidence/CSV.h>
#include <calverin/kit/Evidence/Sheet.h>

#include <charconv>
#include <map>

namespace calverin::kit::RedactionLog {

namespace {

// "%.5f" without the process locale: never "0,25000".
std::string fixed5(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
  // A value too long for the buffer, such as 1e70 with its 71 digits, becomes an empty cell.
  if (ec != std::errc()) return {};
  return std::string(buffer, end);
}

}  // namespace

// Three boxes under A-1 and one without a code give "A-1 (3); no ground (1)" when noGround is "no
// ground". An empty list gives empty text.
std::string groundsText(const std::vector<GroundCount>& grounds, std::string_view noGround) {
  std::string out;
  for (std::size_t i = 0; i < grounds.size(); ++i) {
    if (i) out += "; ";
    out += grounds[i].code ? *grounds[i].code : std::string(noGround);
    out += " (" + std::to_string(grounds[i].boxes) + ")";
  }
  return out;
}

// Missing names and Bates labels become empty cells, which keeps the later columns under their
// headings. The ten cells follow the order of indexHeader.
std::vector<std::string> indexRow(const DocumentEntry& e) {
  return {std::to_string(e.number),        e.documentID,
          e.fileName.value_or(""),         e.firstBates.value_or(""),
          e.lastBates.value_or(""),        std::to_string(e.pages),
          std::to_string(e.pagesRedacted), std::to_string(e.pagesWithheld),
          std::to_string(e.boxes),         groundsText(e.grounds, "no ground")};
}

std::vector<std::vector<std::string>> indexRows(const RedactionReportV3& report, const EvidenceContext& context) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& e : EvidenceTable::documents(report, context)) rows.push_back(indexRow(e));
  return rows;
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<std::string>& indexHeader() {
  static const std::vector<std::string> header{"number",     "document", "file",           "first_bates",
                                               "last_bates", "pages",    "pages_redacted", "pages_withheld",
                                               "boxes",      "grounds"};
  return header;
}

std::string indexCSV(const RedactionReportV3& report, const EvidenceContext& context) {
  CSV::Rows rows{indexHeader()};
  for (auto& row : indexRows(report, context)) rows.push_back(std::move(row));
  return CSV::text(rows, ",");
}

// The entries point into the report instead of copying from it, so the report must outlive them
// and stay unchanged meanwhile.
std::vector<Entry> entries(const RedactionReportV3& report, const EvidenceContext& context) {
  std::vector<Entry> out;
  std::int64_t running = 0;
  for (const auto& document : report.documents) {
    // running continues across documents while i restarts, and pages without regions advance it
    // too. If the first document has 3 units, the first page of the second gets the label for 3.
    for (std::size_t i = 0; i < document.units.size(); ++i, ++running) {
      const UnitRecord& unit = document.units[i];
      const std::string page = std::to_string(unitPageNumber(unit, i));
      std::optional<std::string> bates;
      if (context.stamp) bates = context.stamp->label(running);
      for (const auto& region : unit.detection.approvedRegions) out.push_back({&document, page, bates, &region});
    }
  }
  return out;
}

std::vector<std::vector<std::string>> csvRows(const RedactionReportV3& report, const EvidenceContext& context,
                                              std::string_view otherDecider) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& entry : entries(report, context)) {
    const ApprovedRegionRecord& r = *entry.region;
    std::vector<std::string> row{entry.document->documentID, entry.page};
    // Four cells are written whatever the length of bounds. With two bounds, x and y are filled
    // and width and height stay empty, so the category does not slide left.
    for (std::size_t b = 0; b < 4; ++b) row.push_back(b < r.bounds.size() ? fixed5(r.bounds[b]) : std::string());
    row.push_back(r.category);
    row.push_back(r.reasonCode.value_or(""));
    row.push_back(std::string(rawValue(r.source)));
    row.push_back(r.decidedBy ? std::string(rawValue(*r.decidedBy)) : std::string(otherDecider));
    // An unknown file name is left empty here, since the document id already stands in the first
    // column.
    auto file = context.fileNames.find(entry.document->documentID);
    row.push_back(file != context.fileNames.end() ? file->second : std::string());
    row.push_back(entry.bates.value_or(""));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Twelve names for the cells of csvRows: two for document and page, four bounds, four for
// category, code, source and decider, then file and Bates.
const std::vector<std::string>& csvHeader() {
  static const std::vector<std::string> header{"document", "page",     "x",           "y",      "width",
                                               "height",   "category", "reason_code", "source", "reviewer_action",
                                               "file",     "bates"};
  return header;
}

std::string csv(const RedactionReportV3& report, const EvidenceContext& context, std::string_view otherDecider) {
  CSV::Rows rows{csvHeader()};
  for (auto& row : csvRows(report, context, otherDecider)) rows.push_back(std::move(row));
  return CSV::text(rows, ",");
}

// An unknown value comes back as it is, so the row shows it instead of a blank. In that case the
// result is a view of the caller's text, which has to outlive it.
std::string_view sourceWord(std::string_view raw) {
  if (raw == "detector") return "Detection";
  if (raw == "text-layer") return "The file's text";
  if (raw == "manual") return "Drawn by hand";
  if (raw == "propagated") return "Same value elsewhere";
  return raw;
}

// Falls through to the raw value in the same way as sourceWord.
std::string_view deciderWord(std::string_view raw) {
  if (raw == "pre-approved") return "Pre-approved";
  if (raw == "reviewer") return "Reviewer";
  if (raw == "value") return "Reviewer, by value";
  if (raw == "find") return "Reviewer, by search";
  if (raw == "category-rule") return "Category rule";
  if (raw == "term-rule") return "Term rule";
  if (raw == "page-range") return "Page range";
  if (raw == "undecided-default") return "Undecided, redacted";
  return raw;
}

void draw(const RedactionReportV3& report, const EvidenceContext& context, Sheet& sheet, const EvidenceText& text,
          std::string_view otherDecider) {
  sheet.title(text.text("Redaction log"));
  sheet.mono(report.tool.name + " " + report.tool.version + " \u00B7 " + text.dateTime(report.generatedAt));
  sheet.advance(6);
  sheet.paragraph(text.statement(EvidenceText::Statement::logLede));
  sheet.advance(8);
  const auto all = entries(report, context);
  std::vector<std::vector<std::string>> rows;
  rows.reserve(all.size());
  std::map<std::string, std::string> categories;  // a few categories over many rows
  for (const auto& entry : all) {
    const ApprovedRegionRecord& r = *entry.region;
    auto file = context.fileNames.find(entry.document->documentID);
    // Held in a named string because sourceWord may return a view into it, which must stay valid
    // until the row is built.
    const std::string source(rawValue(r.source));
    auto category = categories.find(r.category);
    // text.category runs once for each distinct category; later rows reuse the stored text.
    if (category == categories.end()) category = categories.emplace(r.category, text.category(r.category)).first;
    // The file column falls back to the document id, as this table has no separate id column, and
    // missing Bates labels and grounds show a dash.
    rows.push_back({file != context.fileNames.end() ? file->second : entry.document->documentID, entry.page,
                    entry.bates.value_or("\u2014"), category->second, r.reasonCode.value_or("\u2014"),
                    text.text(sourceWord(source)),
                    r.decidedBy ? text.text(deciderWord(rawValue(*r.decidedBy))) : std::string(otherDecider)});
  }
  // The seven widths are shares of the table and add up to 1.00, so widening one column means
  // narrowing another.
  sheet.table({text.text("File"), text.text("Page"), text.text("Bates"), text.text("Category"), text.text("Ground"),
               text.text("Found by"), text.text("Decided by")},
              rows, {0.27, 0.06, 0.14, 0.17, 0.10, 0.12, 0.14});
  sheet.advance(8);
  sheet.mono(text.format("Rows: %lld.", {static_cast<std::int64_t>(all.size())}));
}

std::string pdf(const RedactionReportV3& report, const EvidenceContext& context, const EvidenceText& text,
                std::string_view otherDecider) {
  // The callback captures by reference, so it may be used only while this call is running.
  return Sheet::render(text.text("Redaction log"), report, context, true,
                       [&](Sheet& sheet) { draw(report, context, sheet, text, otherDecider); });
}

}  // namespace calverin::kit::RedactionLog
