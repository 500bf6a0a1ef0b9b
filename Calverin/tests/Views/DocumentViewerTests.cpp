/*
 * Checks how pages are placed, scaled and drawn, and how stored viewing choices are read back,
 * using a model that keeps page sizes and findings in memory. Layout is tested as arithmetic on
 * the placements, drawing by grabbing a widget and reading single pixels. The viewer offers either
 * static pages or the interactive page viewer, depending on the static render flag of its host,
 * and the tests check that the other one is null. Rasters arrive through a queued call, so a test
 * has to turn the event loop before it looks for them.
 */
#include "Viewer/DocumentViewer.h"

#include "Design/ViewPieces.h"
#include "Viewer/PageCanvasView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

namespace calverin::app {
namespace {

// Pages of given sizes whose rasters are one flat colour, answered on the next turn.
class FlatPages final : public ViewerModel {
public:
  // Each page starts with an empty list of findings, so findings() can be asked for any page that
  // exists; at() throws for one that does not.
  explicit FlatPages(std::vector<QSizeF> sizes) : sizes_(std::move(sizes)), findings_(sizes_.size()) {}
  int pageCount() const override { return static_cast<int>(sizes_.size()); }
  QSizeF pageSize(int page) const override { return sizes_.at(static_cast<std::size_t>(page)); }
  const std::vector<ViewerFinding>& findings(int page) const override {
    return findings_.at(static_cast<std::size_t>(page));
  }
  std::optional<platform::Uuid> selection() const override { return std::nullopt; }
  void setSelection(std::optional<platform::Uuid>) override {}
  ReviewTool tool() const override { return ReviewTool::select; }
  void toggleDecision(const platform::Uuid&) override {}
  void decide(const platform::Uuid&, kit::Decision) override {}
  void moveBox(const platform::Uuid&, detect::Rect) override {}
  void markArea(int, detect::Rect) override {}
  void deleteBox(const platform::Uuid&) override {}
  // The height follows the page's proportions: a width of 300 for a 600 × 800 page gives a 300 ×
  // 400 image. The signal is queued, so the caller has returned before rasterReady is emitted, and
  // the image is captured by value to outlive this call.
  void requestRaster(int page, int pixelWidth) override {
    const QSizeF size = pageSize(page);
    QImage image(pixelWidth, static_cast<int>(pixelWidth * size.height() / size.width()), QImage::Format_RGB32);
    image.fill(QColor(0, 200, 0));
    QMetaObject::invokeMethod(this, [this, page, image] { emit rasterReady(page, image); }, Qt::QueuedConnection);
  }
  // Adds a finding that is already approved, so it is drawn as a redaction. No signal announces
  // it, so call this before a view is built on the model.
  void redact(int page, detect::Rect box) {
    detect::DetectionResult finding(detect::DetectionResult::freshID(), detect::PIICategory::personalName, box, 0.9f,
                                    std::string("Anna Smith"), "Calverin.Names", std::nullopt);
    findings_.at(static_cast<std::size_t>(page)).push_back({finding, kit::Decision::approved, std::nullopt});
  }

private:
  // Must stay declared before findings_: members are initialised in this order, and findings_
  // takes its length from sizes_.
  std::vector<QSizeF> sizes_;
  std::vector<std::vector<ViewerFinding>> findings_;
};

// The settings live in an ini file inside the test's own folder, which keeps the tests away from
// the settings of the person running them.
std::shared_ptr<QSettings> store(const QTemporaryDir& dir) {
  return std::make_shared<QSettings>(dir.filePath(QStringLiteral("viewer.ini")), QSettings::IniFormat);
}

TEST(DocumentViewer, StoredChoicesReadAsDefaultsWhenMissingOrUnknown) {
  QTemporaryDir dir;
  auto settings = store(dir);
  StoredViewing none = StoredViewing::read(*settings, false);
  EXPECT_EQ(none.viewMode, ViewMode::continuous);
  EXPECT_EQ(none.settings, ViewerSettings{});
  // Neither word names a known choice, so both reads have to fall back to the default instead of
  // failing or keeping the text.
  settings->setValue(QStringLiteral("viewMode"), QStringLiteral("sideways"));
  settings->setValue(QStringLiteral("suggestionDisplay"), QStringLiteral("some"));
  EXPECT_EQ(StoredViewing::read(*settings, false).viewMode, ViewMode::continuous);
  EXPECT_EQ(StoredViewing::read(*settings, false).settings.suggestions, SuggestionDisplay::all);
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
  model.setCurrentPage(2);
  const QSizeF offered(800, 700);
  struct Case {
    // Expected page indices, in order. Page 2 has to be among them in each case, because the
    // position checks below look it up.
    ViewMode mode;
    Zoom zoom;
    std::vector<int> pages;
    double scale;
  };
  // A 600 wide page with 24 on either side fills 800, which gives 800 / 648, about 1.235.
  const double fitWidth = 800.0 / (600 + 48);
  // Two-up pairs pages 0 with 1 and 2 with 3, so current page 2 appears next to 3. The last two
  // cases ask for zooms outside the range and get its ends, 8 and 0.25.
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
    ASSERT_NE(current, placed.end());
    // This holds in continuous mode too, where pages 0 and 1 come before page 2: the placements
    // are shifted so that the current page begins at the top, and earlier pages lie above the
    // visible area.
    EXPECT_NEAR(current->rect.top(), 24 * c.scale, 1e-6) << static_cast<int>(c.mode);
    // Widths are whole numbers: at 700 / 1048 the page would be 400.76 wide and becomes 401. That
    // rounding is also why the centre below is given a tolerance of 1.
    EXPECT_EQ(current->rect.width(), std::round(600 * c.scale));
    if (c.mode == ViewMode::single) {
      // Narrower than offered: centred.
      EXPECT_NEAR(current->rect.center().x(), 400, 1.0);
    }
  }
}

TEST(StaticPages, APictureShowsThePageRasterWithItsMarksAndAnEmptyReviewOnlyTheCanvas) {
  FlatPages model({{600, 800}});
  // In fractions of the page the box spans 0.25 to 0.75 across and 0.25 to 0.35 down, so the
  // sample at (0.5, 0.3) falls inside it and the one at (0.1, 0.6) outside.
  model.redact(0, {0.25, 0.25, 0.5, 0.1});
  QWidget host;
  // Set on the host, not on the viewer, which inherits it as a child widget.
  setStaticRender(&host, true);
  host.resize(700, 900);
  QTemporaryDir dir;
  auto* viewer = new DocumentViewer(&model, store(dir), &host);
  viewer->setZoom(Zoom::fitWidth());
  viewer->resize(700, 900);
  host.show();
  ASSERT_NE(viewer->staticPages(), nullptr);
  EXPECT_EQ(viewer->interactive(), nullptr);
  StaticPages& pages = *viewer->staticPages();
  pages.resize(700, 900);
  // The loop is bounded, so a raster that never comes fails the next assertion instead of hanging
  // the test.
  for (int i = 0; i < 20 && pages.rasters().empty(); ++i) QApplication::processEvents();
  ASSERT_EQ(pages.rasters().count(0), 1U);
  const QImage picture = pages.grab().toImage();
  const QRectF page = pages.placements(pages.size()).front().rect;
  // Turns a position given in fractions of the page into a pixel of the grabbed picture. Widget
  // coordinates are used directly as pixels, which needs a device pixel ratio of 1.
  const auto at = [&](double nx, double ny) {
    return picture.pixelColor(static_cast<int>(page.left() + nx * page.width()),
                              static_cast<int>(page.top() + ny * page.height()));
  };
  EXPECT_EQ(at(0.1, 0.6), QColor(0, 200, 0));   // the raster
  EXPECT_NE(at(0.5, 0.3), QColor(0, 200, 0));   // under the redaction mark
  EXPECT_EQ(picture.pixelColor(2, 2), DesignSystem::resolve(DesignSystem::canvas()).toRgb());

  // With no pages, sizes and findings are both empty and any request for page 0 would throw, so
  // the widget has to paint without asking for one.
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
  settings->setValue(QStringLiteral("outlineRedactions"), true);
  // The viewer was built with this same settings object, so the value written above can be read
  // without saving the file first.
  viewer.reloadSettings();
  EXPECT_TRUE(viewer.viewing().settings.outlined);
}

}  // namespace
}  // namespace calverin::app
