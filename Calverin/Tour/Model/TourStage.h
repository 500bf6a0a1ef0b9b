#pragma once
// What the tour needs of the screen: the anchors the app's views registered, whether a sheet
// covers a window, and a place to draw one card. The widgets supply it; tests use a fake.
#include "Tour/Model/TourTypes.h"

#include <optional>

namespace calverin::app {

class TourStage {
public:
  enum class Placement { none, anchor, content };

  virtual ~TourStage() = default;
  // A view is registered for `spot`, is in a window that is visible, and neither it nor any of
  // its ancestors is hidden.
  virtual bool anchorReady(TourSpot spot) const = 0;
  // A view is still registered for `spot`; no visibility test.
  virtual bool anchorRegistered(TourSpot spot) const = 0;
  // The window of the spot's view (the main window when there is none, or the view has left its
  // window) has a window-modal dialog open over it.
  virtual bool sheetAttached(std::optional<TourSpot> spot) const = 0;
  // Draws the card beside (or inside) the spot's view when it is in a window, otherwise near the
  // top of the key window's content; none when there is no window at all. Replaces any card.
  virtual Placement show(const TourCardRequest& request) = 0;
  // Removes the card; the tour is not told of it as a card that closed by itself.
  virtual void hide() = 0;
  virtual void beep() = 0;
};

}  // namespace calverin::app
