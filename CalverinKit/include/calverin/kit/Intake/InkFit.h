#pragma once
// The ink of a page image: moves the top and bottom of a box onto the ink of the text line it
// sits on, never changing its horizontal extent.
#include <cstdint>
#include <optional>
#include <vector>

#include <calverin/detect/Models/Rect.h>
#include <calverin/platform/Image.h>

namespace calverin::kit {

struct InkFit {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint8_t> luminance;  // width × height grey values, top row first

  struct Ink {
    double minY = 0;
    double maxY = 0;
  };
  struct Row {
    detect::Rect bounds;
    std::optional<Ink> ink;
  };

  // Nothing for an image without pixels.
  static std::optional<InkFit> measure(const platform::Image& image);
  std::vector<Row> rows(const std::vector<detect::Rect>& boxes) const;
  detect::Rect fit(const detect::Rect& box, const std::vector<Row>& rows) const;
  // Widens a box sideways over the ink of a glyph that its left or right edge cuts through, by
  // at most the box's own height on each side; top and bottom stay. Recognisers' character boxes
  // can fall short of the last or first glyph of a word, and half a digit left beside a fill is
  // still a readable digit.
  detect::Rect coveringCutGlyphs(const detect::Rect& box) const;
  // Widens the box of a read word over whole glyphs the recogniser left outside it: while the box
  // holds fewer runs of ink than the word has characters, the next run beside it is taken in, on
  // the right first, never past the neighbouring words (`leftLimit`, `rightLimit`, as fractions of
  // the width) nor by more than the box's height on a side. Touching glyphs count as one run, so a
  // box may take in ink up to its neighbour: covering too much is the safe side.
  detect::Rect coveringUncountedGlyphs(const detect::Rect& box, std::int64_t characters, double leftLimit,
                                       double rightLimit) const;

  // Ink in the rows of `box` that no word holds and that stands apart from the box by at least half
  // its height, within `reach` (a fraction of the width) of either side: on each side the nearest
  // such run of inked columns, as a box over the box's rows. Ink closer to the box is taken for a
  // glyph of its own text and not given.
  std::vector<detect::Rect> strayBeside(const detect::Rect& box, const std::vector<detect::Rect>& words,
                                        double reach) const;

  // Whether a pixel of row `y` between columns `from` and `to` (exclusive) is ink.
  bool inkedRow(std::int64_t y, std::int64_t from, std::int64_t to) const;

private:
  std::optional<Ink> inkOf(const detect::Rect& line) const;
};

}  // namespace calverin::kit
