/*
 * Draws PDF pages as images within a pixel budget and decides which pages may reach the renderer.
 * Drawing a page reads its geometry, plans resolution and size from that, checks that its content
 * can be processed within limits, and only then calls the renderer; each refusal is thrown as a
 * RasteriserError. The document keeps one content verdict per page behind a lock, so that costly
 * check is not repeated on later calls. Its renderer is destroyed on the single dedicated
 * rendering thread.
 */
#include <calverin/kit/Intake/PDFRasteriser.h>

#include <calverin/pdfreader/Document/PDFFile.h>
#include <calverin/pdfsyntax/PDFFailure.h>
#include <calverin/platform/PdfRenderer.h>

#include <cmath>
#include <limits>

#include "Intake/PdfFacts.h"
#include "Intake/ReadAhead.h"

namespace calverin::kit {

// Each text is the one the person who chose the file reads, wherever the refusal is shown.
RasteriserError RasteriserError::unitTooLarge(std::int64_t pixels, std::int64_t limit) {
  return RasteriserError(Case::unitTooLarge, pixels, limit, 0,
                         "This page is too large to read: " + std::to_string(pixels) + " pixels; the limit is " +
                             std::to_string(limit) + ".");
}

RasteriserError RasteriserError::contextCreationFailed() {
  return RasteriserError(Case::contextCreationFailed, 0, 0, 0, "This page could not be drawn.");
}

RasteriserError RasteriserError::pageTooComplex(std::int64_t page) {
  // Expects the page number as a reader counts it, from 1; checkContent adds the 1 to its
  // zero-based index.
  return RasteriserError(Case::pageTooComplex, 0, 0, page,
                         "Page " + std::to_string(page) + " is too complex to read safely.");
}

// Runs through the page's content for its outcome alone and discards the result. A PDFFailure
// means the page is refused; exceptions of other kinds, apart from ObjectError, pass through to
// the caller.
bool pageContentWithinLimits(const pdfreader::PDFFile& file, int index) {
  pdf::Fuel fuel = file.operationFuel();
  try {
    (void)file.pageContent(index, fuel);
    return true;
  } catch (const pdf::PDFFailure&) {
    return false;
  } catch (const pdf::ObjectError&) {
    // No such page: nothing to draw.
    return true;
  }
}

std::optional<double> PDFRasteriser::nativeResolution(const PDFPageFacts& page) {
  // Written as !(cropWidth > 0) so that a NaN width is turned away along with zero and negative
  // ones.
  if (!page.largestImageWidth || *page.largestImageWidth <= 0 || !(page.cropWidth > 0)) return std::nullopt;
  // width × 72 ÷ crop width: the same ratio with one rounding less, so a scan made at exactly 300 dpi
  // is drawn at exactly 300 dpi.
  return static_cast<double>(*page.largestImageWidth) * 72.0 / page.cropWidth;
}

// Picks the resolution, then the pixel size. A 612 by 792 point page with an image 2550 pixels
// wide has a native 2550 × 72 ÷ 612 = 300 dpi; if nativeDPIRange holds that, the plan is 2550 by
// 3300, or 3300 by 2550 when rotated by 90.
PDFRasteriser::Plan PDFRasteriser::plan(const PDFPageFacts& page) const {
  constexpr std::int64_t unrepresentable = std::numeric_limits<std::int64_t>::max();
  double dpi = defaultDPI;
  if (page.cropWidth > 0) {
    if (auto native = nativeResolution(page); native && nativeDPIRange.contains(*native)) dpi = *native;
  }
  int rotation = page.rotation % 360;
  // The remainder keeps its sign in C++, so -90 becomes 270 here and counts as a quarter turn: 270
  // / 90 = 3 is odd, and the sides are swapped.
  if (rotation < 0) rotation += 360;
  const bool swapped = (rotation / 90) % 2 == 1;
  const double scale = dpi / 72.0;
  const double w = std::round(scale * page.cropWidth);
  const double h = std::round(scale * page.cropHeight);
  // Sizes that cannot be held as integers (non-finite boxes, absurd resolutions) are refused
  // like any other over-budget page.
  constexpr double largest = 4'000'000'000.0;
  // Must come before the casts, since converting a double that does not fit an integer is
  // undefined behaviour.
  if (!std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0 || w > largest || h > largest) {
    throw RasteriserError::unitTooLarge(unrepresentable, maximumPixelsPerUnit);
  }
  std::int64_t width = static_cast<std::int64_t>(w), height = static_cast<std::int64_t>(h);
  if (swapped) std::swap(width, height);
  std::int64_t pixels = 0;
  // Two sides of 4,000,000,000 pass the test above, yet their product of 1.6e19 exceeds 64 signed
  // bits, so the multiplication needs its own check.
  if (__builtin_mul_overflow(width, height, &pixels))
    throw RasteriserError::unitTooLarge(unrepresentable, maximumPixelsPerUnit);
  if (pixels > maximumPixelsPerUnit) throw RasteriserError::unitTooLarge(pixels, maximumPixelsPerUnit);
  return Plan{dpi, width, height};
}

std::pair<platform::Image, double> PDFRasteriser::render(const RenderableDocument& document, int index) const {
  const auto geometry = document.geometry(index);
  if (!geometry) throw RasteriserError::contextCreationFailed();
  // Planned before the content check, so an oversized page is refused without the cost of
  // processing its content.
  const Plan p = plan(*geometry);
  document.checkContent(index);
  // A tiny crop box can round to 0 pixels, which plan accepts; at least one pixel is requested on
  // each side.
  const int width = static_cast<int>(std::max<std::int64_t>(p.width, 1));
  const int height = static_cast<int>(std::max<std::int64_t>(p.height, 1));
  try {
    platform::Image image = document.document().render(index, p.dpi, width, height);
    return {std::move(image), p.dpi};
  } catch (const platform::ImageError&) {
    // Image errors are turned into the refusal type that the rest of this function throws.
    throw RasteriserError::contextCreationFailed();
  }
}

RenderableDocument::RenderableDocument(std::unique_ptr<platform::PdfRenderer> renderer,
                                       std::shared_ptr<const pdfreader::PDFFile> file, PDFRasteriser rasteriser,
                                       std::vector<std::int8_t> contentChecked)
    : renderer_(std::move(renderer)),
      file_(std::move(file)),
      rasteriser_(rasteriser),
      contentChecked_(std::move(contentChecked)) {}

// Verdicts are 0 for not yet checked, 1 for allowed and 2 for refused. With no file or an index
// out of range there is nothing to check, so the answer is true; file_ is tested first because
// pageCount() dereferences it.
bool RenderableDocument::contentAllowed(int index) const {
  if (!file_ || index < 0 || index >= pageCount()) return true;
  const auto at = static_cast<std::size_t>(index);
  {
    std::lock_guard<std::mutex> guard(contentLock_);
    // Verdicts given to the constructor are kept only if there is exactly one per page; otherwise
    // all pages start unchecked.
    if (contentChecked_.size() != file_->pageCount()) contentChecked_.assign(file_->pageCount(), 0);
    if (contentChecked_[at] != 0) return contentChecked_[at] == 1;
  }
  // Runs outside the lock so that a slow page does not block queries about others. Two threads
  // asking for the same page may both do the work, and each stores its result.
  const bool allowed = pageContentWithinLimits(*file_, index);
  std::lock_guard<std::mutex> guard(contentLock_);
  contentChecked_[at] = allowed ? 1 : 2;
  return allowed;
}

void RenderableDocument::checkContent(int index) const {
  if (!contentAllowed(index)) throw RasteriserError::pageTooComplex(static_cast<std::int64_t>(index) + 1);
}

RenderableDocument::~RenderableDocument() {
  if (!renderer_) return;
  if (PageRenderingActor::isCurrent()) {
    // The read-ahead must forget the renderer while it still exists, so this precedes the reset in
    // both branches.
    ReadAhead::forget(*renderer_);
    renderer_.reset();
  } else {
    // The rendering object dies where it lived, before this returns: a destruction left queued
    // could still run while the process tears the rendering library down at exit.
    PageRenderingActor::shared().run([this] {
      ReadAhead::forget(*renderer_);
      renderer_.reset();
    });
  }
}

std::int64_t RenderableDocument::pageCount() const { return static_cast<std::int64_t>(file_->pageCount()); }

// Width and height are in unrotated page units; the rotation is passed along separately, and plan
// swaps the sides.
std::optional<PDFPageFacts> RenderableDocument::geometry(int index) const {
  if (index < 0 || index >= pageCount()) return std::nullopt;
  const pdfreader::PageFacts& facts = file_->page(index);
  PDFPageFacts g;
  g.cropWidth = facts.cropBox.x1 - facts.cropBox.x0;
  g.cropHeight = facts.cropBox.y1 - facts.cropBox.y0;
  g.rotation = facts.rotate;
  // Native resolution: the widest image among the page's own XObjects (inherited resources
  // and forms are not consulted).
  detail::PdfFacts facts2(*file_);
  if (auto page = facts2.pageDict(index)) {
    if (auto resources = facts2.dict(*page, "Resources")) {
      if (auto xobjects = facts2.dict(*resources, "XObject")) {
        std::int64_t largest = 0;
        for (const auto& [name, value] : xobjects->entries()) {
          (void)name;
          auto stream = facts2.stream(value);
          if (!stream) continue;
          const pdf::PDFObject width = facts2.resolve(stream->second.dict.value(std::string_view("Width")));
          // Only a larger integer replaces the value, so an XObject without a usable Width changes
          // nothing.
          if (auto w = width.asInt(); w && *w > largest) largest = *w;
        }
        // Left unset when no width was found, which makes plan fall back to defaultDPI.
        if (largest > 0) g.largestImageWidth = largest;
      }
    }
  }
  return g;
}

// The executor and its thread are created on first use, and language rules make that
// initialisation happen once even when several threads arrive together.
platform::SerialExecutor& PageRenderingActor::shared() {
  // Never destroyed: documents may still hand their last rendering object over at exit.
  static auto* executor = new platform::SerialExecutor(platform::SerialExecutor::DedicatedThread{});
  return *executor;
}

bool PageRenderingActor::isCurrent() noexcept { return shared().isCurrent(); }

}  // namespace calverin::kit
