#include "Review/Views/Viewer/PageCanvasView.h"

#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/SteadyScrollBar.h"
#include "Common/Views/Window/WindowFocus.h"
#include "Review/Views/Viewer/PageAccessibility.h"
#include "Review/Views/Viewer/StaticLayout.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include <calverin/kit/Review/ViewedPages.h>

namespace calverin::app {

PageCanvasView::PageCanvasView(QWidget* parent) : QGraphicsView(parent) {
  installPageAccessibility();
  setScene(&scene_);
  setObjectName(QStringLiteral("pageCanvas"));
  setAccessibleName(tr("Pages"));
  setFocusPolicy(Qt::StrongFocus);
  // Pages narrower or shorter than the view stay centred in it.
  setAlignment(Qt::AlignCenter);
  setBackgroundBrush(DesignSystem::resolve(DesignSystem::canvas()));
  // The view paints its background over everything exposed: the viewport filling it first as well
  // only doubles the pixels written on every turn of the page.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent, backgroundBrush().isOpaque());
  setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
  setTransformationAnchor(QGraphicsView::NoAnchor);
  setFrameShape(QFrame::NoFrame);
  // Every turn of the page moves the bars' sliders and nothing else of them.
  setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
  setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal, this));
}

PageCanvasView::~PageCanvasView() {
  // Sheets refer to the model; they go first.
  scene_.clear();
  sheets_.clear();
}

const double PageCanvasView::kMargin = StaticLayout::margin;
const double PageCanvasView::kSpacing = StaticLayout::spacing;

void PageCanvasView::setModel(ViewerModel* model) {
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  selectedBefore_ = model_ ? model_->selection() : std::nullopt;
  if (model_) {
    connect(model_, &ViewerModel::pageChanged, this, &PageCanvasView::refreshMarks);
    connect(model_, &ViewerModel::selectionChanged, this, &PageCanvasView::selectionMoved);
    connect(model_, &ViewerModel::pagesChanged, this, &PageCanvasView::rebuild);
    connect(model_, &ViewerModel::goToPageRequested, this, &PageCanvasView::scrollToPage);
    connect(model_, &ViewerModel::revealRequested, this, &PageCanvasView::reveal);
    connect(model_, &ViewerModel::textSelectionChanged, this, [this] {
      for (PageSheet* s : sheets_) s->update();
    });
    connect(model_, &ViewerModel::currentPageChanged, this, &PageCanvasView::currentPageMoved);
    connect(model_, &ViewerModel::rasterReady, this, [this](int page, const QImage& image) {
      // A page that went out of reach meanwhile does not take its raster back.
      if (requestedWidth_.count(page) == 0) return;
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

void PageCanvasView::setViewMode(ViewMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  {
    // The old scroll position says nothing about the new layout: the current page stays.
    const QScopedValueRollback hold(holdCurrent_, true);
    relayout();
    // The layout's width changed: a fit is worked out again before the current page is shown.
    if (zoomChoice_.kind != Zoom::Kind::scale) applyZoom(zoomChoice_);
    if (model_) scrollToPage(model_->currentPage());
  }
  updateVisiblePages();
}

void PageCanvasView::rebuild() {
  // Another document, or other pages: nothing of the old sheets is kept.
  reportedFractions_.clear();
  reportedCurrent_.reset();
  scene_.clear();
  sheets_.clear();
  byPage_.clear();
  requestedWidth_.clear();
  holding_.clear();
  relayout();
  if (zoomChoice_.kind != Zoom::Kind::scale) fit_.schedule();
}

void PageCanvasView::relayout() {
  std::vector<QSizeF> sizes;
  std::vector<int> shown;
  const int count = model_ ? model_->pageCount() : 0;
  sizes.reserve(static_cast<std::size_t>(count));
  for (int page = 0; page < count; ++page) sizes.push_back(model_->pageSize(page));
  if (model_) {
    for (const std::int64_t p : visiblePages(mode_, model_->currentPage(), count)) shown.push_back(static_cast<int>(p));
  }
  const StaticLayout layout = staticLayout(sizes, shown, columns(mode_));
  std::map<int, PageSheet*> kept;
  for (auto& [page, s] : byPage_) {
    if (layout.frames.count(page) > 0) {
      kept[page] = s;
    } else {
      scene_.removeItem(s);
      delete s;
      requestedWidth_.erase(page);
      holding_.erase(page);
    }
  }
  byPage_ = std::move(kept);
  sheets_.clear();
  tops_.clear();
  tallestSheet_ = 0;
  for (const auto& [page, frame] : layout.frames) {
    PageSheet*& s = byPage_[page];
    if (s == nullptr) {
      s = new PageSheet(model_, page);
      s->setSettings(settings_);
      s->setScale(zoom_);
      scene_.addItem(s);
    }
    s->setPos(frame.topLeft());
    sheets_.push_back(s);
    const QRectF placed = s->mapRectToScene(s->boundingRect());
    tops_.push_back(placed.top());
    tallestSheet_ = std::max(tallestSheet_, placed.height());
  }
  topsInOrder_ = std::is_sorted(tops_.begin(), tops_.end());
  tallestRow_ = layout.tallestRow;
  scene_.setSceneRect(0, 0, layout.size.width(), layout.size.height());
  updateVisiblePages();
}

void PageCanvasView::currentPageMoved(int page) {
  // The continuous modes show every page: the view moves only when asked to show one.
  if (isContinuous(mode_) || !model_) return;
  std::vector<int> wanted;
  for (const std::int64_t p : visiblePages(mode_, page, model_->pageCount())) wanted.push_back(static_cast<int>(p));
  if (wanted == laidOutPages()) return;
  relayout();
  if (zoomChoice_.kind == Zoom::Kind::fitPage) applyZoom(zoomChoice_);
  // Another page or pair is shown from its top.
  const QRectF frame = pageFrame(page);
  if (!frame.isNull()) verticalScrollBar()->setValue(static_cast<int>(std::floor((frame.top() - kMargin) * zoom_)));
  updateVisiblePages();
}

PageSheet* PageCanvasView::sheet(int page) const {
  const auto it = byPage_.find(page);
  return it == byPage_.end() ? nullptr : it->second;
}

std::vector<int> PageCanvasView::laidOutPages() const {
  std::vector<int> pages;
  pages.reserve(sheets_.size());
  for (const PageSheet* s : sheets_) pages.push_back(s->page());
  return pages;
}

QRectF PageCanvasView::pageFrame(int page) const {
  const PageSheet* s = sheet(page);
  return s == nullptr ? QRectF() : s->mapRectToScene(s->boundingRect());
}

double PageCanvasView::magnification(const Zoom& zoom) const {
  double m = zoom.factor;
  // Measured as if the vertical scroll bar were always shown, so a fit never depends on whether
  // the fitted pages bring it up or take it away.
  const QSize room = maximumViewportSize();
  const int bar = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                      ? 0
                      : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
  const double width = std::max(scene_.sceneRect().width(), 1.0);
  const double across = std::max(room.width() - bar, 1);
  if (zoom.kind == Zoom::Kind::fitWidth) m = across / width;
  if (zoom.kind == Zoom::Kind::fitPage) m = std::min(across / width, room.height() / (tallestRow_ + 2 * kMargin));
  return std::clamp(m, kMinZoom, kMaxZoom);
}

double PageCanvasView::fitWidthZoom() const { return magnification(Zoom::fitWidth()); }

void PageCanvasView::zoomToFitWidth() { applyZoom(Zoom::fitWidth()); }

void PageCanvasView::setZoom(double zoom) {
  zoomChoice_ = Zoom::scale(zoom);
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  // Magnifications compare with a tolerance.
  if (std::abs(zoom - zoom_) < 0.0001 && transform().m11() == zoom) return;
  // The part of the document at the top of the view stays there.
  const double top = mapToScene(QPoint(0, 0)).y();
  zoom_ = zoom;
  setTransform(QTransform::fromScale(zoom, zoom));
  for (PageSheet* s : sheets_) s->setScale(zoom);
  verticalScrollBar()->setValue(static_cast<int>(std::lround(top * zoom)));
  updateVisiblePages();
}

void PageCanvasView::applyZoom(const Zoom& zoom) {
  setZoom(magnification(zoom));
  zoomChoice_ = zoom;
  if (zoom.kind == Zoom::Kind::fitPage && model_) scrollToPage(model_->currentPage());
  emit zoomApplied(zoom_);
}

void PageCanvasView::scrollToPage(int page) {
  if (sheets_.empty()) return;
  QRectF frame = pageFrame(page);
  if (frame.isNull()) {
    page = sheets_.front()->page();
    frame = pageFrame(page);
  }
  const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
  // A page already in view under the upper third stays where it is.
  if (visible.contains(QPointF(frame.center().x(), frame.top())) && model_ && model_->currentPage() == page) return;
  {
    // Only where both scroll bars end up decides the current page.
    const QScopedValueRollback hold(holdCurrent_, true);
    if (frame.left() < visible.left() || frame.right() > visible.right())
      horizontalScrollBar()->setValue(static_cast<int>(std::floor((frame.left() - kMargin) * zoom_)));
    verticalScrollBar()->setValue(static_cast<int>(std::floor((frame.top() - kMargin) * zoom_)));
  }
  updateVisiblePages();
}

void PageCanvasView::reveal(int page, QPointF point) {
  const QRectF frame = pageFrame(page);
  if (frame.isNull()) return;
  const QPointF target(frame.left() + point.x() * frame.width(), frame.top() + point.y() * frame.height());
  const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
  // A point already well inside the view stays where it is; else it comes to the middle.
  const double dx = 24 / zoom_;
  const double dy = 48 / zoom_;
  if (visible.adjusted(dx, dy, -dx, -dy).contains(target)) {
    updateVisiblePages();
    return;
  }
  {
    const QScopedValueRollback hold(holdCurrent_, true);
    horizontalScrollBar()->setValue(static_cast<int>(std::lround((target.x() - visible.width() / 2) * zoom_)));
    verticalScrollBar()->setValue(static_cast<int>(std::lround((target.y() - visible.height() / 2) * zoom_)));
  }
  updateVisiblePages();
}

int PageCanvasView::pagesWithRaster() const {
  return static_cast<int>(
      std::count_if(sheets_.begin(), sheets_.end(), [](const PageSheet* s) { return s->hasRaster(); }));
}

std::pair<std::size_t, std::size_t> PageCanvasView::sheetsAcross(double top, double bottom) const {
  if (!topsInOrder_ || tops_.size() != sheets_.size() || !(top <= bottom)) return {0, sheets_.size()};
  // A point of slack either way: the callers still test each frame in the range exactly.
  const auto first = std::lower_bound(tops_.begin(), tops_.end(), top - tallestSheet_ - 1);
  const auto last = std::upper_bound(first, tops_.end(), bottom + 1);
  return {static_cast<std::size_t>(first - tops_.begin()), static_cast<std::size_t>(last - tops_.begin())};
}

std::optional<int> PageCanvasView::selectedPageOnScreen(const QRectF& visible) const {
  const auto selection = model_->selection();
  if (!selection) return std::nullopt;
  const auto [from, to] = sheetsAcross(visible.top(), visible.bottom());
  for (std::size_t i = from; i < to; ++i) {
    const PageSheet* s = sheets_[i];
    for (const ViewerFinding& f : model_->findings(s->page())) {
      if (f.detection.id() != *selection) continue;
      const QRectF mark = s->mapRectToScene(s->viewRect(f.detection.bounds()));
      if (visible.contains(mark.center())) return s->page();
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void PageCanvasView::updateVisiblePages() {
  if (!model_ || sheets_.empty()) return;
  const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
  // Pages within one screen above or below count as near.
  const QRectF near = visible.adjusted(0, -visible.height(), 0, visible.height());
  // The page the view counts as current; none while it moves in steps (it is settled once done).
  std::optional<int> current;
  if (holdCurrent_) {
  } else if (isContinuous(mode_)) {
    // The current page is the one whose row lies under the upper third of the view; the model's
    // current page stays while its row does, so the right page of a pair stays current.
    const double probe = visible.top() + visible.height() / 3;
    const auto span = [](const PageSheet* s) {
      const QRectF frame = s->mapRectToScene(s->boundingRect());
      return std::make_pair(frame.top(), frame.bottom());
    };
    const auto holdsProbe = [&](const PageSheet* s) {
      const auto [top, bottom] = span(s);
      return probe >= top - kSpacing / 2 && probe <= bottom + kSpacing / 2;
    };
    // The band of the current page's row: pages of a row may differ in height.
    // Only pages within a spacing of the probe can hold it.
    const auto [probeFrom, probeTo] = sheetsAcross(probe - kSpacing, probe + kSpacing);
    const auto rowHoldsProbe = [&](const PageSheet* current) {
      const auto [top, bottom] = span(current);
      for (std::size_t i = probeFrom; i < probeTo; ++i) {
        const PageSheet* s = sheets_[i];
        const auto [t, b] = span(s);
        if (t <= bottom && b >= top && holdsProbe(s)) return true;
      }
      return false;
    };
    const PageSheet* shown = sheet(model_->currentPage());
    if (const std::optional<int> selected = selectedPageOnScreen(visible)) {
      // The selected finding's page while the finding is on screen: the title and the page
      // controls then name the page of what the keys act on.
      current = *selected;
    } else if (shown != nullptr && rowHoldsProbe(shown)) {
      current = shown->page();
    } else {
      for (std::size_t i = probeFrom; i < probeTo; ++i) {
        if (holdsProbe(sheets_[i])) {
          current = sheets_[i]->page();
          break;
        }
      }
    }
  } else {
    // Only the current page or pair is laid out: scrolling never changes which page is current.
    current = model_->currentPage();
  }
  // How much of each laid-out page is on screen, in hundredths: the share of the visible height,
  // or of the page's own height when it is shorter than the view.
  std::map<int, double> fractions;
  // Nothing is on screen while the view is hidden or its window minimised.
  const bool onScreen = isVisible() && !window()->isMinimized();
  if (!onScreen) current.reset();
  if (onScreen && visible.height() > 0) {
    const auto [from, to] = sheetsAcross(visible.top(), visible.bottom());
    for (std::size_t i = from; i < to; ++i) {
      const PageSheet* s = sheets_[i];
      const QRectF frame = s->mapRectToScene(s->boundingRect());
      const QRectF shownPart = frame.intersected(visible);
      if (shownPart.isEmpty()) continue;
      const double share = kit::ViewedPages::visibleFraction(shownPart.height(), frame.height(), visible.height());
      fractions[s->page()] = share > 0 ? std::round(share * 100) / 100 : 0.0;
    }
  }
  if (fractions != reportedFractions_ || current != reportedCurrent_) {
    reportedFractions_ = fractions;
    reportedCurrent_ = current;
    model_->noteVisiblePages(fractions, current);
  }
  const auto [nearFrom, nearTo] = sheetsAcross(near.top(), near.bottom());
  for (std::size_t i = nearFrom; i < nearTo; ++i) {
    PageSheet* s = sheets_[i];
    const QRectF frame = s->mapRectToScene(s->boundingRect());
    if (frame.intersects(near)) s->loadMarks();
    // A page coming into view shows its stand-in in the very frame it first appears in: its
    // raster is asked for only on the next turn, after the view has been drawn.
    if (onScreen && !s->hasRaster() && frame.intersects(visible)) {
      s->showStandIn();
      holding_.insert(s->page());
    }
  }
  rasters_.schedule();
}

void PageCanvasView::updateRasters() {
  if (!model_ || sheets_.empty()) return;
  const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
  // Asked for: a screen above and three below, the way reading goes, so the renderer lanes work
  // side by side ahead of the view.
  const QRectF near = visible.adjusted(0, -visible.height(), 0, 3 * visible.height());
  const double pixelRatio = devicePixelRatioF();
  // Rasters are kept four screens either way; farther pages give theirs up (and a render not yet
  // started is skipped), so memory stays bounded however long the document.
  const QRectF keep = visible.adjusted(0, -4 * visible.height(), 0, 4 * visible.height());
  const auto ask = [&](PageSheet* s, const QRectF& frame) {
    const int wanted = static_cast<int>(std::ceil(frame.width() * zoom_ * pixelRatio));
    // Ask again only when the page is shown noticeably larger than asked for, or far smaller.
    int& asked = requestedWidth_[s->page()];
    if (asked == 0 || wanted > asked * 1.05 || wanted * 2 < asked) {
      asked = wanted;
      holding_.insert(s->page());
      model_->requestRaster(s->page(), wanted);
    }
  };
  // Only pages that were given something can have it to give up.
  for (auto it = holding_.begin(); it != holding_.end();) {
    PageSheet* s = sheet(*it);
    if (s != nullptr && s->mapRectToScene(s->boundingRect()).intersects(keep)) {
      ++it;
      continue;
    }
    if (requestedWidth_.erase(*it) > 0) model_->cancelRaster(*it);
    if (s != nullptr && s->hasRaster()) s->setRaster(QImage());
    it = holding_.erase(it);
  }
  std::vector<std::pair<PageSheet*, QRectF>> nearOnly;
  const auto [from, to] = sheetsAcross(near.top(), near.bottom());
  for (std::size_t i = from; i < to; ++i) {
    PageSheet* s = sheets_[i];
    const QRectF frame = s->mapRectToScene(s->boundingRect());
    if (!frame.intersects(near)) continue;
    // Pages in view are asked for first, so they are drawn before those around them.
    if (frame.intersects(visible)) {
      ask(s, frame);
    } else {
      nearOnly.emplace_back(s, frame);
    }
  }
  for (const auto& [s, frame] : nearOnly) ask(s, frame);
}

void PageCanvasView::refreshMarks(int page) {
  for (PageSheet* s : sheets_) {
    if (page < 0 || s->page() == page) s->layoutMarks();
  }
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void PageCanvasView::selectionMoved() {
  // Every page visited keeps its marks: laying all of them out again on each selection made the
  // cost of a key grow with the pages reviewed.
  // Pages whose marks were never loaded show none, so only the loaded ones are searched.
  const auto now = model_ ? model_->selection() : std::nullopt;
  for (PageSheet* s : sheets_)
    if (s->marksLoaded() && (s->holds(selectedBefore_) || s->holds(now))) s->layoutMarks();
  selectedBefore_ = now;
  // The current page follows a selected finding on screen.
  updateVisiblePages();
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void PageCanvasView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  // A fit is worked out again for the new size; a chosen scale keeps its magnification.
  if (zoomChoice_.kind != Zoom::Kind::scale) fit_.schedule();
  updateVisiblePages();
}

void PageCanvasView::scrollContentsBy(int dx, int dy) {
  QGraphicsView::scrollContentsBy(dx, dy);
  updateVisiblePages();
}

void PageCanvasView::drawBackground(QPainter* painter, const QRectF& rect) {
  const QTransform world = painter->worldTransform();
  if (world.type() > QTransform::TxScale) {
    QGraphicsView::drawBackground(painter, rect);
    return;
  }
  // In the painter's own pixels; a page's inside is one pixel in from each edge, so a pixel the
  // page covers only in part is filled here first, as before.
  QRegion fill(world.mapRect(rect).toAlignedRect());
  const auto [from, to] = sheetsAcross(rect.top(), rect.bottom());
  for (std::size_t i = from; i < to; ++i) {
    const PageSheet* s = sheets_[i];
    if (!s->isVisible()) continue;
    const QRectF frame = s->sceneBoundingRect();
    if (!frame.intersects(rect)) continue;
    const QRectF shown = world.mapRect(frame);
    const QRect inside(
        QPoint(static_cast<int>(std::ceil(shown.left())) + 1, static_cast<int>(std::ceil(shown.top())) + 1),
        QPoint(static_cast<int>(std::floor(shown.right())) - 2, static_cast<int>(std::floor(shown.bottom())) - 2));
    if (inside.isValid()) fill -= inside;
  }
  painter->save();
  painter->resetTransform();
  for (const QRect& r : fill) painter->fillRect(r, backgroundBrush());
  painter->restore();
}

void PageCanvasView::scrollBy(double canvasPoints) {
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + static_cast<int>(std::lround(canvasPoints * zoom_)));
}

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
  if (index < 0) {
    index = next ? 0 : count - 1;
  } else {
    index = (index + (next ? 1 : count - 1)) % count;
  }
  const auto& [sheet, id] = marks[static_cast<std::size_t>(index)];
  model_->setSelection(id);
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
      case Qt::Key_Left:
        nudgeSelection(-step, 0, resize);
        return;
      case Qt::Key_Right:
        nudgeSelection(step, 0, resize);
        return;
      case Qt::Key_Up:
        nudgeSelection(0, -step, resize);
        return;
      case Qt::Key_Down:
        nudgeSelection(0, step, resize);
        return;
      default:
        break;
    }
  }
  switch (event->key()) {
    case Qt::Key_Escape:
      // The text selection first, then the tool, then the selected finding.
      if (model_) model_->escape();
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
    case Qt::Key_Up:
      scrollBy(-40.0 / zoom_);
      return;
    case Qt::Key_Down:
      scrollBy(40.0 / zoom_);
      return;
    case Qt::Key_PageUp:
      scrollBy(-0.9 * visibleHeight);
      return;
    case Qt::Key_PageDown:
      scrollBy(0.9 * visibleHeight);
      return;
    case Qt::Key_Home:
      scrollBy(-scene_.sceneRect().height());
      return;
    case Qt::Key_End:
      scrollBy(scene_.sceneRect().height());
      return;
    default:
      break;
  }
  QGraphicsView::keyPressEvent(event);
}

void PageCanvasView::showEvent(QShowEvent* event) {
  QGraphicsView::showEvent(event);
  updateVisiblePages();
}

void PageCanvasView::hideEvent(QHideEvent* event) {
  QGraphicsView::hideEvent(event);
  updateVisiblePages();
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
