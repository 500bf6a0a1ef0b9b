#pragma once
// Which way a text runs on the page, in quarter turns clockwise from upright: 0 reads left to
// right, 1 top to bottom, 2 upside down (right to left), 3 bottom to top. Lines, reading order and
// line boxes are worked out in the text's own reading frame, where it stands upright, and the
// boxes found there are turned back onto the page.
#include <calverin/detect/Models/Rect.h>

namespace calverin::detect::TextDirection {

// 0 to 3 for any whole number of quarter turns.
constexpr int normalised(int quarterTurns) noexcept { return ((quarterTurns % 4) + 4) % 4; }

// A page box (unit square, origin top left, y downwards) in the frame where text turned by
// `quarterTurns` stands upright: the page turned back by that much, still the unit square.
Rect toReading(const Rect& pageBox, int quarterTurns) noexcept;
// The inverse of toReading.
Rect fromReading(const Rect& readingBox, int quarterTurns) noexcept;

// The same two for a box in pixels on an image of `width` × `height` pixels: the reading frame is
// the image turned back, `height` × `width` pixels for an odd number of turns.
Rect toReadingPixels(const Rect& imageBox, int quarterTurns, double width, double height) noexcept;
Rect fromReadingPixels(const Rect& readingBox, int quarterTurns, double width, double height) noexcept;

}  // namespace calverin::detect::TextDirection
