/*
 * Each repaint takes one of two routes: the base class paints the whole bar while it is pressed,
 * hovered or not opaque, and otherwise the kept picture is copied and the moving parts are drawn
 * over it. The picture is rebuilt when its key changes. The mouse handlers only track the press
 * that forces the first route.
 */
#include "Common/Views/Design/SteadyScrollBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

namespace calverin::app {

namespace {
const QStyle::SubControls kSlider = QStyle::SC_ScrollBarSlider;
const QStyle::SubControls kButtons = QStyle::SC_ScrollBarAddLine | QStyle::SC_ScrollBarSubLine;
}  // namespace

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

// The slider's position is left out on purpose: in a range of 0 to 1000, positions 10 and 500
// share one picture, and only reaching an end makes a new one.
SteadyScrollBar::Key SteadyScrollBar::keyFor(const QStyleOptionSlider& option) const {
  Key key;
  key.size = option.rect.size();
  key.ratio = devicePixelRatioF();
  key.state = static_cast<int>(option.state);
  key.palette = option.palette.cacheKey();
  key.direction = static_cast<int>(option.direction);
  key.atMinimum = option.sliderPosition <= option.minimum;
  key.atMaximum = option.sliderPosition >= option.maximum;
  key.noRange = option.minimum == option.maximum;
  key.style = style();
  return key;
}

void SteadyScrollBar::paintEvent(QPaintEvent* event) {
  lastUsedPicture_ = false;
  // A pressed or hovered part is drawn from state only the base class knows: it paints those.
  if (pressed_ || isSliderDown() || underMouse()) {
    QScrollBar::paintEvent(event);
    return;
  }
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.subControls = QStyle::SC_All;
  option.activeSubControls = QStyle::SC_None;
  const Key key = keyFor(option);
  // The key is kept even when the picture proves unusable, so the same look is not rendered and
  // scanned again on each repaint.
  if (picture_.isNull() || !(key == key_)) {
    key_ = key;
    const qreal ratio = key.ratio;
    QImage picture((QSizeF(key.size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    // Pixels the style leaves unpainted keep alpha 0, which the scan below detects.
    picture.fill(Qt::transparent);
    {
      // The inner scope ends this painter before the pixels are read.
      QPainter painter(&picture);
      QStyleOptionSlider rest = option;
      rest.subControls &= ~(kSlider | kButtons);
      style()->drawComplexControl(QStyle::CC_ScrollBar, &rest, &painter, this);
    }
    // Only an opaque picture lands on the screen exactly as drawing it there would.
    usable_ = !picture.isNull();
    for (int y = 0; usable_ && y < picture.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
      for (int x = 0; x < picture.width(); ++x) {
        if (qAlpha(row[x]) != 255) {
          usable_ = false;
          break;
        }
      }
    }
    // Without an alpha channel the copy needs no blending.
    picture_ = usable_ ? picture.convertToFormat(QImage::Format_RGB32) : picture;
  }
  if (!usable_) {
    QScrollBar::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), picture_);
  // The style draws the slider over the groove and the arrow buttons over both: the same order here.
  for (const QStyle::SubControls part : {kSlider, kButtons}) {
    QStyleOptionSlider layer = option;
    layer.subControls = part;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &layer, &painter, this);
  }
  lastUsedPicture_ = true;
}

void SteadyScrollBar::mousePressEvent(QMouseEvent* event) {
  pressed_ = true;
  QScrollBar::mousePressEvent(event);
}

// Cleared after the base class has handled the release; update() then repaints the bar without its
// pressed look.
void SteadyScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  QScrollBar::mouseReleaseEvent(event);
  pressed_ = false;
  update();
}

}  // namespace calverin::app
