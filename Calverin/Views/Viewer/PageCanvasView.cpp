/*
 * Shows all pages of a viewer model in one scrolling column and turns keys into scrolling or
 * changes to the selected finding. rebuild() lays out one sheet per page, and the scene keeps its
 * coordinates while zooming changes the view's transform. Scrolling, resizing, zooming and
 * rebuilding all end in updateVisiblePages(), which sets the current page, loads marks and asks
 * for rasters. Edits go to the model, whose signals come back to refresh the marks or rebuild the
 * column.
 */
#include "Viewer/PageCanvasView.h"

#include "App/WindowFocus.h"
#include "Design/DesignSystem.h"
#include "Viewer/PageAccessibility.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace calverin::app {

PageCanvasView::PageCanvasView(QWidget* parent) : QGraphicsView(parent) {
  installPageAccessibility();
  setScene(&scene_);
  setObjectName(QStringLiteral("pageCanvas"));
  setAccessibleName(tr("Pages"));
  setFocusPolicy(Qt::StrongFocus);
  setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  setBackgroundBrush(DesignSystem::resolve(DesignSystem::canvas()));
  setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
  // setZoom() keeps the top of the view in place itself; an anchor of Qt's own would move the view
  // as well.
  setTransformationAnchor(QGraphicsView::NoAnchor);
  setFrameShape(QFrame::NoFrame);
}

PageCanvasView::~PageCanvasView() {
  // Sheets refer to the model; they go first.
  scene_.clear();
  sheets_.clear();
}

void PageCanvasView::setModel(ViewerModel* model) {
  // Also drops the lambdas below, since they are connected with this view as their context.
  // Otherwise a replaced model could still draw into the new one's pages.
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  if (model_) {
    connect(model_, &ViewerModel::pageChanged, this, &PageCanvasView::refreshMarks);
    // A negative page means all pages, as the old and the new selection may be on different ones.
    connect(model_, &ViewerModel::selectionChanged, this, [this] { refreshMarks(-1); });
    connect(model_, &ViewerModel::pagesChanged, this, &PageCanvasView::rebuild);
    connect(model_, &ViewerModel::goToPageRequested, this, &PageCanvasView::scrollToPage);
    connect(model_, &ViewerModel::rasterReady, this, [this](int page, const QImage& image) {
      // Rasters can arrive after the pages have changed; one for a page that no longer exists is
      // dropped here.
      if (PageSheet* s = sheet(page)) {
        s->setRaster(image);
        emit pagesRendered();
      }
    });
  }
  rebuild();
}

void PageCanvasView::setSettings(const ViewerSettings& settings) {
  settings_ = settings;
  for (PageSheet* s : sheets_) s->setSettings(settings);
}

void PageCanvasView::rebuild() {
  // clear() deletes the sheets, which the scene owns, so sheets_ must be emptied with it. With no
  // model the view stays empty.
  scene_.clear();
  sheets_.clear();
  requestedWidth_.clear();
  if (!model_) return;
  double y = kPageGap;
  double widest = 0;
  // The widest page has to be known before any page can be centred. With a widest page of 600, a
  // page of 400 starts at 12 + (600 - 400) / 2 = 112.
  for (int page = 0; page < model_->pageCount(); ++page) widest = std::max(widest, model_->pageSize(page).width());
  for (int page = 0; page < model_->pageCount(); ++page) {
    auto* sheet = new PageSheet(model_, page);
    const QSizeF size = model_->pageSize(page);
    // One centred column of pages.
    sheet->setPos(kPageGap + (widest - size.width()) / 2, y);
    sheet->setSettings(settings_);
    sheet->setScale(zoom_);
    scene_.addItem(sheet);
    sheets_.push_back(sheet);
    y += size.height() + kPageGap;
  }
  // Filled before the scene rectangle is set, because that can move the scroll bars and so reach
  // updateVisiblePages(), which indexes this list by page.
  requestedWidth_.assign(sheets_.size(), 0);
  // y already includes the gap under the last page: two pages 800 high give 12 + 800 + 12 + 800 +
  // 12 = 1636.
  scene_.setSceneRect(0, 0, widest + 2 * kPageGap, y);
  updateVisiblePages();
}

PageSheet* PageCanvasView::sheet(int page) const {
  if (page < 0 || page >= static_cast<int>(sheets_.size())) return nullptr;
  return sheets_[static_cast<std::size_t>(page)];
}

QRectF PageCanvasView::pageFrame(int page) const {
  const PageSheet* s = sheet(page);
  return s == nullptr ? QRectF() : s->mapRectToScene(s->boundingRect());
}

double PageCanvasView::fitWidthZoom() const {
  const double width = scene_.sceneRect().width();
  if (width <= 0) return 1.0;
  // The scene width includes the gaps at both sides, so a viewport of 936 over a scene of 624
  // gives 1.5.
  return std::max(0.01, viewport()->width() / width);
}

void PageCanvasView::zoomToFitWidth() { setZoom(fitWidthZoom()); }

void PageCanvasView::setZoom(double zoom) {
  zoom = std::clamp(zoom, 0.01, 64.0);
  // Magnifications compare with a tolerance.
  if (std::abs(zoom - zoom_) < 0.0001 && transform().m11() == zoom) return;
  // The part of the document at the top of the view stays there.
  const double top = mapToScene(QPoint(0, 0)).y();
  zoom_ = zoom;
  setTransform(QTransform::fromScale(zoom, zoom));
  for (PageSheet* s : sheets_) s->setScale(zoom);
  // The scene starts at 0, so the bar's value is scene position times zoom: a top of 300 at zoom 2
  // is 600. It is set after the transform, which gives the bar its new range; before that, a
  // larger value could be cut off.
  verticalScrollBar()->setValue(static_cast<int>(std::lround(top * zoom)));
  // Needed even though scrolling calls it too: at the very top the bar's value stays 0 and no
  // scroll happens, yet the pages now need other raster sizes.
  updateVisiblePages();
}

void PageCanvasView::scrollToPage(int page) {
  const QRectF frame = pageFrame(page);
  if (frame.isNull()) return;
  const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
  // A page already in view under the upper third stays where it is.
  if (visible.contains(QPointF(frame.center().x(), frame.top())) && model_ && model_->currentPage() == page) return;
  // Leaves the gap visible above the page: a page starting at 824 is shown at zoom 2 with the bar
  // at (824 - 12) * 2 = 1624.
  verticalScrollBar()->setValue(static_cast<int>(std::floor((frame.top() - kPageGap) * zoom_)));
  updateVisiblePages();
}

int PageCanvasView::pagesWithRaster() const {
  return static_cast<int>(std::count_if(sheets_.begin(), sheets_.end(), [](const PageSheet* s) { return s->hasRaster(); }));
}

void PageCanvasView::updateVisiblePages() {
  if (!model_ || sheets_.empty()) return;
  const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
  // Pages within one screen above or below count as near.
  const QRectF near = visible.adjusted(0, -visible.height(), 0, visible.height());
  const double pixelRatio = devicePixelRatioF();
  // The current page is the one under the upper third of the view.
  const QPointF probe(visible.center().x(), visible.top() + visible.height() / 3);
  for (const PageSheet* s : sheets_) {
    // Half a gap is added above and below, so neighbouring frames meet and a probe between two
    // pages still finds one. The huge sideways margin makes narrow pages count whatever their
    // width.
    const QRectF frame = s->mapRectToScene(s->boundingRect()).adjusted(-1e6, -kPageGap / 2, 1e6, kPageGap / 2);
    if (frame.contains(probe)) {
      // Also told again for the page that is already current, as long as the model does not count
      // it as viewed.
      if (s->page() != model_->currentPage() || !model_->viewed(s->page())) model_->setCurrentPage(s->page());
      break;
    }
  }
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    PageSheet* s = sheets_[i];
    const QRectF frame = s->mapRectToScene(s->boundingRect());
    if (!frame.intersects(near)) continue;
    s->loadMarks();
    // Device pixels, rounded up: a page 600 wide at zoom 1.5 on a screen with ratio 2 needs 1800.
    const int wanted = static_cast<int>(std::ceil(frame.width() * zoom_ * pixelRatio));
    // Ask again only when the page is shown noticeably larger than asked for, or far smaller.
    int& asked = requestedWidth_[i];
    // Zero means nothing has been asked for yet. After asking for 1800, a new request goes out
    // above 1890 or below 900, so small zoom steps do not redraw the page each time.
    if (asked == 0 || wanted > asked * 1.05 || wanted * 2 < asked) {
      asked = wanted;
      model_->requestRaster(static_cast<int>(i), wanted);
    }
  }
}

void PageCanvasView::refreshMarks(int page) {
  for (PageSheet* s : sheets_) {
    if (page < 0 || s->page() == page) s->layoutMarks();
  }
  // The event is built only while assistive technology is in use.
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void PageCanvasView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  updateVisiblePages();
}

void PageCanvasView::scrollContentsBy(int dx, int dy) {
  QGraphicsView::scrollContentsBy(dx, dy);
  updateVisiblePages();
}

void PageCanvasView::scrollBy(double canvasPoints) {
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + static_cast<int>(std::lround(canvasPoints * zoom_)));
}

// This order is shared by the Tab key and the accessibility children, whose indexes are positions
// in this list.
std::vector<std::pair<PageSheet*, platform::Uuid>> PageCanvasView::shownMarks() const {
  std::vector<std::pair<PageSheet*, platform::Uuid>> all;
  for (PageSheet* s : sheets_) {
    for (const ViewerFinding* f : s->shown()) all.emplace_back(s, f->detection.id());
  }
  return all;
}

void PageCanvasView::selectAdjacentMark(bool next) {
  if (!model_) return;
  const auto marks = shownMarks();
  if (marks.empty()) return;
  const auto selection = model_->selection();
  std::ptrdiff_t index = -1;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (selection && marks[i].second == *selection) index = static_cast<std::ptrdiff_t>(i);
  }
  const auto count = static_cast<std::ptrdiff_t>(marks.size());
  // With nothing selected among the shown marks, going forward starts at the first and going back
  // at the last.
  if (index < 0) {
    index = next ? 0 : count - 1;
  } else {
    // Stepping back adds count - 1, since the remainder of a negative number would be negative.
    // With five marks, going back from 0 gives (0 + 4) % 5 = 4.
    index = (index + (next ? 1 : count - 1)) % count;
  }
  const auto& [sheet, id] = marks[static_cast<std::size_t>(index)];
  model_->setSelection(id);
  // The scrolling this causes brings further pages near, whose marks then load and join the walk.
  if (MarkItem* item = sheet->markItem(id)) ensureVisible(item->mapRectToScene(item->boundingRect()));
}

void PageCanvasView::nudgeSelection(double dxPoints, double dyPoints, bool resize) {
  if (!model_) return;
  const auto selection = model_->selection();
  if (!selection) return;
  const ViewerFinding* f = model_->finding(*selection);
  const auto page = model_->pageOf(*selection);
  if (f == nullptr || !page) return;
  const QSizeF size = model_->pageSize(*page);
  // The step is in screen points, whatever the zoom.
  const double dx = dxPoints / zoom_ / std::max(size.width(), 1.0);
  const double dy = dyPoints / zoom_ / std::max(size.height(), 1.0);
  detect::Rect r = f->detection.bounds();
  if (resize) {
    r = resizeRect(r, Corner::bottomRight, dx, dy);
  } else {
    r.x += dx;
    r.y += dy;
  }
  model_->moveBox(*selection, r);
}

bool PageCanvasView::focusNextPrevChild(bool next) {
  // Tab walks through the marks while there are any; then focus moves on as usual.
  if (model_ && !shownMarks().empty()) {
    selectAdjacentMark(next);
    return true;
  }
  return QGraphicsView::focusNextPrevChild(next);
}

void PageCanvasView::keyPressEvent(QKeyEvent* event) {
  const auto modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
  const double visibleHeight = viewport()->height() / zoom_;
  const double step = (event->modifiers() & Qt::ShiftModifier) ? 10.0 : 1.0;
  if (modifiers & Qt::AltModifier) {
    // Alt with the arrows moves the selected box; Alt+Ctrl resizes it from its lower right corner.
    const bool resize = (modifiers & Qt::ControlModifier) != 0;
    switch (event->key()) {
      case Qt::Key_Left: nudgeSelection(-step, 0, resize); return;
      case Qt::Key_Right: nudgeSelection(step, 0, resize); return;
      case Qt::Key_Up: nudgeSelection(0, -step, resize); return;
      case Qt::Key_Down: nudgeSelection(0, step, resize); return;
      // Other keys pressed with Alt go on to the plain handling below.
      default: break;
    }
  }
  // Keys handled here are used up even when there is no model or selection, so they never reach
  // the base class.
  switch (event->key()) {
    case Qt::Key_Escape:
      if (model_) model_->setSelection(std::nullopt);
      return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      if (model_ && model_->selection()) model_->deleteBox(*model_->selection());
      return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (model_ && model_->selection()) model_->toggleDecision(*model_->selection());
      return;
    // Dividing by the zoom cancels the multiplication in scrollBy(), so an arrow key moves 40
    // pixels at any zoom.
    case Qt::Key_Up: scrollBy(-40.0 / zoom_); return;
    case Qt::Key_Down: scrollBy(40.0 / zoom_); return;
    // A tenth of the view stays on screen: 900 pixels at zoom 1.5 show 600 points, of which 540
    // are scrolled.
    case Qt::Key_PageUp: scrollBy(-0.9 * visibleHeight); return;
    case Qt::Key_PageDown: scrollBy(0.9 * visibleHeight); return;
    // Moving by the whole scene height is always enough, and the scroll bar stops at its own end.
    case Qt::Key_Home: scrollBy(-scene_.sceneRect().height()); return;
    case Qt::Key_End: scrollBy(scene_.sceneRect().height()); return;
    default: break;
  }
  QGraphicsView::keyPressEvent(event);
}

void PageCanvasView::focusInEvent(QFocusEvent* event) {
  QGraphicsView::focusInEvent(event);
  WindowFocus::shared().scheduleRefresh();
}

void PageCanvasView::focusOutEvent(QFocusEvent* event) {
  QGraphicsView::focusOutEvent(event);
  WindowFocus::shared().scheduleRefresh();
}

}  // namespace calverin::app
