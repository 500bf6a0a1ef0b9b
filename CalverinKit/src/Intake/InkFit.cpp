/*
 * Fits text boxes to the ink drawn on a page image. A measured page is kept as 8-bit luminance,
 * while boxes come and go as fractions of the page, with y growing downwards from row 0. rows()
 * groups boxes into text lines and finds the vertical ink band of each; fit() takes that result
 * and moves a box's top and bottom to the band of the row it overlaps most. The other methods look
 * at the page around a single box: two widen it sideways over glyphs it cuts or misses, and one
 * reports ink that no word covers. Where their checks fail, the fitting and widening methods
 * return the box they were given.
 */
#include <calverin/kit/Intake/InkFit.h>

#include <algorithm>
#include <cmath>

namespace calverin::kit {

namespace {
// Darker than this is ink. The gap up to blankLevel is deliberate ground between the two: a pixel
// of 210 starts no run of ink, yet it keeps a strip from counting as blank.
constexpr int inkLevel = 192;
constexpr int blankLevel = 230;
}  // namespace

std::optional<InkFit> InkFit::measure(const platform::Image& image) {
  if (image.width() <= 0 || image.height() <= 0) return std::nullopt;
  InkFit fit;
  fit.width = image.width();
  fit.height = image.height();
  const platform::Image grey =
      image.format() == platform::Image::Format::gray8 ? image : image.converted(platform::Image::Format::gray8);
  fit.luminance.resize(static_cast<std::size_t>(fit.width * fit.height));
  for (int y = 0; y < grey.height(); ++y) {
    // Copied row by row at exactly the page width, so pixel (x, y) is found at y * width + x
    // everywhere below.
    std::copy_n(grey.row(y), grey.width(), fit.luminance.begin() + static_cast<std::ptrdiff_t>(y) * fit.width);
  }
  return fit;
}

std::vector<InkFit::Row> InkFit::rows(const std::vector<detect::Rect>& boxes) const {
  const detect::Rect unit{0, 0, 1, 1};
  std::vector<detect::Rect> cut;
  for (const auto& b : boxes) {
    // Boxes are cut to the page first, and those with no area left are dropped, so they contribute
    // to no row.
    auto i = b.standardized().intersection(unit);
    if (i && i->width > 0 && i->height > 0) cut.push_back(*i);
  }
  std::stable_sort(cut.begin(), cut.end(),
                   [](const detect::Rect& a, const detect::Rect& b) { return a.midY() < b.midY(); });
  // A row stays one line of text: a box joins it only while the union stays about as tall as its
  // tallest box. Joined on centres alone, boxes a little taller than the line spacing chained line
  // after line into one row, and the words on it were then fitted to the ink of a whole paragraph.
  struct Line {
    detect::Rect bounds;
    double tallest = 0;
  };
  std::vector<Line> lines;
  for (const auto& b : cut) {
    bool joined = false;
    // Boxes arrive from top to bottom by centre, so the latest lines are tried first.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (std::abs(it->bounds.midY() - b.midY()) > 0.5 * std::max(it->bounds.height, b.height)) continue;
      const detect::Rect united = it->bounds.united(b);
      const double tallest = std::max(it->tallest, b.height);
      // With boxes 0.02 tall at 0, 0.005 and 0.012, the first two unite to 0.025 and pass. The
      // third is close enough by its centre, but would make the union 0.032, above 1.5 * 0.02 =
      // 0.03, and so opens a new line.
      if (united.height > 1.5 * tallest) continue;
      it->bounds = united;
      it->tallest = tallest;
      joined = true;
      break;
    }
    if (!joined) lines.push_back({b, b.height});
  }
  std::vector<Row> out;
  // A row whose ink could not be settled is still listed, without a band; fit() then leaves the
  // boxes on it alone.
  for (const auto& l : lines) out.push_back(Row{l.bounds, inkOf(l.bounds)});
  return out;
}

// Splits the pixel rows around the line into runs that hold ink, starts from the run at the line's
// centre, and joins close runs above and below it, such as dots and accents. It returns nothing
// when the band cannot be told apart from its surroundings.
std::optional<InkFit::Ink> InkFit::inkOf(const detect::Rect& line) const {
  const double W = static_cast<double>(width), H = static_cast<double>(height);
  const double top = std::max(0.0, line.minY() * H);
  const double bottom = std::min(H, line.maxY() * H);
  const double lineHeight = bottom - top;
  const auto x0 = static_cast<std::int64_t>(std::max(0.0, std::floor(line.minX() * W)));
  const auto x1 = static_cast<std::int64_t>(std::min(W, std::ceil(line.maxX() * W)));
  if (lineHeight < 4 || x0 >= x1) return std::nullopt;
  // The window reaches 40% of the line height past both edges, to see neighbouring lines and
  // glyphs that overrun the line. A line over rows 100 to 120 is searched from 92 to 128, both
  // included.
  const auto y0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(top - 0.4 * lineHeight));
  const auto y1 = std::min<std::int64_t>(height - 1, static_cast<std::int64_t>(bottom + 0.4 * lineHeight));
  if (y0 >= y1) return std::nullopt;
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  constexpr std::int64_t none = -1;  // no run open
  std::int64_t open = none;
  for (std::int64_t y = y0; y <= y1; ++y) {
    const std::uint8_t* row = luminance.data() + y * width;
    bool inked = false;
    for (std::int64_t x = x0; x < x1; ++x) {
      if (row[x] < inkLevel) {
        inked = true;
        break;
      }
    }
    if (inked && open == none) open = y;
    if (!inked && open != none) {
      runs.emplace_back(open, y - 1);
      open = none;
    }
  }
  // A run still open at the end is closed on the window's last row, where the edge test further
  // down recognises it.
  if (open != none) runs.emplace_back(open, y1);
  const auto centre = static_cast<std::int64_t>((top + bottom) / 2);
  const auto band = static_cast<std::int64_t>(0.2 * lineHeight);
  std::optional<std::size_t> core;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The core is the topmost run that touches the middle of the line: for rows 100 to 120,
    // anything reaching into 106 to 114.
    if (runs[i].first <= centre + band && runs[i].second >= centre - band) {
      core = i;
      break;
    }
  }
  if (!core) return std::nullopt;
  const double gapLimit = 0.12 * lineHeight;
  auto joinable = [&](std::int64_t gap) { return gapLimit < 2 ? gap <= 2 : static_cast<double>(gap) <= gapLimit; };
  std::size_t lowest = *core, highest = *core;
  std::optional<std::size_t> below, above;
  const auto bottomRow = static_cast<std::int64_t>(bottom), topRow = static_cast<std::int64_t>(top);
  for (std::size_t i = lowest + 1; i < runs.size(); ++i) {
    // Runs are joined while they end inside the line. The first that does not qualify is taken as
    // the neighbour below, and the search stops there.
    if (runs[i].second <= bottomRow && joinable(runs[i].first - runs[lowest].second)) {
      lowest = i;
    } else {
      below = i;
      break;
    }
  }
  // The same upwards, with the top of the line as the bound.
  for (std::size_t i = highest; i-- > 0;) {
    if (runs[i].first >= topRow && joinable(runs[highest].first - runs[i].second)) {
      highest = i;
    } else {
      above = i;
      break;
    }
  }
  const std::int64_t inkTop = runs[highest].first, inkBottom = runs[lowest].second;
  // Ink that touches the window's edge may go on beyond it, so its true extent is unknown.
  if (inkTop <= y0 || inkBottom >= y1) return std::nullopt;
  const double inkHeight = static_cast<double>(inkBottom - inkTop + 1);
  // A band far from the line's own height is not its text: for a line of 20 rows, a 5-row rule is
  // refused, and so are 27 rows of merged lines.
  if (inkHeight < 0.35 * lineHeight || inkHeight > 1.3 * lineHeight) return std::nullopt;
  const double margin = 0.05 * inkHeight;
  // The margin is 5% of the ink height, but at most a third of the distance to the neighbouring
  // run. For 20 rows of ink that is 1 row, cut to 2/3 when the neighbour is 2 rows away.
  const double spaceAbove = above ? static_cast<double>(inkTop - runs[*above].second) / 3 : margin;
  const double spaceBelow = below ? static_cast<double>(runs[*below].first - inkBottom) / 3 : margin;
  // inkBottom is the last inked row itself, so its lower edge lies one row further down.
  return Ink{(static_cast<double>(inkTop) - std::min(spaceAbove, margin)) / H,
             (static_cast<double>(inkBottom) + 1 + std::min(spaceBelow, margin)) / H};
}

detect::Rect InkFit::fit(const detect::Rect& box, const std::vector<Row>& rows) const {
  const Row* chosen = nullptr;
  double best = 0;
  for (const auto& row : rows) {
    const auto& r = row.bounds;
    // Boxes that merely touch a row's side do not overlap it.
    if (!(r.minX() < box.maxX() && r.maxX() > box.minX())) continue;
    const double overlap = std::min(r.maxY(), box.maxY()) - std::max(r.minY(), box.minY());
    if (!(overlap > 0)) continue;
    // On equal overlap the earlier row stays chosen.
    if (!chosen || overlap > best) {
      chosen = &row;
      best = overlap;
    }
  }
  if (!chosen || !chosen->ink) return box;
  // A box much taller than the row may span more than one line, and squeezing it into one band
  // would uncover the rest.
  if (box.height > 1.5 * chosen->bounds.height) return box;
  const Ink ink = *chosen->ink;
  // The band must run through the box's centre, or it belongs to some other text.
  if (!(ink.minY < box.midY() && box.midY() < ink.maxY)) return box;
  const detect::Rect fitted{box.minX(), ink.minY, box.maxX() - box.minX(), ink.maxY - ink.minY};
  const double W = static_cast<double>(width), H = static_cast<double>(height);
  const auto c0 = static_cast<std::int64_t>(std::max(0.0, std::floor(box.minX() * W)));
  const auto c1 = static_cast<std::int64_t>(std::min(W, std::ceil(box.maxX() * W)));
  auto clampRow = [&](double v) { return std::clamp<std::int64_t>(static_cast<std::int64_t>(v), 0, height); };
  auto blank = [&](std::int64_t from, std::int64_t to) {
    for (std::int64_t y = from; y < to; ++y) {
      for (std::int64_t x = c0; x < c1; ++x) {
        if (luminance[static_cast<std::size_t>(y * width + x)] < blankLevel) return false;
      }
    }
    return true;
  };
  // These are the strips the fit would give up. Where the fitted edge lies outside the box the
  // range is empty and counts as blank, so growing is not blocked here.
  const bool topBlank = blank(clampRow(std::floor(box.minY() * H)), clampRow(std::floor(fitted.minY() * H)));
  const bool bottomBlank = blank(clampRow(std::ceil(fitted.maxY() * H)), clampRow(std::ceil(box.maxY() * H)));
  // Grown, a box takes in blank rows and the ink of its own glyphs that runs on from it, but no ink
  // beyond a blank gap: that is the next line's (or a rule's), and a box reaching into it covers
  // half a word that was not found. It stops in the middle of that gap.
  auto inked = [&](std::int64_t y) {
    for (std::int64_t x = c0; x < c1; ++x) {
      if (luminance[static_cast<std::size_t>(y * width + x)] < inkLevel) return true;
    }
    return false;
  };
  // From the row beside the box outwards to `to` (exclusive), `step` ±1: the row where the growth
  // stops, or `to` when nothing stops it.
  auto grownTo = [&](std::int64_t from, std::int64_t to, std::int64_t step) {
    std::int64_t gap = -1;
    for (std::int64_t y = from; y != to; y += step) {
      if (!inked(y)) {
        if (gap < 0) gap = y;
      } else if (gap >= 0) {
        // With ink in rows 100 and 101, a gap from 102 and ink again at 106, growth downwards
        // stops at 102 + 4 / 2 = 104. Upwards the difference is negative and the same formula
        // moves up.
        return gap + (y - gap) / 2;
      }
    }
    return to;
  };
  const std::int64_t boxTop = clampRow(std::floor(box.minY() * H)), bandTop = clampRow(std::floor(fitted.minY() * H));
  const std::int64_t boxBottom = clampRow(std::ceil(box.maxY() * H)),
                     bandBottom = clampRow(std::ceil(fitted.maxY() * H));
  double top = fitted.minY(), bottom = fitted.maxY();
  if (bandTop < boxTop) {
    const std::int64_t stop = grownTo(boxTop - 1, bandTop - 1, -1);
    // `stop` is the first row left out, so the new top edge is the upper edge of the row below it.
    // Going down, the bottom edge is exclusive and `stop` serves as it is.
    if (stop != bandTop - 1) top = static_cast<double>(stop + 1) / H;
  }
  if (bandBottom > boxBottom) {
    const std::int64_t stop = grownTo(boxBottom, bandBottom, 1);
    if (stop != bandBottom) bottom = static_cast<double>(stop) / H;
  }
  // Both strips must be blank. If either holds anything darker, the box is kept whole, including
  // the side that could have moved.
  if (topBlank && bottomBlank) return detect::Rect{box.minX(), top, box.maxX() - box.minX(), bottom - top};
  return box;
}

// `to` is exclusive and columns are clipped to the page; a row outside the page counts as having
// no ink.
bool InkFit::inkedRow(std::int64_t y, std::int64_t from, std::int64_t to) const {
  if (y < 0 || y >= height) return false;
  const std::uint8_t* row = luminance.data() + y * width;
  for (std::int64_t x = std::max<std::int64_t>(0, from); x < std::min(to, width); ++x)
    if (row[x] < inkLevel) return true;
  return false;
}

// Walks the columns outwards from both sides of the box, up to `reach` as a fraction of the page
// width, and returns at most one rectangle per side. Each takes its top and height from the box
// and its width from the run of ink.
std::vector<detect::Rect> InkFit::strayBeside(const detect::Rect& box, const std::vector<detect::Rect>& words,
                                              double reach) const {
  std::vector<detect::Rect> out;
  if (width <= 0 || height <= 0 || !(reach > 0)) return out;
  const detect::Rect b = box.standardized();
  const auto y0 = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(b.minY() * height)), 0, height);
  const auto y1 = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(b.maxY() * height)), 0, height);
  if (y1 <= y0) return out;
  // In pixels: ink nearer than half the box's height is passed over.
  const double apart = 0.5 * static_cast<double>(y1 - y0);
  auto inked = [&](std::int64_t x) {
    for (std::int64_t y = y0; y < y1; ++y)
      if (luminance[static_cast<std::size_t>(y * width + x)] < inkLevel) return true;
    return false;
  };
  auto held = [&](double x) {
    return std::any_of(words.begin(), words.end(), [&](const detect::Rect& w) {
      // A word covers the spot only if it also shares some height with the box; one on another
      // line does not.
      return w.minX() <= x && x <= w.maxX() && w.maxY() > b.minY() && w.minY() < b.maxY();
    });
  };
  const auto span = static_cast<std::int64_t>(std::ceil(reach * static_cast<double>(width)));
  const auto left = static_cast<std::int64_t>(std::floor(b.minX() * width)) - 1;
  const auto right = static_cast<std::int64_t>(std::ceil(b.maxX() * width));
  for (const int side : {-1, 1}) {
    const std::int64_t start = side < 0 ? left : right;
    // `k` is the distance from the starting column, so one loop serves both directions.
    for (std::int64_t k = 0; k <= span;) {
      const std::int64_t x = start + side * k;
      if (x < 0 || x >= width) break;
      if (!inked(x)) {
        ++k;
        continue;
      }
      std::int64_t n = 1;  // the run's columns
      // A run is followed no further than the reach or the page edge, and a rectangle may
      // therefore end in the middle of longer ink.
      while (k + n <= span && start + side * (k + n) >= 0 && start + side * (k + n) < width &&
             inked(start + side * (k + n)))
        ++n;
      // On the left, x is the run's rightmost column: x = 50 with four columns gives 47 up to 51,
      // exclusive.
      const std::int64_t from = side < 0 ? x - n + 1 : x, to = from + n;
      const double mid = 0.5 * static_cast<double>(from + to) / static_cast<double>(width);
      if (static_cast<double>(k) >= apart && n >= 2 && !held(mid)) {
        out.push_back({static_cast<double>(from) / static_cast<double>(width), b.minY(),
                       static_cast<double>(n) / static_cast<double>(width), b.height});
        break;
      }
      // A run that was too near, too thin or already covered is skipped whole, and the search goes
      // on behind it.
      k += n;
    }
  }
  return out;
}

// Widens a box whose side runs through a glyph, following the connected ink outwards column by
// column until a column without ink. Top and height stay as they were.
detect::Rect InkFit::coveringCutGlyphs(const detect::Rect& box) const {
  if (width <= 0 || height <= 0) return box;
  const detect::Rect b = box.standardized();
  const double W = static_cast<double>(width), H = static_cast<double>(height);
  auto column = [&](double v) { return std::clamp<std::int64_t>(static_cast<std::int64_t>(v), 0, width); };
  auto row = [&](double v) { return std::clamp<std::int64_t>(static_cast<std::int64_t>(v), 0, height); };
  const std::int64_t top = row(std::floor(b.minY() * H)), bottom = row(std::ceil(b.maxY() * H));
  const std::int64_t left = column(std::floor(b.minX() * W)), right = column(std::ceil(b.maxX() * W));
  if (bottom - top < 4 || right <= left) return box;
  // The middle of the box's height only, so an underline or the next line's ascenders never
  // count as a cut glyph.
  const std::int64_t margin = (bottom - top) * 15 / 100;
  const std::int64_t from = top + margin, to = bottom - margin;
  auto inked = [&](std::int64_t x) {
    for (std::int64_t y = from; y < to; ++y) {
      if (luminance[static_cast<std::size_t>(y * width + x)] < inkLevel) return true;
    }
    return false;
  };
  // Growth is limited to one box height per side, so a long rule or a picture beside the word
  // cannot drag the box across the page.
  const std::int64_t reach = bottom - top;
  std::int64_t newLeft = left, newRight = right;
  // The ink must be on both sides of the edge; a glyph that merely starts next to the box is not a
  // cut one.
  if (right < width && inked(right - 1) && inked(right)) {
    while (newRight < width && newRight < right + reach && inked(newRight)) ++newRight;
  }
  if (left > 0 && inked(left) && inked(left - 1)) {
    while (newLeft > 0 && newLeft > left - reach && inked(newLeft - 1)) --newLeft;
  }
  if (newLeft == left && newRight == right) return box;
  // A side that did not move keeps its exact value instead of being rounded to a pixel column.
  const double minX = newLeft < left ? static_cast<double>(newLeft) / W : b.minX();
  const double maxX = newRight > right ? static_cast<double>(newRight) / W : b.maxX();
  return detect::Rect{minX, b.y, maxX - minX, b.height};
}

// Compares the runs of ink in the box with the number of characters it should hold, and takes in
// whole neighbouring runs, first to the right and then to the left, until the two match or nothing
// more may be taken.
detect::Rect InkFit::coveringUncountedGlyphs(const detect::Rect& box, std::int64_t characters, double leftLimit,
                                             double rightLimit) const {
  if (width <= 0 || height <= 0 || characters <= 0) return box;
  const detect::Rect b = box.standardized();
  const double W = static_cast<double>(width), H = static_cast<double>(height);
  auto column = [&](double v) { return std::clamp<std::int64_t>(static_cast<std::int64_t>(v), 0, width); };
  auto row = [&](double v) { return std::clamp<std::int64_t>(static_cast<std::int64_t>(v), 0, height); };
  const std::int64_t top = row(std::floor(b.minY() * H)), bottom = row(std::ceil(b.maxY() * H));
  std::int64_t left = column(std::floor(b.minX() * W)), right = column(std::ceil(b.maxX() * W));
  if (bottom - top < 4 || right <= left) return box;
  auto inkedBetween = [&](std::int64_t x, std::int64_t from, std::int64_t to) {
    for (std::int64_t y = from; y < to; ++y) {
      if (luminance[static_cast<std::size_t>(y * width + x)] < inkLevel) return true;
    }
    return false;
  };
  // Glyphs are counted over the whole height, so a "0" is one run and not its two sides; ink is
  // taken in over the middle of the height only, so underlines and neighbouring lines stay out.
  auto inkedAnywhere = [&](std::int64_t x) { return inkedBetween(x, top, bottom); };
  const std::int64_t margin = (bottom - top) * 15 / 100;
  auto inked = [&](std::int64_t x) { return inkedBetween(x, top + margin, bottom - margin); };
  std::int64_t runs = 0;
  for (std::int64_t x = left; x < right; ++x) {
    // A run starts where an inked column follows one without ink, or at the box's left edge. With
    // 3 runs for 5 characters, up to two more are taken. Touching glyphs count as one run, so a
    // complete box can also come up short; the stops below then bound what it takes.
    if (inkedAnywhere(x) && (x == left || !inkedAnywhere(x - 1))) ++runs;
  }
  const std::int64_t reach = bottom - top;
  // Each side stops at the caller's limit or one box height away, whichever is nearer.
  const std::int64_t rightStop = std::min(column(std::floor(rightLimit * W)), right + reach);
  const std::int64_t leftStop = std::max(column(std::ceil(leftLimit * W)), left - reach);
  const std::int64_t oldLeft = left, oldRight = right;
  // The next whole run of ink to the right, if it ends before the stop.
  auto takeRight = [&] {
    std::int64_t x = right;
    while (x < rightStop && !inked(x)) ++x;
    if (x >= rightStop) return false;
    std::int64_t end = x;
    while (end < rightStop && inked(end)) ++end;
    if (end >= rightStop && end < width && inked(end)) return false;  // runs on into the neighbour
    // The edge moves after the run has proved whole, so a refused run leaves the box as it was.
    right = end;
    return true;
  };
  auto takeLeft = [&] {
    std::int64_t x = left;
    while (x > leftStop && !inked(x - 1)) --x;
    if (x <= leftStop) return false;
    std::int64_t start = x;
    while (start > leftStop && inked(start - 1)) --start;
    // The mirror of the test in takeRight: a run that continues past the stop belongs to the
    // neighbour and is not taken in part.
    if (start <= leftStop && start > 0 && inked(start - 1)) return false;
    left = start;
    return true;
  };
  while (runs < characters && takeRight()) ++runs;
  while (runs < characters && takeLeft()) ++runs;
  if (left == oldLeft && right == oldRight) return box;
  const double minX = left < oldLeft ? static_cast<double>(left) / W : b.minX();
  const double maxX = right > oldRight ? static_cast<double>(right) / W : b.maxX();
  return detect::Rect{minX, b.y, maxX - minX, b.height};
}

}  // namespace calverin::kit
