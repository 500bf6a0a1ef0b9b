#pragma once
// One recognised text line with its place, for callers that only need text and position.
// Identified by its id; it has no equality of its own.
#include <calverin/detect/Models/Rect.h>
#include <calverin/platform/Uuid.h>

#include <string>
#include <utility>

namespace calverin::detect {

struct OCRTextRegion {
  OCRTextRegion(platform::Uuid id, std::string text, Rect bounds) : id(id), text(std::move(text)), bounds(bounds) {}

  platform::Uuid id;
  std::string text;
  Rect bounds;
};

}  // namespace calverin::detect
