// The pages the review window draws: each comes from the review's page-image cache, brought
// down to the width the view shows off the main thread, and answered at once when it is ready.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "Review/Model/ReviewModel.h"
#include "Review/Model/UndoManager.h"
#include "Review/Views/ReviewViewerModel.h"
#include "Review/Views/Viewer/PageCanvasView.h"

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
  std::atomic<int> rendersStarted{0};
  std::mutex renderedLock;
  std::vector<std::int64_t> rendered;  // the pages drawn, in order

  // Renders wait for `gate` when it is given.
  explicit Review(int pages = 3, std::shared_future<void> gate = {},
                  std::chrono::milliseconds holdLimit = ReviewModel::Environment{}.renderHoldLimit) {
    ReviewModel::Environment env;
    env.scheduler = &clock;
    env.renderHoldLimit = holdLimit;
    // Each page drawn 1200 pixels wide, its grey level telling the pages apart.
    env.renderPage = [this, gate](std::int64_t index) {
      ++rendersStarted;
      {
        const std::lock_guard lock(renderedLock);
        rendered.push_back(index);
      }
      if (gate.valid()) gate.wait();
      platform::Image image(1200, 1600, platform::Image::Format::gray8);
      for (int y = 0; y < image.height(); ++y)
        std::fill(image.row(y), image.row(y) + image.width(), static_cast<std::uint8_t>(40 + 50 * index));
      return image;
    };
    model = std::make_unique<ReviewModel>(env);
    std::vector<std::shared_ptr<ReviewUnit>> units;
    for (int i = 0; i < pages; ++i) units.push_back(makePage(i));
    model->setUnits(units);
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

// A page drawn while the reviewer was near it, but passed before its turn to be brought down to the
// width shown, is not scaled for nothing; it is once the reviewer comes back to it.
TEST(ReviewPageImages, APagePassedBeforeItsScalingIsScaledWhenNearAgain) {
  std::promise<void> open;
  Review r(12, open.get_future().share());
  r.viewer->requestRaster(1, 300);
  ASSERT_TRUE(r.waitFor([&] { return r.rendersStarted > 0; })) << "page 1 is being drawn";
  r.model->setCurrentIndex(9);
  open.set_value();
  ASSERT_TRUE(r.waitFor([&] { return r.model->rastersInFlight().empty(); }));
  for (int i = 0; i < 20; ++i) {
    r.clock.runPosted();
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_NE(r.model->cachedRaster(*r.model->units()[1]), nullptr) << "drawn while it was near";
  EXPECT_EQ(r.viewer->scalings(), 0);
  EXPECT_FALSE(r.answered(1, 300));

  r.model->setCurrentIndex(1);
  ASSERT_TRUE(r.waitFor([&] { return r.answered(1, 300); }));
  EXPECT_EQ(r.viewer->scalings(), 1);
  EXPECT_EQ(qGray(r.answers.back().second.pixel(150, 200)), 90);
}

// Paging on faster than pages are drawn starts no render for the pages passed on the way; the page
// the reviewer stops on, and its neighbours, are drawn once the paging stops.
TEST(ReviewPageImages, PagesPassedFasterThanTheyAreDrawnAreNotDrawnButThePageStoppedOnIs) {
  std::promise<void> open;
  Review r(40, open.get_future().share(), std::chrono::seconds(1));
  r.model->setCurrentIndex(1);
  ASSERT_TRUE(r.waitFor([&] { return r.rendersStarted > 0; })) << "the first page is being drawn";
  // The first render takes a good while, so the pages below come far faster than one is drawn.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  for (int page = 2; page <= 10; ++page) r.model->setCurrentIndex(page);
  open.set_value();
  // Still far faster than the first render took, with time for the drawing side to start another.
  for (int page = 11; page <= 20; ++page) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    r.model->setCurrentIndex(page);
  }

  const ReviewUnit& stoppedOn = *r.model->units()[20];
  ASSERT_TRUE(r.waitFor([&] { return r.model->cachedRaster(stoppedOn) != nullptr; }));
  ASSERT_TRUE(r.waitFor([&] {
    return r.model->cachedRaster(*r.model->units()[19]) && r.model->cachedRaster(*r.model->units()[21]);
  })) << "its neighbours are drawn ahead as before";
  std::vector<std::int64_t> rendered;
  {
    const std::lock_guard lock(r.renderedLock);
    rendered = r.rendered;
  }
  ASSERT_FALSE(rendered.empty());
  const std::int64_t first = rendered.front();
  EXPECT_TRUE(first >= 0 && first <= 2) << first;
  // Pages near the one stopped on are still wanted; none of those passed on the way is drawn.
  for (std::size_t k = 1; k < rendered.size(); ++k)
    EXPECT_TRUE(rendered[k] >= 17 && rendered[k] <= 23) << "page " << rendered[k] << " was passed";
  EXPECT_EQ(rendered[1], 20) << "the page stopped on comes first";

  // One page on after a pause is no flight: its neighbour is drawn as usual.
  r.model->setCurrentIndex(21);
  ASSERT_TRUE(r.waitFor([&] { return r.model->cachedRaster(*r.model->units()[22]) != nullptr; }));
}

// Bringing a page down averages the area each pixel covers: fine strokes turn grey instead of
// vanishing or flickering, edges on the pixel grid stay sharp, and colours keep their channels.
TEST(ReviewPageImages, ShrinkingAveragesTheAreaEachPixelCovers) {
  QImage stripes(1200, 1600, QImage::Format_Grayscale8);
  for (int y = 0; y < stripes.height(); ++y) {
    uchar* row = stripes.scanLine(y);
    for (int x = 0; x < stripes.width(); ++x) row[x] = x % 2 == 0 ? 0 : 255;
  }
  const QImage half = ReviewViewerModel::shrinkToWidth(stripes, 600);
  ASSERT_EQ(half.size(), QSize(600, 800));
  EXPECT_EQ(half.format(), QImage::Format_RGB32);
  for (const QPoint at : {QPoint(0, 0), QPoint(300, 400), QPoint(599, 799)}) EXPECT_NEAR(qGray(half.pixel(at)), 128, 1);

  // Black on the left half, white on the right, shrunk by a third: only the column on the edge mixes.
  QImage edge(1200, 300, QImage::Format_RGBX8888);
  for (int y = 0; y < edge.height(); ++y)
    for (int x = 0; x < edge.width(); ++x) edge.setPixel(x, y, x < 600 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  const QImage third = ReviewViewerModel::shrinkToWidth(edge, 400);
  ASSERT_EQ(third.size(), QSize(400, 100));
  EXPECT_EQ(qGray(third.pixel(199, 50)), 0);
  EXPECT_EQ(qGray(third.pixel(200, 50)), 255);

  // Channels stay apart, and an uneven ratio keeps a flat colour flat to the last pixel.
  QImage colour(1000, 700, QImage::Format_RGBX8888);
  colour.fill(QColor(200, 30, 90));
  const QImage shrunk = ReviewViewerModel::shrinkToWidth(colour, 333);
  ASSERT_EQ(shrunk.size(), QSize(333, 233));
  for (const QPoint at : {QPoint(0, 0), QPoint(166, 116), QPoint(332, 232)})
    EXPECT_EQ(shrunk.pixel(at), qRgb(200, 30, 90));

  // Never enlarged, and any other kind of image still comes back at the width asked, ready to draw.
  EXPECT_EQ(ReviewViewerModel::shrinkToWidth(colour, 2000).size(), colour.size());
  QImage clear(400, 400, QImage::Format_ARGB32);
  clear.fill(QColor(10, 20, 30, 128));
  EXPECT_EQ(ReviewViewerModel::shrinkToWidth(clear, 100).size(), QSize(100, 100));
}

namespace {

// A page whose reading thumbnail is one colour: grey (an 8-bit grey image) or red, green, blue.
std::shared_ptr<ReviewUnit> pageWithThumbnail(std::int64_t index, QRgb colour, bool grey) {
  kit::UnitAnalysis a;
  a.index = index;
  a.pixelSize = {1200, 1600};
  a.renderedAtDPI = 144;
  platform::Image thumbnail(30, 40, grey ? platform::Image::Format::gray8 : platform::Image::Format::rgbx8);
  for (int y = 0; y < thumbnail.height(); ++y) {
    std::uint8_t* row = thumbnail.row(y);
    for (int x = 0; x < thumbnail.width(); ++x) {
      if (grey) {
        row[x] = static_cast<std::uint8_t>(qGray(colour));
      } else {
        row[4 * x] = static_cast<std::uint8_t>(qRed(colour));
        row[4 * x + 1] = static_cast<std::uint8_t>(qGreen(colour));
        row[4 * x + 2] = static_cast<std::uint8_t>(qBlue(colour));
        row[4 * x + 3] = 0xff;
      }
    }
  }
  a.thumbnail = std::move(thumbnail);
  return std::make_shared<ReviewUnit>(a);
}

}  // namespace

// A page's stand-in comes in the 32-bit opaque format the screen is drawn in (the painter scales
// that straight on; a grey or RGBX image it converts pixel by pixel on every frame), with the
// thumbnail's own colours, the same pixels each time it is asked for, and never another page's.
TEST(ReviewPageImages, StandInsAreTheThumbnailsInTheScreensFormatAndStayTheSame) {
  Review r(0);
  struct Case {
    QRgb colour;
    bool grey;
  };
  const std::vector<Case> cases{{qRgb(90, 90, 90), true}, {qRgb(200, 30, 60), false}, {qRgb(10, 220, 120), false}};
  std::vector<std::shared_ptr<ReviewUnit>> units;
  for (std::size_t i = 0; i < cases.size(); ++i)
    units.push_back(pageWithThumbnail(static_cast<std::int64_t>(i), cases[i].colour, cases[i].grey));
  r.model->setUnits(units);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const int page = static_cast<int>(i);
    const QImage standIn = r.viewer->standIn(page);
    ASSERT_FALSE(standIn.isNull()) << page;
    EXPECT_EQ(standIn.format(), QImage::Format_RGB32) << page;
    EXPECT_EQ(standIn.size(), QSize(30, 40)) << page;
    for (const QPoint at : {QPoint(0, 0), QPoint(15, 20), QPoint(29, 39)})
      EXPECT_EQ(standIn.pixel(at), cases[i].colour) << page;
    // The page sheet tells its stand-in from a rendered image by these pixels.
    EXPECT_EQ(r.viewer->standIn(page).constBits(), standIn.constBits()) << page;
  }
  // Other pages at the same places: each shows its own thumbnail, not the one before.
  std::vector<std::shared_ptr<ReviewUnit>> others;
  for (std::size_t i = 0; i < cases.size(); ++i)
    others.push_back(pageWithThumbnail(static_cast<std::int64_t>(i), qRgb(250, 250, 0), false));
  r.model->setUnits(others);
  for (int page = 0; page < static_cast<int>(cases.size()); ++page)
    EXPECT_EQ(r.viewer->standIn(page).pixel(5, 5), qRgb(250, 250, 0)) << page;
  EXPECT_TRUE(r.viewer->standIn(static_cast<int>(cases.size())).isNull());
}

// Made by hand for speed, a stand-in has exactly the pixels the image library's own conversion
// gives, grey or in colour, at odd widths.
TEST(ReviewPageImages, StandInsHaveThePixelsOfTheLibrarysOwnConversion) {
  Review r(0);
  struct Case {
    int width, height;
    bool grey;
  };
  const std::vector<Case> cases{{37, 53, true}, {37, 53, false}, {1, 1, true}, {320, 247, false}, {241, 320, true}};
  std::vector<std::shared_ptr<ReviewUnit>> units;
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    kit::UnitAnalysis a;
    a.index = static_cast<std::int64_t>(i);
    a.pixelSize = {1200, 1600};
    a.renderedAtDPI = 144;
    platform::Image thumbnail(cases[i].width, cases[i].height,
                              cases[i].grey ? platform::Image::Format::gray8 : platform::Image::Format::rgbx8);
    const int bytes = cases[i].width * (cases[i].grey ? 1 : 4);
    for (int y = 0; y < thumbnail.height(); ++y) {
      for (int x = 0; x < bytes; ++x) {
        seed = seed * 1664525u + 1013904223u;
        thumbnail.row(y)[x] = static_cast<std::uint8_t>(seed >> 24);
      }
    }
    a.thumbnail = std::move(thumbnail);
    units.push_back(std::make_shared<ReviewUnit>(a));
  }
  r.model->setUnits(units);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const platform::Image& thumbnail = units[i]->thumbnail();
    const QImage original(static_cast<const uchar*>(thumbnail.row(0)), thumbnail.width(), thumbnail.height(),
                          static_cast<qsizetype>(thumbnail.stride()),
                          cases[i].grey ? QImage::Format_Grayscale8 : QImage::Format_RGBX8888);
    const QImage expected = original.convertToFormat(QImage::Format_RGB32);
    const QImage standIn = r.viewer->standIn(static_cast<int>(i));
    ASSERT_EQ(standIn.format(), QImage::Format_RGB32) << i;
    ASSERT_EQ(standIn.size(), expected.size()) << i;
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y)
      for (int x = 0; x < expected.width(); ++x) differing += standIn.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0) << i;
  }
}

// A run of pages drawn one after another makes its stand-ins in the memory of those it has let go,
// never in one still shown: each keeps its own page's pixels.
TEST(ReviewPageImages, StandInsReuseTheMemoryOfThoseLetGoButNeverOfOneStillShown) {
  Review r(0);
  constexpr int pages = 40;
  std::vector<std::shared_ptr<ReviewUnit>> units;
  for (int i = 0; i < pages; ++i) units.push_back(pageWithThumbnail(i, qRgb(i * 6, 255 - i * 6, 100), false));
  r.model->setUnits(units);
  const QImage shown = r.viewer->standIn(0);  // held, as a page sheet holds what it draws
  std::vector<const uchar*> letGo;
  for (int page = 1; page < pages; ++page) {
    const QImage standIn = r.viewer->standIn(page);
    ASSERT_FALSE(standIn.isNull()) << page;
    EXPECT_NE(standIn.constBits(), shown.constBits()) << page;
    EXPECT_EQ(standIn.pixel(7, 9), qRgb(page * 6, 255 - page * 6, 100)) << page;
    letGo.push_back(standIn.constBits());
  }
  EXPECT_EQ(shown.pixel(7, 9), qRgb(0, 255, 100)) << "the page still shown keeps its pixels";
  // Past the sixteen kept, every page but the one that would have taken the shown page's memory
  // found memory already there.
  const auto reused = std::count_if(letGo.begin() + 16, letGo.end(), [&](const uchar* bits) {
    return std::find(letGo.begin(), letGo.begin() + 16, bits) != letGo.begin() + 16;
  });
  EXPECT_EQ(reused, pages - 17);
}

// In a run of page turns within one turn of the event loop, each page passed shows its stand-in
// at once, but only the pages then drawn have their thumbnails converted for the screen; each
// page drawn shows its own thumbnail, grey or in colour.
TEST(ReviewPageImages, OnlyPagesDrawnHaveTheirStandInsConverted) {
  Review r(0);
  constexpr int pages = 40;
  const auto colour = [](int page) {
    return page % 2 == 0 ? qRgb(page * 6, page * 6, page * 6) : QColor::fromHsv(page * 9, 200, 200).rgb();
  };
  std::vector<std::shared_ptr<ReviewUnit>> units;
  for (int page = 0; page < pages; ++page) units.push_back(pageWithThumbnail(page, colour(page), page % 2 == 0));
  r.model->setUnits(units);
  PageCanvasView canvas;
  canvas.resize(300, 260);
  canvas.setModel(r.viewer.get());
  canvas.show();
  QApplication::processEvents();
  const auto shownColour = [&](int page) {
    const QImage shot = canvas.viewport()->grab().toImage();
    const QRect shown =
        canvas.mapFromScene(canvas.pageFrame(page)).boundingRect().intersected(canvas.viewport()->rect());
    return shown.isEmpty() ? QRgb(0) : shot.pixel(shown.center());
  };
  struct Case {
    std::vector<int> turns;
  };
  const std::vector<Case> cases{{{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
                                {{30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20}},
                                {{31, 32, 33, 34, 35, 36, 37, 38, 39}}};
  for (const Case& c : cases) {
    const int before = r.viewer->standInsMade();
    for (const int page : c.turns) {
      canvas.scrollToPage(page);
      ASSERT_NE(canvas.sheet(page), nullptr) << page;
      EXPECT_TRUE(canvas.sheet(page)->hasRaster()) << page;
      EXPECT_TRUE(canvas.sheet(page)->showsStandIn()) << page;
    }
    QApplication::processEvents();
    const int last = c.turns.back();
    EXPECT_EQ(shownColour(last), colour(last)) << last;
    // The pages on screen at the end, not every page passed.
    EXPECT_LE(r.viewer->standInsMade() - before, 3) << last;
  }
}
