/*
 * Rebuilds a pseudonymised PDF with its original values, using the contents of a key file. Each
 * page is rasterised, words equal to a label get their value back in the text layer, and the page
 * image is patched either with the stored picture of the original or with the value drawn as text.
 * Pages are then compressed in the background and added to the new PDF in order. Places from the
 * key count only when their digest matches this exact PDF, while labels are matched by text alone.
 */
#include "calverin/kit/Profiles/PDFRestore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <optional>

#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Writers/RedactionRenderer.h>
#include <calverin/pdfsyntax/Limits.h>
#include <calverin/platform/Crypto.h>
#include <calverin/platform/Executor.h>
#include <calverin/platform/vision/ImageDecoder.h>
#include <calverin/platform/vision/ImageOps.h>

namespace calverin::kit {

namespace {

// Key files are handled as hostile: a place's rectangle must lie inside the page.
bool boundsAreSound(const detect::Rect& r) {
  for (const double v : {r.x, r.y, r.width, r.height}) {
    // Coordinates are fractions of the page, from 0 to 1. The finite check comes first because NaN
    // would pass both comparisons.
    if (!std::isfinite(v) || v < 0 || v > 1) return false;
  }
  // Allows for rounding in the sum: a right edge at 1.0000000001 passes, one at 1.001 does not.
  constexpr double slack = 1e-9;
  return r.width > 0 && r.height > 0 && r.x + r.width <= 1 + slack && r.y + r.height <= 1 + slack;
}

std::uint32_t bigEndian(const std::uint8_t* p) {
  // The bytes 00 00 02 58 give 600. They are widened to unsigned before shifting, as a first byte
  // of 0x80 or more would overflow a signed int.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// A place's picture, only when it is a PNG no larger than the page raster on either side; its
// size is read from the header before any pixel is decoded.
std::optional<platform::Image> placePicture(const platform::Bytes& png, int pageWidth, int pageHeight) {
  static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 33 bytes hold the 8-byte signature and the whole IHDR chunk: 4 for its length, 4 for its type,
  // 13 of data and 4 for the checksum. So the reads at offsets 12, 16 and 20 stay inside the
  // buffer.
  if (png.size() < 33 || !std::equal(std::begin(signature), std::end(signature), png.begin())) return std::nullopt;
  if (!std::equal(png.begin() + 12, png.begin() + 16, "IHDR")) return std::nullopt;
  const std::uint32_t width = bigEndian(png.data() + 16), height = bigEndian(png.data() + 20);
  if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(pageWidth) ||
      height > static_cast<std::uint32_t>(pageHeight))
    return std::nullopt;
  try {
    auto decoded =
        platform::decodeImage(png, static_cast<std::uint64_t>(pageWidth) * static_cast<std::uint64_t>(pageHeight));
    if (decoded.image.empty()) return std::nullopt;
    return std::move(decoded.image);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool intersects(const detect::Rect& a, const detect::Rect& b) {
  // Strict comparison: rectangles that only share an edge, such as 0.1 to 0.2 and 0.2 to 0.3, do
  // not intersect.
  return std::max(a.minX(), b.minX()) < std::min(a.maxX(), b.maxX()) &&
         std::max(a.minY(), b.minY()) < std::min(a.maxY(), b.maxY());
}

UnitRect unit(const detect::Rect& r) { return UnitRect{r.minX(), r.minY(), r.maxX() - r.minX(), r.maxY() - r.minY()}; }

}  // namespace

std::string PDFRestore::hexDigits(const std::array<std::uint8_t, 32>& digest) { return platform::hexEncode(digest); }

platform::Image PDFRestore::drawOriginals(const std::vector<std::pair<detect::Rect, platform::Image>>& originals,
                                          const platform::Image& page) {
  if (page.empty()) throw PDFWriterError(PDFWriterError::Kind::rasterUnreadable);
  platform::Image out;
  try {
    out = page.converted(platform::Image::Format::rgbx8);
  } catch (const std::exception&) {
    throw PDFWriterError(PDFWriterError::Kind::rasterUnreadable);
  }
  const double W = out.width(), H = out.height();
  for (const auto& [bounds, picture] : originals) {
    if (picture.empty()) continue;
    // Rounds outwards so that partly covered pixels are included. On a page 1000 pixels wide,
    // 0.1004 to 0.2001 becomes columns 100 up to but not including 201.
    const int x0 = static_cast<int>(std::floor(bounds.minX() * W)),
              y0 = static_cast<int>(std::floor(bounds.minY() * H));
    const int x1 = static_cast<int>(std::ceil(bounds.maxX() * W)), y1 = static_cast<int>(std::ceil(bounds.maxY() * H));
    if (x1 <= x0 || y1 <= y0) continue;
    // Scaled to the full box before clipping, so a box reaching past the page is cut off at the
    // edge, not squeezed into what is left.
    const platform::Image scaled =
        platform::imageops::resized(picture, x1 - x0, y1 - y0).converted(platform::Image::Format::rgbx8);
    for (int y = std::max(0, y0); y < std::min(out.height(), y1); ++y) {
      const int from = std::max(0, x0), to = std::min(out.width(), x1);
      // The column range is the same for each row, so one empty row means that nothing of this
      // picture is on the page.
      if (from >= to) break;
      // Rows and columns in the scaled picture count from the corner of the box, hence y - y0 and
      // from - x0; a pixel takes 4 bytes.
      const std::uint8_t* source = scaled.row(y - y0) + static_cast<std::size_t>(from - x0) * 4;
      std::uint8_t* target = out.row(y) + static_cast<std::size_t>(from) * 4;
      std::copy(source, source + static_cast<std::size_t>(to - from) * 4, target);
      for (int x = from; x < to; ++x) out.row(y)[static_cast<std::size_t>(x) * 4 + 3] = 255;  // opaque, no alpha
    }
  }
  return out;
}

PDFRestore::Restored PDFRestore::restore(const std::vector<std::uint8_t>& pdf, const PseudonymKey::Contents& key,
                                         const PDFRasteriser& rasteriser) {
  std::map<std::string, std::string> values;
  for (const auto& assignment : key.assignments) values.emplace(assignment.label, assignment.value);  // first one kept

  const std::string digest =
      "sha256:" + hexDigits(platform::crypto::sha256(platform::ByteView(pdf.data(), pdf.size())));
  std::vector<const PseudonymKey::Place*> places;
  for (const auto& place : key.places) {
    // The digest covers the bytes of the PDF, so a copy saved again by another program matches no
    // place. Its labels are still replaced, with the values drawn as text.
    if (place.file == digest) places.push_back(&place);
  }

  const auto& limits = pdf::Limits::standard();
  const LoadedDocument document =
      LoadedDocument::load(pdf, "pseudonymised.pdf", std::string("com.adobe.pdf"), rasteriser, std::nullopt,
                           static_cast<std::int64_t>(limits.workingCopyPages));

  MinimalPDFWriter::Builder builder(PDFImageCompression::lossless);
  Restored restored;
  // Pages are drawn one after another; their images are compressed on the shared pool meanwhile
  // and added in page order, so the bytes are those of adding each page in turn.
  struct Pending {
    std::future<MinimalPDFWriter::EncodedImage> image;
    std::vector<SearchableWord> words;
    double dpi = 0;
  };
  std::deque<Pending> pending;
  // Limits how many page images are held at once: when the third page is queued, the oldest is
  // waited for and added.
  const std::size_t window = 3;
  auto addOldest = [&] {
    Pending next = std::move(pending.front());
    pending.pop_front();
    // get() waits for the compression and throws again here if it failed.
    builder.addEncodedPage(next.image.get(), std::move(next.words), {}, next.dpi);
  };
  // Declared after `pending`, so it is destroyed first, while the queue it refers to still exists.
  struct Drain {  // a failure leaves no compression running on data this call owns
    std::deque<Pending>& pending;
    ~Drain() {
      for (auto& p : pending)
        if (p.image.valid()) p.image.wait();
    }
  } drain{pending};
  for (std::int64_t i = 0; i < document.pageCount; ++i) {
    auto [picture, dpi] = document.image(i);
    const int W = picture.width(), H = picture.height();
    std::vector<const PseudonymKey::Place*> pagePlaces;
    for (const auto* place : places) {
      if (place->page == i && boundsAreSound(place->bounds)) pagePlaces.push_back(place);
    }
    // Each place's picture is decoded at most once per page.
    std::map<const PseudonymKey::Place*, std::optional<platform::Image>> decoded;
    auto pictureOf = [&](const PseudonymKey::Place* place) -> const std::optional<platform::Image>& {
      // A refused picture is remembered too, as an empty optional, so it is not tried again.
      // References into a std::map stay valid when more entries are added.
      auto found = decoded.find(place);
      if (found == decoded.end()) found = decoded.emplace(place, placePicture(place->png, W, H)).first;
      return found->second;
    };

    std::vector<SearchableWord> words;
    std::vector<std::pair<detect::Rect, platform::Image>> originals;
    std::vector<ReplacementPlace> replacements;
    for (const auto& word : document.kind == UnitKind::pdfPage ? document.words(i) : std::vector<TextLayerWord>{}) {
      // The whole word has to equal a label; any other word keeps its own text in the new text
      // layer.
      const auto value = values.find(word.text);
      if (value == values.end()) {
        words.push_back(SearchableWord{word.text, unit(word.bounds)});
        continue;
      }
      words.push_back(SearchableWord{value->second, unit(word.bounds)});
      ++restored.placesRestored;
      bool fromOriginal = false;
      // A word can touch several places, and the picture of each is used. The text replacement is
      // needed only when none of them gave one.
      for (const auto* place : pagePlaces) {
        if (!intersects(place->bounds, word.bounds)) continue;
        const auto& original = pictureOf(place);
        if (!original) continue;
        originals.emplace_back(place->bounds, *original);
        fromOriginal = true;
      }
      if (fromOriginal) {
        ++restored.placesFromOriginal;
      } else {
        replacements.push_back(ReplacementPlace{{unit(word.bounds)}, unit(word.bounds), value->second});
      }
    }
    if (!replacements.empty()) picture = RedactionRenderer::drawReplacements(replacements, picture, picture);
    // Drawn after the replacements, so where the two overlap the original picture is what remains
    // visible.
    if (!originals.empty()) picture = drawOriginals(originals, picture);
    auto image = platform::ThreadPool::shared().submit(
        [page = std::move(picture)] { return MinimalPDFWriter::encode(page, PDFImageCompression::lossless); });
    pending.push_back(Pending{std::move(image), std::move(words), dpi});
    if (pending.size() >= window) addOldest();
  }
  while (!pending.empty()) addOldest();
  restored.data = builder.finish();
  return restored;
}

}  // namespace calverin::kit
