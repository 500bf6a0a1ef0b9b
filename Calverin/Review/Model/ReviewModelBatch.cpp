// One document of a batch reviewed here page by page: read under the batch's profile with the
// batch's boxes laid on, and handed back (boxes and viewed pages) whenever the reviewer returns
// to the batch. The reviewer's own profile is kept aside and comes back when the review ends.
#include <variant>

#include "Review/Model/ReviewModel.h"

namespace calverin::app {

void ReviewModel::openBatchDocument(const QUrl& url, const std::string& id, const QString& name,
                                    std::optional<std::vector<kit::UnitAnalysis>> analyses,
                                    std::optional<std::string> hash, BatchApprovals approvals, ReviewProfile profile,
                                    std::function<void(BatchPageReview)> onReturn, std::function<void()> finished) {
  std::optional<PreparedReading> prepared;
  if (analyses && hash) prepared = PreparedReading{std::move(*analyses), std::move(*hash)};
  QPointer<ReviewModel> self(this);
  // Like every other open: parked while an export runs or unsaved decisions would be lost.
  requestOpen(name,
              [self, url, id, name, prepared = std::move(prepared), approvals = std::move(approvals),
               profile = std::move(profile), onReturn = std::move(onReturn), finished = std::move(finished)]() mutable {
                if (!self) return;
                self->beginPageReview(url, id, name, std::move(profile), std::move(prepared), std::move(approvals),
                                      std::move(onReturn), std::move(finished));
              });
}

void ReviewModel::beginPageReview(const QUrl& url, const std::string& documentID, const QString& name,
                                  ReviewProfile profile, std::optional<PreparedReading> prepared,
                                  BatchApprovals approvals, std::function<void(BatchPageReview)> onReturn,
                                  std::function<void()> finished) {
  // Taken before anything changes: moving from one batch document to the next keeps the own one.
  const ReviewProfile own = batchReview_ ? batchReview_->ownProfile : openingOwnProfile_.value_or(chosenProfile_);
  QPointer<ReviewModel> self(this);
  open(url, std::move(prepared), std::move(profile),
       [self, url, documentID, name, own, approvals = std::move(approvals), onReturn = std::move(onReturn),
        finished = std::move(finished)](bool current) mutable {
         if (self && current) {
           // The own profile is held by the batch review from here on.
           self->setOpeningOwnProfile(std::nullopt);
           if (self->isReviewing() && self->documentURL() == url) {
             self->layOnBatchApprovals(approvals);
             self->batchReview_ = BatchReview{documentID, name, std::move(onReturn), own};
             emit self->batchReviewChanged();
           } else if (!sameProfile(self->chosenProfile(), own)) {
             // The load failed or another document is open: nothing laid on, own profile back.
             self->adoptProfile(own);
           }
         }
         if (finished) finished();
       });
}

void ReviewModel::layOnBatchApprovals(const BatchApprovals& approvals) {
  // The batch's decisions are the only approvals: what the profile approved on reading goes.
  for (const auto& unit : units_) {
    for (const auto& d : unit->detections()) {
      if (unit->decision(d.id()) == Decision::approved && !unit->isLocked(d.id()))
        unit->setDecision(Decision::undecided, d.id(), DecisionOrigin::value);
    }
  }
  for (const auto& [page, regions] : approvals) {
    if (page < 0 || static_cast<std::size_t>(page) >= units_.size()) continue;
    auto& unit = *units_[static_cast<std::size_t>(page)];
    for (const auto& region : regions) {
      const auto origin = region.decidedBy.value_or(DecisionOrigin::value);
      const auto carried = kit::BatchExport::carried(region, unit.detections());
      if (const auto* box = std::get_if<kit::BatchExport::Carried::Box>(&carried.value)) {
        unit.insert(DetectionResult(platform::Uuid::random(), PIICategory::manualRedaction, box->bounds, 1.0f,
                                    std::nullopt, std::string(kit::ReviewDetectorIDs::batch), std::nullopt),
                    true, origin);
        continue;
      }
      const auto& finding = std::get<kit::BatchExport::Carried::Finding>(carried.value);
      // A locked, unread line keeps its decision; only its bounds may grow.
      if (!unit.isLocked(finding.id)) unit.setDecision(Decision::approved, finding.id, origin);
      if (finding.widenedTo) unit.setBounds(*finding.widenedTo, finding.id);
    }
  }
  rebuildEntities();
  rebuildDerivedData();
  refreshMatchCoverage();
  scheduleAutosave();
  // The laid-on boxes are the starting point, not steps the reviewer can undo.
  clearHistory();
}

void ReviewModel::returnToBatch() {
  if (!batchReview_) return;
  if (!phase_.is(Phase::Kind::reviewing) && !phase_.is(Phase::Kind::exporting)) return;
  BatchPageReview review;
  for (auto& [page, regions] : approvedRegions(UndecidedPolicy::handle, std::nullopt))
    review.approvals[static_cast<int>(page)] = std::move(regions);
  for (const auto& unit : units_) {
    if (unit->viewed()) review.viewed.insert(static_cast<int>(unit->index()));
  }
  // A copy: the batch may open another document from inside its action.
  const auto onReturn = batchReview_->onReturn;
  if (onReturn) onReturn(std::move(review));
}

void ReviewModel::leaveBatchReview() {
  if (!batchReview_) return;
  returnToBatch();
  if (!batchReview_) return;
  const ReviewProfile own = batchReview_->ownProfile;
  batchReview_.reset();
  emit batchReviewChanged();
  if (!sameProfile(chosenProfile_, own)) adoptProfile(own);
}

}  // namespace calverin::app
