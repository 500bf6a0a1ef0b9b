#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "../../Common/Model/TestSupport.h"

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::platform::Image;

namespace {

// A model whose pages are drawn by a counting fake; a page index in `failing` throws, and every
// render waits for `gate` once it is set.
struct Cache {
  ManualScheduler clock;
  std::mutex mutex;
  std::vector<std::int64_t> rendered;
  std::set<std::int64_t> failing;
  std::shared_future<void> gate;
  std::condition_variable renderStarted;
  std::unique_ptr<ReviewModel> model;

  explicit Cache(int pages) {
    ReviewModel::Environment env;
    env.scheduler = &clock;
    env.renderPage = [this](std::int64_t index) {
      std::shared_future<void> wait;
      {
        std::lock_guard lock(mutex);
        rendered.push_back(index);
        wait = gate;
      }
      renderStarted.notify_all();
      if (wait.valid()) wait.wait();
      std::lock_guard lock(mutex);
      if (failing.contains(index)) throw std::runtime_error("page could not be drawn");
      return Image(static_cast<int>(index) + 1, 1, Image::Format::gray8);
    };
    model = std::make_unique<ReviewModel>(env);
    std::vector<std::shared_ptr<ReviewUnit>> units;
    for (int i = 0; i < pages; ++i) units.push_back(page(i, {}));
    model->setUnits(units);
    model->setPhase(Phase::reviewing());
  }
  bool settle() {
    return clock.runUntil([this] { return model->rastersInFlight().empty(); });
  }
  bool waitForRenders(std::size_t count) {
    std::unique_lock lock(mutex);
    return renderStarted.wait_for(lock, std::chrono::seconds(20), [&] { return rendered.size() >= count; });
  }
  std::vector<std::int64_t> takeRendered() {
    std::lock_guard lock(mutex);
    return std::exchange(rendered, {});
  }
  std::vector<std::uint64_t> order() const {
    std::vector<std::uint64_t> out;
    for (const auto& key : model->rasterOrder()) out.push_back(key.page.raw);
    return out;
  }
};

}  // namespace

TEST(PageImages, MovingRequestsTheCurrentPageThenItsNeighbours) {
  Cache c(3);
  c.model->setCurrentIndex(1);
  ASSERT_TRUE(c.settle());
  EXPECT_EQ(c.takeRendered().size(), 3u);
  // Stored as they came back: the renders run in parallel, so any order of the three.
  std::vector<std::uint64_t> stored = c.order();
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::uint64_t>{0, 1, 2}));
  c.model->setCurrentIndex(1);
  EXPECT_TRUE(c.model->rastersInFlight().empty()) << "the same index requests nothing";

  Cache last(3);
  last.model->setCurrentIndex(2);
  EXPECT_EQ(last.model->rastersInFlight().size(), 2u) << "the last page and the one before";
  ASSERT_TRUE(last.settle());
}

// Paging on while a page is being drawn: the pages passed before their turn came are never drawn;
// those around the page the reviewer stopped on are, nearest first, and so is a page in view
// however far from the current one.
TEST(PageImages, PagesPassedBeforeTheirTurnAreNotDrawn) {
  Cache c(40);
  std::promise<void> open;
  c.gate = open.get_future().share();
  c.model->setCurrentIndex(1);
  ASSERT_TRUE(c.waitForRenders(1));
  for (int i = 2; i <= 20; ++i) c.model->setCurrentIndex(i);
  c.model->noteVisiblePage({{20, 0.6}, {30, 0.4}}, 20, false);
  c.model->ensureRaster(PageID{30});
  open.set_value();
  ASSERT_TRUE(c.settle());

  EXPECT_EQ(c.takeRendered(), (std::vector<std::int64_t>{1, 20, 19, 21, 18, 17, 30}));
  EXPECT_TRUE(c.model->rastersInFlight().empty()) << "a page not drawn is no longer on its way";
  EXPECT_EQ(c.order(), (std::vector<std::uint64_t>{20, 19, 21, 18, 17, 30}));

  // A page passed over is drawn when it is asked for again.
  c.model->setCurrentIndex(5);
  ASSERT_TRUE(c.settle());
  EXPECT_EQ(c.takeRendered(), (std::vector<std::int64_t>{5, 6, 4}));
}

TEST(PageImages, SixAreKeptAndTheCurrentPageIsNeverEvicted) {
  Cache c(8);
  for (std::uint64_t i = 0; i < 6; ++i)
    c.model->storeRaster(Image(1, 1, Image::Format::gray8), PageID{i}, RasterKey::standardKey());
  ASSERT_EQ(c.model->rasters().size(), 6u);
  const auto* unit0 = c.model->units()[0].get();
  const auto before = c.order();
  ASSERT_NE(c.model->cachedRaster(*unit0), nullptr);
  EXPECT_EQ(c.order(), before) << "a lookup does not reorder";

  c.model->ensureRaster(PageID{2});
  EXPECT_EQ(c.order(), (std::vector<std::uint64_t>{0, 1, 3, 4, 5, 2})) << "a cached page moves to the end";
  EXPECT_TRUE(c.model->rastersInFlight().empty()) << "and is not drawn again";

  // Page 0 is current: the next oldest goes instead.
  c.model->storeRaster(Image(1, 1, Image::Format::gray8), PageID{6}, RasterKey::standardKey());
  EXPECT_EQ(c.order(), (std::vector<std::uint64_t>{3, 4, 5, 2, 6, 0}));
  EXPECT_EQ(c.model->rasters().size(), 6u);
  EXPECT_NE(c.model->cachedRaster(*unit0), nullptr);
  EXPECT_EQ(c.model->cachedRaster(*c.model->units()[1]), nullptr);
}

TEST(PageImages, FailedAndStaleRendersLeaveNoTrace) {
  Cache c(3);
  c.failing = {1};
  c.model->ensureRaster(PageID{1});
  c.model->ensureRaster(PageID{1});
  ASSERT_TRUE(c.settle());
  EXPECT_EQ(c.takeRendered(), std::vector<std::int64_t>{1}) << "one render while one is on its way";
  EXPECT_TRUE(c.model->rasters().empty());
  c.failing.clear();
  c.model->ensureRaster(PageID{1});
  ASSERT_TRUE(c.settle());
  EXPECT_EQ(c.model->rasters().size(), 1u) << "a later request draws again";

  c.model->ensureRaster(PageID{9});
  EXPECT_TRUE(c.model->rastersInFlight().empty()) << "a page no unit has";

  // A render that comes back after the document closed is dropped.
  const auto ran = c.clock.postedRun();
  c.model->ensureRaster(PageID{2});
  c.model->closeDocument();
  ASSERT_TRUE(c.clock.runUntil([&] { return c.clock.postedRun() > ran; }));
  EXPECT_TRUE(c.model->rasters().empty());
  EXPECT_TRUE(c.model->rastersInFlight().empty());

  int notified = 0;
  QObject::connect(c.model.get(), &ReviewModel::displayScaleChanged, [&] { ++notified; });
  c.model->setDisplayScale(1.0);
  c.model->setDisplayScale(2.0);
  EXPECT_EQ(notified, 1);
}
