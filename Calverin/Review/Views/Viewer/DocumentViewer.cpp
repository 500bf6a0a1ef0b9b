/*
 * Shows a review's pages through an interactive canvas or, for a static render, through a still
 * picture. The canvas is built in the constructor and given the stored settings, then the model,
 * then the zoom; the first show event decides whether it stays. For a static render it is hidden
 * and loses its model, and StaticPages takes copies of the mode, zoom and settings held at that
 * moment. StaticPages derives scale and placements from one layout of the model and paints each
 * page through a temporary scene.
 */
#include "Review/Views/Viewer/DocumentViewer.h"

#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Review/Views/Viewer/PageCanvasView.h"
#include "Review/Views/Viewer/StaticLayout.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace calverin::app {

// A missing key reads as an empty string for the two enumerations and as false for the switches.
// Reduced motion is not stored; the caller supplies it.
StoredViewing StoredViewing::read(const QSettings& store, bool reduceMotion) {
  StoredViewing viewing;
  viewing.viewMode = viewModeFromRaw(store.value(QLatin1String(viewModeSetting)).toString().toStdString());
  viewing.settings.outlined = store.value(QStringLiteral("outlineRedactions"), false).toBool();
  viewing.settings.suggestions =
      suggestionDisplayFromRaw(store.value(QLatin1String(suggestionDisplaySetting)).toString().toStdString());
  viewing.settings.showLowConfidence = store.value(QStringLiteral("showLowConfidence"), false).toBool();
  viewing.settings.reduceMotion = reduceMotion;
  return viewing;
}

// ---- Static pages

namespace {

// These limits bound the final scale, fitted or chosen, so a fitted page can still be larger or
// smaller than the space offered.
constexpr double kMinScale = 0.25;
constexpr double kMaxScale = 8.0;

StaticLayout layoutOf(const ViewerModel& model, ViewMode mode) {
  const int count = model.pageCount();
  std::vector<QSizeF> sizes;
  sizes.reserve(static_cast<std::size_t>(count));
  // Sizes are collected for the whole document because the shown pages index into them by page
  // number.
  for (int p = 0; p < count; ++p) sizes.push_back(model.pageSize(p));
  std::vector<int> shown;
  for (const std::int64_t p : visiblePages(mode, model.currentPage(), count)) shown.push_back(static_cast<int>(p));
  return staticLayout(sizes, shown, columns(mode));
}

}  // namespace

StaticPages::StaticPages(ViewerModel* model, ViewMode mode, Zoom zoom, ViewerSettings settings, QWidget* parent)
    : QWidget(parent), model_(model), mode_(mode), zoom_(zoom), settings_(settings) {
  setAccessibleName(tr("Pages"));
  if (model_ != nullptr) {
    connect(model_, &ViewerModel::rasterReady, this, [this](int page, const QImage& image) {
      rasters_[page] = image;
      update();
    });
  }
}

double StaticPages::scale(QSizeF offered) const {
  if (model_ == nullptr) return 1;
  const StaticLayout layout = layoutOf(*model_, mode_);
  double s = zoom_.factor;
  // The floor of 1 keeps the divisions below defined when the layout is empty.
  const double width = std::max(layout.size.width(), 1.0);
  // Offered 900 × 700 with a layout 600 wide, fitting the width gives 1.5. With a tallest row of
  // 652 and margins of 24, fitting the page gives min(1.5, 700 / 700) = 1.
  if (zoom_.kind == Zoom::Kind::fitWidth) s = offered.width() / width;
  if (zoom_.kind == Zoom::Kind::fitPage)
    s = std::min(offered.width() / width, offered.height() / (layout.tallestRow + 2 * StaticLayout::margin));
  return std::clamp(s, kMinScale, kMaxScale);
}

std::vector<StaticPages::Placement> StaticPages::placements(QSizeF offered) const {
  std::vector<Placement> out;
  if (model_ == nullptr) return out;
  const StaticLayout layout = layoutOf(*model_, mode_);
  const double s = scale(offered);
  const auto current = layout.frames.find(model_->currentPage());
  // Moves the current page's row up to one scaled margin below the top edge. With y = 824, a
  // margin of 24 and scale 0.5, top is 800 and the page lands at 12. Earlier rows get negative
  // positions and fall outside the widget.
  const double top = current == layout.frames.end() ? 0 : current->second.y() - StaticLayout::margin;
  // Centres a narrow layout; one wider than the widget starts at the left edge and runs over on
  // the right.
  const double left = std::max((offered.width() - layout.size.width() * s) / 2, 0.0);
  for (const auto& [page, frame] : layout.frames) {
    out.push_back({page, QRectF(left + s * frame.x(), s * (frame.y() - top), std::round(s * frame.width()),
                                std::round(s * frame.height()))});
  }
  return out;
}

// Rasters are requested in device pixels, rounded up: a page 301 wide at a ratio of 1.5 asks for
// 452. They arrive through rasterReady, which stores them and repaints.
void StaticPages::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (model_ == nullptr) return;
  // Only what is already drawn is used; the first picture may show blank pages.
  for (const Placement& placement : placements(size()))
    model_->requestRaster(placement.page, static_cast<int>(std::ceil(placement.rect.width() * devicePixelRatioF())));
}

void StaticPages::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), DesignSystem::resolve(DesignSystem::canvas()));
  if (model_ == nullptr) return;
  const double s = scale(size());
  // Each page is the interactive viewer's own sheet, so a picture shows exactly its marks.
  for (const Placement& placement : placements(size())) {
    // The scene owns the sheet added to it, so both go at the end of each pass and no page leaves
    // anything behind for the next.
    QGraphicsScene scene;
    auto* sheet = new PageSheet(model_, placement.page);
    scene.addItem(sheet);
    sheet->setSettings(settings_);
    sheet->setScale(s);
    if (const auto raster = rasters_.find(placement.page); raster != rasters_.end()) sheet->setRaster(raster->second);
    sheet->loadMarks();
    painter.save();
    painter.setClipRect(rect());
    // The target's sides were rounded to whole pixels, so its proportions can differ slightly from
    // the sheet's. Ignoring the ratio fills it without a thin gap.
    scene.render(&painter, placement.rect, sheet->boundingRect(), Qt::IgnoreAspectRatio);
    painter.restore();
  }
}

// ---- Document viewer

DocumentViewer::DocumentViewer(ViewerModel* model, std::shared_ptr<QSettings> store, QWidget* parent)
    : QWidget(parent), model_(model), store_(std::move(store)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  interactive_ = new PageCanvasView(this);
  layout->addWidget(interactive_);
  connect(interactive_, &PageCanvasView::zoomApplied, this, &DocumentViewer::displayScaleChanged);
  // Needs interactive_ to exist, and runs before setModel() so the canvas already has its settings
  // and view mode when the pages arrive.
  reloadSettings();
  interactive_->setModel(model_);
  interactive_->applyZoom(zoom_);
}

// The choice is kept even when the canvas has no model. Set before the first show, it is also the
// zoom a static picture starts with.
void DocumentViewer::setZoom(Zoom zoom) {
  zoom_ = zoom;
  if (interactive_->model() != nullptr) interactive_->applyZoom(zoom_);
}

void DocumentViewer::reloadSettings() {
  viewing_ = StoredViewing::read(*store_, DesignSystem::reduceMotion());
  interactive_->setSettings(viewing_.settings);
  interactive_->setViewMode(viewing_.viewMode);
}

void DocumentViewer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (decided_) return;
  // Set before the static check, so hiding and showing the view again cannot create a second
  // StaticPages.
  decided_ = true;
  // Decided when first shown: the render flag is set on an ancestor before that.
  if (!isStaticRender(this)) return;
  interactive_->hide();
  interactive_->setModel(nullptr);
  static_ = new StaticPages(model_, viewing_.viewMode, zoom_, viewing_.settings, this);
  layout()->addWidget(static_);
  // Qt has already gone through the children by the time a show event arrives, so one created here
  // is shown explicitly.
  static_->show();
  // The new child has not been laid out yet, so the viewer's own size is used. With zero margins
  // and the canvas hidden, that is the size the child will get.
  emit displayScaleChanged(static_->scale(size()));
}

}  // namespace calverin::app
