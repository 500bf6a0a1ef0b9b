#include <calverin/kit/Evidence/Sheet.h>

#include <calverin/kit/Evidence/ReportID.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <memory>
#include <set>

namespace calverin::kit {

ReportRenderError::ReportRenderError(Kind kind)
    : std::runtime_error("The PDF could not be created."), kind_(kind) {}

namespace {

const char* tagName(Sheet::Tag tag) {
  switch (tag) {
    case Sheet::Tag::P: return "P";
    case Sheet::Tag::H1: return "H1";
    case Sheet::Tag::H2: return "H2";
    case Sheet::Tag::H3: return "H3";
    case Sheet::Tag::LI: return "LI";
    case Sheet::Tag::Table: return "Table";
    case Sheet::Tag::TR: return "TR";
    case Sheet::Tag::TH: return "TH";
    case Sheet::Tag::TD: return "TD";
  }
  return "P";
}

// The summary box is written under a standard type no other block uses, then renamed to P with
// its ActualText by the tag pass; the drawing library refuses non-standard type names.
constexpr const char* kSummaryTag = "Note";

constexpr double kMargin = Sheet::margin;

}  // namespace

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
  if (pango_) g_object_unref(pango_);
  if (fontMap_) g_object_unref(fontMap_);
}

PangoLayout* Sheet::layout(std::string_view text, const ReportFont& font, double kern) const {
  PangoLayout* l = pango_layout_new(pango_);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.family.c_str());
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(font.weight));
  pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(desc, font.size * PANGO_SCALE);
  pango_layout_set_font_description(l, desc);
  pango_font_description_free(desc);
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
  for (Tag tag : openTags_) cairo_tag_begin(cr_, tagName(tag), "");
}

void Sheet::endPage() {
  for (auto it = openTags_.rbegin(); it != openTags_.rend(); ++it) cairo_tag_end(cr_, tagName(*it));
  cairo_show_page(cr_);
}

void Sheet::breakPage() {
  endPage();
  beginPage();
}

void Sheet::advance(double by) {
  double next = y - by;
  if (next < kMargin) {
    breakPage();
    next = y - by;
  }
  y = next;
}

void Sheet::keepTogether(double height) {
  if (y - height < kMargin) breakPage();
}

void Sheet::rule(double atY, double width, double grey) {
  cairo_save(cr_);
  cairo_set_source_rgb(cr_, grey, grey, grey);
  cairo_set_line_width(cr_, width);
  cairo_move_to(cr_, kMargin, box_.height - atY);
  cairo_line_to(cr_, box_.width - kMargin, box_.height - atY);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

double Sheet::drawLine(std::string_view text, const ReportFont& font, double grey, double x, double baseline,
                       double maxWidth, double kern, bool rightAligned) {
  if (text.empty()) return 0;
  PangoLayout* l = layout(text, font, kern);
  pango_layout_set_single_paragraph_mode(l, TRUE);
  if (maxWidth > 0) {
    pango_layout_set_width(l, static_cast<int>(maxWidth * PANGO_SCALE));
    pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
  }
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
  g_object_unref(l);
  return width;
}

void Sheet::draw(std::string_view text, const ReportFont& font, double grey, double lineHeight, double indent,
                 double kern) {
  smallestSize = std::min(smallestSize, font.size);
  if (text.empty()) return;
  const double x = kMargin + indent;
  const double width = box_.width - 2 * kMargin - indent;
  // Laid out once; lines then go down the page one by one, breaking pages between lines.
  PangoLayout* l = layout(text, font, kern);
  pango_layout_set_width(l, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
  const int count = pango_layout_get_line_count(l);
  cairo_save(cr_);
  for (int i = 0; i < count; ++i) {
    keepTogether(lineHeight);
    PangoLayoutLine* line = pango_layout_get_line_readonly(l, i);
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
  const double d = y + 22;
  cairo_save(cr_);
  cairo_set_source_rgb(cr_, 0.063, 0.063, 0.063);
  cairo_rectangle(cr_, kMargin, box_.height - (d - 2) - 7, 21, 7);
  cairo_fill(cr_);
  cairo_restore(cr_);
  drawLine(productName_, fonts_.font(BrandFonts::serifSemibold, "Helvetica-Bold", 9), 0, 85, d - 1, 200);
  std::string right = "PAGE " + std::to_string(page);
  if (reportID_) right = "REPORT " + *reportID_ + " \u00B7 " + right;
  drawLine(right, fonts_.font(BrandFonts::monoRegular, "Courier", 9), 0.3, box_.width - kMargin, d - 1, 0, 0.4,
           true);
  rule(d - 9, 0.5, 0.7);
  y = d - 28;
}

void Sheet::title(std::string_view text) {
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
  keepTogether(40);
  openTag(Tag::H2);
  draw(text, fonts_.font(BrandFonts::serifSemibold, "Helvetica-Bold", 13), 0, 17, 0);
  closeTag();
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
  draw("\u00B7  " + std::string(text), regular_, 0.1, 14, 8);
  closeTag();
}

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
    if (y - 14 < kMargin) breakPage();
    openTag(Tag::P);
    smallestSize = std::min(smallestSize, regular_.size);
    drawLine(label, regular_, 0.3, kMargin, y - 10.5, 124);
    if (value.empty()) {
      y -= 14;
    } else {
      draw(value, regular_, 0, 14, 132);
    }
    closeTag();
  }
}

void Sheet::tableRow(const std::vector<std::string>& cells, const std::vector<double>& widths, bool header) {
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
    if (y - 12 < kMargin) {
      keepTogether(12);
      tableRow(columns, widths, true);
    }
    tableRow(row, widths, false);
  }
  closeTag();
}

void Sheet::summaryBox(const SummaryBox& summary) {
  keepTogether(108);
  const double k = y;
  const double w = box_.width;
  const double h = box_.height;
  std::string actual = summary.headline;
  for (const auto& [label, number] : summary.counts) actual += ". " + label + ": " + std::to_string(number);
  actual += ". " + summary.line;
  actual += ". " + (summary.digest ? "SHA-256 " + *summary.digest : summary.fallbackLine);
  actual += ". " + summary.dateLine;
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

  const std::size_t n = std::max<std::size_t>(1, summary.counts.size());
  const double cell = (w - 2 * kMargin) / static_cast<double>(n);
  const ReportFont figure = fonts_.font(BrandFonts::serifSemibold, "Helvetica-Bold", 16);
  for (std::size_t i = 0; i < summary.counts.size(); ++i) {
    const double x0 = kMargin + static_cast<double>(i) * cell;
    drawLine(summary.counts[i].first, small, 0.3, x0 + 12, k - 40, cell - 16);
    drawLine(std::to_string(summary.counts[i].second), figure, 0, x0 + 12, k - 58, cell - 16);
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
  y = k - 108;
  cairo_tag_end(cr_, kSummaryTag);
}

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

void tagElements(QPDFObjectHandle node, const QPDFObjectHandle& lang, const std::vector<std::string>& actualTexts,
                 std::size_t& nextActual, std::set<QPDFObjGen>& seen) {
  if (node.isArray()) {
    for (int i = 0; i < node.getArrayNItems(); ++i) tagElements(node.getArrayItem(i), lang, actualTexts, nextActual, seen);
    return;
  }
  if (!node.isDictionary() || !node.hasKey("/S")) return;
  if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return;
  node.replaceKey("/Lang", lang);
  if (node.getKey("/S").isName() && node.getKey("/S").getName() == std::string("/") + kSummaryTag) {
    node.replaceKey("/S", QPDFObjectHandle::newName("/P"));
    if (nextActual < actualTexts.size()) {
      node.replaceKey("/ActualText", QPDFObjectHandle::newUnicodeString(actualTexts[nextActual]));
    }
    ++nextActual;
  }
  if (node.hasKey("/K")) tagElements(node.getKey("/K"), lang, actualTexts, nextActual, seen);
}

}  // namespace

std::string Sheet::finishTags(std::string_view pdf, std::string_view language,
                              const std::vector<std::string>& actualTexts) {
  try {
    QPDF document;
    document.setSuppressWarnings(true);
    document.processMemoryFile("report", pdf.data(), pdf.size());
    QPDFObjectHandle root = document.getRoot();
    const QPDFObjectHandle lang = QPDFObjectHandle::newUnicodeString(std::string(language));
    root.replaceKey("/Lang", lang);
    std::size_t nextActual = 0;
    std::set<QPDFObjGen> seen;
    if (root.hasKey("/StructTreeRoot")) {
      // The drawing library leaves MarkInfo out of some tagged files; the marked content is there.
      root.replaceKey("/MarkInfo", QPDFObjectHandle::parse("<< /Marked true >>"));
      QPDFObjectHandle tree = root.getKey("/StructTreeRoot");
      if (tree.hasKey("/K")) tagElements(tree.getKey("/K"), lang, actualTexts, nextActual, seen);
    }
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.setStaticID(false);
    writer.write();
    std::shared_ptr<Buffer> buffer(writer.getBuffer());
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (const std::exception&) {
    throw ReportRenderError(ReportRenderError::Kind::contextCreationFailed);
  }
}

std::string Sheet::render(std::string_view title, const RedactionReportV3& report, const EvidenceContext& context,
                          bool landscape, const std::function<void(Sheet&)>& draw, const BrandFonts& fonts) {
  const PageBox pageBox = landscape ? landscapeBox(context.paper) : kit::box(context.paper);
  std::string bytes;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_pdf_surface_create_for_stream(appendToString, &bytes, pageBox.width, pageBox.height));
  if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw ReportRenderError(ReportRenderError::Kind::contextCreationFailed);
  }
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
    Sheet sheet(cr.get(), pageBox, report.tool.name, ReportID::make(report), language, fonts);
    sheet.beginPage();
    draw(sheet);
    sheet.endPage();
    actualTexts = sheet.actualTexts();
  }
  cr.reset();
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw ReportRenderError(ReportRenderError::Kind::contextCreationFailed);
  }
  surface.reset();
  return finishTags(bytes, language, actualTexts);
}

}  // namespace calverin::kit
