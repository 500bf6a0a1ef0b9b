/*
 * Lays a child widget over each marked host and fades an accent ring in and out on it. Attaching
 * stores a guarded pointer under the spot, so a destroyed host takes its anchor along and the spot
 * then reads as unregistered. From there the anchor runs by itself: an event filter keeps it over
 * the host, and the tour's signal drives the fade. setTour has to come before attach, or the
 * anchor listens to Tour::shared().
 */
#include "Tour/Views/TourAnchors.h"

#include "Common/Views/Design/DesignSystem.h"
#include "Tour/Model/Tour.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace calverin::app {

MarkTourSpot TourAnchors::marker() {
  // The returned callable holds a bare pointer to this registry, so it must not outlive it.
  return [this](QWidget* host, TourSpot spot) { attach(host, spot); };
}

TourAnchor::TourAnchor(QWidget* host, TourSpot spot, bool ring, Tour& tour)
    : QWidget(host), spot_(spot), ring_(ring), tour_(&tour) {
  setObjectName(QStringLiteral("tourAnchor.") + QString::fromUtf8(rawValue(spot).data()));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  host->installEventFilter(this);
  follow();
  show();
  if (!ring_) return;
  fade_ = new QVariantAnimation(this);
  fade_->setDuration(DesignSystem::easeMedium().milliseconds());
  fade_->setEasingCurve(QEasingCurve::OutCubic);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    opacity_ = value.toDouble();
    update();
  });
  // Only ringed spots follow the lit ring.
  const auto apply = [this] {
    const double target = tour_ && tour_->ringed() == spot_ ? 1.0 : 0.0;
    // A running fade may match the target only for a moment: lit and unlit again while opacity_ is
    // still 0, it has to be stopped here or it would go on to 1.
    if (target == opacity_ && fade_->state() != QAbstractAnimation::Running) return;
    fade_->stop();
    if (DesignSystem::reduceMotion()) {
      opacity_ = target;
      update();
      return;
    }
    // Starting from the current opacity avoids a jump: a fade-in cut off at 0.4 fades out from
    // 0.4.
    fade_->setStartValue(opacity_);
    fade_->setEndValue(target);
    fade_->start();
  };
  connect(&tour, &Tour::ringedChanged, this, apply);
  apply();
}

void TourAnchor::follow() {
  if (QWidget* host = parentWidget()) setGeometry(host->rect());
  raise();
}

bool TourAnchor::eventFilter(QObject* watched, QEvent* event) {
  // A child added later stacks above the anchor, so it is raised again to keep the ring uncovered.
  if (watched == parentWidget() &&
      (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded || event->type() == QEvent::Show)) {
    follow();
  }
  return QWidget::eventFilter(watched, event);
}

void TourAnchor::paintEvent(QPaintEvent* /*event*/) {
  if (opacity_ <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(opacity_);
  QPen pen(palette().color(QPalette::Highlight), 2);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Stroked inside the border: the stroke's centre line sits one point in.
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

TourAnchors& TourAnchors::shared() {
  static TourAnchors anchors;
  return anchors;
}

TourAnchor* TourAnchors::attach(QWidget* host, TourSpot spot, bool ring) {
  if (!host) return nullptr;
  auto* anchor = new TourAnchor(host, spot, ring, tour_ ? *tour_ : Tour::shared());
  anchors_[spot] = anchor;
  return anchor;
}

TourAnchor* TourAnchors::anchor(TourSpot spot) const {
  const auto it = anchors_.find(spot);
  return it == anchors_.end() ? nullptr : it->second.data();
}

bool TourAnchors::isOnScreen(TourSpot spot) const {
  const TourAnchor* view = anchor(spot);
  // isVisible() is false when the view or any ancestor is hidden, or its window is not shown.
  return view && view->window() && view->window()->isVisible() && view->isVisible();
}

}  // namespace calverin::app
