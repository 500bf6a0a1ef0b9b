#pragma once
// The drawing context of every PDF page written for people: a tagged PDF with one text column
// between 56-point margins, a pen that only moves down, a running header on every page, and
// text laid out once and broken across pages by line so nothing is dropped.
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Evidence/BrandFonts.h>
#include <calverin/kit/Evidence/EvidenceContext.h>

#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoLayout PangoLayout;

namespace calverin::kit {

class ReportRenderError : public std::runtime_error {
public:
  enum class Kind { contextCreationFailed };
  explicit ReportRenderError(Kind kind);
  Kind kind() const noexcept { return kind_; }

private:
  Kind kind_;
};

class Sheet {
public:
  enum class Tag { P, H1, H2, H3, LI, Table, TR, TH, TD };

  struct SummaryBox {
    std::string headline;
    std::vector<std::pair<std::string, std::int64_t>> counts;
    std::string line;
    std::optional<std::string> suffix;
    std::optional<std::string> digest;
    std::string fallbackLine;
    std::string dateLine;
    std::string caption;
  };

  // Draws on `context` (owned by the caller) with pages of `box`; draws nothing yet.
  Sheet(cairo_t* context, PageBox box, std::string productName, std::optional<std::string> reportID,
        std::string language, const BrandFonts& fonts = BrandFonts::shared());
  ~Sheet();
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  // A whole tagged PDF in memory around `draw`; throws ReportRenderError when it cannot be made.
  static std::string render(std::string_view title, const RedactionReportV3& report, const EvidenceContext& context,
                            bool landscape, const std::function<void(Sheet&)>& draw,
                            const BrandFonts& fonts = BrandFonts::shared());
  // Sets /Lang on the catalog and every structure element and turns each summary box into a P
  // with its ActualText (the drawing library cannot write either). Throws ReportRenderError.
  static std::string finishTags(std::string_view pdf, std::string_view language,
                                const std::vector<std::string>& actualTexts);

  void beginPage();
  void endPage();

  void title(std::string_view text);
  void lede(std::string_view text);
  void heading(std::string_view text);
  void subheading(std::string_view text);
  void strong(std::string_view text);
  void paragraph(std::string_view text);
  void mono(std::string_view text);
  void bullet(std::string_view text);
  void field(std::string_view label, std::string_view value, bool monoValue = false);
  void pairs(const std::vector<std::pair<std::string, std::string>>& rows);
  void table(const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows,
             const std::vector<double>& widths);
  // Throws std::invalid_argument when the cells do not match the widths.
  void tableRow(const std::vector<std::string>& cells, const std::vector<double>& widths, bool header);
  void summaryBox(const SummaryBox& box);

  void advance(double by);
  void keepTogether(double height);

  // "abcd ef01 … 9f3c": groups of four, the first eight and the last when there are ten or more.
  static std::string fingerprint(std::string_view digest);

  double y = 0;
  int page = 0;
  double smallestSize = std::numeric_limits<double>::max();
  const PageBox& box() const noexcept { return box_; }
  const std::vector<Tag>& openTags() const noexcept { return openTags_; }
  const std::vector<std::string>& actualTexts() const noexcept { return actualTexts_; }
  static constexpr double margin = 56;

private:
  void breakPage();
  void openTag(Tag tag);
  void closeTag();
  void draw(std::string_view text, const ReportFont& font, double grey, double lineHeight, double indent,
            double kern = 0);
  void drawRunningHeader();
  // One line cut to `maxWidth` with an ellipsis; `rightEdge` right-aligns it. Returns its width.
  double drawLine(std::string_view text, const ReportFont& font, double grey, double x, double baseline,
                  double maxWidth, double kern = 0, bool rightAligned = false);
  void rule(double atY, double width, double grey);
  PangoLayout* layout(std::string_view text, const ReportFont& font, double kern) const;
  PangoLayout* singleLine(std::string_view text, const ReportFont& font, double maxWidth, double kern);

  cairo_t* cr_;
  PageBox box_;
  std::string productName_;
  std::optional<std::string> reportID_;
  std::string language_;
  const BrandFonts& fonts_;
  PangoFontMap* fontMap_ = nullptr;
  PangoContext* pango_ = nullptr;
  std::vector<Tag> openTags_;
  std::vector<std::string> actualTexts_;
  std::unordered_map<std::string, PangoLayout*> lineCache_;
  ReportFont regular_;
  ReportFont bold_;
  ReportFont mono_;
  ReportFont monoSemibold_;
};

}  // namespace calverin::kit
