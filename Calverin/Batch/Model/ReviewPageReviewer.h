#pragma once
// The review window's model as the place a batch document is reviewed page by page.
#include <QPointer>

#include "Batch/Model/BatchModel.h"
#include "Review/Model/ReviewModel.h"

namespace calverin::app {

class ReviewPageReviewer : public BatchPageReviewer {
public:
  // `opened` runs once the document's load has ended; a model that is gone opens nothing.
  explicit ReviewPageReviewer(ReviewModel& review, std::function<void()> opened = {})
      : review_(&review), opened_(std::move(opened)) {}

  void openBatchDocument(const std::filesystem::path& url, const std::string& id, const std::string& name,
                         std::optional<std::vector<kit::UnitAnalysis>> analyses, std::optional<std::string> hash,
                         std::map<int, std::vector<kit::ApprovedRegion>> approvals, kit::RedactionProfile profile,
                         std::function<void(kit::BatchExport::PageReview)> onReturn) override {
    if (!review_) return;
    review_->openBatchDocument(QUrl::fromLocalFile(QString::fromStdString(url.string())), id,
                               QString::fromStdString(name), std::move(analyses), std::move(hash), std::move(approvals),
                               std::move(profile), std::move(onReturn), opened_);
  }

private:
  QPointer<ReviewModel> review_;
  std::function<void()> opened_;
};

}  // namespace calverin::app
