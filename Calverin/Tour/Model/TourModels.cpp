/*
 * Passes the tour's questions and commands on to the review, batch and Office models, turning file
 * paths into local URLs and identifiers into byte arrays on the way. The models are held weakly,
 * so one that has been destroyed reads as null: the queries then give empty answers and the
 * commands do nothing, except that an add still reports back.
 */
#include "Tour/Model/TourModels.h"

namespace calverin::app {

std::optional<QUrl> ReviewTourModel::documentURL() const {
  if (!model_) return std::nullopt;
  return model_->documentURL();
}

TourReview::Phase ReviewTourModel::phase() const {
  if (!model_) return Phase::empty;
  switch (model_->phase().kind) {
    case calverin::app::Phase::Kind::empty:
      return Phase::empty;
    case calverin::app::Phase::Kind::analysing:
      return Phase::analysing;
    case calverin::app::Phase::Kind::reviewing:
      return Phase::reviewing;
    case calverin::app::Phase::Kind::exporting:
      return Phase::exporting;
    case calverin::app::Phase::Kind::failed:
      return Phase::failed;
  }
  // Reached only when the kind matches none of the cases above.
  return Phase::empty;
}

void ReviewTourModel::selectNextToReview() {
  if (model_) model_->selectNextToReview(1, std::nullopt, false);
}

void ReviewTourModel::requestPageFocus() {
  if (model_) model_->requestPageFocus();
}

void ReviewTourModel::clearExportSuccess() {
  if (model_) model_->setExportSuccess(std::nullopt);
}

void ReviewTourModel::showWorkbench() {
  if (showWorkbench_) showWorkbench_();
}

std::vector<QUrl> BatchTourModel::documentURLs() const {
  std::vector<QUrl> result;
  if (!model_) return result;
  for (const auto& document : model_->documents())
    result.push_back(QUrl::fromLocalFile(QString::fromStdString(document.url.string())));
  return result;
}

void BatchTourModel::add(const std::vector<QUrl>& urls, std::function<void()> done) {
  if (!model_) {
    // The tour's step waits on this callback, so it has to run even with no batch to add to.
    if (done) done();
    return;
  }
  std::vector<BatchModel::Path> files;
  for (const QUrl& url : urls) {
    // URLs that are not local files are dropped, so the batch may be handed fewer files than were
    // given.
    if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
  }
  model_->add(files, std::move(done));
}

std::vector<TourOffice::Item> ReziTourModel::items() const {
  std::vector<Item> result;
  if (!model_) return result;
  for (const auto& item : model_->items()) {
    // A failed reading counts as read too, so a caller waiting for the item does not wait for an
    // inventory that will not come.
    result.push_back({QByteArray::fromStdString(item.id.toString()),
                      QUrl::fromLocalFile(QString::fromStdString(item.url.string())),
                      item.inventory.has_value() || item.problem.has_value()});
  }
  return result;
}

void ReziTourModel::select(std::optional<QByteArray> id) {
  if (!model_) return;
  if (!id) {
    model_->setSelection(std::nullopt);
    return;
  }
  // Reverses the text form that items() gave out as the id.
  model_->setSelection(platform::Uuid::parse(id->toStdString()));
}

void ReziTourModel::inspect() {
  if (model_ && model_->mode() != ReziModel::Mode::inspect) model_->setMode(ReziModel::Mode::inspect);
}

}  // namespace calverin::app
