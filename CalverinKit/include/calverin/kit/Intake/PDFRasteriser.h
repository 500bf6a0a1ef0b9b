#pragma once
// Drawing one PDF page into a raster at the resolution of its scans, within a pixel budget, and
// the single execution context that owns every rendering-library object of the process.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <calverin/platform/Executor.h>
#include <calverin/platform/Image.h>

namespace calverin::platform {
class PdfRenderer;
}
namespace calverin::pdfreader {
class PDFFile;
}

namespace calverin::kit {

class RasteriserError : public std::runtime_error {
public:
  // pageTooComplex: what drawing the page decodes passes the reader's decoded-size or inflation
  // limits or its work budget, so it is not handed to the renderer at all.
  enum class Case { unitTooLarge, contextCreationFailed, pageTooComplex };
  static RasteriserError unitTooLarge(std::int64_t pixels, std::int64_t limit);
  static RasteriserError contextCreationFailed();
  // `page` counts from 1.
  static RasteriserError pageTooComplex(std::int64_t page);

  Case kind() const noexcept { return case_; }
  std::int64_t pixels() const noexcept { return pixels_; }
  std::int64_t limit() const noexcept { return limit_; }
  std::int64_t page() const noexcept { return page_; }
  friend bool operator==(const RasteriserError& a, const RasteriserError& b) noexcept {
    return a.case_ == b.case_ && a.pixels_ == b.pixels_ && a.limit_ == b.limit_ && a.page_ == b.page_;
  }

private:
  RasteriserError(Case c, std::int64_t pixels, std::int64_t limit, std::int64_t page, const std::string& message)
      : std::runtime_error(message), case_(c), pixels_(pixels), limit_(limit), page_(page) {}
  Case case_;
  std::int64_t pixels_ = 0;
  std::int64_t limit_ = 0;
  std::int64_t page_ = 0;
};

struct DPIRange {
  double lowerBound = 0;
  double upperBound = 0;
  bool contains(double v) const noexcept { return lowerBound <= v && v <= upperBound; }
};

// The page facts drawing needs: crop box size in points and rotation in degrees, with the native
// resolution already looked up from the page's own image widths.
struct PDFPageFacts {
  double cropWidth = 0;
  double cropHeight = 0;
  int rotation = 0;
  std::optional<std::int64_t> largestImageWidth;
};

class RenderableDocument;

// Whether what drawing page `index` decodes stays within the reader's decoded-size and inflation
// limits and one operation's work budget, measured by our own reader without holding it.
bool pageContentWithinLimits(const pdfreader::PDFFile& file, int index);

struct PDFRasteriser {
  double defaultDPI = 300;
  DPIRange nativeDPIRange{200, 600};
  std::int64_t maximumPixelsPerUnit = 0;

  struct Plan {
    double dpi = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
  };
  // Steps 1 to 5 of drawing: resolution, bitmap size and the budget check. Throws
  // RasteriserError::unitTooLarge (also for sizes that cannot be represented).
  Plan plan(const PDFPageFacts& page) const;
  // width / (crop width / 72), or nothing without a positive width.
  static std::optional<double> nativeResolution(const PDFPageFacts& page);

  // Draws page `index` of the document; must run on the page-rendering actor.
  std::pair<platform::Image, double> render(const RenderableDocument& document, int index) const;
};

// One opened PDF with the settings to draw it. The rendering object is only touched on the
// page-rendering actor, and is destroyed there too.
class RenderableDocument {
public:
  // `contentChecked` holds, page by page, what is already known of each page's content: 0 not
  // measured yet, 1 within the limits, 2 beyond them.
  RenderableDocument(std::unique_ptr<platform::PdfRenderer> renderer, std::shared_ptr<const pdfreader::PDFFile> file,
                     PDFRasteriser rasteriser, std::vector<std::int8_t> contentChecked = {});
  ~RenderableDocument();
  RenderableDocument(const RenderableDocument&) = delete;
  RenderableDocument& operator=(const RenderableDocument&) = delete;

  platform::PdfRenderer& document() const noexcept { return *renderer_; }
  const std::shared_ptr<const pdfreader::PDFFile>& file() const noexcept { return file_; }
  const PDFRasteriser& rasteriser() const noexcept { return rasteriser_; }
  std::int64_t pageCount() const;
  // The geometry of page `index` from the document's own dictionaries; nothing past the end.
  std::optional<PDFPageFacts> geometry(int index) const;
  // Whether the renderer may be handed page `index`: its content is measured once, on first ask
  // (pageContentWithinLimits). Every drawing and text reading of a page asks first.
  bool contentAllowed(int index) const;
  // Throws RasteriserError::pageTooComplex when it may not.
  void checkContent(int index) const;

private:
  std::unique_ptr<platform::PdfRenderer> renderer_;
  std::shared_ptr<const pdfreader::PDFFile> file_;
  PDFRasteriser rasteriser_;
  mutable std::mutex contentLock_;
  mutable std::vector<std::int8_t> contentChecked_;
};

// The one process-wide executor of all rendering-library work: one dedicated thread, one job at
// a time. Made on first use and kept for the life of the process.
class PageRenderingActor {
public:
  static platform::SerialExecutor& shared();
  static bool isCurrent() noexcept;
};

}  // namespace calverin::kit
