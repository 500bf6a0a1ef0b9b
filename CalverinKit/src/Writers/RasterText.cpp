/*
 * Draws text and filled boxes into page images through Cairo and Pango, and measures text with the
 * same layout settings. Measuring and drawing both go through makeLayout, so a size worked out
 * from measured extents still holds when the text is drawn. drawRaster copies the page into a
 * Cairo surface, runs the steps in list order and copies the pixels back. drawStampBlock measures
 * its lines, turns them into such steps and hands them to drawRaster.
 */
#include "RasterText.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace calverin::kit {

namespace {

// The caller owns the returned layout and must release it with g_object_unref.
PangoLayout* makeLayout(cairo_t* cr, const std::string& text, double size, bool bold) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, "Nimbus Sans");
  pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // An absolute size is in device units, so `size` means pixels; the point-based setter would
  // scale it by the font map's resolution.
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  return layout;
}

// A 1×1 context for measuring only.
struct Measurer {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(surface);
  ~Measurer() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

struct LayoutExtents {
  PangoRectangle ink;
  PangoRectangle logical;
};

// The extents stay in Pango units; callers divide by PANGO_SCALE as a double to keep the
// fractions.
LayoutExtents layoutExtents(const std::string& text, double size, bool bold) {
  Measurer m;
  PangoLayout* layout = makeLayout(m.cr, text, size, bold);
  LayoutExtents out;
  pango_layout_get_extents(layout, &out.ink, &out.logical);
  g_object_unref(layout);
  return out;
}

}  // namespace

// The logical width counts advances, so spaces at the ends add to it although they leave no ink.
double rasterTextWidth(const std::string& text, double size, bool bold) {
  return layoutExtents(text, size, bold).logical.width / double(PANGO_SCALE);
}

UnitRect rasterInkExtents(const std::string& text, double size, bool bold) {
  const PangoRectangle ink = layoutExtents(text, size, bold).ink;
  return {ink.x / double(PANGO_SCALE), ink.y / double(PANGO_SCALE), ink.width / double(PANGO_SCALE),
          ink.height / double(PANGO_SCALE)};
}

void drawRaster(platform::Image& page, const std::vector<RasterOp>& ops) {
  const int W = page.width(), H = page.height();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw PDFWriterError(PDFWriterError::Kind::rasterUnreadable);
  }
  // Cairo has to finish pending work before its memory is touched directly, and has to be told by
  // mark_dirty afterwards, or it may go on with stale contents.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < H; ++y) {
    const std::uint8_t* src = page.row(y);
    // Rows are found by stride because Cairo may pad them. An RGB24 pixel is one native-endian
    // 32-bit word with red in bits 16 to 23, so the shifts below hold on either byte order.
    auto* dst = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < W; ++x, src += 4)
      dst[x] = (std::uint32_t{src[0]} << 16) | (std::uint32_t{src[1]} << 8) | src[2];
  }
  cairo_surface_mark_dirty(surface);
  cairo_t* cr = cairo_create(surface);
  for (const auto& op : ops) {
    if (op.kind == RasterOp::Kind::fill) {
      cairo_save(cr);
      // A non-empty pixel box wins over (x, y, width, height). Only that case turns anti-aliasing
      // off, and the save/restore pair keeps the setting from reaching later steps.
      const bool snapped = op.fill.width > 0 || op.fill.height > 0;
      if (snapped) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      cairo_set_source_rgb(cr, op.colour.r, op.colour.g, op.colour.b);
      if (snapped)
        cairo_rectangle(cr, op.fill.x, op.fill.y, op.fill.width, op.fill.height);
      else
        cairo_rectangle(cr, op.x, op.y, op.width, op.height);
      cairo_fill(cr);
      cairo_restore(cr);
      continue;
    }
    cairo_save(cr);
    // The clip is set before any turn, so its boxes are in page pixels. Together they form one
    // path, so text shows in their union; a list that is present but empty hides the text
    // entirely.
    if (op.clip) {
      for (const auto& box : *op.clip) cairo_rectangle(cr, box.x, box.y, box.width, box.height);
      cairo_clip(cr);
    }
    PangoLayout* layout = makeLayout(cr, op.text, op.size, op.bold);
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    const double iw = ink.width / double(PANGO_SCALE), ih = ink.height / double(PANGO_SCALE);
    const double iy = ink.y / double(PANGO_SCALE);
    // The remainder keeps the sign of its operand, so 4 is added to bring negative turns into 0 to
    // 3: -1 gives 3.
    const int turns = ((op.quarterTurns % 4) + 4) % 4;
    if (op.width < 0) {
      // Baseline-positioned: (x, y) is the start of the baseline.
      cairo_move_to(cr, op.x, op.y - pango_layout_get_baseline(layout) / double(PANGO_SCALE));
    } else if (turns != 0) {
      // Turned about the box's centre, laid out in the frame where the text stands upright.
      const double w = turns % 2 ? op.height : op.width, h = turns % 2 ? op.width : op.height;
      // With y pointing down, a positive Cairo angle turns clockwise. After the move the origin is
      // the box's centre, so the upright frame starts at (-w/2, -h/2).
      cairo_translate(cr, op.x + op.width * 0.5, op.y + op.height * 0.5);
      cairo_rotate(cr, turns * std::numbers::pi / 2);
      cairo_move_to(cr, -w * 0.5 + (w - iw) * 0.5, -h * 0.5 + (h - ih) * 0.5 - iy);
    } else {
      // The current point places the layout's top, not the ink's, so the ink offset is taken off.
      // With y 10, height 30, ink height 12 and offset 4 the layout goes to 15 and the ink spans
      // 19 to 31, 9 from either edge.
      cairo_move_to(cr, op.x + (op.width - iw) * 0.5, op.y + (op.height - ih) * 0.5 - iy);
    }
    cairo_set_source_rgb(cr, op.colour.r, op.colour.g, op.colour.b);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  for (int y = 0; y < H; ++y) {
    std::uint8_t* dst = page.row(y);
    const auto* src = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < W; ++x, dst += 4) {
      dst[0] = static_cast<std::uint8_t>(src[x] >> 16);
      dst[1] = static_cast<std::uint8_t>(src[x] >> 8);
      dst[2] = static_cast<std::uint8_t>(src[x]);
      dst[3] = 255;
    }
  }
  cairo_surface_destroy(surface);
}

}  // namespace calverin::kit

namespace calverin::kit {

void drawStampBlock(platform::Image& page, const std::vector<std::string>& lines, double size, bool left, bool bottom) {
  const double W = page.width(), H = page.height(), s = std::min(W, H);
  const double a = 1.5 * size;
  std::vector<UnitRect> bounds;
  double v = 0, tallest = 0;
  for (const auto& line : lines) {
    bounds.push_back(rasterInkExtents(line, size, true));
    v = std::max(v, bounds.back().width);
    tallest = std::max(tallest, bounds.back().height);
  }
  // Height from the lowest baseline to the top of the tallest ink: three lines at size 10 with ink
  // 7 high give 7 + 2 · 15 = 37.
  const double t = tallest + a * static_cast<double>(lines.size() - 1);
  const double m = s * 0.025;
  const double x = left ? m : W - m - v;
  const double y = bottom ? m : H - m - t;  // bottom-left origin, as the block is specified
  std::vector<RasterOp> steps;
  // White block (x − 0.4e, y − 0.3e, v + 0.8e, t + 0.6e), converted to a top-left origin.
  RasterOp white;
  white.kind = RasterOp::Kind::fill;
  white.colour = {1, 1, 1};
  white.x = x - 0.4 * size;
  // With H 1000, y 25, size 10 and t 37 the box is 43 high and starts at 1000 - 22 - 43 = 935, so
  // it ends 22 above the page's bottom edge.
  white.y = H - (y - 0.3 * size) - (t + 0.6 * size);
  white.width = v + 0.8 * size;
  white.height = t + 0.6 * size;
  // An empty pixel box sends drawRaster to the fractional rectangle set above.
  white.fill = {0, 0, 0, 0};
  steps.push_back(white);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    RasterOp line;
    line.text = lines[i];
    line.size = size;
    line.bold = true;
    line.colour = {0, 0, 0};
    // Baseline at y + a·i (bottom-left origin); the ink's left edge at x, or right-aligned.
    line.x = (left ? x : x + v - bounds[i].width) - bounds[i].x;
    line.y = H - (y + a * static_cast<double>(i));
    line.width = -1;  // marks a baseline-positioned line
    steps.push_back(line);
  }
  drawRaster(page, steps);
}

}  // namespace calverin::kit
