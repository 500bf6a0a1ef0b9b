#pragma once
// The tour's stage in the app's widgets: cards are raised children of the anchor's window (a
// separate window could not be placed on every desktop, and a popup would grab input), keys come
// through an application event filter, and a window closing with a card on it counts as the card
// closing by itself.
#include "Tour/Model/Tour.h"
#include "Tour/Model/TourStage.h"
#include "Tour/Views/TourAnchors.h"
#include "Tour/Views/TourCardView.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace calverin::app {

class WidgetTourStage : public QObject, public TourStage {
  Q_OBJECT
public:
  // `mainWindow`: the window used when no window is active (the review window).
  WidgetTourStage(Tour& tour, TourAnchors& anchors, std::function<QWidget*()> mainWindow, QObject* parent = nullptr);
  ~WidgetTourStage() override;

  bool anchorReady(TourSpot spot) const override;
  bool anchorRegistered(TourSpot spot) const override;
  bool sheetAttached(std::optional<TourSpot> spot) const override;
  Placement show(const TourCardRequest& request) override;
  void hide() override;
  void beep() override;

  TourCardView* card() const { return card_.data(); }
  // A visible window-modal or application-modal dialog over `window`.
  static bool hasSheet(const QWidget* window);
  // Where a card stands in its window for a positioning rectangle: the target and the edge.
  static std::pair<QRect, TourEdge> placement(const QRect& bounds, TourEdge edge, bool inside);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* keyWindow() const;
  void reposition();
  void closedByItself();

  Tour& tour_;
  TourAnchors& anchors_;
  std::function<QWidget*()> mainWindow_;
  QPointer<TourCardView> card_;
  QPointer<QWidget> positioning_;  // the anchor or the content the card stands by
  QPointer<QWidget> window_;
  QMetaObject::Connection positioningGone_;  // the positioning view's end, while the card stands by it
  TourEdge edge_ = TourEdge::minY;
  bool inside_ = false;
  bool keysInstalled_ = false;
};

// Cards read as alerts and anchors are hidden from screen readers; installed once per process.
void installTourAccessibility();

}  // namespace calverin::app
