// The pages the review window draws: each comes from the review's page-image cache, brought
// down to the width the view shows off the main thread, and answered at once when it is ready.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <functional>

#include "Review/Model/ReviewModel.h"
#include "Review/Model/UndoManager.h"
#include "Review/Views/ReviewViewerModel.h"

using namespace calverin;
using namespace calverin::app;

namespace {

std::shared_ptr<ReviewUnit> makePage(std::int64_t index) {
  kit::UnitAnalysis a;
  a.index = index;
  a.pixelSize = {1200, 1600};
  a.renderedAtDPI = 144;
  return std::make_shared<ReviewUnit>(a);
}

struct Review {
  ManualScheduler clock;
  std::unique_ptr<ReviewModel> model;
  std::unique_ptr<ReviewViewerModel> viewer;
  std::vector<std::pair<int, QImage>> answers;

  Review() {
    ReviewModel::Environment env;
    env.scheduler = &clock;
    // Each page drawn 1200 pixels wide, its grey level telling the pages apart.
    env.renderPage = [](std::int64_t index) {
      platform::Image image(1200, 1600, platform::Image::Format::gray8);
      for (int y = 0; y < image.height(); ++y)
        std::fill(image.row(y), image.row(y) + image.width(), static_cast<std::uint8_t>(40 + 50 * index));
      return image;
    };
    model = std::make_unique<ReviewModel>(env);
    model->setUnits({makePage(0), makePage(1), makePage(2)});
    model->setPhase(Phase::reviewing());
    viewer = std::make_unique<ReviewViewerModel>(model.get());
    QObject::connect(viewer.get(), &ViewerModel::rasterReady, viewer.get(),
                     [this](int page, const QImage& image) { answers.emplace_back(page, image); });
  }
  ~Review() {
    viewer.reset();
    clock.runUntil([this] { return model->rastersInFlight().empty(); }, std::chrono::seconds(20));
  }
  bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > 30000) return false;
      clock.runPosted();
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  // Whether the last answer for `page` is its page image at `width`.
  bool answered(int page, int width) const {
    for (auto it = answers.rbegin(); it != answers.rend(); ++it)
      if (it->first == page) return it->second.width() == width;
    return false;
  }
};

}  // namespace

TEST(ReviewPageImages, PagesComeAtTheShownWidthScaledOffTheMainThread) {
  Review r;
  // Not rendered yet: the page is rendered ahead in the background, then scaled to the width
  // shown, and only then answered.
  r.viewer->requestRaster(1, 300);
  EXPECT_FALSE(r.answered(1, 300));
  ASSERT_TRUE(r.waitFor([&] { return r.answered(1, 300); }));
  const QImage shown = r.answers.back().second;
  EXPECT_EQ(shown.size(), QSize(300, 400));
  EXPECT_EQ(qGray(shown.pixel(150, 200)), 90);

  // Rendered, not yet at that width: the scaling is not done while the view waits on the call.
  r.answers.clear();
  r.viewer->requestRaster(1, 240);
  EXPECT_FALSE(r.answered(1, 240));
  ASSERT_TRUE(r.waitFor([&] { return r.answered(1, 240); }));

  // Asked again at the width it has: answered at once, with the same pixels.
  r.answers.clear();
  r.viewer->requestRaster(1, 240);
  ASSERT_TRUE(r.answered(1, 240));
  EXPECT_EQ(qGray(r.answers.back().second.pixel(120, 160)), 90);

  // Wider than it was drawn: the whole page at once, never enlarged.
  r.answers.clear();
  r.viewer->requestRaster(1, 2000);
  EXPECT_TRUE(r.answered(1, 1200));

  // A page the view gave up takes its scaled copy with it: asked again, it is scaled again.
  r.viewer->cancelRaster(1);
  r.answers.clear();
  r.viewer->requestRaster(1, 240);
  EXPECT_FALSE(r.answered(1, 240));
  ASSERT_TRUE(r.waitFor([&] { return r.answered(1, 240); }));
}

TEST(ReviewPageImages, AScalingForPagesThatHaveGoneIsDropped) {
  Review r;
  r.viewer->requestRaster(0, 300);
  ASSERT_TRUE(r.waitFor([&] { return r.answered(0, 300); }));
  r.viewer->requestRaster(0, 200);
  // Other pages come before the scaling is back: nothing of the old page reaches the view.
  r.model->setUnits({makePage(0)});
  r.answers.clear();
  for (int i = 0; i < 20; ++i) {
    r.clock.runPosted();
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_TRUE(r.answers.empty());
}

TEST(ReviewPageImages, AnswersShareTheCachesPixelsAndOutliveTheirEviction) {
  Review r;
  const ReviewUnit& unit = *r.model->units()[1];
  r.viewer->requestRaster(1, 2000);
  ASSERT_TRUE(r.waitFor([&] { return r.answered(1, 1200); }));
  const QImage whole = r.answers.back().second;
  ASSERT_NE(r.model->cachedRaster(unit), nullptr);
  EXPECT_EQ(whole.constBits(), r.model->cachedRaster(unit)->row(0)) << "the view draws the cache's own pixels";

  // A scaling under way when the cache lets the page go still reads the page it was given.
  r.answers.clear();
  r.viewer->requestRaster(1, 300);
  r.model->emptyRasterCache();
  ASSERT_EQ(r.model->cachedRaster(unit), nullptr);
  ASSERT_TRUE(r.waitFor([&] { return r.answered(1, 300); }));
  EXPECT_EQ(qGray(r.answers.back().second.pixel(150, 200)), 90);

  // The whole page handed out before the eviction still holds its pixels.
  for (const QPoint at : {QPoint(0, 0), QPoint(600, 800), QPoint(1199, 1599)}) EXPECT_EQ(qGray(whole.pixel(at)), 90);
}
