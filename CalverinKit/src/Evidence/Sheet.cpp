/*
 * Draws tagged PDF pages with cairo and Pango, then adds the language and the summary text to the
 * finished bytes. Sheet::render sets up the surface, hands a Sheet to a callback and passes the
 * collected texts to finishTags, which tries a quick byte patch before the qpdf route. The block
 * methods share y, a cursor measured up from the bottom edge, and the openTags_ stack, which page
 * breaks close and reopen. drawLine and rule draw at a given height without moving y or breaking
 * the page, so their callers must make room first.
 */
#include <calverin/kit/Evidence/Sheet.h>

#include <calverin/kit/Evidence/ReportID.h>
#include <calverin/platform/Crypto.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <set>

#include "QpdfTags.h"

namespace calverin::kit {

// The message is the same for all kinds; a caller that needs the cause has to look at the kind.
ReportRenderError::ReportRenderError(Kind kind) : std::runtime_error("The PDF could not be created."), kind_(kind) {}

namespace {

const char* tagName(Sheet::Tag tag) {
  switch (tag) {
    case Sheet::Tag::P:
      return "P";
    case Sheet::Tag::H1:
      return "H1";
    case Sheet::Tag::H2:
      return "H2";
    case Sheet::Tag::H3:
      return "H3";
    case Sheet::Tag::LI:
      return "LI";
    case Sheet::Tag::Table:
      return "Table";
    case Sheet::Tag::TR:
      return "TR";
    case Sheet::Tag::TH:
      return "TH";
    case Sheet::Tag::TD:
      return "TD";
  }
  return "P";
}

// The summary box is written under a standard type no other block uses, then renamed to P with
// its ActualText by the tag pass; the drawing library refuses non-standard type names.
constexpr const char* kSummaryTag = "Note";

constexpr double kMargin = Sheet::margin;

}  // namespace

// The cairo context is borrowed and must outlive the sheet. The font map and the Pango context
// created here belong to the sheet and are released in the destructor.
Sheet::Sheet(cairo_t* context, PageBox box, std::string productName, std::optional<std::string> reportID,
             std::string language, const BrandFonts& fonts)
    : cr_(context),
      box_(box),
      productName_(std::move(productName)),
      reportID_(std::move(reportID)),
      language_(std::move(language)),
      fonts_(fonts) {
  fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (fontMap_ && fonts_.config()) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), fonts_.config());
  pango_ = pango_font_map_create_context(fontMap_);
  pango_cairo_context_set_resolution(pango_, 72);
  cairo_font_options_t* options = cairo_font_options_create();
  // Hinting would round glyph shapes and advances to a pixel grid. With both settings off, widths
  // stay fractional, which suits a vector page.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(pango_, options);
  cairo_font_options_destroy(options);
  regular_ = fonts_.font(BrandFonts::serifRegular, "Helvetica", 10.5);
  bold_ = fonts_.font(BrandFonts::serifSemibold, "Helvetica-Bold", 10.5);
  mono_ = fonts_.font(BrandFonts::monoRegular, "Courier", 9);
  monoSemibold_ = fonts_.font(BrandFonts::monoSemibold, "Courier-Bold", 9);
}

Sheet::~Sheet() {
  for (auto& [key, cached] : lineCache_) g_object_unref(cached);
  if (pango_) g_object_unref(pango_);
  if (fontMap_) g_object_unref(fontMap_);
}

// Returns a new layout that the caller owns: draw releases its own, while singleLine hands it to
// the cache.
PangoLayout* Sheet::layout(std::string_view text, const ReportFont& font, double kern) const {
  PangoLayout* l = pango_layout_new(pango_);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.family.c_str());
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(font.weight));
  pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // An absolute size is in device units and ignores the resolution: 10.5 is passed as 10.5 * 1024
  // = 10752.
  pango_font_description_set_absolute_size(desc, font.size * PANGO_SCALE);
  pango_layout_set_font_description(l, desc);
  pango_font_description_free(desc);
  // The length is passed explicitly because a string_view need not end in a NUL.
  pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
  if (kern != 0) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(kern * PANGO_SCALE)));
    pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);
  }
  return l;
}

void Sheet::openTag(Tag tag) {
  cairo_tag_begin(cr_, tagName(tag), "");
  openTags_.push_back(tag);
}

// An extra close is ignored here, since cairo puts the whole context into an error state when a
// tag ends that was not begun.
void Sheet::closeTag() {
  if (openTags_.empty()) return;
  cairo_tag_end(cr_, tagName(openTags_.back()));
  openTags_.pop_back();
}

void Sheet::beginPage() {
  cairo_save(cr_);
  cairo_set_source_rgb(cr_, 1, 1, 1);
  cairo_rectangle(cr_, 0, 0, box_.width, box_.height);
  cairo_fill(cr_);
  cairo_restore(cr_);
  ++page;
  y = box_.height - kMargin;
  drawRunningHeader();
  // Tags that were open at the break start again after the running header, so the header stays
  // outside them. A paragraph split over two pages therefore becomes two P elements.
  for (Tag tag : openTags_) cairo_tag_begin(cr_, tagName(tag), "");
}

void Sheet::endPage() {
  // Cairo requires proper nesting, so the innermost tag ends first. The stack itself is left as it
  // is, because beginPage reads it to reopen the same tags.
  for (auto it = openTags_.rbegin(); it != openTags_.rend(); ++it) cairo_tag_end(cr_, tagName(*it));
  cairo_show_page(cr_);
}

void Sheet::breakPage() {
  endPage();
  beginPage();
}

// Moves down by the given gap. If that would cross the bottom margin, the page breaks and the gap
// is taken from the top of the new page instead.
void Sheet::advance(double by) {
  double next = y - by;
  if (next < kMargin) {
    breakPage();
    next = y - by;
  }
  y = next;
}

// Makes room without moving y on the current page. A block that ends exactly on the margin still
// fits. The height is not compared with that of a fresh page, so a taller block would run past the
// margin.
void Sheet::keepTogether(double height) {
  if (y - height < kMargin) breakPage();
}

void Sheet::rule(double atY, double width, double grey) {
  cairo_save(cr_);
  cairo_set_source_rgb(cr_, grey, grey, grey);
  cairo_set_line_width(cr_, width);
  // Cairo counts down from the top edge and y counts up from the bottom, hence the subtraction: on
  // a page 800 high, atY 700 is drawn at 100.
  cairo_move_to(cr_, kMargin, box_.height - atY);
  cairo_line_to(cr_, box_.width - kMargin, box_.height - atY);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

// The returned layout belongs to lineCache_: callers must not release it, and should use it at
// once, because a later call may empty the cache.
PangoLayout* Sheet::singleLine(std::string_view text, const ReportFont& font, double maxWidth, double kern) {
  // Tables repeat the same cells (categories, grounds, page numbers) thousands of times: a line is
  // shaped once and drawn again from the cache.
  std::string key = font.postScriptName;
  // The width limit and letter spacing are part of the key because they change the shaped line:
  // the same text may be cut at another point in a narrower column.
  key += '\0' + std::to_string(font.size) + '\0' + std::to_string(maxWidth) + '\0' + std::to_string(kern) + '\0';
  key.append(text);
  if (auto it = lineCache_.find(key); it != lineCache_.end()) return it->second;
  // Bounds the memory used. The whole cache is dropped at 8192 lines, and lines needed again are
  // simply shaped anew.
  if (lineCache_.size() >= 8192) {
    for (auto& [k, cached] : lineCache_) g_object_unref(cached);
    lineCache_.clear();
  }
  PangoLayout* l = layout(text, font, kern);
  pango_layout_set_single_paragraph_mode(l, TRUE);
  // A limit of 0 means no limit; otherwise text that is too long is cut at its end with an
  // ellipsis.
  if (maxWidth > 0) {
    pango_layout_set_width(l, static_cast<int>(maxWidth * PANGO_SCALE));
    pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
  }
  lineCache_.emplace(std::move(key), l);
  return l;
}

// Draws one line and returns its width. With rightAligned, x is the right edge: x 500 and a width
// of 60 start the text at 440.
double Sheet::drawLine(std::string_view text, const ReportFont& font, double grey, double x, double baseline,
                       double maxWidth, double kern, bool rightAligned) {
  if (text.empty()) return 0;
  PangoLayout* l = singleLine(text, font, maxWidth, kern);
  PangoLayoutLine* line = pango_layout_get_line_readonly(l, 0);
  PangoRectangle logical;
  pango_layout_line_get_extents(line, nullptr, &logical);
  const double width = static_cast<double>(logical.width) / PANGO_SCALE;
  const double left = rightAligned ? x - width : x;
  cairo_save(cr_);
  cairo_set_source_rgb(cr_, grey, grey, grey);
  cairo_move_to(cr_, left - static_cast<double>(logical.x) / PANGO_SCALE, box_.height - baseline);
  pango_cairo_show_layout_line(cr_, line);
  cairo_restore(cr_);
  return width;
}

// Writes wrapped text from y downwards and leaves y below the last line. Empty text takes no
// height, so a caller that wants a blank row must lower y itself.
void Sheet::draw(std::string_view text, const ReportFont& font, double grey, double lineHeight, double indent,
                 double kern) {
  smallestSize = std::min(smallestSize, font.size);
  if (text.empty()) return;
  const double x = kMargin + indent;
  const double width = box_.width - 2 * kMargin - indent;
  // Laid out once; lines then go down the page one by one, breaking pages between lines.
  PangoLayout* l = layout(text, font, kern);
  pango_layout_set_width(l, static_cast<int>(width * PANGO_SCALE));
  // Breaks between words where possible and inside a word when it is too long for the line, so
  // long unbroken strings stay within the column.
  pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
  const int count = pango_layout_get_line_count(l);
  cairo_save(cr_);
  for (int i = 0; i < count; ++i) {
    // Checked for each line, so a long text can cross several pages; breakPage closes and reopens
    // the surrounding tag.
    keepTogether(lineHeight);
    PangoLayoutLine* line = pango_layout_get_line_readonly(l, i);
    // The baseline sits a quarter of the line height above the line's bottom: with y 700 and a
    // height of 16 it is at 688, and the next line starts at 684.
    const double baseline = y - lineHeight + lineHeight / 4;
    cairo_set_source_rgb(cr_, grey, grey, grey);
    cairo_move_to(cr_, x, box_.height - baseline);
    pango_cairo_show_layout_line(cr_, line);
    y -= lineHeight;
  }
  cairo_restore(cr_);
  g_object_unref(l);
}

void Sheet::drawRunningHeader() {
  // The header lies in the top margin, above the y that beginPage has just set. The last statement
  // puts y at 22 - 28 = -6 from there, so body text starts 6 units below the margin line.
  const double d = y + 22;
  cairo_save(cr_);
  cairo_set_source_rgb(cr_, 0.063, 0.063, 0.063);
  cairo_rectangle(cr_, kMargin, box_.height - (d - 2) - 7, 21, 7);
  cairo_fill(cr_);
  cairo_restore(cr_);
  drawLine(productName_, fonts_.font(BrandFonts::serifSemibold, "Helvetica-Bold", 9), 0, 85, d - 1, 200);
  std::string right = "PAGE " + std::to_string(page);
  if (reportID_) right = "REPORT " + *reportID_ + " \u00B7 " + right;
  drawLine(right, fonts_.font(BrandFonts::monoRegular, "Courier", 9), 0.3, box_.width - kMargin, d - 1, 0, 0.4, true);
  rule(d - 9, 0.5, 0.7);
  y = d - 28;
}

void Sheet::title(std::string_view text) {
  // Any break comes before the tag opens; otherwise an empty H1 would be left at the foot of the
  // old page.
  keepTogether(34);
  openTag(Tag::H1);
  draw(text, fonts_.font(BrandFonts::serifSemibold, "Helvetica-Bold", 22), 0, 28, 0);
  closeTag();
  advance(2);
}

void Sheet::lede(std::string_view text) {
  openTag(Tag::P);
  draw(text, fonts_.font(BrandFonts::serifRegular, "Helvetica", 12), 0.15, 16, 0);
  closeTag();
}

void Sheet::heading(std::string_view text) {
  advance(8);
  // Keeps a heading from standing alone at the foot of a page: a one-line heading takes 17 + 6 =
  // 23 of the 40, which leaves 17 for a first paragraph line of 14.
  keepTogether(40);
  openTag(Tag::H2);
  draw(text, fonts_.font(BrandFonts::serifSemibold, "Helvetica-Bold", 13), 0, 17, 0);
  closeTag();
  // Asked again because a wrapped heading may have used up the room reserved above.
  keepTogether(6);
  rule(y + 3, 0.5, 0.7);
  y -= 6;
}

void Sheet::subheading(std::string_view text) {
  openTag(Tag::H3);
  draw(text, bold_, 0.1, 15, 0);
  closeTag();
}

void Sheet::strong(std::string_view text) {
  openTag(Tag::P);
  draw(text, bold_, 0, 15, 0);
  closeTag();
}

void Sheet::paragraph(std::string_view text) {
  openTag(Tag::P);
  draw(text, regular_, 0.1, 14, 0);
  closeTag();
}

void Sheet::mono(std::string_view text) {
  openTag(Tag::P);
  draw(text, mono_, 0.3, 12, 0);
  closeTag();
}

void Sheet::bullet(std::string_view text) {
  openTag(Tag::LI);
  // The dot is part of the text, so wrapped lines start under the dot at the indent of 8.
  draw("\u00B7  " + std::string(text), regular_, 0.1, 14, 8);
  closeTag();
}

// Label and value share one P element, so they stay together in the tag structure although they
// are laid out separately.
void Sheet::field(std::string_view label, std::string_view value, bool monoValue) {
  openTag(Tag::P);
  draw(label, regular_, 0.3, 13, 0);
  if (monoValue) {
    draw(value, mono_, 0, 12, 8);
  } else {
    draw(value, regular_, 0, 14, 8);
  }
  closeTag();
}

void Sheet::pairs(const std::vector<std::pair<std::string, std::string>>& rows) {
  for (const auto& [label, value] : rows) {
    // drawLine cannot break the page, so the break is made here; otherwise the label could stay on
    // one page while its value moved to the next.
    if (y - 14 < kMargin) breakPage();
    openTag(Tag::P);
    smallestSize = std::min(smallestSize, regular_.size);
    // The baseline matches the first line that draw sets for the value: y - 14 + 14 / 4 = y -
    // 10.5. The limit of 124 keeps the label clear of the value, which starts at 132.
    drawLine(label, regular_, 0.3, kMargin, y - 10.5, 124);
    // draw does nothing for an empty value, so the row height is taken off here to stop the next
    // label from overprinting this one.
    if (value.empty()) {
      y -= 14;
    } else {
      draw(value, regular_, 0, 14, 132);
    }
    closeTag();
  }
}

// Widths are fractions of the space between the margins: 0.25 of 400 gives a column of 100 and a
// text limit of 96. Cells do not wrap; long text is cut.
void Sheet::tableRow(const std::vector<std::string>& cells, const std::vector<double>& widths, bool header) {
  // Checked before the row tag opens, so a mismatch leaves no half-drawn row.
  if (cells.size() != widths.size()) throw std::invalid_argument("A table row needs one cell per column.");
  keepTogether(12);
  openTag(Tag::TR);
  double x = kMargin;
  const double column = box_.width - 2 * kMargin;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    openTag(header ? Tag::TH : Tag::TD);
    const double width = column * widths[i];
    drawLine(cells[i], header ? monoSemibold_ : mono_, header ? 0.15 : 0.1, x, y - 9, width - 4);
    closeTag();
    x += width;
  }
  closeTag();
  // Lowered only after the last cell, since all cells of the row share the baseline y - 9.
  y -= 12;
  if (header) {
    keepTogether(6);
    rule(y + 3, 0.5, 0.7);
    y -= 6;
  }
}

void Sheet::table(const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows,
                  const std::vector<double>& widths) {
  if (rows.size() <= 5) keepTogether(static_cast<double>(rows.size() + 1) * 12 + 2);
  openTag(Tag::Table);
  tableRow(columns, widths, true);
  for (const auto& row : rows) {
    // The same test as in keepTogether, so the call below is sure to break the page and the column
    // headings are drawn again at the top of the next one.
    if (y - 12 < kMargin) {
      keepTogether(12);
      tableRow(columns, widths, true);
    }
    tableRow(row, widths, false);
  }
  closeTag();
}

void Sheet::summaryBox(const SummaryBox& summary) {
  // The box is 104 high plus a gap of 4. All the room is needed now: the summary tag is not on
  // openTags_, so a page break while it is open would not close it.
  keepTogether(108);
  const double k = y;
  const double w = box_.width;
  const double h = box_.height;
  std::string actual = summary.headline;
  for (const auto& [label, number] : summary.counts) actual += ". " + label + ": " + std::to_string(number);
  actual += ". " + summary.line;
  // The alternative text carries the digest as given, whereas the printed line below shows the
  // shortened fingerprint.
  actual += ". " + (summary.digest ? "SHA-256 " + *summary.digest : summary.fallbackLine);
  actual += ". " + summary.dateLine;
  // Order matters: the tag pass gives the first stored text to the first summary element, the
  // second to the second, and so on.
  actualTexts_.push_back(actual);
  cairo_tag_begin(cr_, kSummaryTag, "");

  cairo_save(cr_);
  cairo_set_source_rgb(cr_, 0.063, 0.063, 0.063);
  cairo_set_line_width(cr_, 1);
  cairo_rectangle(cr_, kMargin, h - k, w - 2 * kMargin, 104);
  cairo_stroke(cr_);
  cairo_restore(cr_);

  drawLine(summary.headline, fonts_.font(BrandFonts::monoSemibold, "Courier-Bold", 14), 0, 68, k - 18, 200);
  const ReportFont small = fonts_.font(BrandFonts::monoRegular, "Courier", 9);
  drawLine(summary.caption, small, 0.3, w - 68, k - 17, 0, 0.4, true);
  cairo_save(cr_);
  cairo_set_source_rgb(cr_, 0.063, 0.063, 0.063);
  cairo_set_line_width(cr_, 1);
  cairo_move_to(cr_, kMargin, h - (k - 26));
  cairo_line_to(cr_, w - kMargin, h - (k - 26));
  cairo_stroke(cr_);
  cairo_restore(cr_);

  // At least 1, so that a summary without counts does not divide by zero; the loop below is then
  // skipped.
  const std::size_t n = std::max<std::size_t>(1, summary.counts.size());
  const double cell = (w - 2 * kMargin) / static_cast<double>(n);
  const ReportFont figure = fonts_.font(BrandFonts::serifSemibold, "Helvetica-Bold", 16);
  for (std::size_t i = 0; i < summary.counts.size(); ++i) {
    const double x0 = kMargin + static_cast<double>(i) * cell;
    drawLine(summary.counts[i].first, small, 0.3, x0 + 12, k - 40, cell - 16);
    drawLine(std::to_string(summary.counts[i].second), figure, 0, x0 + 12, k - 58, cell - 16);
    // Dividers stand between cells, so the first cell has none: three counts give two lines.
    if (i > 0) {
      cairo_save(cr_);
      cairo_set_source_rgb(cr_, 0.7, 0.7, 0.7);
      cairo_set_line_width(cr_, 0.5);
      cairo_move_to(cr_, x0, h - (k - 26));
      cairo_line_to(cr_, x0, h - (k - 64));
      cairo_stroke(cr_);
      cairo_restore(cr_);
    }
  }
  rule(k - 64, 0.5, 0.7);
  std::string line = summary.line;
  if (summary.suffix) line += " \u00B7 " + *summary.suffix;
  drawLine(line, small, 0.15, 68, k - 76, w - 136);
  drawLine(summary.digest ? "sha256 " + fingerprint(*summary.digest) : summary.fallbackLine, small, 0.15, 68, k - 87,
           w - 136);
  drawLine(summary.dateLine, small, 0.15, 68, k - 98, w - 136);
  // Set from the saved top edge, because nothing drawn in the box has moved y.
  y = k - 108;
  cairo_tag_end(cr_, kSummaryTag);
}

// Groups the digits in fours and shortens long values. 64 digits make 16 groups, printed as the
// first 8, an ellipsis and the last. Nine groups are printed whole, since 8 plus the last would
// leave nothing for the ellipsis to replace.
std::string Sheet::fingerprint(std::string_view digest) {
  const std::string hex = ReportID::hexPart(digest);
  std::vector<std::string> groups;
  for (std::size_t i = 0; i < hex.size(); i += 4) groups.push_back(hex.substr(i, 4));
  std::string out;
  if (groups.size() < 10) {
    for (std::size_t i = 0; i < groups.size(); ++i) out += (i ? " " : "") + groups[i];
    return out;
  }
  for (std::size_t i = 0; i < 8; ++i) out += (i ? " " : "") + groups[i];
  return out + " \u2026 " + groups.back();
}

namespace {

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// UTF-16BE with a byte-order mark, as a hexadecimal PDF string.
std::string pdfTextString(const std::string& utf8) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
  std::vector<std::uint8_t> units;
  units.reserve(2 * static_cast<std::size_t>(u.length()));
  for (int32_t i = 0; i < u.length(); ++i) {
    // Works on UTF-16 code units, high byte first, so a character beyond U+FFFF comes out as its
    // surrogate pair. An e with acute accent, U+00E9, gives <FEFF00E9>. Hexadecimal needs no
    // escaping of brackets or backslashes.
    const char16_t c = u.charAt(i);
    units.push_back(static_cast<std::uint8_t>(c >> 8));
    units.push_back(static_cast<std::uint8_t>(c & 0xFF));
  }
  return "<FEFF" + platform::hexEncode(units, platform::HexDigits::upper) + ">";
}

// The drawing library writes a plain file with one cross-reference table, each structure element
// and the catalog as an object of its own with its type on the first line. Adding the keys there
// and renumbering the table is much faster than parsing and writing the whole file again; any
// other layout returns none and the caller takes the general path.
std::optional<std::string> patchTags(std::string_view pdf, std::string_view language,
                                     const std::vector<std::string>& actualTexts) {
  // The language is pasted unescaped into a string in parentheses, so only letters and hyphens are
  // accepted. A tag with digits, such as es-419, takes the general path.
  for (char c : language) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return std::nullopt;
  }
  // The search runs from the end, because the offset that counts is the last one in the file.
  const std::size_t startxref = pdf.rfind("startxref");
  if (startxref == std::string_view::npos) return std::nullopt;
  std::size_t xrefPos = 0;
  {
    std::size_t p = startxref + 9;
    while (p < pdf.size() && (pdf[p] == '\n' || pdf[p] == '\r' || pdf[p] == ' ')) ++p;
    auto [end, ec] = std::from_chars(pdf.data() + p, pdf.data() + pdf.size(), xrefPos);
    if (ec != std::errc() || end == pdf.data() + p) return std::nullopt;
  }
  if (xrefPos >= pdf.size() || pdf.substr(xrefPos, 5) != "xref\n") return std::nullopt;
  std::size_t p = xrefPos + 5;
  std::size_t first = 0;
  std::size_t count = 0;
  {
    auto [e1, ec1] = std::from_chars(pdf.data() + p, pdf.data() + pdf.size(), first);
    if (ec1 != std::errc() || *e1 != ' ') return std::nullopt;
    auto [e2, ec2] = std::from_chars(e1 + 1, pdf.data() + pdf.size(), count);
    // Only a table whose section starts at object 0 is handled, so an entry's index is also its
    // object number.
    if (ec2 != std::errc() || *e2 != '\n' || first != 0) return std::nullopt;
    p = static_cast<std::size_t>(e2 - pdf.data()) + 1;
  }
  if (p + count * 20 > pdf.size()) return std::nullopt;
  struct Entry {
    std::size_t id;
    std::size_t offset;
  };
  std::vector<Entry> used;
  std::vector<std::string_view> lines;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view line = pdf.substr(p + i * 20, 20);
    // Entries are 20 bytes, such as 0000000015 00000 n, then a space and a newline: the offset is
    // in bytes 0 to 9, the generation in 11 to 15, and n (used) or f (free) in byte 17.
    if (line[19] != '\n' || line[10] != ' ' || line[16] != ' ') return std::nullopt;
    lines.push_back(line);
    if (line[17] == 'n') {
      std::size_t offset = 0;
      auto [e, ec] = std::from_chars(line.data(), line.data() + 10, offset);
      // Objects must lie before the table, because the last one is taken to end where the table
      // begins.
      if (ec != std::errc() || e != line.data() + 10 || offset >= xrefPos) return std::nullopt;
      used.push_back({i, offset});
    } else if (line[17] != 'f') {
      return std::nullopt;
    }
  }
  const std::size_t trailerPos = p + count * 20;
  if (pdf.substr(trailerPos, 8) != "trailer\n") return std::nullopt;
  const std::size_t rootKey = pdf.find("/Root ", trailerPos);
  if (rootKey == std::string_view::npos || rootKey > startxref) return std::nullopt;
  std::size_t rootID = 0;
  if (std::from_chars(pdf.data() + rootKey + 6, pdf.data() + startxref, rootID).ec != std::errc()) return std::nullopt;
  if (used.empty()) return std::nullopt;
  // The table is ordered by object number, but an object's end is found from the next one's start,
  // so the entries are sorted by position in the file.
  std::sort(used.begin(), used.end(), [](const Entry& a, const Entry& b) { return a.offset < b.offset; });

  const std::string langLine = "   /Lang (" + std::string(language) + ")\n";
  std::string out;
  out.reserve(pdf.size() + used.size() * (langLine.size() + 2));
  out.append(pdf.substr(0, used.front().offset));
  std::vector<std::size_t> newOffsets(count, 0);
  std::size_t nextActual = 0;
  bool sawRoot = false;
  for (std::size_t i = 0; i < used.size(); ++i) {
    const std::size_t begin = used[i].offset;
    const std::size_t end = i + 1 < used.size() ? used[i + 1].offset : xrefPos;
    std::string_view chunk = pdf.substr(begin, end - begin);
    // Recorded before the object is written, as insertions in earlier objects have already shifted
    // it.
    newOffsets[used[i].id] = out.size();
    const std::string header = std::to_string(used[i].id) + " 0 obj\n";
    // Confirms that the offset really leads to this object with generation 0; otherwise the patch
    // is abandoned.
    if (chunk.substr(0, header.size()) != header) return std::nullopt;
    const std::string_view body = chunk.substr(header.size());
    static constexpr std::string_view kStruct = "<< /Type /StructElem\n";
    static constexpr std::string_view kCatalog = "<< /Type /Catalog\n";
    if (body.substr(0, kStruct.size()) == kStruct) {
      out.append(header).append(kStruct).append(langLine);
      std::string_view rest = body.substr(kStruct.size());
      const std::string summary = std::string("   /S /") + kSummaryTag + "\n";
      // A summary element becomes a P and receives the text with the same position in the list.
      // This relies on the elements standing in the file in the order they were drawn. If the
      // texts run out, the element is still renamed.
      if (rest.substr(0, summary.size()) == summary) {
        out.append("   /S /P\n");
        if (nextActual < actualTexts.size())
          out.append("   /ActualText " + pdfTextString(actualTexts[nextActual]) + "\n");
        ++nextActual;
        rest = rest.substr(summary.size());
      }
      out.append(rest);
    } else if (used[i].id == rootID) {
      if (body.substr(0, kCatalog.size()) != kCatalog) return std::nullopt;
      sawRoot = true;
      out.append(header).append(kCatalog).append(langLine);
      const std::size_t close = body.find(">>\nendobj");
      // The document is marked as tagged only if it has a structure tree, has no such entry yet
      // and its dictionary ends as expected.
      if (body.find("/MarkInfo") == std::string_view::npos && body.find("/StructTreeRoot") != std::string_view::npos &&
          close != std::string_view::npos) {
        out.append("   /MarkInfo << /Marked true >>\n");
      }
      out.append(body.substr(kCatalog.size()));
    } else {
      out.append(chunk);
    }
  }
  if (!sawRoot) return std::nullopt;
  const std::size_t newXref = out.size();
  out.append("xref\n0 " + std::to_string(count) + "\n");
  for (std::size_t i = 0; i < count; ++i) {
    if (lines[i][17] == 'f') {
      out.append(lines[i]);
      continue;
    }
    // Offsets are padded to 10 digits to keep the entry at 20 bytes: 1234 becomes 0000001234. The
    // generation and the flag are copied from the old entry.
    std::string offset = std::to_string(newOffsets[i]);
    if (offset.size() > 10) return std::nullopt;
    out.append(std::string(10 - offset.size(), '0') + offset).append(lines[i].substr(10));
  }
  // The trailer can be copied unchanged, because object numbers and their count stay the same;
  // only the offset after startxref is new.
  out.append(pdf.substr(trailerPos, startxref - trailerPos));
  out.append("startxref\n" + std::to_string(newXref) + "\n%%EOF\n");
  return out;
}

}  // namespace

std::string Sheet::finishTags(std::string_view pdf, std::string_view language,
                              const std::vector<std::string>& actualTexts) {
  // patchTags builds a separate string, so when it gives up halfway the general path still starts
  // from the untouched bytes. A failure there is reported to callers as a ReportRenderError.
  if (auto patched = patchTags(pdf, language, actualTexts)) return *patched;
  try {
    return evidence::retagWithQpdf(pdf, language, actualTexts, kSummaryTag);
  } catch (const std::exception&) {
    throw ReportRenderError(ReportRenderError::Kind::contextCreationFailed);
  }
}

std::string Sheet::render(std::string_view title, const RedactionReportV3& report, const EvidenceContext& context,
                          bool landscape, const std::function<void(Sheet&)>& draw, const BrandFonts& fonts) {
  const PageBox pageBox = landscape ? landscapeBox(context.paper) : kit::box(context.paper);
  // Declared before the surface so that it is destroyed after it: if the callback throws, closing
  // the surface can still write into this string.
  std::string bytes;
  bytes.reserve(std::size_t{1} << 20);
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_pdf_surface_create_for_stream(appendToString, &bytes, pageBox.width, pageBox.height));
  if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw ReportRenderError(ReportRenderError::Kind::contextCreationFailed);
  }
  // Cairo needs a NUL-terminated title, which a string_view does not guarantee.
  const std::string titleText(title);
  const std::string creator = report.tool.name + " " + report.tool.version;
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, titleText.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, creator.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, report.tool.name.c_str());
  std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
  if (!cr || cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
    throw ReportRenderError(ReportRenderError::Kind::contextCreationFailed);
  }
  const std::string language(rawValue(context.language));
  std::vector<std::string> actualTexts;
  {
    // The sheet borrows the context, so it lives in an inner scope that ends before the context is
    // released. The summary texts are taken out first.
    Sheet sheet(cr.get(), pageBox, report.tool.name, ReportID::make(report), language, fonts);
    sheet.beginPage();
    draw(sheet);
    sheet.endPage();
    actualTexts = sheet.actualTexts();
  }
  cr.reset();
  // Finishing writes the remaining objects, the cross-reference table and the trailer through
  // appendToString. Only then are the bytes complete enough for finishTags, and the status check
  // after it also catches errors raised while writing.
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw ReportRenderError(ReportRenderError::Kind::contextCreationFailed);
  }
  surface.reset();
  return finishTags(bytes, language, actualTexts);
}

}  // namespace calverin::kit
