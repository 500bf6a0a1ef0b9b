/*
 * Turns a signed report and its evidence context into the tables that accompany a production. The
 * document rows and withheld pages come from EvidenceContext.h, which declares withheldPages in
 * this same namespace. Privilege entries are the structured form of the log; the log itself is
 * offered as plain rows, CSV text or an EvidenceSheet, and the Woo inventory as rows or CSV. These
 * are free functions that take the report by const reference and hand back their results, so
 * writing files is left to the caller.
 */
#pragma once
// Production tables: the privilege log in three styles, the Dutch Woo inventory, page and Bates
// ranges, and the relative paths and classic load-file text of a production.
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Evidence/EvidenceContext.h>
#include <calverin/kit/Evidence/EvidenceSheet.h>
#include <calverin/kit/Evidence/EvidenceText.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace calverin::kit::ProductionExport {

enum class PrivilegeLogStyle { itemised, categorical, topical };
std::string_view rawValue(PrivilegeLogStyle style) noexcept;
std::optional<PrivilegeLogStyle> privilegeLogStyleFromRaw(std::string_view raw) noexcept;

enum class PrivilegeLogColumn {
  id,
  bates,
  document,
  page,
  date,
  author,
  recipients,
  description,
  basis,
  redactedOrWithheld,
  withheld,
};
std::string_view rawValue(PrivilegeLogColumn column) noexcept;
std::optional<PrivilegeLogColumn> privilegeLogColumnFromRaw(std::string_view raw) noexcept;
std::string_view key(PrivilegeLogColumn column) noexcept;
bool isToComplete(PrivilegeLogColumn column) noexcept;
// Returns a reference to a const list, so a caller that wants other columns copies it first.
const std::vector<PrivilegeLogColumn>& defaultColumns();
std::vector<std::string> defaultColumnKeys();

// Holds its own copy of the document row, unlike RedactionLog::Entry, whose pointers reach into
// the report, so an entry stays valid after the report is gone.
struct PrivilegeEntry {
  DocumentEntry document;
  std::vector<std::int64_t> pages;
  std::optional<std::string> bates;
  std::vector<std::string> basis;
  bool withheld = false;
};

using Rows = std::vector<std::vector<std::string>>;

std::vector<PrivilegeEntry> privilegeEntries(const RedactionReportV3& report, const EvidenceContext& context,
                                             bool includePartial);
Rows privilegeLog(const RedactionReportV3& report, const EvidenceContext& context, PrivilegeLogStyle style,
                  const std::vector<PrivilegeLogColumn>& columns, bool includePartial);
std::string privilegeLogCSV(const RedactionReportV3& report, const EvidenceContext& context, PrivilegeLogStyle style,
                            const std::vector<PrivilegeLogColumn>& columns, bool includePartial);
// EvidenceSheet's constructor throws std::invalid_argument when a row's cell count differs from
// its column count, so a change to the cells of a row must be matched in the columns.
EvidenceSheet privilegeLogSheet(const RedactionReportV3& report, const EvidenceContext& context,
                                const EvidenceText& text, PrivilegeLogStyle style,
                                const std::vector<PrivilegeLogColumn>& columns, bool includePartial);

// Takes the page list by value, so reordering it inside leaves the caller's list as it was.
std::string pageRanges(std::vector<std::int64_t> pages);
// A Bates number alone loses its leading zeros, 0012 and 12 both being 12, which is why splitBates
// reports the digits beside the number.
std::string batesRanges(const std::vector<std::string>& labels);
// (prefix, number, digits); none without a trailing decimal number.
std::optional<std::tuple<std::string, std::int64_t, int>> splitBates(std::string_view label);
// Withheld pages by reason code (the empty code for none), codes ascending.
std::vector<std::pair<std::string, std::vector<WithheldPage>>> groupedByGround(const std::vector<WithheldPage>& pages);
std::vector<std::string> topicalRow(std::int64_t number, const DocumentEntry& document,
                                    const std::vector<PrivilegeEntry>& entries);

Rows wooInventory(const RedactionReportV3& report, const EvidenceContext& context);
std::string wooInventoryCSV(const RedactionReportV3& report, const EvidenceContext& context);
// Needs the context as well as the entry because assessments are kept in
// EvidenceContext::wooAssessments, not in DocumentEntry.
std::vector<std::string> wooRow(const DocumentEntry& entry, const EvidenceContext& context);

// The file's path relative to the folder, "/"-separated; none when outside it or missing.
std::optional<std::string> relativePath(const std::filesystem::path& file, const std::filesystem::path& folder);
// Asks only for file names and a stamp, whereas LoadFile::make takes a whole context, a dialect
// and text paths.
std::string classicLoadFile(const RedactionReportV3& report, const std::map<std::string, std::string>& fileNames,
                            const std::optional<ProductionStamp>& stamp);
const std::vector<std::string>& classicFieldNames();

}  // namespace calverin::kit::ProductionExport
