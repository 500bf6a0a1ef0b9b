#pragma once
// Drawing one PDF page into a raster at the resolution of its scans, within a pixel budget, and
// the single execution context that owns every rendering-library object of the process.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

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
  enum class Case { unitTooLarge, contextCreationFailed };
  static RasteriserError unitTooLarge(std::int64_t pixels, std::int64_t limit);
  static RasteriserError contextCreationFailed();

  Case kind() const noexcept { return case_; }
  std::int64_t pixels() const noexcept { return pixels_; }
  std::int64_t limit() const noexcept { return limit_; }
  friend bool operator==(const RasteriserError& a, const RasteriserError& b) noexcept {
    return a.case_ == b.case_ && a.pixels_ == b.pixels_ && a.limit_ == b.limit_;
  }

private:
  RasteriserError(Case c, std::int64_t pixels, std::int64_t limit, const std::string& message)
      : std::runtime_error(message), case_(c), pixels_(pixels), limit_(limit) {}
  Case case_;
  std::int64_t pixels_ = 0;
  std::int64_t limit_ = 0;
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
  RenderableDocument(std::unique_ptr<platform::PdfRenderer> renderer, std::shared_ptr<const pdfreader::PDFFile> file,
                     PDFRasteriser rasteriser);
  ~RenderableDocument();
  RenderableDocument(const RenderableDocument&) = delete;
  RenderableDocument& operator=(const RenderableDocument&) = delete;

  platform::PdfRenderer& document() const noexcept { return *renderer_; }
  const std::shared_ptr<const pdfreader::PDFFile>& file() const noexcept { return file_; }
  const PDFRasteriser& rasteriser() const noexcept { return rasteriser_; }
  std::int64_t pageCount() const;
  // The geometry of page `index` from the document's own dictionaries; nothing past the end.
  std::optional<PDFPageFacts> geometry(int index) const;

private:
  std::unique_ptr<platform::PdfRenderer> renderer_;
  std::shared_ptr<const pdfreader::PDFFile> file_;
  PDFRasteriser rasteriser_;
};

// The one process-wide executor of all rendering-library work: one dedicated thread, one job at
// a time. Made on first use and kept for the life of the process.
class PageRenderingActor {
public:
  static platform::SerialExecutor& shared();
  static bool isCurrent() noexcept;
};

}  // namespace calverin::kit
