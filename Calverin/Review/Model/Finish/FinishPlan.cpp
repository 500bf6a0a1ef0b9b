/*
 * Turns the choices of an export plan into stable text, display titles and ordered lists, and
 * prepares the values a finish sheet opens with or leaves behind. Two fixed arrays carry the
 * order: the text lookup and the item list walk one, the privilege log columns the other, so an
 * entry absent from its array is never found or listed. Titles pass through Qt's translation at
 * each call, while the raw names stay the same in every language.
 */
#include "Review/Model/Finish/FinishPlan.h"

#include <array>

#include <QCoreApplication>

#include <calverin/kit/Evidence/EvidenceText.h>

namespace calverin::app {

namespace {

using detect::PIICategory;
using kit::ProductionExport::PrivilegeLogColumn;

// Must name every enumerator once, in enum order. Raising the size without adding an entry would
// compile and fill the gap with value zero, a second `coverSheet`.
constexpr std::array<PackageItem, 9> allItems{
    PackageItem::coverSheet,     PackageItem::report,          PackageItem::requesterSchedule,
    PackageItem::redactionIndex, PackageItem::redactionLogCSV, PackageItem::redactionLogPDF,
    PackageItem::privilegeLog,   PackageItem::loadFile,        PackageItem::wooInventory,
};

// This sequence, not the set's own sorting, decides the column order of a privilege log.
constexpr std::array<PrivilegeLogColumn, 11> allColumns{
    PrivilegeLogColumn::id,         PrivilegeLogColumn::bates,
    PrivilegeLogColumn::document,   PrivilegeLogColumn::page,
    PrivilegeLogColumn::date,       PrivilegeLogColumn::author,
    PrivilegeLogColumn::recipients, PrivilegeLogColumn::description,
    PrivilegeLogColumn::basis,      PrivilegeLogColumn::redactedOrWithheld,
    PrivilegeLogColumn::withheld,
};

// Qt hands back the text itself when no translation is found, so titles fall back to English.
// Rewording a title also changes the key its translations are stored under.
QString finishPlanTr(const char* text) { return QCoreApplication::translate("FinishPlan", text); }

}  // namespace

std::string_view rawValue(PackageItem item) noexcept {
  switch (item) {
    case PackageItem::coverSheet:
      return "coverSheet";
    case PackageItem::report:
      return "report";
    case PackageItem::requesterSchedule:
      return "requesterSchedule";
    case PackageItem::redactionIndex:
      return "redactionIndex";
    case PackageItem::redactionLogCSV:
      return "redactionLogCSV";
    case PackageItem::redactionLogPDF:
      return "redactionLogPDF";
    case PackageItem::privilegeLog:
      return "privilegeLog";
    case PackageItem::loadFile:
      return "loadFile";
    case PackageItem::wooInventory:
      return "wooInventory";
  }
  // Reached only by a value outside the enumerators; it would then read back as `report`.
  return "report";
}

// Inverts `rawValue` by comparing against each item's name, so the two cannot drift apart. The
// match is exact: "loadFile" gives an item, "loadfile" gives none.
std::optional<PackageItem> packageItemFromRaw(std::string_view raw) noexcept {
  for (auto item : allItems) {
    if (rawValue(item) == raw) return item;
  }
  return std::nullopt;
}

// The span points at a constant with static lifetime, so callers may keep it.
std::span<const PackageItem> allPackageItems() noexcept { return allItems; }

QString title(PackageItem item) {
  switch (item) {
    case PackageItem::coverSheet:
      return finishPlanTr("Cover sheet (PDF)");
    case PackageItem::report:
      return finishPlanTr("Signed report (JSON and PDF)");
    case PackageItem::requesterSchedule:
      return finishPlanTr("Schedule for the requester (PDF)");
    case PackageItem::redactionIndex:
      return finishPlanTr("Redaction index (CSV and Excel)");
    case PackageItem::redactionLogCSV:
      return finishPlanTr("Redaction log (CSV and Excel)");
    case PackageItem::redactionLogPDF:
      return finishPlanTr("Redaction log (PDF)");
    case PackageItem::privilegeLog:
      return finishPlanTr("Privilege log (CSV and Excel)");
    case PackageItem::loadFile:
      return finishPlanTr("Load file (DAT)");
    case PackageItem::wooInventory:
      return finishPlanTr("Woo inventory (inventarislijst, CSV and Excel)");
  }
  return {};
}

QString title(PrivilegeLogColumn column) {
  switch (column) {
    case PrivilegeLogColumn::id:
      return finishPlanTr("ID");
    case PrivilegeLogColumn::bates:
      return finishPlanTr("bates");
    case PrivilegeLogColumn::document:
      return finishPlanTr("document");
    case PrivilegeLogColumn::page:
      return finishPlanTr("page");
    case PrivilegeLogColumn::date:
      return finishPlanTr("date");
    case PrivilegeLogColumn::author:
      return finishPlanTr("author");
    case PrivilegeLogColumn::recipients:
      return finishPlanTr("recipients");
    case PrivilegeLogColumn::description:
      return finishPlanTr("description");
    case PrivilegeLogColumn::basis:
      return finishPlanTr("basis");
    case PrivilegeLogColumn::redactedOrWithheld:
      return finishPlanTr("redacted or withheld");
    case PrivilegeLogColumn::withheld:
      return finishPlanTr("in full or in part");
  }
  return {};
}

// Starts from all eleven columns and removes one, so a column added to the array becomes a default
// unless it is erased here too.
std::set<PrivilegeLogColumn> FinishPlan::defaultPrivilegeLogColumns() {
  std::set<PrivilegeLogColumn> out(allColumns.begin(), allColumns.end());
  out.erase(PrivilegeLogColumn::withheld);
  return out;
}

// Filters the full array by the chosen set: choosing `page` and `id` yields `id`, then `page`. An
// empty choice yields an empty list.
std::vector<PrivilegeLogColumn> FinishPlan::orderedPrivilegeLogColumns() const {
  std::vector<PrivilegeLogColumn> out;
  for (auto column : allColumns) {
    if (privilegeLogColumns.contains(column)) out.push_back(column);
  }
  return out;
}

FinishDraft FinishDraft::kept(const FinishPlan& plan, std::string prefix, std::int64_t start, std::string targetID,
                              std::string designation) {
  // Filled by position, so the arguments must follow the field order of `FinishDraft`; two swapped
  // strings would still compile. The plan is copied, and the clearing below leaves the caller's
  // plan untouched.
  FinishDraft draft{plan, std::move(prefix), start, std::move(targetID), std::move(designation)};
  draft.plan.passphrase.clear();
  draft.plan.confirmation.clear();
  draft.plan.undecided.reset();
  return draft;
}

QString categoryLabel(PIICategory category) {
  const std::string key = detect::localizationKey(category);
  const QString english = QString::fromStdString(kit::sentenceCaseName(category));
  const QString translated = QCoreApplication::translate("PIICategory", key.c_str());
  // translate() echoes the key when there is no entry; the sentence-case name is the default.
  return translated == QString::fromStdString(key) ? english : translated;
}

// Copies values rather than linking them: after a later change to `profile`, call this again or
// the separate fields keep the old settings. Fields not assigned here, such as `pseudonymise` and
// `reasonCodes`, keep their values.
void FinishContext::useProfile(const kit::RedactionProfile& chosen) {
  stamp = chosen.productionStamp;
  inputHashRecorded = chosen.recordInputHash;
  profile = chosen;
  dpi = chosen.dpi;
  compression = chosen.compression;
  searchable = chosen.searchableOutput;
}

}  // namespace calverin::app
