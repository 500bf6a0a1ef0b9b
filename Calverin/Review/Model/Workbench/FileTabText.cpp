/*
 * Turns an export's verification records and the review model into the values the File tab shows.
 * Each function works only from its arguments and keeps nothing between calls. An empty optional
 * or null pointer means there is nothing to show, so callers test for it first. The receipt draws
 * on the last report, the exported file paths and the model's units together.
 */
#include "Review/Model/Workbench/FileTabText.h"

#include "Common/Model/Plural.h"
#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QStringList>

#include <calverin/kit/Evidence/ReportID.h>

#include "Review/Model/ReviewModel.h"
#include "Review/Model/ReviewModelVerification.h"

namespace calverin::app::FileTabText {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("FileTab", text); }
}  // namespace

std::vector<std::pair<std::int64_t, kit::VerificationRecord>> failingRecords(const Records& records) {
  std::vector<std::pair<std::int64_t, kit::VerificationRecord>> out;
  for (const auto& [index, record] : records)  // a map: already by page index
    if (!record.outcome.isPassed()) out.emplace_back(index, record);
  return out;
}

std::optional<Summary> summary(const Records& records) {
  std::vector<kit::VerificationRecord> all;
  for (const auto& [index, record] : records) all.push_back(record);
  // The kit decides whether there is a passed sentence at all; without one the region total is
  // never worked out.
  auto english = kit::VerificationRecord::summary(all);
  if (!english) return std::nullopt;
  Summary s{*english, 0};
  for (const auto& record : all) s.regions += record.checkedRegionCount;
  return s;
}

QString outcomeLabel(std::size_t count) {
  // A count of 1 gives "The page" and 3 gives "All 3 pages".
  return Plural::format(tr("{0, plural, =1 {The page} other {All # pages}}"), {static_cast<long long>(count)});
}
// Page indices start at 0, so index 0 reads "Page 1".
QString pageLabel(std::int64_t index) { return tr("Page %1").arg(index + 1); }

// The pointer leads into the caller's map: it must not outlive that map or the entry, so don't
// pass a temporary.
const kit::VerificationRecord* representative(const Records& records) {
  return records.empty() ? nullptr : &records.begin()->second;
}

std::optional<MarkRow> markRow(const ReviewUnit& page, const std::vector<detect::DetectionResult>& marks) {
  if (marks.empty()) return std::nullopt;
  // Pointers into `marks`, kept in their order, so the front one is the first mark still to be
  // looked at.
  std::vector<const detect::DetectionResult*> unsettled;
  for (const auto& mark : marks)
    if (!page.isSettled(mark)) unsettled.push_back(&mark);
  MarkRow row;
  row.page = page.index();
  const auto all = static_cast<qlonglong>(marks.size());
  if (!unsettled.empty()) {
    // The plural follows the total, not the unsettled count: 1 unsettled of 5 gives "1 of 5 lines
    // to look at".
    row.text = Plural::format(tr("{1, plural, one {{0} of # line to look at} other {{0} of # lines to look at}}"),
                              {static_cast<long long>(unsettled.size()), static_cast<long long>(all)});
    row.warning = true;
    row.reveal = unsettled.front()->id();
  } else {
    row.text = Plural::format(tr("{0, plural, one {# line, looked at} other {# lines, looked at}}"),
                              {static_cast<long long>(all)});
    // With everything settled the row still needs a target; the early return for empty `marks`
    // guarantees a first one.
    row.reveal = marks.front().id();
  }
  return row;
}

QString profileLine(const kit::RedactionProfile& profile) {
  // The fraction is dropped, never rounded up: 299.7 reads as 299.
  const auto dpi = static_cast<qlonglong>(std::trunc(profile.dpi));
  return tr("version %1 \u00B7 %2 DPI").arg(profile.version).arg(dpi);
}

std::optional<ReceiptData> receipt(const ReviewModel& model) {
  const auto& report = model.lastReport();
  // All three must be present, since the front document and the front path are read below without
  // another check.
  if (!report || report->documents.empty() || model.lastExportURLs().empty()) return std::nullopt;
  const auto& first = report->documents.front();
  ReceiptData r;
  r.id = QString::fromStdString(kit::ReportID::make(first.outputSHA256));
  r.counts = verification::receiptCounts(model);
  r.fileName = QString::fromStdString(model.lastExportURLs().front().filename().string());
  r.pageCount = static_cast<std::int64_t>(model.units().size());
  r.sha256 = QString::fromStdString(first.outputSHA256);
  r.madeAt = report->generatedAt;
  return r;
}

QString groupedDigest(const QString& sha256) {
  const QStringList pieces = sha256.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  // Drops a prefix ending in a colon: "sha256:abcd" gives "abcd".
  const QString hex = pieces.isEmpty() ? sha256 : pieces.last();
  if (hex.size() <= 19) return hex;
  QStringList groups;
  for (qsizetype at = 0; at < hex.size(); at += 4) groups << hex.mid(at, 4);
  // At least 20 characters get here, which makes five groups or more, so the last group never
  // repeats one of the first four. A 64-digit digest has 16 groups, and groups 1 to 4 and 16 are
  // shown.
  return groups.mid(0, 4).join(QLatin1Char(' ')) + QStringLiteral(" \u2026 ") + groups.last();
}

}  // namespace calverin::app::FileTabText
