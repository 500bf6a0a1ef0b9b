#pragma once
// The records of the guided tour: the places a card can point at, a card and its buttons, one
// step and one chapter, and what the screen is asked to draw.
#include "Common/Model/TourSpots.h"

#include <QString>

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace calverin::app {

class Tour;

std::string_view rawValue(TourSpot spot) noexcept;
std::optional<TourSpot> tourSpotFromRaw(std::string_view raw) noexcept;
// Small controls carry a ring; large areas do not.
bool spotHasRing(TourSpot spot) noexcept;
const std::vector<TourSpot>& allTourSpots();

// Which side of the anchor the card stands on, in the anchor's own coordinates.
enum class TourEdge { minX = 0, minY = 1, maxX = 2, maxY = 3 };

struct TourCard {
  QString title;
  QString text;
  bool hero = false;  // the app mark and a larger title instead of the chapter header
};

struct TourButton {
  QString title;
  std::function<void()> action;
};

struct TourWait {
  QString hint;                     // what the user must do to go on
  std::function<bool()> condition;  // the step ends by itself once this holds
};

struct TourStep {
  // Gets the app ready; calls `done` once with false to end the tour. `done` may be called at
  // once or later; the tour ignores it when the step has been left meanwhile.
  using Prepare = std::function<void(Tour& tour, std::function<void(bool)> done)>;

  std::optional<TourSpot> spot;  // none: the card sits on the window's content
  TourEdge edge = TourEdge::minY;
  bool inside = false;
  std::function<TourCard()> card;  // evaluated when the step is shown
  Prepare prepare;                 // none: ready at once
  std::optional<TourWait> waitsFor;
  bool counted = true;
};

struct TourChapter {
  QString title;
  std::vector<TourStep> steps;
};

// One card as the screen draws it.
struct TourCardRequest {
  TourCard card;
  std::optional<TourSpot> spot;  // the anchor to stand beside; none: the key window's content
  TourEdge edge = TourEdge::minY;
  bool inside = false;
  std::optional<QString> header;
  std::optional<std::pair<int, int>> position;  // (step, count) among the chapter's counted steps
  std::optional<QString> hint;
  std::vector<QString> buttons;  // titles, in display order
  bool hasDefault = false;       // the last button is the default (no hint)
};

}  // namespace calverin::app
