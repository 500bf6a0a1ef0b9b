/*
 * Burns black boxes with optional white labels into page images, and paints replacement text over
 * filled boxes in colours sampled from a page. Regions arrive as fractions of the page and become
 * pixels only once the image size is known. Both paths write their fills straight into the image
 * and also record them as steps; drawRaster replays the steps only when there is text to draw. The
 * overloads for approved regions convert their input and join the same path.
 */
#include "calverin/kit/Writers/RedactionRenderer.h"

#include "RasterText.h"
#include "calverin/kit/Records/ApprovedRegion.h"
#include "calverin/platform/Text.h"

#include <algorithm>
#include <cmath>

namespace calverin::kit {

namespace {

// The drawing code steps through pixels four bytes at a time, so other formats are converted
// first. The result is a separate image and the caller's page stays as it was.
platform::Image asRGBX(const platform::Image& page) {
  if (page.empty()) throw PDFWriterError(PDFWriterError::Kind::rasterUnreadable);
  return page.format() == platform::Image::Format::rgbx8 ? page : page.converted(platform::Image::Format::rgbx8);
}

}  // namespace

// Takes the smaller of a width-based and a height-based size. Ten graphemes in a 100 by 20 box
// give min(18, 14) = 14.
std::optional<double> RedactionRenderer::labelSize(std::string_view label, double width, double height) {
  // An empty label counts as one grapheme, which avoids a division by zero.
  const double n = static_cast<double>(std::max<std::size_t>(platform::text::graphemeCount(label), 1));
  const double size = std::min(width / n * 1.8, height * 0.7);
  // Written as a negated comparison so that a NaN size is refused as well.
  if (!(size >= minimumLabelSize)) return std::nullopt;
  return size;
}

// Rounds outwards so that a pixel touched only in part is covered whole. On a 100 pixel wide page,
// 0.101 to 0.205 becomes 10 to 21, a width of 11. The result is not clamped to the page.
PixelBox RedactionRenderer::integralPixels(const UnitRect& rect, int width, int height) {
  const double W = width, H = height;
  const double left = std::floor(rect.minX() * W), top = std::floor(rect.minY() * H);
  const double right = std::ceil(rect.maxX() * W), bottom = std::ceil(rect.maxY() * H);
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
          static_cast<int>(bottom - top)};
}

// Gives back, as page fractions, the very box that burnIn blackens at this page size.
UnitRect RedactionRenderer::snappedBounds(const UnitRect& rect, int width, int height) {
  const PixelBox q = integralPixels(rect, width, height);
  return {q.x / double(width), q.y / double(height), q.width / double(width), q.height / double(height)};
}

// Applies the same size test to the same unrounded box as burnIn, so a label is reported exactly
// when burnIn would draw it. The two must change together.
std::optional<std::string> RedactionRenderer::drawnLabel(const BurnRegion& region, int width, int height) {
  if (!region.expectedLabel) return std::nullopt;
  if (!labelSize(*region.expectedLabel, region.bounds.width * width, region.bounds.height * height))
    return std::nullopt;
  return region.expectedLabel;
}

// asRGBX yields a temporary, so this call picks the overload that takes over its page and does not
// call itself.
platform::Image RedactionRenderer::burnIn(const std::vector<BurnRegion>& regions, const platform::Image& page) {
  return burnIn(regions, asRGBX(page));
}

platform::Image RedactionRenderer::burnIn(const std::vector<BurnRegion>& regions, platform::Image&& page) {
  // A page handed over is drawn on where it lies; only another format is converted first.
  platform::Image out = page.format() == platform::Image::Format::rgbx8 ? std::move(page) : asRGBX(page);
  // A page already in rgbx8 did not pass through asRGBX, so the check for emptiness is needed here
  // too.
  if (out.empty()) throw PDFWriterError(PDFWriterError::Kind::rasterUnreadable);
  std::vector<RasterOp> ops;
  bool anyLabel = false;
  for (const auto& region : regions) {
    const PixelBox box = integralPixels(region.bounds, out.width(), out.height());
    out.fillRect(box.x, box.y, box.width, box.height, 0, 0, 0);
    RasterOp fill;
    fill.kind = RasterOp::Kind::fill;
    fill.fill = box;
    ops.push_back(fill);
    // The label is fitted to the unrounded region, while the black box uses the pixels rounded
    // outwards.
    const double px = region.bounds.minX() * out.width(), py = region.bounds.minY() * out.height();
    const double pw = region.bounds.width * out.width(), ph = region.bounds.height * out.height();
    if (region.expectedLabel)
      if (auto size = labelSize(*region.expectedLabel, pw, ph)) {
        RasterOp label;
        label.text = *region.expectedLabel;
        label.size = *size;
        label.x = px, label.y = py, label.width = pw, label.height = ph;
        label.colour = {1, 1, 1};
        ops.push_back(std::move(label));
        anyLabel = true;
      }
  }
  // The fills are already in the pixels; with labels they are replayed in order so that a later
  // box still covers an earlier label, as it would on paper.
  if (anyLabel) drawRaster(out, ops);
  return out;
}

namespace {
// Order is kept, because a later box covers an earlier label.
std::vector<BurnRegion> burnRegions(const std::vector<ApprovedRegion>& regions) {
  std::vector<BurnRegion> burn;
  for (const auto& region : regions)
    burn.push_back(
        {{region.bounds.x, region.bounds.y, region.bounds.width, region.bounds.height}, region.expectedLabel});
  return burn;
}
}  // namespace

platform::Image RedactionRenderer::burnIn(const std::vector<ApprovedRegion>& regions, const platform::Image& page) {
  return burnIn(burnRegions(regions), page);
}

platform::Image RedactionRenderer::burnIn(const std::vector<ApprovedRegion>& regions, platform::Image&& page) {
  return burnIn(burnRegions(regions), std::move(page));
}

// Returns the background colour first and the text colour second, taken from pixels around and
// inside the rectangle.
std::pair<RGB, RGB> RedactionRenderer::sampledColours(const UnitRect& r, const platform::Image& pixels) {
  const int W = pixels.width(), H = pixels.height();
  const int x0 = std::max(0, static_cast<int>(std::trunc(r.minX() * W)));
  const int x1 = std::min(W - 1, static_cast<int>(std::trunc(r.maxX() * W)));
  const int y0 = std::max(0, static_cast<int>(std::trunc(r.minY() * H)));
  const int y1 = std::min(H - 1, static_cast<int>(std::trunc(r.maxY() * H)));
  // A rectangle that spans less than two pixel positions either way after clamping is too small to
  // sample, so black on white is used.
  if (x0 >= x1 || y0 >= y1) return {{1, 1, 1}, {0, 0, 0}};
  // The surrounding band is half the rectangle's height, but at least 3 pixels: a span of 20 gives
  // 10, a span of 4 gives 3.
  const int m = std::max(y1 - y0, 7) / 2;
  std::vector<RGB> inside, surround;
  const int bpp = platform::Image::bytesPerPixel(pixels.format());
  for (int y = std::max(0, y0 - m); y <= std::min(H - 1, y1 + m); ++y) {
    const std::uint8_t* row = pixels.row(y);
    for (int x = std::max(0, x0 - m); x <= std::min(W - 1, x1 + m); ++x) {
      const std::uint8_t* p = row + x * bpp;
      const RGB c =
          bpp == 1 ? RGB{p[0] / 255.0, p[0] / 255.0, p[0] / 255.0} : RGB{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
      (x >= x0 && x <= x1 && y >= y0 && y <= y1 ? inside : surround).push_back(c);
    }
  }
  std::stable_sort(surround.begin(), surround.end(),
                   [](const RGB& a, const RGB& b) { return a.luminance() > b.luminance(); });
  std::stable_sort(inside.begin(), inside.end(),
                   [](const RGB& a, const RGB& b) { return a.luminance() < b.luminance(); });
  auto mean = [](const std::vector<RGB>& list, std::size_t k) {
    RGB sum;
    k = std::min(k, list.size());
    for (std::size_t i = 0; i < k; ++i) sum = {sum.r + list[i].r, sum.g + list[i].g, sum.b + list[i].b};
    return k ? RGB{sum.r / double(k), sum.g / double(k), sum.b / double(k)} : RGB{};
  };
  // Background is the mean of the brightest fifth of the band and text the mean of the darkest
  // tenth inside, so 100 band pixels give 20 samples. Small sets use a single pixel.
  const RGB fill = mean(surround, surround.size() >= 10 ? surround.size() / 5 : 1);
  const RGB ink = mean(inside, inside.size() >= 20 ? inside.size() / 10 : 1);
  // Too little contrast falls back to black or white text. This also serves light text on a dark
  // page: the darkest pixels inside match the dark background, so white is chosen.
  if (std::fabs(ink.luminance() - fill.luminance()) < 0.35) {
    const double grey = fill.luminance() > 0.5 ? 0 : 1;
    return {fill, {grey, grey, grey}};
  }
  return {fill, ink};
}

platform::Image RedactionRenderer::drawReplacements(const std::vector<ReplacementPlace>& places,
                                                    const platform::Image& target,
                                                    const platform::Image& colourSource) {
  // With nothing to place, the target comes back in its own format, not converted to rgbx8.
  if (places.empty()) return target;
  platform::Image out = asRGBX(target);
  std::vector<RasterOp> ops;
  bool anyText = false;
  for (const auto& place : places) {
    auto [fill, text] =
        colourSource.empty() ? std::pair<RGB, RGB>{{1, 1, 1}, {0, 0, 0}} : sampledColours(place.label, colourSource);
    std::vector<PixelBox> clip;
    // The colour is rounded to bytes once, and the recorded step uses those bytes divided by 255.
    // The direct fill and the replay thus ask for the same value: 0.5 becomes 128 in both.
    const auto r = static_cast<std::uint8_t>(std::lround(fill.r * 255)),
               g = static_cast<std::uint8_t>(std::lround(fill.g * 255)),
               b = static_cast<std::uint8_t>(std::lround(fill.b * 255));
    for (const auto& box : place.boxes) {
      const PixelBox p = integralPixels(box, out.width(), out.height());
      out.fillRect(p.x, p.y, p.width, p.height, r, g, b);
      RasterOp op;
      op.kind = RasterOp::Kind::fill;
      op.fill = p;
      op.colour = {r / 255.0, g / 255.0, b / 255.0};
      ops.push_back(op);
      clip.push_back(p);
    }
    const double pw = place.label.width * out.width(), ph = place.label.height * out.height();
    // Measured along the text: across a turned line its width is the box's height.
    const bool across = place.quarterTurns % 2 != 0;
    const double lw = across ? ph : pw, lh = across ? pw : ph;
    // Text width per pixel of font size, measured at 100 and scaled down.
    const double unit = rasterTextWidth(place.placeholder, 100, false) / 100;
    // For a box 200 by 20 and a unit width of 5, the width allows 37.6 and the height cap brings
    // it to 15. A placeholder without width gets size 0.
    double size = unit > 0 ? lw * 0.94 / unit : 0;
    size = std::min(size, lh * 0.75);
    // Below 2 pixels the text is left out, but the fills stay.
    if (size < 2) continue;
    RasterOp op;
    op.text = place.placeholder;
    op.size = size;
    // Width and height go in as the box lies on the page; drawRaster swaps them itself for odd
    // turns.
    op.x = place.label.minX() * out.width(), op.y = place.label.minY() * out.height(), op.width = pw, op.height = ph;
    op.quarterTurns = place.quarterTurns;
    op.colour = text;
    op.clip = std::move(clip);
    ops.push_back(std::move(op));
    anyText = true;
  }
  if (anyText) drawRaster(out, ops);
  return out;
}

}  // namespace calverin::kit
