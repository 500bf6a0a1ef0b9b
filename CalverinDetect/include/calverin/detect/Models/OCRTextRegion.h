#pragma once
// One recognised text line with its place, for callers that only need text and position.
// Identified by its id; it has no equality of its own.
#include <calverin/detect/Models/Rect.h>
#include <calverin/platform/Uuid.h>

#include <string>
#include <utility>

namespace calverin::detect {

struct OCRTextRegion {
  OCRTextRegion(platform::Uuid id, std::string text, Rect bounds, int quarterTurns = 0)
      : id(id), text(std::move(text)), bounds(bounds), quarterTurns(quarterTurns) {}

  platform::Uuid id;
  std::string text;
  Rect bounds;
  // Which way the text runs on the page (TextDirection): 0 upright.
  int quarterTurns = 0;
  // Text read along a slant (a picture set askew): the slant in degrees anticlockwise from left to
  // right, and `bounds` the upright box that holds the slanted word. 0 for straight text.
  double slant = 0;
};

}  // namespace calverin::detect
