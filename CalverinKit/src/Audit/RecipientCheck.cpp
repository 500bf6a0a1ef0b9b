/*
 * Examines a finished PDF the way its recipient could and puts the results into sentences. check
 * opens the file with two readers, compares the text layer of each page with the rendered pixels,
 * and collects the inventory and container facts in a Result. findings turns that Result into
 * weighted messages without touching the file again. The two agree on one convention:
 * textUnderMarks holds page numbers counted from 1, and only pages where something was found.
 */
#include <calverin/kit/Audit/RecipientCheck.h>

#include <calverin/kit/Audit/ContainerCheck.h>
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Intake/PDFInventory.h>
#include <calverin/kit/Intake/PDFRasteriser.h>
#include <calverin/kit/Intake/TextLayer.h>
#include <calverin/kit/Writers/MinimalPDFWriter.h>
#include <calverin/pdfreader/Document/PDFFile.h>
#include <calverin/pdfsyntax/Limits.h>
#include <calverin/platform/PdfRenderer.h>

#include <memory>

namespace calverin::kit::RecipientCheck {

namespace {

// Returns the word without the number. Only 1 is singular, so 0 gives the plural.
std::string plural(std::int64_t n, const char* word) { return std::string(word) + (n == 1 ? "" : "s"); }
const char* either(std::int64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

}  // namespace

bool isUnderDarkBox(std::span<const std::uint8_t> rgb, std::int64_t W, std::int64_t H, const detect::Rect& word) {
  // The word's bounds are fractions of the page. Trimming 10% of the width and 15% of the height
  // from each side keeps the surroundings at a loosely fitting edge out of the count.
  const double insetX = word.width * 0.10, insetY = word.height * 0.15;
  const double minX = word.minX() + insetX, maxX = word.maxX() - insetX;
  const double minY = word.minY() + insetY, maxY = word.maxY() - insetY;
  const auto pixel = [](double v, std::int64_t size) {
    // Truncated toward zero, then kept within the raster (also for values no integer holds).
    if (!(v > 0)) return std::int64_t{0};
    if (v >= static_cast<double>(size)) return size;
    return static_cast<std::int64_t>(v);
  };
  // The upper ends are exclusive, so a value equal to the raster size is allowed. A word at x 0.25
  // with width 0.5 on a raster 1000 pixels wide covers columns of about 300 to 700.
  const std::int64_t x0 = pixel(minX * static_cast<double>(W), W), x1 = pixel(maxX * static_cast<double>(W), W);
  const std::int64_t y0 = pixel(minY * static_cast<double>(H), H), y1 = pixel(maxY * static_cast<double>(H), H);
  // A word smaller than a pixel has no area to judge and counts as not covered.
  if (!(x1 > x0 && y1 > y0)) return false;
  // The loops below index without further tests, so a buffer too short for the stated size is
  // turned away first.
  if (rgb.size() < static_cast<std::uint64_t>(W) * static_cast<std::uint64_t>(H) * 3) return false;
  std::int64_t dark = 0;
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::uint8_t* row = rgb.data() + static_cast<std::size_t>(y * W * 3);
    for (std::int64_t x = x0; x < x1; ++x) {
      const std::uint8_t* p = row + x * 3;
      // The luminance weights add up to 10000, so the limit corresponds to a grey level of 60:
      // grey 59 is dark and grey 60 is not.
      if (2126 * p[0] + 7152 * p[1] + 722 * p[2] < 600000) ++dark;
    }
  }
  // Nine tenths is enough, so a few light pixels do not hide a box. An area of 400 by 20 pixels
  // needs 7200 dark ones.
  return static_cast<double>(dark) >= 0.9 * static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0);
}

Result check(std::span<const std::uint8_t> data, double defaultDPI) {
  const PDFRasteriser rasteriser{
      defaultDPI, {200, 600}, static_cast<std::int64_t>(pdf::Limits::standard().renderPixels)};
  // The whole examination runs as one task on the shared rendering actor, and its result or
  // exception ends the check.
  return PageRenderingActor::shared().run([&]() -> Result {
    // Both readers must open the file and agree on its pages, and a locked file is refused, as at
    // intake; unlike intake, a file whose permissions forbid printing and copying is still read:
    // whoever receives it can read it too.
    std::unique_ptr<platform::PdfRenderer> renderer = platform::PdfRenderer::open(data);
    if (!renderer) throw LoaderError::unreadable();
    if (renderer->isLocked()) throw LoaderError::passwordRequired();
    // The count is read now because the renderer is moved into the document further down.
    const std::int64_t pageCount = renderer->pageCount();
    std::shared_ptr<const pdfreader::PDFFile> file;
    try {
      auto bytes = std::make_shared<const pdf::Bytes>(data.begin(), data.end());
      file = pdfreader::PDFFile::open(bytes, {}, pdf::Limits::standard());
    } catch (...) {
      // Whatever the second reader throws is reported as one kind of error, so callers see the
      // same failure whichever reader refused the file.
      throw LoaderError::unreadable();
    }
    // Page indexes are used with both readers, so differing counts could pair the text of one page
    // with the image of another.
    if (!file || static_cast<std::int64_t>(file->pageCount()) != pageCount) throw LoaderError::unreadable();
    const auto document = std::make_shared<RenderableDocument>(std::move(renderer), file, rasteriser);
    Result result;
    for (std::int64_t i = 0; i < pageCount; ++i) {
      const auto words = TextLayer::words(*document, static_cast<int>(i));
      // A page without words cannot hide text under a mark, which saves the cost of rendering it.
      if (words.empty()) continue;
      std::int64_t under = 0;
      {
        // The image and its byte copy live only in this block, so they are released before the
        // next page is rendered.
        const auto [image, dpi] = rasteriser.render(*document, static_cast<int>(i));
        (void)dpi;
        const WriterBytes rgb = MinimalPDFWriter::rgbBytes(image);
        for (const auto& word : words) {
          if (isUnderDarkBox(rgb, image.width(), image.height(), word.bounds)) ++under;
        }
      }
      // Pages with no such words get no entry, which lets findings treat an empty map as nothing
      // found.
      if (under > 0) result.textUnderMarks[i + 1] = under;
    }
    result.pageCount = pageCount;
    result.inventory = PDFInventory::read(*document, data);
    result.onlyPageImages = MinimalPDFWriter::archivalProblems(data, pageCount, false, false, false).allowlistPassed;
    result.unexamined = PDFContainerReader::unexamined(data);
    // The marker is searched for in the whole file, so bytes after the end do not make it count as
    // cut short.
    result.cutShort = PDFContainerReader::occurrences("%%EOF", data) == 0;
    return result;
  });
}

std::string pageList(const std::map<std::int64_t, std::int64_t>& textUnderMarks) {
  // The map is ordered by page number, so the list is ascending. Ten pages from 1 to 10 read
  // "pages 1, 2, 3, 4, 5, 6, 7, 8 and 2 more".
  std::string out = textUnderMarks.size() == 1 ? "page " : "pages ";
  std::size_t written = 0;
  for (const auto& [pageNumber, count] : textUnderMarks) {
    (void)count;
    if (written == 8) break;
    out += (written ? ", " : "") + std::to_string(pageNumber);
    ++written;
  }
  if (textUnderMarks.size() > 8) out += " and " + std::to_string(textUnderMarks.size() - 8) + " more";
  return out;
}

std::vector<Finding> findings(const Result& r) {
  using W = Finding::Weight;
  // The serious rows are added before the notices, and that is the order of the returned list.
  // Rows with a count appear from 1 upwards, so the wording never has to deal with zero.
  std::vector<Finding> out;
  const auto& inv = r.inventory;
  if (!r.textUnderMarks.empty()) {
    std::int64_t w = 0;
    // The words are added up over all pages: {2: 3, 5: 1} gives "4 words of text are still in the
    // file under dark boxes, on pages 2, 5".
    for (const auto& [pageNumber, count] : r.textUnderMarks) w += count;
    out.push_back({W::serious, std::to_string(w) + " " + plural(w, "word") + " of text " + either(w, "is", "are") +
                                   " still in the file under dark boxes, on " + pageList(r.textUnderMarks) +
                                   ". Anyone can select and copy " + either(w, "it", "them") + " out."});
  }
  // The estimate is optional. Without a value there is no row, so a missing row does not prove
  // that there are no earlier versions.
  if (inv.estimatedRevisions && *inv.estimatedRevisions >= 1) {
    const auto n = *inv.estimatedRevisions;
    out.push_back({W::serious, "The file keeps up to " + std::to_string(n) + " " + plural(n, "earlier saved version") +
                                   ", which can still hold what was removed."});
  }
  if (inv.attachments >= 1) {
    const auto n = inv.attachments;
    out.push_back({W::serious, std::to_string(n) + " " + either(n, "file is", "files are") + " attached inside it."});
  }
  if (inv.formFieldsWithValues >= 1) {
    const auto n = inv.formFieldsWithValues;
    out.push_back({W::serious, std::to_string(n) + " " + plural(n, "form field") + " " + either(n, "holds", "hold") +
                                   " a value, which may not be what the page shows."});
  }
  if (inv.hiddenLayers >= 1) {
    const auto n = inv.hiddenLayers;
    out.push_back({W::serious, std::to_string(n) + " " + plural(n, "hidden layer") + " can be switched back on."});
  }
  if (inv.pagesWithContentOutsideCropBox >= 1) {
    const auto n = inv.pagesWithContentOutsideCropBox;
    out.push_back({W::serious, std::to_string(n) + " " + plural(n, "page") + " " + either(n, "has", "have") +
                                   " content outside the visible area."});
  }
  if (inv.invisibleTextRuns && *inv.invisibleTextRuns >= 1) {
    const auto n = *inv.invisibleTextRuns;
    out.push_back({W::notice, "The file carries invisible text (" + std::to_string(n) + " " + plural(n, "run") +
                                  "). On a scan that is usually a searchable layer; it can also hold what the page no "
                                  "longer shows."});
  }
  // Subtypes are merged into one total, because the message speaks of annotations in general.
  std::int64_t annotations = 0;
  for (const auto& [subtype, count] : inv.annotationsBySubtype) annotations += count;
  if (annotations >= 1) {
    out.push_back({W::notice, std::to_string(annotations) + " " + plural(annotations, "annotation") +
                                  " (comments, links or stamps), which can carry text of their own."});
  }
  if (!inv.infoKeys.empty() || inv.hasXMP) {
    std::string keys;
    for (std::size_t i = 0; i < inv.infoKeys.size(); ++i) keys += (i ? ", " : "") + inv.infoKeys[i];
    // XMP is named only when there are no info keys; with both present, the message lists the info
    // keys alone.
    if (inv.infoKeys.empty()) keys = "XMP";
    out.push_back({W::notice, "Document metadata is present (" + keys + "): who made it, and when, may be recorded."});
  }
  if (inv.hasJavaScript) out.push_back({W::notice, "The file contains scripts."});
  if (r.unexamined.trailingBytes >= 1) {
    const auto n = r.unexamined.trailingBytes;
    out.push_back({W::notice, "The file carries " + std::to_string(n) + " " + plural(n, "byte") +
                                  " after its end, which a PDF reader does not show and which can hold anything."});
  }
  // Unlisted and unreachable objects share one row, since the consequence for the reader is the
  // same.
  if (const auto u = r.unexamined.unlistedObjects + r.unexamined.unreachableObjects; u >= 1) {
    out.push_back({W::notice, std::to_string(u) + " " + plural(u, "object") + " in the file " + either(u, "is", "are") +
                                  " not part of the document a reader shows, and can still hold what was removed."});
  }
  // Beyond the fixed rows: a file without its end could hide anything in what is missing, and the
  // counts above cannot show that.
  if (r.cutShort) {
    out.push_back({W::notice,
                   "The file is cut short: it has no end-of-file marker, so part of it is missing and what "
                   "remains could not be fully examined."});
  }
  return out;
}

}  // namespace calverin::kit::RecipientCheck
