#include "Review/Views/Viewer/DocumentViewer.h"

#include "Common/Views/Design/ViewPieces.h"
#include "Review/Views/Viewer/PageCanvasView.h"
#include "FixedViewerModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>

namespace calverin::app {
namespace {

// Pages of given sizes whose rasters are one flat colour, answered on the next turn.
class FlatPages final : public testing::FixedViewerModel {
public:
  // The findings list is sized from the member sizes_, not from the parameter, which has already
  // been moved from by then. Each page starts with an empty list, so findings() works for a page
  // that was never redacted.
  explicit FlatPages(std::vector<QSizeF> sizes) : sizes_(std::move(sizes)), findings_(sizes_.size()) {}
  int pageCount() const override { return static_cast<int>(sizes_.size()); }
  QSizeF pageSize(int page) const override { return sizes_.at(static_cast<std::size_t>(page)); }
  const std::vector<ViewerFinding>& findings(int page) const override {
    return findings_.at(static_cast<std::size_t>(page));
  }
  // Keeps the page's proportions at the asked width, with the height cut to whole pixels: a 600 ×
  // 800 page asked for at 300 wide gives 300 × 400.
  void requestRaster(int page, int pixelWidth) override {
    const QSizeF size = pageSize(page);
    QImage image(pixelWidth, static_cast<int>(pixelWidth * size.height() / size.width()), QImage::Format_RGB32);
    image.fill(QColor(0, 200, 0));
    // Queued, so rasterReady never fires inside the request itself and the caller can finish its
    // own bookkeeping first. The image is captured by value because the local one is gone by then,
    // and with `this` as context the call is dropped if the model is destroyed before it runs.
    QMetaObject::invokeMethod(
        this, [this, page, image] { emit rasterReady(page, image); }, Qt::QueuedConnection);
  }
  // Adds an already approved finding, with the box given as fractions of the page. No signal is
  // sent, so call it before a view reads the findings.
  void redact(int page, detect::Rect box) {
    detect::DetectionResult finding(detect::DetectionResult::freshID(), detect::PIICategory::personalName, box, 0.9f,
                                    std::string("Anna Smith"), "Calverin.Names", std::nullopt);
    findings_.at(static_cast<std::size_t>(page)).push_back({finding, kit::Decision::approved, std::nullopt});
  }

private:
  // Must stay declared before findings_: members are initialised in declaration order, and the
  // constructor takes the number of lists from this one.
  std::vector<QSizeF> sizes_;
  std::vector<std::vector<ViewerFinding>> findings_;
};

std::shared_ptr<QSettings> store(const QTemporaryDir& dir) {
  return std::make_shared<QSettings>(dir.filePath(QStringLiteral("viewer.ini")), QSettings::IniFormat);
}

TEST(DocumentViewer, StoredChoicesReadAsDefaultsWhenMissingOrUnknown) {
  QTemporaryDir dir;
  auto settings = store(dir);
  StoredViewing none = StoredViewing::read(*settings, false);
  EXPECT_EQ(none.viewMode, ViewMode::continuous);
  EXPECT_EQ(none.settings, ViewerSettings{});
  // A stored word that matches no known choice must fall back to the default, as a missing key
  // does.
  settings->setValue(QStringLiteral("viewMode"), QStringLiteral("sideways"));
  settings->setValue(QStringLiteral("suggestionDisplay"), QStringLiteral("some"));
  EXPECT_EQ(StoredViewing::read(*settings, false).viewMode, ViewMode::continuous);
  EXPECT_EQ(StoredViewing::read(*settings, false).settings.suggestions, SuggestionDisplay::all);
  // Both words differ from the fallbacks checked above, so a key that was ignored would show here.
  settings->setValue(QStringLiteral("viewMode"), QStringLiteral("twoUp"));
  settings->setValue(QStringLiteral("suggestionDisplay"), QStringLiteral("hidden"));
  settings->setValue(QStringLiteral("outlineRedactions"), true);
  settings->setValue(QStringLiteral("showLowConfidence"), true);
  const StoredViewing all = StoredViewing::read(*settings, true);
  EXPECT_EQ(all.viewMode, ViewMode::twoUp);
  EXPECT_EQ(all.settings, (ViewerSettings{true, SuggestionDisplay::hidden, true, true}));
}

TEST(StaticPages, LayoutScaleAndOffsetFollowTheModeAndZoom) {
  FlatPages model({{600, 800}, {600, 800}, {600, 1000}, {600, 800}});
  // Page 2 is the left page of the row {2, 3} and also the tallest, so it decides the height in
  // the fit page case.
  model.setCurrentPage(2);
  const QSizeF offered(800, 700);
  struct Case {
    ViewMode mode;
    Zoom zoom;
    std::vector<int> pages;
    double scale;
  };
  // 48 is the margin of 24 on both sides, so the scale is 800 / 648, about 1.235. The fit page
  // case gives 700 / 1048, about 0.668, which is below that and therefore wins.
  const double fitWidth = 800.0 / (600 + 48);
  const Case cases[] = {
      // Single: only the current page, its top 24 × scale below the top edge.
      {ViewMode::single, Zoom::fitWidth(), {2}, fitWidth},
      // Fit page takes the smaller ratio: here the height of the tallest row with its margins.
      {ViewMode::single, Zoom::fitPage(), {2}, 700.0 / (1000 + 48)},
      {ViewMode::twoUp, Zoom::scale(0.5), {2, 3}, 0.5},
      {ViewMode::continuous, Zoom::scale(20), {0, 1, 2, 3}, 8.0},
      {ViewMode::continuous, Zoom::scale(0.01), {0, 1, 2, 3}, 0.25},
  };
  for (const Case& c : cases) {
    StaticPages pages(&model, c.mode, c.zoom, {});
    EXPECT_NEAR(pages.scale(offered), c.scale, 1e-9) << static_cast<int>(c.mode);
    const auto placed = pages.placements(offered);
    std::vector<int> shown;
    for (const auto& p : placed) shown.push_back(p.page);
    EXPECT_EQ(shown, c.pages) << static_cast<int>(c.mode);
    const auto current = std::find_if(placed.begin(), placed.end(), [](const auto& p) { return p.page == 2; });
    // Stops the test here, since the iterator is dereferenced next.
    ASSERT_NE(current, placed.end());
    // This holds in the continuous cases too, where pages 0 and 1 come first: the whole layout is
    // shifted up until the current page leads.
    EXPECT_NEAR(current->rect.top(), 24 * c.scale, 1e-6) << static_cast<int>(c.mode);
    // Widths land on whole pixels: at fit width 600 × 1.235 is 740.7, placed as 741.
    EXPECT_EQ(current->rect.width(), std::round(600 * c.scale));
    if (c.mode == ViewMode::single) {
      // Narrower than offered: centred.
      EXPECT_NEAR(current->rect.center().x(), 400, 1.0);
    }
  }
}

TEST(StaticPages, APictureShowsThePageRasterWithItsMarksAndAnEmptyReviewOnlyTheCanvas) {
  FlatPages model({{600, 800}});
  model.redact(0, {0.25, 0.25, 0.5, 0.1});
  QWidget host;
  // Set on the host before the viewer is created inside it; this is what makes staticPages()
  // non-null below.
  setStaticRender(&host, true);
  host.resize(700, 900);
  QTemporaryDir dir;
  auto* viewer = new DocumentViewer(&model, store(dir), &host);
  viewer->setZoom(Zoom::fitWidth());
  viewer->resize(700, 900);
  host.show();
  ASSERT_NE(viewer->staticPages(), nullptr);
  // The interactive viewer stays hidden, without the model.
  EXPECT_FALSE(viewer->interactive()->isVisible());
  EXPECT_EQ(viewer->interactive()->model(), nullptr);
  StaticPages& pages = *viewer->staticPages();
  pages.resize(700, 900);
  // The raster comes on a later turn of the event loop. The limit of 20 rounds lets a raster that
  // never comes end in the failed assertion below instead of a hang.
  for (int i = 0; i < 20 && pages.rasters().empty(); ++i) QApplication::processEvents();
  ASSERT_EQ(pages.rasters().count(0), 1U);
  const QImage picture = pages.grab().toImage();
  const QRectF page = pages.placements(pages.size()).front().rect;
  // Reads the picture at a point given as fractions of the page. The redaction covers 0.25 to 0.75
  // across and 0.25 to 0.35 down, so (0.5, 0.3) is its middle and (0.1, 0.6) is well outside it.
  const auto at = [&](double nx, double ny) {
    return picture.pixelColor(static_cast<int>(page.left() + nx * page.width()),
                              static_cast<int>(page.top() + ny * page.height()));
  };
  EXPECT_EQ(at(0.1, 0.6), QColor(0, 200, 0));  // the raster
  EXPECT_NE(at(0.5, 0.3), QColor(0, 200, 0));  // under the redaction mark
  // At 700 / 648 the margin is about 26 pixels, so (2, 2) is canvas. The toRgb() matters because
  // QColor equality also compares the colour model.
  EXPECT_EQ(picture.pixelColor(2, 2), DesignSystem::resolve(DesignSystem::canvas()).toRgb());

  FlatPages empty({});
  StaticPages nothing(&empty, ViewMode::continuous, Zoom::fitWidth(), {});
  nothing.resize(200, 200);
  EXPECT_TRUE(nothing.placements(nothing.size()).empty());
  const QImage blank = nothing.grab().toImage();
  EXPECT_EQ(blank.pixelColor(100, 100), DesignSystem::resolve(DesignSystem::canvas()).toRgb());
}

TEST(DocumentViewer, AnInteractiveWindowGetsThePageViewerWithTheStoredSettings) {
  FlatPages model({{600, 800}, {600, 800}});
  QTemporaryDir dir;
  auto settings = store(dir);
  settings->setValue(QStringLiteral("suggestionDisplay"), QStringLiteral("toReview"));
  DocumentViewer viewer(&model, settings);
  viewer.resize(600, 500);
  viewer.show();
  ASSERT_NE(viewer.interactive(), nullptr);
  EXPECT_EQ(viewer.staticPages(), nullptr);
  EXPECT_EQ(viewer.interactive()->model(), &model);
  EXPECT_EQ(viewer.viewing().settings.suggestions, SuggestionDisplay::toReview);
  // The viewer shares this settings object, but the change counts only once reloadSettings reads
  // it again.
  settings->setValue(QStringLiteral("outlineRedactions"), true);
  viewer.reloadSettings();
  EXPECT_TRUE(viewer.viewing().settings.outlined);
}

// ---- The interactive viewer's view modes and zoom choices

double layoutWidth(const PageCanvasView& canvas) { return canvas.scene()->sceneRect().width(); }

// The width a fit works with: the view's room with the vertical scroll bar always counted.
double fitRoom(const PageCanvasView& canvas) {
  // maximumViewportSize is the room as if no scroll bar were shown. Taking the bar off every time
  // keeps the result the same whether or not it is visible at the moment.
  return canvas.maximumViewportSize().width() -
         canvas.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, canvas.verticalScrollBar());
}

// Several rounds, because handling one event can queue another, as a raster request does.
void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

TEST(PageCanvasViewModes, EachModeLaysOutItsPagesAroundTheCurrentOne) {
  FlatPages model({{600, 800}, {600, 800}, {600, 1000}, {600, 800}, {600, 800}});
  struct Case {
    ViewMode mode;
    std::vector<int> pages;
    double width;  // the layout's, with its margins
  };
  // Two columns come to 600 + 16 + 600 plus the margins, 1264. Page 3 is the right page of its
  // row, so two-up must lay out {2, 3} and not start a row at 3.
  const Case cases[] = {
      {ViewMode::continuous, {0, 1, 2, 3, 4}, 600 + 48},
      {ViewMode::single, {3}, 600 + 48},
      {ViewMode::twoUp, {2, 3}, 2 * 600 + 16 + 48},
      {ViewMode::twoUpContinuous, {0, 1, 2, 3, 4}, 2 * 600 + 16 + 48},
  };
  PageCanvasView canvas;
  canvas.resize(800, 600);
  canvas.setModel(&model);
  canvas.show();
  // One canvas goes through all the modes in turn, so each case also checks that nothing is left
  // over from the mode before.
  for (const Case& c : cases) {
    canvas.setViewMode(c.mode);
    model.goToPage(3);
    EXPECT_EQ(canvas.laidOutPages(), c.pages) << rawValue(c.mode);
    EXPECT_DOUBLE_EQ(layoutWidth(canvas), c.width) << rawValue(c.mode);
    // Page 0 has a sheet only when every page is laid out; the single page {3} and the pair {2, 3}
    // leave it without one.
    EXPECT_EQ(canvas.sheet(0) != nullptr, isContinuous(c.mode)) << rawValue(c.mode);
    // The page gone to stays current whatever is laid out.
    EXPECT_EQ(model.currentPage(), 3) << rawValue(c.mode);
    EXPECT_TRUE(canvas.pageFrame(3).intersects(canvas.mapToScene(canvas.viewport()->rect()).boundingRect()))
        << rawValue(c.mode);
  }
}

TEST(PageCanvasViewModes, SinglePageFollowsTheCurrentPageAndShowsItFromItsTop) {
  FlatPages model({{600, 800}, {600, 800}, {600, 800}, {600, 800}});
  PageCanvasView canvas;
  canvas.resize(800, 600);
  canvas.setModel(&model);
  canvas.show();
  canvas.setZoom(1.0);
  canvas.setViewMode(ViewMode::single);
  // At zoom 1 the page and its margins are 848 high in a view of about 600, so there is room to
  // scroll and the bar holds 300 to its maximum. The 0 expected after the page change is thus a
  // real move back to the top.
  canvas.verticalScrollBar()->setValue(300);
  model.goToPage(2);
  EXPECT_EQ(canvas.laidOutPages(), std::vector<int>{2});
  EXPECT_EQ(canvas.verticalScrollBar()->value(), 0);
  // Scrolling within a page never moves to another one.
  canvas.verticalScrollBar()->setValue(canvas.verticalScrollBar()->maximum());
  EXPECT_EQ(model.currentPage(), 2);
  // Two pages: moving to the other page of the pair keeps the same sheets.
  canvas.setViewMode(ViewMode::twoUp);
  EXPECT_EQ(canvas.laidOutPages(), (std::vector<int>{2, 3}));
  // Kept to compare addresses: the same pointer after the move shows that the sheet was not built
  // anew.
  PageSheet* left = canvas.sheet(2);
  model.goToPage(3);
  EXPECT_EQ(canvas.sheet(2), left);
  EXPECT_EQ(model.currentPage(), 3);
  model.goToPage(0);
  EXPECT_EQ(canvas.laidOutPages(), (std::vector<int>{0, 1}));
  // A page that is not laid out scrolls to the first one that is, without failing.
  canvas.scrollToPage(3);
  EXPECT_EQ(model.currentPage(), 0);
}

TEST(PageCanvasViewModes, TheRightPageOfARowStaysCurrentWhileScrolledInTwoColumns) {
  FlatPages model({{600, 800}, {600, 800}, {600, 800}, {600, 800}, {600, 800}, {600, 800}});
  PageCanvasView canvas;
  canvas.resize(900, 600);
  canvas.setModel(&model);
  canvas.show();
  canvas.setZoom(0.5);
  canvas.setViewMode(ViewMode::twoUpContinuous);
  // Going to page 3 scrolls to its row, where page 2 is just as visible. Choosing the current page
  // by scroll position alone would turn 3 into 2.
  model.goToPage(3);
  settle();
  EXPECT_EQ(model.currentPage(), 3);
  // Scrolling on to the next row makes its left page current.
  const QRectF next = canvas.pageFrame(4);
  // Page frames are in scene units while the scroll bar counts zoomed pixels, hence the factor.
  canvas.verticalScrollBar()->setValue(static_cast<int>(next.top() * canvas.zoom()));
  EXPECT_EQ(model.currentPage(), 4);
}

TEST(PageCanvasViewZoom, FitsFollowTheLayoutAndTheSizeAndAScaleStays) {
  FlatPages model({{600, 800}, {600, 1000}});
  PageCanvasView canvas;
  canvas.resize(800, 600);
  canvas.setModel(&model);
  canvas.show();
  settle();
  double shown = 0;
  QObject::connect(&canvas, &PageCanvasView::zoomApplied, [&](double m) { shown = m; });
  canvas.applyZoom(Zoom::fitWidth());
  EXPECT_NEAR(canvas.zoom(), fitRoom(canvas) / (600 + 48), 1e-9);
  EXPECT_DOUBLE_EQ(shown, canvas.zoom());
  // Fit page: the tallest row of what is laid out, with its margins, fits the height.
  canvas.setViewMode(ViewMode::single);
  canvas.applyZoom(Zoom::fitPage());
  const double room = canvas.maximumViewportSize().height();
  // Only page 0 is laid out, so 800 counts and the 1000 of page 1 does not. In this 800 × 600 view
  // the height gives the smaller ratio, about 0.7 against about 1.2 for the width.
  EXPECT_NEAR(canvas.zoom(), std::min(fitRoom(canvas) / 648, room / (800 + 48)), 1e-9);
  // Two pages side by side at fit width: both fit across.
  canvas.setViewMode(ViewMode::twoUp);
  canvas.applyZoom(Zoom::fitWidth());
  EXPECT_NEAR(canvas.zoom(), fitRoom(canvas) / (2 * 600 + 16 + 48), 1e-9);
  // A resize fits again; a chosen scale keeps its magnification.
  canvas.resize(1000, 700);
  settle();
  EXPECT_NEAR(canvas.zoom(), fitRoom(canvas) / (2 * 600 + 16 + 48), 1e-9);
  // The refit after a resize must be announced as well, not just applied.
  EXPECT_DOUBLE_EQ(shown, canvas.zoom());
  canvas.applyZoom(Zoom::scale(1.5));
  canvas.resize(700, 500);
  settle();
  EXPECT_DOUBLE_EQ(canvas.zoom(), 1.5);
  // Kept within 25 % and 800 %.
  canvas.applyZoom(Zoom::scale(20));
  EXPECT_DOUBLE_EQ(canvas.zoom(), 8.0);
  canvas.applyZoom(Zoom::scale(0.1));
  EXPECT_DOUBLE_EQ(canvas.zoom(), 0.25);
}

TEST(DocumentViewer, TheInteractiveViewerFollowsTheStoredViewModeAndZoom) {
  FlatPages model({{600, 800}, {600, 800}, {600, 800}});
  // Set before the viewer exists, so its first layout in single mode has to start from page 1
  // instead of 0.
  model.setCurrentPage(1);
  QTemporaryDir dir;
  auto settings = store(dir);
  settings->setValue(QStringLiteral("viewMode"), QStringLiteral("single"));
  DocumentViewer viewer(&model, settings);
  double scale = 0;
  QObject::connect(&viewer, &DocumentViewer::displayScaleChanged, [&](double s) { scale = s; });
  viewer.resize(800, 600);
  viewer.show();
  ASSERT_NE(viewer.interactive(), nullptr);
  EXPECT_EQ(viewer.interactive()->viewMode(), ViewMode::single);
  EXPECT_EQ(viewer.interactive()->laidOutPages(), std::vector<int>{1});
  settings->setValue(QStringLiteral("viewMode"), QStringLiteral("twoUp"));
  viewer.reloadSettings();
  // Page 1 is the right half of the first row, so the pair begins at 0.
  EXPECT_EQ(viewer.interactive()->laidOutPages(), (std::vector<int>{0, 1}));
  viewer.setZoom(Zoom::scale(2));
  EXPECT_DOUBLE_EQ(viewer.interactive()->zoom(), 2.0);
  EXPECT_DOUBLE_EQ(scale, 2.0);
  viewer.setZoom(Zoom::fitPage());
  settle();
  // The last scale announced must equal what the canvas itself works out for fit page at its
  // present size, so no fixed number is needed here.
  EXPECT_DOUBLE_EQ(scale, viewer.interactive()->magnification(Zoom::fitPage()));
}

}  // namespace
}  // namespace calverin::app
