#include "Tour/Views/WidgetTourStage.h"

#include "Common/Views/Design/DesignSystem.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QKeyEvent>
#include <QMainWindow>

namespace calverin::app {

namespace {

constexpr int kInset = 48;

// Cards read as alerts (title as name, text as description); anchors are not there at all.
class CardAccessible : public QAccessibleWidget {
public:
  explicit CardAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::AlertMessage) {}
};

class HiddenAccessible : public QAccessibleWidget {
public:
  explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = true;
    return s;
  }
};

QAccessibleInterface* tourAccessible(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (className == QLatin1String("calverin::app::TourCardView")) return new CardAccessible(widget);
  if (className == QLatin1String("calverin::app::TourAnchor")) return new HiddenAccessible(widget);
  return nullptr;
}

QWidget* contentOf(QWidget* window) {
  if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget()) return main->centralWidget();
  return window;
}

}  // namespace

WidgetTourStage::WidgetTourStage(Tour& tour, TourAnchors& anchors, std::function<QWidget*()> mainWindow,
                                 QObject* parent)
    : QObject(parent), tour_(tour), anchors_(anchors), mainWindow_(std::move(mainWindow)) {
  installTourAccessibility();
}

void installTourAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(tourAccessible);
    return true;
  }();
  (void)installed;
}

WidgetTourStage::~WidgetTourStage() {
  if (tour_.stage() == this) {
    tour_.stop();
    tour_.setStage(nullptr);
  }
  if (keysInstalled_ && qApp) qApp->removeEventFilter(this);
  delete card_.data();
}

bool WidgetTourStage::anchorReady(TourSpot spot) const { return anchors_.isOnScreen(spot); }

bool WidgetTourStage::anchorRegistered(TourSpot spot) const { return anchors_.anchor(spot) != nullptr; }

bool WidgetTourStage::hasSheet(const QWidget* window) {
  if (!window) return false;
  for (const QDialog* dialog : window->findChildren<QDialog*>()) {
    if (dialog->isVisible() && (dialog->isModal() || dialog->windowModality() != Qt::NonModal)) return true;
  }
  const QWidget* modal = QApplication::activeModalWidget();
  return modal && modal != window && modal->parentWidget() && modal->parentWidget()->window() == window;
}

bool WidgetTourStage::sheetAttached(std::optional<TourSpot> spot) const {
  const QWidget* window = nullptr;
  if (spot) {
    if (const TourAnchor* anchor = anchors_.anchor(*spot); anchor && anchor->window()->isVisible())
      window = anchor->window();
  }
  if (!window && mainWindow_) window = mainWindow_();
  return hasSheet(window);
}

QWidget* WidgetTourStage::keyWindow() const {
  QWidget* active = QApplication::activeWindow();
  // A dialog is not where a card goes; its parent window is.
  if (active && qobject_cast<QDialog*>(active) && active->parentWidget()) active = active->parentWidget()->window();
  if (active && active->isVisible()) return active;
  QWidget* main = mainWindow_ ? mainWindow_() : nullptr;
  return main && main->isVisible() ? main : nullptr;
}

std::pair<QRect, TourEdge> WidgetTourStage::placement(const QRect& bounds, TourEdge edge, bool inside) {
  if (!inside) return {bounds, edge};
  const int x = bounds.center().x() - 1;
  // At an anchor (edge minX) the card stands just above the bottom of the area; on a window's
  // content it hangs just below the top.
  if (edge == TourEdge::minX) return {QRect(x, bounds.bottom() - kInset, 2, 2), TourEdge::maxY};
  return {QRect(x, bounds.top() + kInset, 2, 2), TourEdge::minY};
}

TourStage::Placement WidgetTourStage::show(const TourCardRequest& asked) {
  hide();
  QWidget* positioning = nullptr;
  TourCardRequest request = asked;
  if (request.spot) {
    // Only a spot on screen: a card beside a hidden view would point at nothing.
    if (anchors_.isOnScreen(*request.spot)) positioning = anchors_.anchor(*request.spot);
  }
  Placement placement = Placement::anchor;
  if (!positioning) {
    QWidget* window = keyWindow();
    if (!window) return Placement::none;
    positioning = contentOf(window);
    placement = Placement::content;
    request.spot.reset();
    request.edge = TourEdge::minY;
    request.inside = true;
  }
  QWidget* window = positioning->window();
  if (!window || !window->isVisible()) return Placement::none;

  if (!keysInstalled_ && qApp) {
    qApp->installEventFilter(this);
    keysInstalled_ = true;
  }
  QPointer<Tour> tour(&tour_);
  card_ = new TourCardView(
      request, DesignSystem::textSizeStep(),
      [tour](int index) {
        if (tour) tour->press(index);
      },
      [tour] {
        if (tour) tour->closePressed();
      },
      window);
  positioning_ = positioning;
  window_ = window;
  edge_ = request.edge;
  inside_ = request.inside;
  window->installEventFilter(this);
  if (positioning != window) {
    positioning->installEventFilter(this);
    // The view the card points at went away (its screen was replaced): the card closes by itself.
    // Queued: the view is half destroyed when it says so, and the ring it carries must not be told.
    positioningGone_ = connect(
        positioning, &QObject::destroyed, this,
        [this, card = card_] {
          if (card && card == card_) closedByItself();
        },
        Qt::QueuedConnection);
  }
  reposition();
  if (!DesignSystem::reduceMotion()) {
    // Fades in as a popover opens; the effect goes once done, so the card draws plainly after.
    auto* effect = new QGraphicsOpacityEffect(card_);
    effect->setOpacity(0);
    card_->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", card_);
    fade->setDuration(DesignSystem::easeMedium().milliseconds());
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QPointer<TourCardView> card = card_;
    connect(fade, &QPropertyAnimation::finished, card_, [card] {
      if (card) card->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  }
  card_->show();
  card_->raise();
  window->activateWindow();
  QAccessibleEvent alert(card_.data(), QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
  return placement;
}

void WidgetTourStage::reposition() {
  if (!card_ || !positioning_ || !window_) return;
  const QRect bounds(positioning_->mapTo(window_, QPoint(0, 0)), positioning_->size());
  const auto [target, edge] = placement(bounds, edge_, inside_);
  card_->placeBeside(target, edge);
}

void WidgetTourStage::hide() {
  disconnect(positioningGone_);
  if (window_) window_->removeEventFilter(this);
  if (positioning_) positioning_->removeEventFilter(this);
  if (card_) {
    // Later: the card may be hidden from one of its own button's handlers.
    card_->hide();
    card_->deleteLater();
  }
  card_ = nullptr;
  positioning_ = nullptr;
  window_ = nullptr;
}

void WidgetTourStage::closedByItself() {
  if (!card_) return;
  hide();
  tour_.cardClosedByItself();
}

void WidgetTourStage::beep() { QApplication::beep(); }

bool WidgetTourStage::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (card_ && (watched == window_ || watched == positioning_)) {
    if (type == QEvent::Hide && !event->spontaneous() && (watched == window_ || positioning_ != window_)) {
      // The window went away with the card on it, or the view the card points at left the screen
      // (a hidden ancestor, such as a start screen replaced by a document): a card pointing at
      // nothing is closed, as a popover is when its view goes.
      closedByItself();
      return false;
    }
    if (type == QEvent::Resize || type == QEvent::Move || type == QEvent::LayoutRequest) reposition();
    return false;
  }
  if (type != QEvent::KeyPress || !watched->isWidgetType() || !card_) return false;
  auto* widget = static_cast<QWidget*>(watched);
  // The event travels up the widgets; it is judged once, where it arrives first.
  QWidget* focus = QApplication::focusWidget();
  if (focus ? widget != focus : !widget->isWindow()) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  Tour::Key which = Tour::Key::other;
  switch (key->key()) {
    case Qt::Key_Return:
      which = Tour::Key::returnKey;
      break;
    case Qt::Key_Enter:
      which = Tour::Key::enter;
      break;
    case Qt::Key_Escape:
      which = Tour::Key::escape;
      break;
    default:
      return false;
  }
  const QWidget* window = widget->window();
  // Only the window the card stands in: Return or Escape typed into another window (a dialog's
  // field, the Settings window) is that window's, and must not take or end the tour.
  if (window != window_) return false;
  Tour::KeyContext context;
  context.noModifiers =
      (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ==
      Qt::NoModifier;
  context.windowExists = window != nullptr;
  context.windowIsSheet = window && qobject_cast<const QDialog*>(window) &&
                          (window->windowModality() != Qt::NonModal || static_cast<const QDialog*>(window)->isModal());
  context.windowHasSheet = hasSheet(window);
  return tour_.handleKey(which, context);
}

}  // namespace calverin::app
