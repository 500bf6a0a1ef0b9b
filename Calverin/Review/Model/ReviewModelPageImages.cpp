// The page images the viewer draws: rendered in the background, six kept, the current page's
// never evicted, and the current page and its neighbours rendered ahead.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <optional>

#include <calverin/platform/Executor.h>

#include "Review/Model/ReviewModel.h"

namespace calverin::app {

namespace {

// Pages either side of the current one whose renders are still wanted: the viewer asks ahead for
// up to three screens below the one shown.
constexpr std::int64_t kRenderReach = 3;

// Whether a page's render is still worth drawing: near the current page, or in view. The one rule
// for both the worker choosing its next page and the model putting a dropped page back in line.
bool renderWanted(std::int64_t index, std::int64_t current, const std::vector<std::int64_t>& shown) {
  return std::abs(index - current) <= kRenderReach || std::find(shown.begin(), shown.end(), index) != shown.end();
}

// The pages with any share on screen.
std::vector<std::int64_t> shownPages(const std::map<std::int64_t, double>& fractions) {
  std::vector<std::int64_t> shown;
  for (const auto& [page, fraction] : fractions)
    if (fraction > 0) shown.push_back(page);
  return shown;
}

}  // namespace

// Renders wait here for their turn. They are drawn one at a time, as the document session draws
// them anyway, the page nearest the current one first; a render whose page is neither near the
// current page nor shown when its turn comes is dropped undrawn, so paging quickly through a long
// document leaves no queue of pages long passed between the reviewer and the page in front of them.
// While the reviewer pages on faster than a page is drawn, no render starts: it would be for a
// page left before it is done. The page they stop on is drawn once it has stood still for as long
// as a render takes.
struct ReviewModel::RenderQueue {
  using Clock = std::chrono::steady_clock;

  struct Job {
    RasterKey key;
    std::int64_t index = 0;
    std::optional<kit::LoadSequence::Token> token;
    std::shared_ptr<Session> session;
    std::function<platform::Image(std::int64_t)> render;
    std::uint64_t order = 0;
  };

  std::mutex mutex;
  std::vector<Job> jobs;
  std::uint64_t posted = 0;
  bool draining = false;
  // What the model last said it shows: its load, its current page and the pages in view.
  std::optional<kit::LoadSequence::Token> load;
  std::int64_t current = 0;
  std::vector<std::int64_t> shown;
  // When the current page last moved, the time between that move and the one before, and how
  // long the last render took (at most `holdLimit`, so a slow page never holds renders long).
  Clock::time_point lastMove{};
  Clock::duration lastGap = Clock::duration::max();
  Clock::duration renderTime{};
  Clock::duration holdLimit{};
  std::condition_variable held;

  void noteCurrent(std::int64_t index) {
    if (index == current) return;
    const auto now = Clock::now();
    lastGap = now - lastMove;
    lastMove = now;
    current = index;
  }

  // How long to wait before the next render: none unless the current page moves on faster than a
  // page is drawn, else until it has stood still for as long as a render takes.
  Clock::duration holdBack() const {
    const auto settle = std::min(renderTime, holdLimit);
    if (lastGap >= settle) return {};
    const auto still = Clock::now() - lastMove;
    return still >= settle ? Clock::duration{} : settle - still;
  }

  bool wanted(const Job& job) const { return job.token == load && renderWanted(job.index, current, shown); }

  // Under the lock: the wanted job nearest the current page, the first asked among equals; the
  // unwanted ones move to `dropped`.
  std::optional<Job> takeNext(std::vector<Job>& dropped) {
    auto stale = std::stable_partition(jobs.begin(), jobs.end(), [this](const Job& j) { return wanted(j); });
    std::move(stale, jobs.end(), std::back_inserter(dropped));
    jobs.erase(stale, jobs.end());
    if (jobs.empty()) return std::nullopt;
    const auto next = std::min_element(jobs.begin(), jobs.end(), [this](const Job& a, const Job& b) {
      const auto da = std::abs(a.index - current), db = std::abs(b.index - current);
      return da != db ? da < db : a.order < b.order;
    });
    Job job = std::move(*next);
    jobs.erase(next);
    return job;
  }
};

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
  // Renders not yet started for the pages that are going are dropped when their turn comes.
  noteRasterWants();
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

bool ReviewModel::rasterWanted(std::int64_t index) const {
  return renderWanted(index, currentIndex_, shownPages(visibleFractions_));
}

void ReviewModel::noteRasterWants() {
  if (!renderQueue_) return;
  std::vector<std::int64_t> shown = shownPages(visibleFractions_);
  const std::lock_guard lock(renderQueue_->mutex);
  renderQueue_->load = shownLoad_;
  renderQueue_->noteCurrent(currentIndex_);
  renderQueue_->shown = std::move(shown);
}

void ReviewModel::ensureRaster(const PageID& page) {
  noteRasterWants();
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

  if (!renderQueue_) {
    renderQueue_ = std::make_shared<RenderQueue>();
    renderQueue_->holdLimit = env_.renderHoldLimit;
    noteRasterWants();
  }
  bool start = false;
  {
    const std::lock_guard lock(renderQueue_->mutex);
    renderQueue_->jobs.push_back(
        RenderQueue::Job{key, unit->second->index(), shownLoad_, session_, env_.renderPage, renderQueue_->posted++});
    start = !std::exchange(renderQueue_->draining, true);
  }
  if (!start) return;

  // One worker drains the queue; it holds the queue only while the model does.
  QPointer<ReviewModel> self(this);
  std::shared_ptr<MainThread> main = mainThread_;
  std::weak_ptr<RenderQueue> weakQueue = renderQueue_;
  platform::ThreadPool::shared().post([self, main, weakQueue] {
    for (;;) {
      std::vector<RenderQueue::Job> dropped;
      std::optional<RenderQueue::Job> job;
      if (const auto queue = weakQueue.lock()) {
        std::unique_lock lock(queue->mutex);
        for (auto wait = queue->holdBack(); wait > RenderQueue::Clock::duration::zero(); wait = queue->holdBack())
          queue->held.wait_for(lock, wait);
        job = queue->takeNext(dropped);
        if (!job) queue->draining = false;
      }
      for (auto& skipped : dropped) {
        main->post([self, key = skipped.key, index = skipped.index, token = skipped.token] {
          if (!self || self->shownLoad_ != token) return;
          if (self->rastersInFlight_.erase(key)) emit self->rastersInFlightChanged();
          // Wanted again since it was dropped: it goes back in line.
          if (self->rasterWanted(index)) self->ensureRaster(key.page);
        });
      }
      if (!job) return;
      std::optional<platform::Image> image;
      const auto started = RenderQueue::Clock::now();
      try {
        image = job->render ? job->render(job->index) : job->session->render(job->index).first;
      } catch (...) {
        image.reset();  // no message, no retry: the next request renders again
      }
      if (const auto queue = image ? weakQueue.lock() : nullptr) {
        const std::lock_guard lock(queue->mutex);
        queue->renderTime = RenderQueue::Clock::now() - started;
      }
      main->post([self, key = job->key, token = job->token, image = std::move(image)]() mutable {
        // A render started for an earlier document never reaches this one's cache.
        if (!self || self->shownLoad_ != token) return;
        if (self->rastersInFlight_.erase(key)) emit self->rastersInFlightChanged();
        if (image && self->unitsByID_.contains(key.page) && key.key == RasterKey::standardKey())
          self->storeRaster(std::move(*image), key.page, key.key);
      });
    }
  });
}

void ReviewModel::prefetchAroundCurrentPage(std::int64_t oldIndex) {
  if (oldIndex == currentIndex_) return;
  const auto count = static_cast<std::int64_t>(units_.size());
  for (const auto position : {currentIndex_, currentIndex_ + 1, currentIndex_ - 1})
    if (position >= 0 && position < count) ensureRaster(units_[static_cast<std::size_t>(position)]->id());
}

}  // namespace calverin::app
