/*
 * Works out which parts of a word's box stay visible once solid dark fills lie over it. An image
 * is first turned into a four-byte-per-pixel raster, and boxes are fractions of its width and
 * height, scaled to pixels only when pixels are read. A listed fill counts only if the raster
 * really is dark there and no ink shows around it. Fills touching an end of the word shorten it
 * first; then a fill inside it splits it, and each side goes through the same steps again.
 */
#include <calverin/kit/Pipeline/VisibleText.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace calverin::kit::VisibleText {

namespace {

constexpr int kDark = 16;
constexpr double kCovered = 0.97;
constexpr double kLightEnough = 160;
constexpr int kPlain = 23;

// The brightest channel decides, so (16, 16, 16) is dark but (0, 0, 17) is not.
bool isDark(const std::uint8_t* p) { return std::max({p[0], p[1], p[2]}) <= kDark; }

Rect intersection(const Rect& a, const Rect& b) {
  const double x1 = std::max(a.minX(), b.minX());
  const double y1 = std::max(a.minY(), b.minY());
  const double x2 = std::min(a.maxX(), b.maxX());
  const double y2 = std::min(a.maxY(), b.maxY());
  if (x2 <= x1 || y2 <= y1) return {};
  return {x1, y1, x2 - x1, y2 - y1};
}

bool contains(const Rect& outer, const Rect& inner) {
  return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
         inner.maxY() <= outer.maxY();
}

// Height a fill may fall short of the box, as a fraction of the image: a fifth of the box or four
// pixels, whichever is larger. For a box 0.01 high on 1000 rows that is max(0.002, 0.004) = 0.004.
double tolerance(const Rect& box, const Raster& raster) { return std::max(0.2 * box.height, 4.0 / raster.height); }

// Snapping absorbs rounding noise from scaled fractions: 12.995 gives 13, where a bare floor would
// take in one pixel too many; 12.5 still gives 12.
int floorSnapped(double v) {
  const double r = std::round(v);
  return std::abs(v - r) <= 0.01 ? static_cast<int>(r) : static_cast<int>(std::floor(v));
}
int ceilSnapped(double v) {
  const double r = std::round(v);
  return std::abs(v - r) <= 0.01 ? static_cast<int>(r) : static_cast<int>(std::ceil(v));
}

}  // namespace

std::optional<Raster> raster(const platform::Image& image) {
  if (image.width() <= 0 || image.height() <= 0) return std::nullopt;
  Raster out;
  out.width = image.width();
  out.height = image.height();
  const std::size_t rowBytes = static_cast<std::size_t>(out.width) * 4;
  if (image.format() == platform::Image::Format::rgbx8) {
    // Opaque already: its rows are read where they are.
    out.rows = image.row(0);
    // The pixels are borrowed, not copied, so the image's memory must stay valid while the raster
    // is read.
    out.stride = image.stride();
    return out;
  }
  out.pixels.assign(rowBytes * static_cast<std::size_t>(out.height), 255);
  for (int row = 0; row < out.height; ++row) {
    const std::uint8_t* src = image.row(row);
    for (int column = 0; column < out.width; ++column) {
      std::uint8_t* dst =
          out.pixels.data() +
          (static_cast<std::size_t>(row) * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(column)) * 4;
      if (image.format() == platform::Image::Format::gray8) {
        dst[0] = dst[1] = dst[2] = src[column];
      } else {
        const std::uint8_t* p = src + static_cast<std::size_t>(column) * 4;
        // Drawn over white: transparent parts read as paper.
        const int alpha = image.format() == platform::Image::Format::rgba8 ? p[3] : 255;
        // Adding 127 makes the integer division round to nearest: black at alpha 128 becomes (255
        // * 127 + 127) / 255 = 127, and alpha 0 gives 255.
        for (int c = 0; c < 3; ++c)
          dst[c] = static_cast<std::uint8_t>((p[c] * alpha + 255 * (255 - alpha) + 127) / 255);
      }
    }
  }
  return out;
}

// Rounds outwards, so partly touched pixels are included, then clips to the image. End indexes are
// exclusive; for a rect off the image the first index is not below the end, and loops over the
// span do nothing.
PixelSpan pixelSpan(const Rect& rect, int width, int height) {
  PixelSpan span;
  span.firstColumn = std::max(0, floorSnapped(rect.minX() * width));
  span.endColumn = std::min(width, ceilSnapped(rect.maxX() * width));
  span.firstRow = std::max(0, floorSnapped(rect.minY() * height));
  span.endRow = std::min(height, ceilSnapped(rect.maxY() * height));
  return span;
}

double darkFraction(const Rect& rect, const Raster& raster) {
  auto clampTo = [](double v, int limit) { return std::clamp(static_cast<int>(std::round(v)), 0, limit); };
  int x0 = clampTo(rect.minX() * raster.width, raster.width);
  int x1 = clampTo(rect.maxX() * raster.width, raster.width);
  int y0 = clampTo(rect.minY() * raster.height, raster.height);
  int y1 = clampTo(rect.maxY() * raster.height, raster.height);
  // Leaves out the border pixels, which may be blended with the surroundings: columns 10 to 14
  // shrink to 11 to 13. Spans of one or two pixels stay whole, as shrinking would empty them.
  if (x1 - x0 > 2) {
    ++x0;
    --x1;
  }
  if (y1 - y0 > 2) {
    ++y0;
    --y1;
  }
  if (x1 <= x0 || y1 <= y0) return 0;
  std::int64_t dark = 0;
  for (int row = y0; row < y1; ++row) {
    for (int column = x0; column < x1; ++column) dark += isDark(raster.at(column, row)) ? 1 : 0;
  }
  return static_cast<double>(dark) / (static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0));
}

bool isSolidlyFilled(const Rect& rect, const Raster& raster) { return darkFraction(rect, raster) >= kCovered; }

std::optional<Colour> paperColour(const PixelSpan& block, const Raster& raster) {
  std::array<std::array<std::int64_t, 256>, 3> histogram{};
  std::int64_t count = 0;
  for (int row = block.firstRow; row < block.endRow; ++row) {
    for (int column = block.firstColumn; column < block.endColumn; ++column) {
      const std::uint8_t* p = raster.at(column, row);
      if (isDark(p)) continue;
      ++count;
      for (int c = 0; c < 3; ++c) ++histogram[static_cast<std::size_t>(c)][p[c]];
    }
  }
  if (count == 0) return std::nullopt;
  std::array<int, 3> value{};
  for (int c = 0; c < 3; ++c) {
    std::int64_t seen = 0;
    for (int v = 0; v < 256; ++v) {
      seen += histogram[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)];
      // Takes the 90th percentile of each channel, so a minority of greyish letter pixels does not
      // pull the paper colour down. With 1000 counted pixels, it is the first level at which 900
      // have been seen.
      if (static_cast<double>(seen) >= 0.9 * static_cast<double>(count)) {
        value[static_cast<std::size_t>(c)] = v;
        break;
      }
    }
  }
  const Colour colour{value[0], value[1], value[2]};
  const double luminance = 0.2126 * colour.r + 0.7152 * colour.g + 0.0722 * colour.b;
  // Too dim to pass as paper; callers then treat the background as not plain.
  if (luminance < kLightEnough) return std::nullopt;
  return colour;
}

bool isPlainBackground(double x1, double x2, double y1, double y2, const Rect& reference, const Raster& raster) {
  // An empty strip has nothing to show, so a fill flush with the word's edge passes.
  if (x1 >= x2 || y1 >= y2) return true;
  const PixelSpan band = pixelSpan({x1, y1, x2 - x1, y2 - y1}, raster.width, raster.height);
  if (band.isEmpty()) return true;
  // Paper is sampled across the reference's full width on the same rows, so a narrow strip made up
  // of ink cannot pass as its own background.
  const PixelSpan rows = pixelSpan({reference.minX(), y1, reference.width, y2 - y1}, raster.width, raster.height);
  const auto paper = paperColour(rows, raster);
  if (!paper) return false;
  for (int row = band.firstRow; row < band.endRow; ++row) {
    for (int column = band.firstColumn; column < band.endColumn; ++column) {
      const std::uint8_t* p = raster.at(column, row);
      if (std::abs(p[0] - paper->r) > kPlain || std::abs(p[1] - paper->g) > kPlain ||
          std::abs(p[2] - paper->b) > kPlain) {
        return false;
      }
    }
  }
  return true;
}

// Each cut narrows b, and later fills are tested against what is left, so their order can matter.
// The height never changes.
Rect trimmedAtEdges(const Rect& word, const std::vector<Rect>& fills, const Raster& raster) {
  Rect b = word;
  const double t = tolerance(word, raster);
  const double px = 1.0 / raster.width;
  const double py = 1.0 / raster.height;
  for (const Rect& f : fills) {
    const Rect c = intersection(b, f);
    const Rect grown{f.x - px, f.y - py, f.width + 2 * px, f.height + 2 * py};
    // One pixel of slack on each side lets a fill that misses the box by rounding still hide it
    // all. The result is then a zero-size rect at the word's position.
    if (contains(grown, b) && isSolidlyFilled(c, raster)) return {b.x, b.y, 0, 0};
    if (c.isEmpty() || !(c.width > 0) || c.height < b.height - t || !isSolidlyFilled(c, raster)) continue;
    // Ink above or below the fill means letters stick out past it, so the word is not cut there.
    if (!isPlainBackground(c.minX(), c.maxX(), b.minY(), c.minY(), b, raster) ||
        !isPlainBackground(c.minX(), c.maxX(), c.maxY(), b.maxY(), b, raster)) {
      continue;
    }
    const bool left = c.minX() <= b.minX() + px;
    const bool right = c.maxX() >= b.maxX() - px;
    if (left && !right) {
      b = {c.maxX(), b.y, b.maxX() - c.maxX(), b.height};
    } else if (right && !left) {
      b = {b.x, b.y, c.minX() - b.minX(), b.height};
    }
  }
  return b;
}

// Returns the parts from left to right. A fully covered word yields one zero-size rect, not an
// empty list, so callers must check sizes.
std::vector<Rect> visibleParts(const Rect& word, const std::vector<Rect>& fills, const Raster& raster) {
  const Rect b = trimmedAtEdges(word, fills, raster);
  const double t = tolerance(b, raster);
  const double px = 1.0 / raster.width;
  for (const Rect& f : fills) {
    const Rect c = intersection(b, f);
    if (c.isEmpty() || !(c.width > 0)) continue;
    // Only fills more than a pixel inside both ends split the word, which leaves each side
    // narrower than b and so ends the recursion.
    if (!(c.minX() > b.minX() + px) || !(c.maxX() < b.maxX() - px)) continue;
    if (c.height < b.height - t || !isSolidlyFilled(c, raster)) continue;
    if (!isPlainBackground(c.minX(), c.maxX(), b.minY(), c.minY(), b, raster)) continue;
    if (!isPlainBackground(c.minX(), c.maxX(), c.maxY(), b.maxY(), b, raster)) continue;
    // Three pixels on either side of the fill must be plain as well; ink there suggests the fill
    // cuts through a letter, and the split is refused.
    if (!isPlainBackground(std::max(b.minX(), c.minX() - 3 * px), c.minX(), b.minY(), b.maxY(), b, raster)) continue;
    if (!isPlainBackground(c.maxX(), std::min(b.maxX(), c.maxX() + 3 * px), b.minY(), b.maxY(), b, raster)) continue;
    std::vector<Rect> parts = visibleParts({b.x, b.y, c.minX() - b.minX(), b.height}, fills, raster);
    std::vector<Rect> right = visibleParts({c.maxX(), b.y, b.maxX() - c.maxX(), b.height}, fills, raster);
    parts.insert(parts.end(), right.begin(), right.end());
    return parts;
  }
  return {b};
}

}  // namespace calverin::kit::VisibleText
