#pragma once
// One tour card: the chapter header (or the app mark on hero cards) with a close button, the
// title, the text, the hint, and a bottom row of step dots and buttons. Drawn as a raised child of
// a window with an arrow towards what it points at.
#include "Tour/Model/TourTypes.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace calverin::app {

// The filled circles that say where a card stands in its chapter.
class TourDots : public QWidget {
  Q_OBJECT
public:
  TourDots(int step, int count, QWidget* parent = nullptr);
  int step() const { return step_; }
  int count() const { return count_; }
  QSize sizeHint() const override;
  static QString label(int step, int count);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int step_;
  int count_;
};

class TourCardView : public QWidget {
  Q_OBJECT
public:
  static constexpr int cardWidth = 320;
  static constexpr int arrowSize = 8;

  // `textSizeStep`: the per-user text size; `pressed(i)` runs for button i, `onClose` for the close button.
  TourCardView(const TourCardRequest& request, int textSizeStep, std::function<void(int)> pressed,
               std::function<void()> onClose, QWidget* parent = nullptr);

  const TourCardRequest& request() const { return request_; }
  QPushButton* button(int index) const;
  QPushButton* closeButton() const { return close_; }
  // The announcement: title, a full stop and a space, then the text.
  QString announcement() const;

  // Places the card on `edge` of `target` (in the parent's coordinates), inside the parent.
  void placeBeside(const QRect& target, TourEdge edge);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TourCardRequest request_;
  QWidget* body_ = nullptr;
  QPushButton* close_ = nullptr;
  std::vector<QPushButton*> buttons_;
  // Whether no sibling widget stands over the card.
  bool isTopSibling() const;

  TourEdge arrowEdge_ = TourEdge::minY;  // the side the card opened on, relative to its target
  int arrowAt_ = 0;                      // along the card's edge, in its coordinates
};

}  // namespace calverin::app
