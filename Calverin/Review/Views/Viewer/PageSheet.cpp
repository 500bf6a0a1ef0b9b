/*
 * Draws one page of the viewer with its raster, its marks and any drag under way, and turns mouse
 * input on that page into calls on the model. The page is a graphics item in page points, and each
 * shown finding has a child item for its mark. A layout pass filters the model's findings, picks
 * each box and label, and pushes the result into those items; hit testing then reads the items'
 * frames. Lengths meant to stay constant on screen are multiplied by onePoint_, the inverse of the
 * zoom. No marks exist until loadMarks() has run, and later changes of settings, zoom or hover lay
 * them out again.
 */
#include "Review/Views/Viewer/PageSheet.h"

#include "calverin/detect/TextModel/TextModel.h"
#include "calverin/kit/Pipeline/DocumentPipeline.h"
#include "calverin/kit/Records/ReviewDetectorIDs.h"
#include "calverin/kit/Writers/PageGeometry.h"
#include "Common/Views/Design/DesignSystem.h"

#include <QAction>
#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QLineF>
#include <QMenu>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace calverin::app {

namespace {

// Fewer rows than the raster engine splits over its threads.
constexpr int kRowsPerBand = 64;

// Opacity is clamped to 0 … 1 before it reaches Qt, so a style value slightly outside that range
// still gives a valid colour.
QColor withAlpha(const ColorToken& token, double opacity) {
  QColor color = DesignSystem::resolve(token);
  color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
  return color;
}

// Counts what a reader sees as characters, not UTF-16 units: a letter with a combining accent is
// one. The finder starts at position 0, so each boundary it reaches closes one grapheme, and empty
// text gives 0.
int graphemeCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

}  // namespace

// The result keeps the order of `findings` and points into that vector, so it may be used only
// while the vector lives and is not changed.
std::vector<const ViewerFinding*> visibleFindings(const std::vector<ViewerFinding>& findings,
                                                  const std::optional<platform::Uuid>& selection,
                                                  SuggestionDisplay suggestions, bool showLowConfidence) {
  std::vector<const ViewerFinding*> result;
  for (const ViewerFinding& f : findings) {
    const auto& d = f.detection;
    const auto& b = d.bounds();
    // An unread finding that spans the whole page gets no mark. The test comes before the one for
    // the selection, so such a finding stays out even when it is selected.
    if (detect::isNotReadByTextModel(d) && b.x == 0 && b.y == 0 && b.width == 1 && b.height == 1) continue;
    // The selected finding is kept whatever its decision and the display settings, so selecting a
    // hidden one brings its mark up.
    if (selection && d.id() == *selection) {
      result.push_back(&f);
      continue;
    }
    switch (f.decision) {
      case kit::Decision::approved:
        result.push_back(&f);
        break;
      case kit::Decision::rejected:
        if (suggestions == SuggestionDisplay::all) result.push_back(&f);
        break;
      case kit::Decision::undecided:
        // Undecided findings need suggestions to be on. After that, one below the confidence floor
        // still passes when low confidence is shown or when it is unread text.
        if (suggestions == SuggestionDisplay::hidden) break;
        if (showLowConfidence || d.category() == detect::PIICategory::unreadText ||
            kit::Confidence::tier(d) != kit::Confidence::Tier::belowFloor) {
          result.push_back(&f);
        }
        break;
    }
  }
  return result;
}

// Gives the box to draw for a finding. Only an approved one can take a written box: first the one
// with its own id, else the first in the list that covers at least 90% of its area. With neither,
// its own bounds are used.
detect::Rect writtenRect(const ViewerFinding& finding, const std::vector<WrittenBox>& boxes) {
  const detect::Rect own = finding.detection.bounds();
  if (finding.decision != kit::Decision::approved) return own;
  const std::string id = finding.detection.id().toString();
  for (const WrittenBox& box : boxes)
    if (box.id == id) return box.bounds;
  const detect::Rect bounds = own.standardized();
  const double area = bounds.width * bounds.height;
  // A box without area would pass the overlap test below against any box it meets, because 0 >=
  // 0.9 * 0 holds.
  if (bounds.width <= 0 || bounds.height <= 0) return own;
  for (const WrittenBox& box : boxes) {
    const auto overlap = bounds.intersection(box.bounds.standardized());
    // For a finding of 0.2 by 0.1 the area is 0.02, so a written box must overlap it by at least
    // 0.018. The test is one-sided: a much larger box that contains the finding also matches.
    if (overlap && overlap->width * overlap->height >= 0.9 * area) return box.bounds;
  }
  return own;
}

// Decides which box of each overlapping group shows the placeholder. The result runs parallel to
// `boxes`. If boxes 0 and 1 share representative 0 and both have placeholders, both become
// pseudonyms, but only box 0 shows the label and lies above. If only box 0 has one, it loses both
// the label and the pseudonym.
std::vector<SharedLabel> sharedLabels(const std::vector<detect::Rect>& boxes, const std::vector<bool>& placeholders) {
  // The grouping is the writer's own, over regions that carry only their boxes.
  std::vector<kit::ApprovedRegion> regions;
  regions.reserve(boxes.size());
  for (const auto& box : boxes)
    regions.emplace_back(std::string(), std::string(), box, std::nullopt, kit::RegionSource::detector, std::nullopt,
                         std::nullopt, std::nullopt);
  const auto representatives = kit::DocumentPipeline::representatives(regions);
  // representatives[k] is the index of the box that stands for box k, so boxes with the same value
  // form one group. Groups of one are skipped below and keep the default SharedLabel.
  std::map<std::size_t, std::vector<std::size_t>> groups;
  for (std::size_t k = 0; k < representatives.size(); ++k) groups[representatives[k]].push_back(k);
  std::vector<SharedLabel> out(boxes.size());
  for (const auto& [representative, members] : groups) {
    if (members.size() < 2) continue;
    // A `placeholders` vector shorter than `boxes` counts as false for the missing entries instead
    // of being read past its end.
    const bool allCarry = std::all_of(members.begin(), members.end(),
                                      [&](std::size_t m) { return m < placeholders.size() && placeholders[m]; });
    for (std::size_t m : members) {
      const bool carries = m < placeholders.size() && placeholders[m];
      if (!carries) continue;  // a plain box keeps its own label
      out[m].showsLabel = allCarry && m == representative;
      out[m].isPseudonym = allCarry;
      out[m].liesAbove = allCarry && m == representative;
    }
  }
  return out;
}

// Moves one corner by (dx, dy) while the opposite corner stays put. Pulling the top left corner of
// {0.2, 0.2, 0.1, 0.1} right by 0.15 gives x 0.35 and width -0.05; the final standardized() is
// there for corners dragged past each other like this.
detect::Rect resizeRect(detect::Rect r, Corner corner, double dx, double dy) {
  switch (corner) {
    case Corner::topLeft:
      r = {r.x + dx, r.y + dy, r.width - dx, r.height - dy};
      break;
    case Corner::topRight:
      r = {r.x, r.y + dy, r.width + dx, r.height - dy};
      break;
    case Corner::bottomLeft:
      r = {r.x + dx, r.y, r.width - dx, r.height + dy};
      break;
    case Corner::bottomRight:
      r = {r.x, r.y, r.width + dx, r.height + dy};
      break;
  }
  return r.standardized();
}

// ---------------------------------------------------------------------------------------------

std::optional<QString> MarkItem::Look::labelText() const {
  // The placeholder wins over the reason code. An attached mark gets the arrow even when it has
  // neither, so its text is then the arrow alone.
  if (!showsLabel) return std::nullopt;
  std::optional<QString> text = placeholder ? placeholder : reasonCode;
  if (attached) return QStringLiteral("\u21B3 ") + text.value_or(QString());
  return text;
}

MarkItem::MarkItem(QGraphicsItem* parent) : QGraphicsItem(parent) {
  // Pointer events go to the page underneath.
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
}

// The position is in the page's coordinates and the size is kept apart, so paint() can draw from
// (0, 0). prepareGeometryChange() has to come before size_ changes, or the scene's index would
// keep the old bounds and leave traces on screen.
void MarkItem::setFrame(const QRectF& frame) {
  if (frame == this->frame()) return;
  prepareGeometryChange();
  setPos(frame.topLeft());
  size_ = frame.size();
}

// The raised state is applied here as well, so setOrder() and setAbove() can be called in either
// order.
void MarkItem::setOrder(double order) {
  order_ = order;
  setZValue(above_ ? order_ + 1e9 : order_);
}

void MarkItem::setAbove(bool above) {
  if (above == above_) return;
  above_ = above;
  // Past every mark a page can have, and still in the order the marks were made.
  setZValue(above_ ? order_ + 1e9 : order_);
}

// The bounding rectangle depends on onePoint but not on the look, so only a new onePoint announces
// a geometry change. An unchanged look returns early, which matters because each layout pass calls
// this for all shown marks.
void MarkItem::setLook(const Look& look, double onePoint) {
  if (look == look_ && onePoint == onePoint_) return;
  if (onePoint != onePoint_) prepareGeometryChange();
  look_ = look;
  onePoint_ = onePoint;
  update();
}

// Remembers what the tool tip was built from, so that layout passes caused by hovering or dragging
// don't build the same title again.
void MarkItem::setTitle(const detect::DetectionResult& finding) {
  // Only unread text takes its title from the detector, so only there is the detector kept.
  const bool unread = finding.category() == detect::PIICategory::unreadText;
  if (titled_ && titled_->category == finding.category() && titled_->text == finding.matchedText() &&
      (!unread || titled_->detector == finding.detectorID()))
    return;
  titled_ = Titled{finding.category(), unread ? finding.detectorID() : std::string(), finding.matchedText()};
  setToolTip(markTitle(finding, std::nullopt));
}

QRectF MarkItem::boundingRect() const {
  // The handles reach furthest: centred 3 points outside the box, 4 points to their edge and 0.75
  // for half the pen, 7.75 in all. The margin of 10 holds them, and anything painted beyond it
  // could be left behind when the mark moves.
  const double grow = 10 * onePoint_;  // ring, keyline and handles lie outside the box
  return QRectF(QPointF(0, 0), size_).adjusted(-grow, -grow, grow, grow + 2 * onePoint_);
}

// Allows 6.2 screen points for each grapheme plus 10 for padding. A label of 8 graphemes needs
// 59.6 by 12 points on screen; at zoom 2, where onePoint is 0.5, that is 29.8 by 6 in page points.
bool MarkItem::labelFits(const QSizeF& size, double onePoint, const QString& text) {
  return size.height() >= 12 * onePoint && size.width() >= (6.2 * graphemeCount(text) + 10) * onePoint;
}

void MarkItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/) {
  const double d = onePoint_;
  const double w = size_.width();
  const double h = size_.height();
  const MarkStyle& s = look_.style;
  const bool hovered = look_.isHovered;
  const QRectF box(0, 0, w, h);
  painter->setRenderHint(QPainter::Antialiasing, false);

  // Bottom to top: tint, rule, outline, underline, fill, fill outline, dashes, label, ring, keyline, handles.
  painter->fillRect(box, withAlpha(s.tintColor(), s.tintOpacity(hovered)));
  if (s.ruleOpacity() > 0) painter->fillRect(QRectF(0, 0, 3 * d, h), withAlpha(DesignSystem::markAttention(), 1));
  const auto strokeInside = [&](const QColor& color, double width) {
    if (width <= 0 || color.alpha() == 0) return;
    QPen pen(color, width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // A pen straddles its path, so the path is moved in by half the width and the whole stroke
    // stays inside the box.
    painter->drawRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2));
  };
  strokeInside(withAlpha(s.outlineColor(), s.outlineOpacity(hovered)), s.outlineWidth() * d);
  const double underline = s.underlineOpacity(hovered);
  if (underline > 0)
    painter->fillRect(QRectF(0, h + 0.5 * d, w, 1.5 * d), withAlpha(DesignSystem::markSuggestion(), underline));
  if (s.fillOpacity() > 0) painter->fillRect(box, withAlpha(DesignSystem::markRedaction(), 1));
  if (s.fillOutlineOpacity() > 0) strokeInside(withAlpha(DesignSystem::markRedaction(), 1), 1.5 * d);

  const std::optional<QString> text = look_.labelText();
  // Only an approved mark that is not drawn outlined carries a label; in the other states the
  // page's own text remains readable through the mark.
  const bool solid = s.decision == kit::Decision::approved && !s.outlined;
  // The dashed frame marks where a placeholder is written; a box whose group's placeholder lies in
  // a larger box has none, so the one placeholder reads whole.
  if (solid && look_.placeholder && look_.showsLabel) {
    QPen dashes(DesignSystem::resolve(DesignSystem::markLabel()), d);
    dashes.setDashPattern({3, 2});
    painter->setPen(dashes);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(box.adjusted(2 * d, 2 * d, -2 * d, -2 * d));
  }
  if (solid && text && labelFits(size_, d, *text)) {
    QFont font = DesignSystem::font(DesignSystem::monoCalloutFont(), 0);
    // Font size, weight of the gaps and label height all scale with d, so the label keeps its size
    // on screen while the page is zoomed.
    font.setPointSizeF(9.5 * d);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4 * d);
    painter->setFont(font);
    painter->setPen(DesignSystem::resolve(DesignSystem::markLabel()));
    // The label starts 5 points in and is centred vertically. The width is held at 0 or more
    // because a very narrow box would make w - 6 * d negative.
    const QRectF labelRect(5 * d, (h - 12 * d) / 2, std::max(w - 6 * d, 0.0), 12 * d);
    painter->drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(*text, Qt::ElideRight, static_cast<int>(labelRect.width())));
  }
  if (look_.isSelected) {
    const QColor selection = DesignSystem::resolve(DesignSystem::markSelection());
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(selection, 2 * d));
    // The path runs 3 points outside the box with a 2 point pen, so the ring covers 2 to 4 points
    // out. The keyline after it covers 1 to 2 points out and meets the ring's inner edge.
    painter->drawRect(box.adjusted(-4 * d + d, -4 * d + d, 4 * d - d, 4 * d - d));
    painter->setPen(QPen(DesignSystem::resolve(DesignSystem::markLabel()), d));
    painter->drawRect(box.adjusted(-2 * d + d / 2, -2 * d + d / 2, 2 * d - d / 2, 2 * d - d / 2));
    // The handle centres lie on the middle of the ring. handleAt() uses the same 3 point offset,
    // so a change here has to be made there too.
    const QPointF centres[] = {{-3 * d, -3 * d}, {w + 3 * d, -3 * d}, {-3 * d, h + 3 * d}, {w + 3 * d, h + 3 * d}};
    painter->setPen(QPen(selection, 1.5 * d));
    painter->setBrush(Qt::white);
    for (const QPointF& c : centres) painter->drawRect(QRectF(c.x() - 4 * d, c.y() - 4 * d, 8 * d, 8 * d));
  }
}

// ---------------------------------------------------------------------------------------------

PageSheet::PageSheet(ViewerModel* model, int page, QGraphicsItem* parent)
    : QGraphicsObject(parent), model_(model), page_(page), size_(model->pageSize(page)) {
  setAcceptHoverEvents(true);
  setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
  setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, false);
}

QRectF PageSheet::boundingRect() const { return QRectF(QPointF(0, 0), size_); }

void PageSheet::paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/) {
  const QRectF page = boundingRect();
  if (standInDue_) {
    standInDue_ = false;
    raster_ = model_ ? model_->standIn(page_) : QImage();
    standIn_ = !raster_.isNull();
  }
  // White shows only where a raster leaves the page's pixels as they were.
  if (raster_.isNull() || !rasterCovers(*painter, page)) painter->fillRect(page, Qt::white);
  if (!raster_.isNull()) drawRaster(*painter, page);
  const double border = DesignSystem::hairline() * onePoint_;
  painter->setPen(QPen(DesignSystem::resolve(DesignSystem::rule()), border));
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(page.adjusted(-border / 2, -border / 2, border / 2, border / 2));
  // The words of a text drag while it lasts, else the page's text selection.
  const QColor words = withAlpha(DesignSystem::markSelection(), 0.25);
  if (press_ && !dragWords_.empty()) {
    for (const QRectF& r : dragWords_) painter->fillRect(r, words);
  } else if (model_ && !press_) {
    // While a button is held the stored selection is not drawn, even before the drag has reached a
    // word.
    for (const detect::Rect& line : model_->textSelectionLines(page_)) painter->fillRect(viewRect(line), words);
  }
  if (rubberBand_) {
    const double d = onePoint_;
    painter->fillRect(*rubberBand_, withAlpha(DesignSystem::markRedaction(), 0.18));
    QPen pen(DesignSystem::resolve(DesignSystem::markSelection()), 1.5 * d);
    // Qt measures dashes in pen widths. Divided by the width of 1.5, these give dashes of 4 and
    // gaps of 2 screen points.
    pen.setDashPattern({4.0 / 1.5, 2.0 / 1.5});
    painter->setPen(pen);
    painter->drawRect(rubberBand_->adjusted(0.75 * d, 0.75 * d, -0.75 * d, -0.75 * d));
  }
}

void PageSheet::setSettings(const ViewerSettings& settings) {
  if (settings_ == settings) return;
  settings_ = settings;
  if (marksLoaded_) layoutMarks();
}

// Gives the device pixels the raster covers when it can be drawn one to one, else nothing. A page
// 612 points wide at zoom 1.5 and pixel ratio 2 takes 1836 pixels: rasters 1835 to 1837 wide are
// accepted, 1834 is scaled. A turned or sheared page is never placed this way.
std::optional<QRect> PageSheet::pixelPlacement(const QPainter& painter, const QRectF& page) const {
  const QTransform& world = painter.worldTransform();
  const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
  const QRectF shown = world.mapRect(page);
  const QRectF pixels(shown.topLeft() * ratio, shown.size() * ratio);
  if (world.type() <= QTransform::TxScale && std::abs(pixels.width() - raster_.width()) < 1.5 &&
      std::abs(pixels.height() - raster_.height()) < 1.5) {
    return QRect(QPoint(static_cast<int>(std::lround(pixels.left())), static_cast<int>(std::lround(pixels.top()))),
                 raster_.size());
  }
  return std::nullopt;
}

bool PageSheet::rasterCovers(const QPainter& painter, const QRectF& page) const {
  // Only an opaque raster replaces what lies under it, and only a painter that neither blends
  // edges nor turns the page fills whole pixels, the same ones for the white and the raster.
  if (raster_.hasAlphaChannel() || painter.testRenderHint(QPainter::Antialiasing) || painter.opacity() < 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
      painter.worldTransform().type() > QTransform::TxScale) {
    return false;
  }
  const auto placed = pixelPlacement(painter, page);
  // Scaled over the page, the raster fills the very pixels the white would.
  if (!placed) return true;
  // The raster engine rounds each edge of a filled rectangle to the nearest pixel.
  const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
  const QRectF shown = painter.worldTransform().mapRect(page);
  const QRectF pixels(shown.topLeft() * ratio, shown.size() * ratio);
  // These corners are the pixels the white fill would touch. A raster one pixel smaller than the
  // page can pass pixelPlacement() and still leave a strip open, and then the white is needed.
  const QPoint from(qRound(pixels.left()), qRound(pixels.top()));
  const QPoint to(qRound(pixels.right()), qRound(pixels.bottom()));
  // QRect includes its last pixel, while `to` is one past it: edges 10 and 20 stand for pixels 10
  // to 19.
  return placed->contains(QRect(from, to - QPoint(1, 1)));
}

void PageSheet::drawRaster(QPainter& painter, const QRectF& page) const {
  // A raster drawn for the size the page has on screen goes on pixel for pixel: scaling it by a
  // factor of about one would cost a filtered pass over every pixel on every paint and blur it.
  if (const auto placed = pixelPlacement(painter, page)) {
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    painter.save();
    // With the view's transform gone and the device's pixel ratio cancelled by the scale, one
    // painter unit is one raster pixel, which is the unit of `placed`.
    painter.resetTransform();
    painter.scale(1 / ratio, 1 / ratio);
    painter.drawImage(placed->topLeft(), raster_);
    painter.restore();
    return;
  }
  // A stand-in is drawn for a moment only, often within a run of page turns: filtering it up to the
  // page's size cost more than the turn itself.
  drawScaledImage(painter, page, raster_, !standIn_);
}

// Draws the image in horizontal bands, each clipped to fewer rows than would be split over
// threads. The full image is drawn for each band with the same target and transform, so the
// sampling matches and no seams show.
void drawScaledImage(QPainter& painter, const QRectF& target, const QImage& image, bool smooth) {
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  const QTransform world = painter.worldTransform();
  const QRectF shown = world.mapRect(target);
  // Rows of the device the image lands on, in the painter's untransformed units.
  const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
  // At pixel ratio 2 a band is 32 units, which is 64 device rows. The lower limit of 1 keeps the
  // loop below moving on.
  const int band = std::max(1, static_cast<int>(std::floor(kRowsPerBand / ratio)));
  // A fractional ratio would put band edges inside a device row, and a turned page has no level
  // rows, so both are drawn in one go, as is an image no taller than one band.
  const bool banded = world.type() <= QTransform::TxScale && ratio == std::floor(ratio) && shown.height() > band;
  if (!banded) {
    painter.drawImage(target, image);
    painter.restore();
    return;
  }
  // One unit is added on each side so that pixels only partly covered at the edges are not clipped
  // away.
  const int top = static_cast<int>(std::floor(shown.top())) - 1;
  const int bottom = static_cast<int>(std::ceil(shown.bottom())) + 1;
  const int left = static_cast<int>(std::floor(shown.left())) - 1;
  const int width = static_cast<int>(std::ceil(shown.right())) + 1 - left;
  for (int y = top; y < bottom; y += band) {
    painter.save();
    painter.resetTransform();
    // The clip is set in device units and the page's transform is put back after it. The existing
    // clip is intersected, not replaced, so a partial repaint stays partial.
    painter.setClipRect(QRect(left, y, width, std::min(band, bottom - y)), Qt::IntersectClip);
    painter.setWorldTransform(world);
    painter.drawImage(target, image);
    painter.restore();
  }
  painter.restore();
}

void PageSheet::setRaster(const QImage& image) {
  // The same pixels again (a stand-in shown before it was asked for) need no new paint.
  if (!standInDue_ && (image.cacheKey() == raster_.cacheKey() ||
                       (image.constBits() == raster_.constBits() && image.size() == raster_.size() &&
                        image.format() == raster_.format() && image.bytesPerLine() == raster_.bytesPerLine())))
    return;
  const bool standIn = !image.isNull() && model_ && model_->isStandIn(page_, image);
  if (standIn && standInDue_) return;
  // A stand-in in another format than the screen's is taken from the model when first drawn.
  const bool screenFormat =
      image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
  standInDue_ = standIn && !screenFormat;
  raster_ = standInDue_ ? QImage() : image;
  standIn_ = standIn;
  update();
}

void PageSheet::showStandIn() {
  if (hasRaster() || !model_ || !model_->hasStandIn(page_)) return;
  standInDue_ = true;
  standIn_ = true;
  update();
}

void PageSheet::setScale(double zoom) {
  // At zoom 2 one screen point is 0.5 page points. The floor of 0.01 avoids a division by zero.
  const double next = 1.0 / std::max(zoom, 0.01);
  if (next == onePoint_) return;
  onePoint_ = next;
  for (auto& [id, item] : marks_) item->setLook(item->look(), onePoint_);
  // Frames have a least size in screen points, so they depend on the zoom too. The written boxes
  // do not and are not read again.
  if (marksLoaded_) layoutMarks(false);
  update();
}

void PageSheet::loadMarks() {
  if (marksLoaded_) return;
  // Set before the layout, because layoutMarks() returns at once while the marks count as not
  // loaded.
  marksLoaded_ = true;
  layoutMarks();
}

kit::PageGeometry PageSheet::geometry() const {
  // The sheet is the page at its drawn size; the viewer's layout keeps the margin between sheets.
  const kit::ViewSize page{size_.width(), size_.height()};
  return kit::PageGeometry(1.0, page, page, 0);
}

QRectF PageSheet::viewRect(const detect::Rect& r) const {
  const kit::UnitRect v = geometry().viewRect({r.x, r.y, r.width, r.height});
  return QRectF(v.x, v.y, v.width, v.height);
}

QPointF PageSheet::normalisedPoint(QPointF p) const {
  const kit::ViewPoint n = geometry().normalisedPoint({p.x(), p.y()});
  return QPointF(n.x, n.y);
}

// The two points may be any opposite corners, so a drag up or to the left gives the same rectangle
// as one down and to the right.
detect::Rect PageSheet::normalisedRect(QPointF a, QPointF b) const {
  const QRectF spanned = QRectF(a, b).normalized();
  const kit::UnitRect n = geometry().normalisedRect({spanned.x(), spanned.y(), spanned.width(), spanned.height()});
  return detect::Rect{n.x, n.y, n.width, n.height};
}

MarkItem* PageSheet::markItem(const platform::Uuid& id) const {
  const auto it = marks_.find(id);
  return it == marks_.end() ? nullptr : it->second;
}

// Looks at the mark items first, so a page still showing a mark is reported even when its finding
// is no longer in the model's list. The list then covers findings that have no mark at present.
bool PageSheet::holds(const std::optional<platform::Uuid>& id) const {
  if (!id || !model_) return false;
  if (markItem(*id) != nullptr) return true;
  const auto& findings = model_->findings(page_);
  return std::any_of(findings.begin(), findings.end(), [&](const ViewerFinding& f) { return f.detection.id() == *id; });
}

// Brings the mark items in line with the model: drops marks no longer shown, makes missing ones,
// works out looks and bounds, settles shared labels, then updates the items. shown_ points at the
// model's findings, so a change to them needs a new pass before shown_ is used again.
void PageSheet::layoutMarks(bool rereadWritten) {
  if (!model_ || !marksLoaded_) return;
  const auto selection = model_->selection();
  shown_ = visibleFindings(model_->findings(page_), selection, settings_.suggestions, settings_.showLowConfidence);
  // What an export would fill, for the approved findings' marks: read again unless only the
  // pointer moved (hovering, dragging, zooming change nothing an export writes).
  if (rereadWritten) written_ = model_->writtenBoxes(page_);
  for (auto it = marks_.begin(); it != marks_.end();) {
    const bool still = std::any_of(shown_.begin(), shown_.end(),
                                   [&](const ViewerFinding* f) { return f->detection.id() == it->first; });
    if (still) {
      ++it;
    } else {
      // Deleting a graphics item also takes it out of its parent and the scene, so erasing the map
      // entry is all that is left to do.
      delete it->second;
      it = marks_.erase(it);
    }
  }
  // Kept until all marks are gathered, because whether one shows its label depends on the boxes of
  // the others.
  struct Laid {
    const ViewerFinding* finding;
    MarkItem* item;
    MarkItem::Look look;
    detect::Rect bounds;
  };
  std::vector<Laid> laid;
  laid.reserve(shown_.size());
  for (const ViewerFinding* f : shown_) {
    const auto& id = f->detection.id();
    MarkItem* item = markItem(id);
    if (item == nullptr) {
      // The page is the parent, so the mark moves and is destroyed with it. A finding that was
      // hidden and comes back gets a new item and a new order number, above the marks already
      // there.
      item = new MarkItem(this);
      // Marks made later lie above earlier ones.
      item->setOrder(nextZ_++);
      marks_.emplace(id, item);
    }
    const bool unread = f->detection.category() == detect::PIICategory::unreadText;
    MarkItem::Look look;
    look.style = MarkStyle::make(f->detection, f->decision, settings_.outlined,
                                 unread && f->decision != kit::Decision::undecided, kit::Handling::redact);
    look.isSelected = selection && *selection == id;
    look.isHovered = hovered_ && *hovered_ == id;
    look.reasonCode = f->reasonCode;
    look.placeholder = f->placeholder;
    detect::Rect bounds = writtenRect(*f, written_);
    // During a drag the selected mark follows the pointer, while the model keeps the old box until
    // the button is released.
    if (press_ && press_->adjusting && look.isSelected) bounds = *press_->adjusting;
    laid.push_back({f, item, std::move(look), bounds});
  }
  // The boxes an export fills show their placeholders as it writes them where they overlap.
  std::vector<std::size_t> filled;
  std::vector<detect::Rect> boxes;
  std::vector<bool> placeholders;
  for (std::size_t i = 0; i < laid.size(); ++i) {
    if (laid[i].finding->decision != kit::Decision::approved) continue;
    // Maps positions in `boxes` back to `laid`. With marks 0 and 2 approved and 1 undecided,
    // filled is {0, 2}, and shared[1] belongs to laid[2].
    filled.push_back(i);
    boxes.push_back(laid[i].bounds);
    placeholders.push_back(laid[i].look.placeholder.has_value());
  }
  std::vector<bool> above(laid.size(), false);
  const auto shared = sharedLabels(boxes, placeholders);
  for (std::size_t k = 0; k < filled.size(); ++k) {
    Laid& mark = laid[filled[k]];
    mark.look.showsLabel = shared[k].showsLabel;
    // Without its placeholder the mark gets no dashed frame, and labelText() falls back to the
    // reason code.
    if (!shared[k].isPseudonym) mark.look.placeholder.reset();
    above[filled[k]] = shared[k].liesAbove;
  }
  for (std::size_t i = 0; i < laid.size(); ++i) {
    Laid& mark = laid[i];
    QRectF frame = viewRect(mark.bounds);
    // A tiny or empty box still gets 2 screen points each way, so it can be seen and clicked; at
    // zoom 0.5 that is 4 page points.
    frame.setWidth(std::max(frame.width(), 2 * onePoint_));
    frame.setHeight(std::max(frame.height(), 2 * onePoint_));
    mark.item->setFrame(frame);
    mark.item->setAbove(above[i]);
    mark.item->setLook(mark.look, onePoint_);
    mark.item->setTitle(mark.finding->detection);
  }
}

std::optional<platform::Uuid> PageSheet::markAt(QPointF p) const {
  std::optional<platform::Uuid> best;
  double bestArea = 0;
  for (const ViewerFinding* f : shown_) {
    const MarkItem* item = markItem(f->detection.id());
    if (item == nullptr) continue;
    // The margin of 4 screen points makes thin marks easier to hit. It counts only for the hit:
    // the areas compared below are those of the plain frames.
    const double grow = 4 * onePoint_;
    const QRectF frame = item->frame();
    if (!frame.adjusted(-grow, -grow, grow, grow).contains(p)) continue;
    const double area = frame.width() * frame.height();
    // The smaller frame wins; on a tie the later one, which lies above.
    if (!best || area <= bestArea) {
      best = f->detection.id();
      bestArea = area;
    }
  }
  return best;
}

// Only the selected mark has handles. Each reacts within 12 screen points, more than the 8 drawn.
// On a small mark these squares overlap, and the first corner in the list wins, so the top left
// comes before the others.
std::optional<Corner> PageSheet::handleAt(QPointF p) const {
  if (!model_) return std::nullopt;
  const auto selection = model_->selection();
  if (!selection) return std::nullopt;
  const MarkItem* item = markItem(*selection);
  if (item == nullptr) return std::nullopt;
  const QRectF f = item->frame();
  const double d = onePoint_;
  const std::pair<Corner, QPointF> corners[] = {
      {Corner::topLeft, {f.left() - 3 * d, f.top() - 3 * d}},
      {Corner::topRight, {f.right() + 3 * d, f.top() - 3 * d}},
      {Corner::bottomLeft, {f.left() - 3 * d, f.bottom() + 3 * d}},
      {Corner::bottomRight, {f.right() + 3 * d, f.bottom() + 3 * d}},
  };
  for (const auto& [corner, centre] : corners) {
    if (QRectF(centre.x() - 6 * d, centre.y() - 6 * d, 12 * d, 12 * d).contains(p)) return corner;
  }
  return std::nullopt;
}

QString PageSheet::toolTipAt(QPointF p) const {
  if (!model_) return {};
  const auto id = markAt(p);
  if (!id) return {};
  const ViewerFinding* f = model_->finding(*id);
  return f == nullptr ? QString() : markTitle(f->detection, std::nullopt);
}

// Only marks on show have an entry; other ids give an empty result. The style is made with the
// same arguments as in layoutMarks(), so the legend describes what is drawn.
PageSheet::Accessibility PageSheet::accessibility(const platform::Uuid& id) const {
  if (!model_) return {};
  for (const ViewerFinding* f : shown_) {
    if (f->detection.id() != id) continue;
    const bool unread = f->detection.category() == detect::PIICategory::unreadText;
    const MarkStyle style = MarkStyle::make(f->detection, f->decision, settings_.outlined,
                                            unread && f->decision != kit::Decision::undecided, kit::Handling::redact);
    const auto selection = model_->selection();
    return {markTitle(f->detection, std::nullopt), style.legend(), selection && *selection == id};
  }
  return {};
}

void PageSheet::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    // An ignored press leaves this item without the moves and the release that would follow, so
    // press_ is only ever set by the left button.
    event->ignore();
    return;
  }
  // Keys reach the page after any click.
  if (scene() != nullptr && !scene()->views().isEmpty()) scene()->views().front()->setFocus(Qt::MouseFocusReason);
  const QPointF p = event->pos();
  // The mark and handle under the pointer are fixed at the press. The moves and the release act on
  // them, wherever the pointer is by then.
  press_ = Press{p, p, markAt(p), handleAt(p), std::nullopt};
  clickCount_ = 1;
  event->accept();
}

// Qt sends this in place of the second press, so the press is set up here again. Its release then
// sees a count of 2 and toggles the decision; the first click has already selected the mark.
void PageSheet::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
  mousePressEvent(event);
  if (press_) clickCount_ = 2;
}

void PageSheet::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  if (!press_ || !model_) return;
  press_->current = event->pos();
  const double distance = QLineF(press_->start, press_->current).length() / onePoint_;
  // Boxes are stored as fractions of the page, so the movement is too: 61.2 points across a page
  // 612 wide is 0.1. The distance above is in screen points, so the thresholds feel the same at
  // any zoom.
  const double dx = (press_->current.x() - press_->start.x()) / std::max(size_.width(), 1.0);
  const double dy = (press_->current.y() - press_->start.y()) / std::max(size_.height(), 1.0);
  const auto selection = model_->selection();
  const ViewerFinding* selected = selection ? model_->finding(*selection) : nullptr;
  if (press_->handle && selected != nullptr) {
    // Starts from the model's box and the whole movement since the press, so repeated move events
    // don't add up. Handles come first and need no minimum distance.
    press_->adjusting = resizeRect(selected->detection.bounds(), *press_->handle, dx, dy);
  } else if (press_->mark && selection && *press_->mark == *selection) {
    // Only a mark that was already selected can be dragged, and the first 3 screen points don't
    // move it, so an unsteady click leaves the box where it is.
    if (distance >= 3 && selected != nullptr) {
      detect::Rect moved = selected->detection.bounds();
      moved.x += dx;
      moved.y += dy;
      press_->adjusting = moved;
    }
  } else if (model_->tool() == ReviewTool::markArea) {
    rubberBand_ = QRectF(press_->start, press_->current).normalized();
    update();
  } else if (model_->tool() == ReviewTool::markText) {
    dragWords_.clear();
    for (const detect::Rect& r :
         model_->wordBoxes(page_, normalisedPoint(press_->start), normalisedPoint(press_->current)))
      dragWords_.push_back(viewRect(r));
    update();
  }
  if (press_->adjusting) layoutMarks(false);
}

void PageSheet::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  if (!press_ || !model_) return;
  Press press = *press_;
  press.current = event->pos();
  // Cleared before the model is called, so layouts and paints from here on no longer use the
  // drag's box, rectangle or words. The work below uses the local copy.
  press_.reset();
  rubberBand_.reset();
  dragWords_.clear();
  update();
  const auto selection = model_->selection();
  if (press.adjusting && selection) {
    detect::Rect r = *press.adjusting;
    model_->moveBox(*selection, r);
    // The written boxes are read again here, since moving a box can change what an export fills.
    layoutMarks();
    return;
  }
  const double distance = QLineF(press.start, press.current).length() / onePoint_;
  // Less than 4 screen points counts as a click. A drag that changed a box has returned above, so
  // a short resize is not taken for one.
  if (distance < 4) {
    if (!press.mark) {
      // With the text tool a click selects the word under it; anywhere else it clears the text
      // selection. The selected finding stays: a click that missed it (one to give the page the
      // keys, say) must not leave the next key to act on nothing, or on another finding.
      const bool word =
          model_->tool() == ReviewTool::markText && model_->selectWord(page_, normalisedPoint(press.start));
      if (!word) model_->clearTextSelection();
    } else {
      if (clickCount_ >= 2) model_->toggleDecision(*press.mark);
      model_->setSelection(press.mark);
    }
    return;
  }
  // A drag from a handle or from the selected mark never starts a new mark. One that begins on an
  // unselected mark does, which allows marking inside or across existing marks. The select tool
  // does nothing here.
  if (!press.handle && (!press.mark || !selection || *press.mark != *selection)) {
    if (model_->tool() == ReviewTool::markArea) {
      model_->markArea(page_, normalisedRect(press.start, press.current));
    } else if (model_->tool() == ReviewTool::markText) {
      model_->selectText(page_, normalisedPoint(press.start), normalisedPoint(press.current));
    }
  }
}

void PageSheet::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
  setHovered(markAt(event->pos()));
  updateCursor(event->pos());
}

void PageSheet::hoverLeaveEvent(QGraphicsSceneHoverEvent* /*event*/) {
  setHovered(std::nullopt);
  setCursor(Qt::ArrowCursor);
}

// Most pointer moves stay on the same mark or on none, and returning early for them avoids a
// layout on each move.
void PageSheet::setHovered(std::optional<platform::Uuid> id) {
  if (hovered_ == id) return;
  hovered_ = id;
  if (marksLoaded_) layoutMarks(false);
}

void PageSheet::updateCursor(QPointF p) {
  // The handles win over the tool's cursor, in the same order of precedence as in
  // mouseMoveEvent(). Without a model the arrow is shown.
  if (handleAt(p)) {
    setCursor(Qt::CrossCursor);
    return;
  }
  switch (model_ ? model_->tool() : ReviewTool::select) {
    case ReviewTool::select:
      setCursor(Qt::ArrowCursor);
      break;
    case ReviewTool::markText:
      setCursor(Qt::IBeamCursor);
      break;
    case ReviewTool::markArea:
      setCursor(Qt::CrossCursor);
      break;
  }
}

bool PageSheet::onTextSelection(QPointF p) const {
  if (!model_) return false;
  const double grow = 4 * onePoint_;
  for (const detect::Rect& line : model_->textSelectionLines(page_)) {
    if (viewRect(line).adjusted(-grow, -grow, grow, grow).contains(p)) return true;
  }
  return false;
}

void PageSheet::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
  if (!model_) return;
  // Selected text wins over any mark under the pointer.
  if (onTextSelection(event->pos())) {
    QMenu menu;
    // When the model offers no menu for the text, nothing opens; the mark under the selection is
    // not tried instead.
    if (model_->fillTextSelectionMenu(menu)) menu.exec(event->screenPos());
    return;
  }
  const auto id = markAt(event->pos());
  if (!id) return;  // right-clicking empty page shows nothing
  const ViewerFinding* f = model_->finding(*id);
  if (f == nullptr) return;
  QMenu menu;
  // menu.exec() runs its own event loop, in which the model may go away or its findings may
  // change. The actions therefore hold a guarded pointer and a copy of the id, not `f`.
  QPointer<ViewerModel> model = model_;
  const platform::Uuid target = *id;
  // ---- Review commands: the review's own box menu when the model has one
  if (model_->fillMarkMenu(menu, target)) {
    menu.exec(event->screenPos());
    return;
  }
  // ---- End of review commands
  menu.addAction(tr("Redact"), [model, target] {
    if (model) model->decide(target, kit::Decision::approved);
  });
  menu.addAction(tr("Leave visible"), [model, target] {
    if (model) model->decide(target, kit::Decision::rejected);
  });
  // Deleting is offered only for boxes that carry a review detector's id; other findings can be
  // approved or rejected but not removed here.
  if (kit::ReviewDetectorIDs::isReviewBox(f->detection.detectorID())) {
    menu.addSeparator();
    menu.addAction(tr("Delete Box"), [model, target] {
      if (model) model->deleteBox(target);
    });
  }
  menu.exec(event->screenPos());
}

}  // namespace calverin::app
