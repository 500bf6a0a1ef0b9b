#pragma once
// What the last export of a review proved: the check of each written page, the findings still
// readable in the output, and the receipt's four counts. Nothing is cached: every answer is taken
// from the model's pages, their decisions and its verification records as they stand. Main thread.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include <calverin/detect/Models/PIICategory.h>
#include <calverin/detect/Models/Rect.h>
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Records/VerificationRecord.h>
#include <calverin/platform/Uuid.h>

namespace calverin::app {

class ReviewModel;

namespace verification {

using ReceiptRow = std::pair<QString, std::int64_t>;

// The check a written page shows: the first of its checks that did not pass, in the order the
// refusal names them (the picture, the picture read after writing, the text layer), or the first.
const kit::VerificationRecord& shownCheck(const kit::UnitRecord& unit);
// The first written page, by index, whose check did not pass (failed or not run).
std::optional<std::pair<std::int64_t, kit::VerificationRecord>> firstFailedVerification(const ReviewModel& model);
// Lines recognition found but could not read, over the whole document.
std::int64_t unreadLineCount(const ReviewModel& model);
// Findings an export handling undecided findings would redact.
std::int64_t redactedCount(const ReviewModel& model);
// "Redacted", "Left visible", "Found in output", "Not checked", in that order.
std::vector<ReceiptRow> receiptCounts(const ReviewModel& model);
// One place where the check read what should be hidden, on the page whose check named it: a box
// of that page that still reads as text, or where a decided value stands readable outside every
// box (its bounds as the check recorded them). A region no box of that page has is no place: a
// page's failure never sends the person to another page.
struct RefusedPlace {
  std::int64_t page = 0;
  std::optional<platform::Uuid> finding;
  std::optional<detect::Rect> bounds;
  std::optional<detect::PIICategory> category;
  friend bool operator==(const RefusedPlace&, const RefusedPlace&) = default;
};
// The places of every failed check in page order, each once.
std::vector<RefusedPlace> refusedPlaces(const ReviewModel& model);
// The places read outside every box where no finding of their page stands (at least half of the
// place under none), each once: what the review never showed, to be decided there.
std::vector<RefusedPlace> placesNoFindingCovers(const ReviewModel& model);
// "page 3, Email address"; the page alone when the check named no category it knows; a place read
// outside every box says so.
QString place(const RefusedPlace& where);
// "Refused at page 2, Name; page 5, Email address." with each place named once; none without
// a refused place.
std::optional<QString> refusalSentence(const ReviewModel& model);
// Shows the place after the one shown last (the first when the selection is none of them),
// wrapping: a box is selected and brought into view; at a value read outside every box its page is
// brought into view there, with its words selected so they can be redacted at once.
void showNextFoundInOutput(ReviewModel& model);

}  // namespace verification
}  // namespace calverin::app
