/*
 * Builds one tour card from a request and keeps it pointing at its target. The constructor lays
 * out the contents once, with a margin around the body in which the arrow is painted, and reports
 * clicks through the two callbacks. placeBeside then works out the position, the arrow's side and
 * its offset, and paintEvent draws bubble and arrow from these. The card must therefore be placed
 * before its arrow means anything, and placed again whenever the target or the parent moves or
 * changes size.
 */
#include "Tour/Views/TourCardView.h"

#include "Common/Views/Design/Brand.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Tour/Views/WidgetTourStage.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace calverin::app {

namespace {

constexpr int kDot = 6;
constexpr int kDotGap = 4;

}  // namespace

// A count below 1 becomes 1, so there is at least one dot and the width stays positive. The step
// is not limited: 0 leaves the dots unfilled, and a step above the count fills them all.
TourDots::TourDots(int step, int count, QWidget* parent) : QWidget(parent), step_(step), count_(std::max(1, count)) {
  setAccessibleName(label(step_, count_));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString TourDots::label(int step, int count) {
  return QCoreApplication::translate("Tour", "Step %1 of %2", "Where a tour card is in its chapter")
      .arg(step)
      .arg(count);
}

// There is one gap fewer than there are dots: five dots take 5 * 6 + 4 * 4 = 46 by 6.
QSize TourDots::sizeHint() const { return {count_ * kDot + (count_ - 1) * kDotGap, kDot}; }

void TourDots::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const int top = (height() - kDot) / 2;
  for (int i = 1; i <= count_; ++i) {
    painter.setBrush(DesignSystem::resolve(i <= step_ ? DesignSystem::inkSecondary() : DesignSystem::rule()));
    painter.drawEllipse(QRectF((i - 1) * (kDot + kDotGap), top, kDot, kDot));
  }
}

// The request is copied because painting and the announcement read it after construction. Either
// callback may be empty; its buttons then do nothing.
TourCardView::TourCardView(const TourCardRequest& request, int textSizeStep, std::function<void(int)> pressed,
                           std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), request_(request) {
  // Called here as well as by the stage, so that a card built without a stage is also announced as
  // an alert. Repeated calls have no further effect.
  installTourAccessibility();
  setObjectName(QStringLiteral("tourCard"));
  // The margin and the rounded corners stay unpainted outside the outline, so the window shows
  // through there.
  setAttribute(Qt::WA_TranslucentBackground);
  setAccessibleName(request.card.title);
  setAccessibleDescription(request.card.text);
  auto* outer = new QVBoxLayout(this);
  // The margin is the same on all four sides, so the arrow can change sides without a new layout.
  // With the fixed body the card is 320 + 2 * 8 = 336 wide.
  outer->setContentsMargins(arrowSize, arrowSize, arrowSize, arrowSize);
  outer->setSizeConstraint(QLayout::SetFixedSize);
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("tourCardBody"));
  body_->setFixedWidth(cardWidth);
  outer->addWidget(body_);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(0);
  // The mark takes precedence: a hero card ignores a header in the request. With neither, the
  // stretch below still holds the close button at the right.
  if (request.card.hero) {
    auto* mark = new CalverinMark(36, body_);
    mark->setAccessibleName(QStringLiteral("Calverin"));
    auto* markColumn = new QVBoxLayout;
    markColumn->setContentsMargins(0, 0, 0, 4);
    markColumn->addWidget(mark);
    header->addLayout(markColumn);
  } else if (request.header) {
    auto* chapter = inkLabel(*request.header, DesignSystem::subheadlineSemiboldFont(), DesignSystem::inkSecondary(),
                             body_, LabelLook::singleLine, textSizeStep);
    chapter->setObjectName(QStringLiteral("tourHeader"));
    header->addWidget(chapter, 0, Qt::AlignVCenter);
  }
  header->addStretch(1);
  header->addSpacing(12);
  close_ = new QPushButton(QString::fromUtf8("\u2715"), body_);
  close_->setObjectName(QStringLiteral("tourClose"));
  close_->setFlat(true);
  // Reachable with Tab, but a click leaves the keyboard focus where it was.
  close_->setFocusPolicy(Qt::TabFocus);
  close_->setFont(DesignSystem::font(DesignSystem::subheadlineSemiboldFont(), textSizeStep));
  QPalette closePalette = close_->palette();
  closePalette.setColor(QPalette::ButtonText, DesignSystem::resolve(DesignSystem::inkTertiary()));
  close_->setPalette(closePalette);
  close_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px; }"));
  const QString endTour = QCoreApplication::translate("Tour", "End the tour", "The close button on a tour card");
  close_->setToolTip(endTour);
  close_->setAccessibleName(endTour);
  connect(close_, &QPushButton::clicked, this, [onClose] {
    if (onClose) onClose();
  });
  header->addWidget(close_, 0, Qt::AlignTop);
  column->addLayout(header);

  const FontToken titleFont = request.card.hero ? DesignSystem::titleFont() : DesignSystem::bodySemiboldFont();
  auto* title = inkLabel(request.card.title, titleFont, DesignSystem::ink(), body_, LabelLook::wrapped, textSizeStep);
  title->setObjectName(QStringLiteral("tourTitle"));
  title->setAccessibleName(request.card.title);
  column->addWidget(title);
  auto* body = inkLabel(request.card.text, DesignSystem::bodyFont(), DesignSystem::inkSecondary(), body_,
                        LabelLook::wrapped, textSizeStep);
  body->setObjectName(QStringLiteral("tourText"));
  column->addWidget(body);
  if (request.hint) {
    auto* hint = inkLabel(*request.hint, DesignSystem::calloutFont(), DesignSystem::ink(), body_, LabelLook::wrapped,
                          textSizeStep);
    hint->setObjectName(QStringLiteral("tourHint"));
    column->addWidget(hint);
  }

  column->addSpacing(4);
  // Small controls below the larger text sizes, regular ones from there on.
  const QFont buttonFont =
      DesignSystem::font(textSizeStep < 1 ? DesignSystem::calloutFont() : DesignSystem::bodyFont(), textSizeStep);
  TourDots* dots = nullptr;
  if (request.position) {
    dots = new TourDots(request.position->first, request.position->second, body_);
    dots->setObjectName(QStringLiteral("tourDots"));
  }
  for (int i = 0; i < static_cast<int>(request.buttons.size()); ++i) {
    auto* button = new QPushButton(request.buttons[static_cast<std::size_t>(i)], body_);
    button->setObjectName(QStringLiteral("tourButton%1").arg(i));
    button->setFont(buttonFont);
    button->setFocusPolicy(Qt::TabFocus);
    // Inside a dialog a push button is auto-default unless told otherwise and would become the
    // default on gaining focus; this leaves the choice to setDefault.
    button->setAutoDefault(false);
    const bool prominent = request.hasDefault && i + 1 == static_cast<int>(request.buttons.size());
    button->setDefault(prominent);
    if (prominent) {
      // The colours are written into the style sheet as text, so this button keeps them if the
      // palette changes while the card is open.
      const QColor accent = palette().color(QPalette::Highlight);
      const QColor onAccent = palette().color(QPalette::HighlightedText);
      button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 5px; "
                                           "padding: 3px 12px; }")
                                .arg(accent.name(), onAccent.name()));
    }
    // Measured after the font and style sheet are set, since both change the hint. The minimum
    // stops the layout from squeezing the title.
    button->setMinimumWidth(button->sizeHint().width());
    connect(button, &QPushButton::clicked, this, [pressed, i] {
      if (pressed) pressed(i);
    });
    buttons_.push_back(button);
  }
  // One row of dots and buttons when it fits the card; at large text sizes the buttons wrap onto
  // rows of their own, right-aligned, rather than being cut.
  const int available = cardWidth - 32;
  // Starting with one empty row gives the dots a place even when the card has no buttons.
  std::vector<std::vector<QPushButton*>> rows(1);
  int used = dots ? dots->sizeHint().width() + 12 + 8 : 12;
  for (QPushButton* button : buttons_) {
    const int width = button->sizeHint().width();
    // Of the 320 wide body, 288 remain between the margins. Five dots start the row at 46 + 20 =
    // 66; a button of 90 brings it to 156, and one of 120 still fits at 156 + 8 + 120 = 284, while
    // one of 130 would need 294 and wraps. The check for an empty row keeps a button that is too
    // wide by itself from leaving a blank row before it.
    if (!rows.back().empty() && used + 8 + width > available) {
      rows.emplace_back();
      used = 0;
    }
    used += (rows.back().empty() ? 0 : 8) + width;
    rows.back().push_back(button);
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    if (r == 0 && dots) row->addWidget(dots, 0, Qt::AlignVCenter);
    row->addStretch(1);
    for (QPushButton* button : rows[r]) row->addWidget(button, 0, Qt::AlignVCenter);
    column->addLayout(row);
  }
  adjustSize();
}

QPushButton* TourCardView::button(int index) const {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) return nullptr;
  return buttons_[static_cast<std::size_t>(index)];
}

QString TourCardView::announcement() const { return request_.card.title + QStringLiteral(". ") + request_.card.text; }

void TourCardView::placeBeside(const QRect& target, TourEdge edge) {
  adjustSize();
  const QSize size = sizeHint().expandedTo(this->size());
  // Without a parent the area is the card's own size, so the limits below put it at (0, 0).
  const QRect area = parentWidget() ? parentWidget()->rect() : QRect(QPoint(0, 0), size);
  QPoint at;
  switch (edge) {
    // QRect::bottom() is the last row inside the rectangle: for a target at y 100 with height 20
    // it is 119, so the card starts at 120. The arrow's tip touches the target there, and the body
    // begins arrowSize further down.
    case TourEdge::minY:
      at = {target.center().x() - size.width() / 2, target.bottom() + 1};
      break;
    case TourEdge::maxY:
      at = {target.center().x() - size.width() / 2, target.top() - size.height()};
      break;
    case TourEdge::maxX:
      at = {target.right() + 1, target.center().y() - size.height() / 2};
      break;
    case TourEdge::minX:
      at = {target.left() - size.width(), target.center().y() - size.height() / 2};
      break;
  }
  // Kept wholly inside the window, even where that means standing over part of the target.
  at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
  // When the card is taller than the parent, the upper limit would fall below the lower one, which
  // std::clamp does not allow. The inner max prevents that and pins the card to the top edge.
  at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
  const bool horizontal = edge == TourEdge::minY || edge == TourEdge::maxY;
  // Measured after the card was moved inside the window, so the arrow still finds the target. With
  // a card 336 wide and a target centred at x 50, the wanted left edge of -118 becomes 0 and the
  // arrow sits at 50. A centre at 10 gives 24, the least distance kept from either end.
  const int towards = horizontal ? target.center().x() - at.x() : target.center().y() - at.y();
  const int length = horizontal ? size.width() : size.height();
  const int arrowAt = std::clamp(towards, arrowSize * 3, std::max(arrowSize * 3, length - arrowSize * 3));
  // The window asks again on every layout pass; raising repaints the card, so only when something moved
  // or another widget was put over it.
  const QRect geometry(at, size);
  if (geometry == this->geometry() && edge == arrowEdge_ && arrowAt == arrowAt_ && isTopSibling()) return;
  arrowEdge_ = edge;
  arrowAt_ = arrowAt;
  setGeometry(geometry);
  raise();
  // Needed when only the arrow changed: setGeometry with the same rectangle does not repaint.
  update();
}

// Children are kept in stacking order with the topmost last, so the first widget met from the back
// decides. Children that are not widgets are skipped; hidden siblings still count.
bool TourCardView::isTopSibling() const {
  const QWidget* parent = parentWidget();
  if (parent == nullptr) return true;
  const QObjectList& siblings = parent->children();
  for (auto it = siblings.crbegin(); it != siblings.crend(); ++it) {
    if ((*it)->isWidgetType()) return *it == this;
  }
  return true;
}

void TourCardView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(arrowSize, arrowSize, -arrowSize, -arrowSize);
  QPainterPath path;
  path.addRoundedRect(box, 10, 10);
  QPainterPath arrow;
  const double a = arrowSize;
  const double along = arrowAt_;
  // Each arrow is a triangle whose base lies one unit inside the box, so that the two shapes
  // overlap and merge without a line between them. For minY with the arrow at 168, the base runs
  // from (160, 9) to (176, 9) and the tip is at (168, 0), the card's outer edge.
  switch (arrowEdge_) {
    case TourEdge::minY:  // the card is below its target: the arrow points up
      arrow.moveTo(along - a, box.top() + 1);
      arrow.lineTo(along, box.top() - a);
      arrow.lineTo(along + a, box.top() + 1);
      break;
    case TourEdge::maxY:
      arrow.moveTo(along - a, box.bottom() - 1);
      arrow.lineTo(along, box.bottom() + a);
      arrow.lineTo(along + a, box.bottom() - 1);
      break;
    case TourEdge::maxX:  // the card is right of its target: the arrow points left
      arrow.moveTo(box.left() + 1, along - a);
      arrow.lineTo(box.left() - a, along);
      arrow.lineTo(box.left() + 1, along + a);
      break;
    case TourEdge::minX:
      arrow.moveTo(box.right() - 1, along - a);
      arrow.lineTo(box.right() + a, along);
      arrow.lineTo(box.right() - 1, along + a);
      break;
  }
  arrow.closeSubpath();
  // A card placed inside the window's content without a spot has nothing to point at and is drawn
  // as a plain bubble.
  if (!request_.inside || request_.spot) path = path.united(arrow);
  painter.setPen(QPen(DesignSystem::resolve(DesignSystem::rule()), 1));
  painter.setBrush(DesignSystem::resolve(DesignSystem::surface()));
  painter.drawPath(path);
}

}  // namespace calverin::app
