#include "Models/Workbench/ReviewCounts.h"

#include <QCoreApplication>

#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Review/Confidence.h>
#include <calverin/kit/Review/DetectionCounts.h>

#include "Models/ReviewModel.h"

namespace calverin::app {

ReviewCounts ReviewCounts::of(const ReviewModel& model) {
  ReviewCounts c;
  c.pages = static_cast<std::int64_t>(model.units().size());
  for (const auto& page : model.units()) {
    c.unreadLineCount += page->coverage().unreadLineCount;
    for (const auto& d : page->detections()) {
      const Decision decision = page->decision(d.id());
      if (d.category() == PIICategory::unreadText) {
        if (detect::isNotReadByTextModel(d))
          ++c.notReadByTextModel;
        else if (!page->isSettled(d))
          ++c.unreadLinesToLookAt;
        continue;
      }
      if (decision != Decision::undecided) {
        ++c.decided;
        continue;
      }
      if (!ReviewUnit::needsDecision(d, decision)) continue;
      ++c.toReview;
      if (kit::Confidence::tier(d) == kit::Confidence::Tier::needsDecision) ++c.needsDecision;
    }
  }
  return c;
}

std::vector<std::pair<QString, std::int64_t>> receiptCounts(const ReviewModel& model) {
  std::int64_t redacted = 0;
  std::int64_t left = 0;
  std::int64_t unread = 0;
  const auto regions = model.approvedRegions(UndecidedPolicy::handle, std::nullopt);
  for (const auto& page : model.units()) {
    unread += page->coverage().unreadLineCount;
    for (const auto& d : page->detections()) {
      if (d.category() == PIICategory::unreadText) continue;
      const Decision decision = page->decision(d.id());
      // An undecided finding above the floor is redacted by the export's default.
      if (decision == Decision::approved ||
          (decision == Decision::undecided && kit::Confidence::tier(d) != kit::Confidence::Tier::belowFloor))
        ++redacted;
    }
    const auto found = regions.find(page->index());
    static const std::vector<kit::ApprovedRegion> none;
    left += kit::detectionCountsByCategory(page->detections(), found == regions.end() ? none : found->second).uncovered;
  }
  std::int64_t foundInOutput = 0;
  for (const auto& [index, record] : model.verification())
    if (record.outcome.kind == kit::VerificationOutcome::Kind::failed)
      foundInOutput += static_cast<std::int64_t>(record.outcome.regions.size());
  const auto label = [](const char* text) { return QCoreApplication::translate("Receipt", text, "A count on the receipt"); };
  return {{label("Redacted"), redacted},
          {label("Left visible"), left},
          {label("Found in output"), foundInOutput},
          {label("Not checked"), unread}};
}

}  // namespace calverin::app
