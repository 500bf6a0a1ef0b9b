// The page images the viewer draws: rendered in the background, six kept, the current page's
// never evicted, and the current page and its neighbours rendered ahead.
#include <algorithm>

#include <calverin/platform/Executor.h>

#include "Review/Model/ReviewModel.h"

namespace calverin::app {

const platform::Image* ReviewModel::cachedRaster(const ReviewUnit& unit) const {
  const auto it = rasters_.find(RasterKey{unit.id(), RasterKey::standardKey()});
  return it == rasters_.end() ? nullptr : it->second.get();
}

ReviewModel::SharedImage ReviewModel::sharedRaster(const ReviewUnit& unit) const {
  const auto it = rasters_.find(RasterKey{unit.id(), RasterKey::standardKey()});
  return it == rasters_.end() ? nullptr : it->second;
}

void ReviewModel::touchRaster(const RasterKey& key) {
  std::erase(rasterOrder_, key);
  rasterOrder_.push_back(key);
  emit rasterOrderChanged();
}

void ReviewModel::storeRaster(platform::Image image, const PageID& page, const pdfreader::ContentKey& key) {
  const RasterKey k{page, key};
  rasters_[k] = std::make_shared<const platform::Image>(std::move(image));
  touchRaster(k);
  const auto* current = currentUnit();
  // Every key but the current page's is distinct, so this ends.
  while (rasterOrder_.size() > rasterLimit) {
    const RasterKey oldest = rasterOrder_.front();
    rasterOrder_.erase(rasterOrder_.begin());
    if (current && oldest.page == current->id())
      rasterOrder_.push_back(oldest);
    else
      rasters_.erase(oldest);
  }
  emit rasterOrderChanged();
  emit rastersChanged();
}

void ReviewModel::emptyRasterCache() {
  if (!rasters_.empty()) {
    rasters_.clear();
    emit rastersChanged();
  }
  if (!rasterOrder_.empty()) {
    rasterOrder_.clear();
    emit rasterOrderChanged();
  }
  if (!rastersInFlight_.empty()) {
    rastersInFlight_.clear();
    emit rastersInFlightChanged();
  }
}

void ReviewModel::setDisplayScale(double scale) { store(displayScale_, scale, &ReviewModel::displayScaleChanged); }

void ReviewModel::ensureRaster(const PageID& page) {
  const RasterKey key{page, RasterKey::standardKey()};
  if (rasters_.contains(key)) {
    touchRaster(key);
    return;
  }
  if (rastersInFlight_.contains(key)) return;
  if (!session_ && !env_.renderPage) return;
  const auto unit = unitsByID_.find(page);
  if (unit == unitsByID_.end()) return;
  rastersInFlight_.insert(key);
  emit rastersInFlightChanged();

  const std::int64_t index = unit->second->index();
  const auto token = shownLoad_;
  auto session = session_;
  auto render = env_.renderPage;
  QPointer<ReviewModel> self(this);
  std::shared_ptr<MainThread> main = mainThread_;
  platform::ThreadPool::shared().post([self, main, key, index, token, session, render] {
    std::optional<platform::Image> image;
    try {
      image = render ? render(index) : session->render(index).first;
    } catch (...) {
      image.reset();  // no message, no retry: the next request renders again
    }
    main->post([self, key, token, image = std::move(image)]() mutable {
      // A render started for an earlier document never reaches this one's cache.
      if (!self || self->shownLoad_ != token) return;
      if (self->rastersInFlight_.erase(key)) emit self->rastersInFlightChanged();
      if (image && self->unitsByID_.contains(key.page) && key.key == RasterKey::standardKey())
        self->storeRaster(std::move(*image), key.page, key.key);
    });
  });
}

void ReviewModel::prefetchAroundCurrentPage(std::int64_t oldIndex) {
  if (oldIndex == currentIndex_) return;
  const auto count = static_cast<std::int64_t>(units_.size());
  for (const auto position : {currentIndex_, currentIndex_ + 1, currentIndex_ - 1})
    if (position >= 0 && position < count) ensureRaster(units_[static_cast<std::size_t>(position)]->id());
}

}  // namespace calverin::app
