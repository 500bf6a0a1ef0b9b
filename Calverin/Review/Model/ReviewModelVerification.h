#pragma once
// What the last export of a review proved: the check of each written page, the findings still
// readable in the output, and the receipt's four counts. Nothing is cached: every answer is taken
// from the model's pages, their decisions and its verification records as they stand. Main thread.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include <calverin/kit/Records/VerificationRecord.h>
#include <calverin/platform/Uuid.h>

namespace calverin::app {

class ReviewModel;

namespace verification {

using ReceiptRow = std::pair<QString, std::int64_t>;

// The first written page, by index, whose check did not pass (failed or not run).
std::optional<std::pair<std::int64_t, kit::VerificationRecord>> firstFailedVerification(const ReviewModel& model);
// Lines recognition found but could not read, over the whole document.
std::int64_t unreadLineCount(const ReviewModel& model);
// Findings an export handling undecided findings would redact.
std::int64_t redactedCount(const ReviewModel& model);
// "Redacted", "Left visible", "Found in output", "Not checked", in that order.
std::vector<ReceiptRow> receiptCounts(const ReviewModel& model);
// The findings whose boxes still read as text in the written pages, in page order; an id can
// repeat when two records name it.
std::vector<platform::Uuid> refusedFindings(const ReviewModel& model);
// "page 3, Email address" for a finding on a page; none when no page holds it.
std::optional<QString> place(const ReviewModel& model, const platform::Uuid& ofFinding);
// "Refused at page 2, Name and page 5, Email address."; none without refused findings.
std::optional<QString> refusalSentence(const ReviewModel& model);
// Selects the finding after the selected one among those found in the output (the first when
// the selection is not among them), wrapping, and brings it into view.
void showNextFoundInOutput(ReviewModel& model);

}  // namespace verification
}  // namespace calverin::app
