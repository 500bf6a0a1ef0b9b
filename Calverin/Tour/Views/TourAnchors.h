#pragma once
// Views mark themselves as places a tour card can point at: each gets an invisible child that
// covers it, registers under its spot (the last registered wins) and draws the accent ring while
// the tour lights that spot. The child takes no mouse events and is hidden from assistive tools.
#include "Tour/Model/TourTypes.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QVariantAnimation;

namespace calverin::app {

class Tour;

class TourAnchor : public QWidget {
  Q_OBJECT
public:
  TourAnchor(QWidget* host, TourSpot spot, bool ring, Tour& tour);
  TourSpot spot() const { return spot_; }
  bool hasRing() const { return ring_; }
  QWidget* host() const { return parentWidget(); }
  // 0 (no ring) to 1 (ring fully shown).
  double ringOpacity() const { return opacity_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void follow();

  TourSpot spot_;
  bool ring_;
  QPointer<Tour> tour_;
  double opacity_ = 0;
  QVariantAnimation* fade_ = nullptr;
};

class TourAnchors {
public:
  // The windows mark their places through this (they stand below the tour).
  MarkTourSpot marker();
  static TourAnchors& shared();
  // Makes `host` the spot's place; `ring`: a small control that may show the accent ring.
  TourAnchor* attach(QWidget* host, TourSpot spot, bool ring);
  TourAnchor* attach(QWidget* host, TourSpot spot) { return attach(host, spot, spotHasRing(spot)); }
  // The registered anchor, or none when it was never registered or has gone.
  TourAnchor* anchor(TourSpot spot) const;
  // Registered, in a visible window, and neither it nor an ancestor hidden.
  bool isOnScreen(TourSpot spot) const;

  void setTour(Tour* tour) { tour_ = tour; }

private:
  std::map<TourSpot, QPointer<TourAnchor>> anchors_;
  Tour* tour_ = nullptr;
};

}  // namespace calverin::app
