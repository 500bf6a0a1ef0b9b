#pragma once
// The File tab's derived data: the last export's failing pages, the passed summary, the unread
// line lists per page, the profile line and the receipt's fields.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/kit/Records/VerificationRecord.h>
#include <calverin/kit/Profiles/RedactionProfile.h>

namespace calverin::app {

class ReviewModel;
class ReviewUnit;

namespace FileTabText {

using Records = std::map<std::int64_t, kit::VerificationRecord>;

// The pages whose check did not pass (failed or not run), by page index.
std::vector<std::pair<std::int64_t, kit::VerificationRecord>> failingRecords(const Records& records);

// The English passed-summary sentence and the regions it counts; none unless every page passed.
struct Summary {
  std::string english;
  std::int64_t regions = 0;
};
std::optional<Summary> summary(const Records& records);
// "The page", "All %1 pages" or "Page %1".
QString outcomeLabel(std::size_t recordCount);
QString pageLabel(std::int64_t index);
// The record the single passed row shows: the lowest page index, for a stable row.
const kit::VerificationRecord* representative(const Records& records);

// One row of a line list: the page, what is left to look at, and the mark "Show" reveals.
struct MarkRow {
  std::int64_t page = 0;
  QString text;
  bool warning = false;
  platform::Uuid reveal;
};
std::optional<MarkRow> markRow(const ReviewUnit& page, const std::vector<detect::DetectionResult>& marks);

QString profileLine(const kit::RedactionProfile& profile);

struct ReceiptData {
  QString id;
  std::vector<std::pair<QString, std::int64_t>> counts;
  QString fileName;
  std::int64_t pageCount = 0;
  QString sha256;
  std::chrono::system_clock::time_point madeAt;
};
// Present only when the last report lists a document and a file was written.
std::optional<ReceiptData> receipt(const ReviewModel& model);
// "abcd ef01 2345 6789 … cdef" for long digests; short ones unchanged.
QString groupedDigest(const QString& sha256);

}  // namespace FileTabText

}  // namespace calverin::app
