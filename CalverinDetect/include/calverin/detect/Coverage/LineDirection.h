#pragma once
// Which way a line of glyphs runs, told from its glyph boxes alone, and whether the ink of a line
// that could not be read looks like text at all (or like a signature, a logo or a rule).
#include <optional>
#include <vector>

#include <calverin/detect/Models/Rect.h>

namespace calverin::detect {

class LineDirection {
public:
  LineDirection() = delete;

  // The direction, degrees anticlockwise from left to right in (−90, 90], along which the centres
  // of the glyph boxes fall into the fullest rows; boxes in any one frame (pixels, or units whose
  // sides are in proportion). Absent for fewer than three boxes. Whether the text reads that way
  // or the opposite way is for a reading to tell.
  static std::optional<double> angleOf(const std::vector<Rect>& glyphs);

  struct Glyph {
    Rect box;
    double ink = 0;  // the share of the box's pixels that are ink
  };
  // Text: at least three glyphs of letter size and shape (like heights, not long strokes, neither
  // hairline nor solid), and at least half of the glyphs so. A rule (one long stroke), a signature
  // (a few long joined strokes) and a logo (a solid mark) are not.
  static bool looksLikeText(const std::vector<Glyph>& glyphs);
};

}  // namespace calverin::detect
