#pragma once
// The tour's view of the app's real models: the review model, the batch and the Office files model.
#include "Batch/Model/BatchModel.h"
#include "Office/Model/ReziModel.h"
#include "Review/Model/ReviewModel.h"
#include "Tour/Model/TourRouter.h"

#include <QPointer>

#include <functional>

namespace calverin::app {

class ReviewTourModel : public TourReview {
public:
  // `showWorkbench` opens the review window's workbench column.
  ReviewTourModel(ReviewModel& model, std::function<void()> showWorkbench)
      : model_(&model), showWorkbench_(std::move(showWorkbench)) {}

  std::optional<QUrl> documentURL() const override;
  Phase phase() const override;
  bool hasSelection() const override { return model_ && model_->selection().has_value(); }
  void selectNextToReview() override;
  std::int64_t toReviewCount() const override { return model_ ? model_->toReviewCount() : 0; }
  void requestPageFocus() override;
  bool hasExportSuccess() const override { return model_ && model_->exportSuccess().has_value(); }
  void clearExportSuccess() override;
  void showWorkbench() override;

private:
  QPointer<ReviewModel> model_;
  std::function<void()> showWorkbench_;
};

class BatchTourModel : public TourBatch {
public:
  explicit BatchTourModel(BatchModel& model) : model_(&model) {}

  std::vector<QUrl> documentURLs() const override;
  // `done` runs once, also when the batch refused the files or has gone.
  void add(const std::vector<QUrl>& urls, std::function<void()> done) override;
  bool isReviewing() const override { return model_ && model_->phase().is(BatchModel::Phase::Kind::reviewing); }

private:
  QPointer<BatchModel> model_;
};

class ReziTourModel : public TourOffice {
public:
  explicit ReziTourModel(ReziModel& model) : model_(&model) {}

  std::vector<Item> items() const override;
  void select(std::optional<QByteArray> id) override;
  bool isInspecting() const override { return !model_ || model_->mode() == ReziModel::Mode::inspect; }
  void inspect() override;

private:
  QPointer<ReziModel> model_;
};

}  // namespace calverin::app
