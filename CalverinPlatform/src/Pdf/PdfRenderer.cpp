#include <calverin/platform/PdfRenderer.h>
#include <calverin/platform/Text.h>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

// The library's own drawing classes: its public interface makes a new output device, font engine
// and two page-sized copies for every page drawn.
#include <Annot.h>
#include <Catalog.h>
#include <GfxState.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <splash/SplashBitmap.h>

#include <unicode/ustring.h>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <numbers>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace calverin::platform {

namespace {

void quiet(const std::string&, void*) {}

void silenceLibraryOnce() {
  static std::once_flag once;
  // The library reports every repaired fault on stderr; callers get our own errors instead.
  std::call_once(once, [] { poppler::set_debug_error_function(quiet, nullptr); });
}

std::string utf8(const poppler::ustring& text) {
  // Straight from the UTF-16 units: the library's own conversion goes through a byte array and
  // costs a tenth of reading a page's words.
  static_assert(sizeof(poppler::ustring::value_type) == sizeof(UChar));
  std::string out;
  if (text.empty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  const auto* units = reinterpret_cast<const UChar*>(text.data());
  const auto count = static_cast<int32_t>(text.size());
  out.resize(text.size() * 3);
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, units, count, 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) {
    const poppler::byte_array bytes = text.to_utf8();
    return std::string(bytes.begin(), bytes.end());
  }
  out.resize(static_cast<std::size_t>(length));
  return out;
}

int rotationOf(const poppler::page& page) {
  switch (page.orientation()) {
    case poppler::page::landscape:
      return 90;
    case poppler::page::upside_down:
      return 180;
    case poppler::page::seascape:
      return 270;
    default:
      return 0;
  }
}

struct Box {
  double x0, y0, x1, y1;
};

bool touching(const Box& a, const Box& b) {
  const double thickness = std::min({a.x1 - a.x0, a.y1 - a.y0, b.x1 - b.x0, b.y1 - b.y0});
  const double t = std::max(0.0, 0.25 * thickness);
  return a.x0 - t <= b.x1 && b.x0 - t <= a.x1 && a.y0 - t <= b.y1 && b.y0 - t <= a.y1;
}

// Memory for a whole page, which is written at once: large blocks are asked for in huge pages,
// so the first touch of a scan-sized page costs a few faults instead of thousands.
std::uint8_t* pageMemory(std::size_t size) {
  constexpr std::size_t huge = std::size_t{2} << 20;
  void* memory = nullptr;
  if (size >= 4 * huge) {
    if (posix_memalign(&memory, huge, (size + huge - 1) / huge * huge) == 0) {
      madvise(memory, (size + huge - 1) / huge * huge, MADV_HUGEPAGE);
    } else {
      memory = nullptr;
    }
  } else {
    memory = std::malloc(size);
  }
  if (!memory) throw ImageError(ImageError::Kind::tooLarge, "The image is too large to open.");
  return static_cast<std::uint8_t*>(memory);
}

// R, G, B to four bytes a pixel with an opaque fourth byte, red first or (screen order) blue
// first. Four pixels a step, as whole words: the byte-wise loop was a sixth of drawing a scan.
void expandRow(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst, std::size_t width, bool screenOrder) {
  const auto swap = [](std::uint32_t p) { return (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16); };
  std::size_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; x + 4 <= width; x += 4, src += 12, dst += 16) {
      std::uint32_t w[3];
      std::memcpy(w, src, 12);
      std::uint32_t p[4] = {w[0] | 0xff000000u, (w[0] >> 24) | (w[1] << 8) | 0xff000000u,
                            (w[1] >> 16) | (w[2] << 16) | 0xff000000u, (w[2] >> 8) | 0xff000000u};
      if (screenOrder) {
        for (auto& v : p) v = swap(v);
      }
      std::memcpy(dst, p, 16);
    }
  }
  const int red = screenOrder ? 2 : 0, blue = screenOrder ? 0 : 2;
  for (; x < width; ++x, src += 3, dst += 4) {
    dst[red] = src[0];
    dst[1] = src[1];
    dst[blue] = src[2];
    dst[3] = 255;
  }
}

// One grey byte to four bytes a pixel, the grey in each colour and an opaque fourth byte.
void expandGreyRow(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x, dst += 4) {
    const std::uint32_t g = src[x];
    const std::uint32_t p = g | (g << 8) | (g << 16) | 0xff000000u;
    std::memcpy(dst, &p, 4);
  }
}

// How far, in pixels, the page box and the image may lie from the raster's edges for the image
// to count as drawn at its own size: the writer's page sizes, given to four decimals, land within
// a thousandth of a pixel.
constexpr double kExactSlack = 0.01;

// Follows a page's content as the drawing classes interpret it, without drawing, and keeps the
// page's pixels when the page does nothing visible but draw one opaque 8-bit gray or RGB image
// over exactly the whole raster: the library resamples even such an image, so its own samples
// are the faithful picture. Anything else drawn, or the image placed, masked, blended or
// coloured in any other way, refuses, and the page is drawn as always. It also tells a page that
// draws nothing but opaque 8-bit gray images, placed anyhow (a scan not at its own size): such a
// page draws in grey the very levels it draws in each colour, at a third of the work.
class WholePageImage final : public OutputDev {
public:
  // `samplesAllowed`: the page box is the raster, so an image over it may be taken as the page.
  WholePageImage(int width, int height, bool samplesAllowed)
      : width_(width), height_(height), samplesAllowed_(samplesAllowed) {}

  // The image's pixels, when the page was found to be that image and nothing else.
  std::optional<Image> take() {
    if (refused_ || images_ != 1 || image_.empty()) return std::nullopt;
    return std::move(image_);
  }

  // Whether everything the page draws was seen to be gray images as described above.
  bool greyOnly() const { return !coloured_ && images_ > 0; }

  static bool refusedAlready(void* probe) {
    const auto* p = static_cast<WholePageImage*>(probe);
    return p->refused_ && p->coloured_;
  }

  bool upsideDown() override { return true; }
  bool useDrawChar() override { return true; }
  bool interpretType3Chars() override { return true; }
  // Forms are refused whole rather than unrolled.
  bool useDrawForm() override { return true; }

  void stroke(GfxState*) override { refuse(); }
  void fill(GfxState*) override { refuse(); }
  void eoFill(GfxState*) override { refuse(); }
  bool tilingPatternFill(GfxState*, Gfx*, Catalog*, GfxTilingPattern*, const double*, int, int, int, int, double,
                         double) override {
    return refuse();
  }
  bool functionShadedFill(GfxState*, GfxFunctionShading*) override { return refuse(); }
  bool axialShadedFill(GfxState*, GfxAxialShading*, double, double) override { return refuse(); }
  bool radialShadedFill(GfxState*, GfxRadialShading*, double, double) override { return refuse(); }
  bool gouraudTriangleShadedFill(GfxState*, GfxGouraudTriangleShading*) override { return refuse(); }
  bool patchMeshShadedFill(GfxState*, GfxPatchMeshShading*) override { return refuse(); }

  // A clip that keeps the whole raster (the crop box the page is clipped to) changes nothing.
  void clip(GfxState* state) override {
    if (!keepsTheRaster(*state)) refuse(true);
  }
  void eoClip(GfxState* state) override {
    if (!keepsTheRaster(*state)) refuse(true);
  }
  void clipToStrokePath(GfxState*) override { refuse(); }

  // Only invisible text (a searchable layer) may be set; the drawing device skips it as well.
  void drawChar(GfxState* state, double, double, double, double, double, double, CharCode, int, const Unicode*,
                int) override {
    if (state->getRender() != 3) refuse();
  }
  void drawString(GfxState*, const GooString*) override { refuse(); }
  bool beginType3Char(GfxState*, double, double, double, double, CharCode, const Unicode*, int) override {
    return refuse();  // true: the glyph's own drawing is not run
  }
  void type3D0(GfxState*, double, double) override { refuse(); }
  void type3D1(GfxState*, double, double, double, double, double, double) override { refuse(); }

  void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert, bool interpolate,
                     bool inlineImg) override {
    refuse();
    OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
  }
  void setSoftMaskFromImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                                bool inlineImg, double* baseMatrix) override {
    refuse();
    OutputDev::setSoftMaskFromImageMask(state, ref, str, width, height, invert, inlineImg, baseMatrix);
  }
  void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                       bool interpolate, Stream* maskStr, int maskWidth, int maskHeight, bool maskInvert,
                       bool maskInterpolate) override {
    refuse();
    OutputDev::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth, maskHeight,
                               maskInvert, maskInterpolate);
  }
  void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                           bool interpolate, Stream* maskStr, int maskWidth, int maskHeight,
                           GfxImageColorMap* maskColorMap, bool maskInterpolate) override {
    refuse();
    OutputDev::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                                   maskHeight, maskColorMap, maskInterpolate);
  }

  void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                 bool interpolate, const int* maskColors, bool inlineImg) override {
    ++images_;
    const bool plainGrey = !inlineImg && !maskColors && plainSamples(colorMap) && colorMap->getNumPixelComps() == 1 &&
                           plainStream(*str) && opaque(*state);
    if (!samplesAllowed_ || refused_ || images_ > 1 || inlineImg || maskColors ||
        !fitsTheRaster(*state, width, height) || !plainSamples(colorMap) || !plainStream(*str) || !opaque(*state)) {
      refuse(plainGrey);
      OutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
      return;
    }
    // The samples as the library's own filters give them, line by line, as its drawing reads them.
    const bool gray = colorMap->getNumPixelComps() == 1;
    try {
      image_ = Image::forOverwrite(width, height, Image::Format::rgbx8);
    } catch (const std::exception&) {
      refuse();
      return;
    }
    ImageStream samples(str, width, gray ? 1 : 3, 8);
    samples.reset();
    const auto w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
      const unsigned char* line = samples.getLine();
      if (!line) {
        refuse();
        break;
      }
      std::uint8_t* out = image_.row(y);
      if (gray) {
        for (std::size_t x = 0; x < w; ++x, out += 4) out[0] = out[1] = out[2] = line[x], out[3] = 255;
      } else {
        expandRow(line, out, w, false);
      }
    }
    samples.close();
  }

  void drawForm(Ref) override { refuse(); }
  void beginForm(Ref) override { refuse(); }
  void psXObject(Stream*, Stream*) override { refuse(); }
  void beginTransparencyGroup(GfxState*, const double*, GfxColorSpace*, bool, bool, bool) override { refuse(); }
  void paintTransparencyGroup(GfxState*, const double*) override { refuse(); }
  void setSoftMask(GfxState*, const double*, bool, Function*, GfxColor*) override { refuse(); }

private:
  // `grey`: what refused draws nothing but gray levels.
  bool refuse(bool grey = false) {
    refused_ = true;
    if (!grey) coloured_ = true;
    return true;
  }

  // The current path, in raster pixels, is one axis-parallel rectangle holding the whole raster.
  bool keepsTheRaster(const GfxState& state) const {
    const GfxPath* path = state.getPath();
    if (!path || path->getNumSubpaths() != 1) return false;
    const GfxSubpath* sub = path->getSubpath(0);
    int n = sub->getNumPoints();
    if (n < 4 || n > 5) return false;
    std::array<double, 5> xs{}, ys{};
    for (int i = 0; i < n; ++i) {
      if (sub->getCurve(i)) return false;
      state.transform(sub->getX(i), sub->getY(i), &xs[static_cast<std::size_t>(i)], &ys[static_cast<std::size_t>(i)]);
    }
    if (n == 5) {
      if (xs[4] != xs[0] || ys[4] != ys[0]) return false;
      n = 4;
    }
    // Four corners in turn, the sides along the axes by turns: a rectangle, not a bow tie.
    std::array<bool, 4> alongX{};
    for (std::size_t i = 0; i < 4; ++i) {
      const std::size_t j = (i + 1) % 4;
      alongX[i] = ys[i] == ys[j] && xs[i] != xs[j];
      const bool alongY = xs[i] == xs[j] && ys[i] != ys[j];
      if (alongX[i] == alongY) return false;
    }
    if (alongX[0] == alongX[1] || alongX[1] == alongX[2] || alongX[2] == alongX[3]) return false;
    const double x0 = std::min({xs[0], xs[1], xs[2], xs[3]}), x1 = std::max({xs[0], xs[1], xs[2], xs[3]});
    const double y0 = std::min({ys[0], ys[1], ys[2], ys[3]}), y1 = std::max({ys[0], ys[1], ys[2], ys[3]});
    return x0 <= kExactSlack && y0 <= kExactSlack && x1 >= width_ - kExactSlack && y1 >= height_ - kExactSlack;
  }

  // One sample a pixel: the image is as large as the raster and its unit square lands on the
  // raster's corners, its first row at the top, unturned and unmirrored.
  bool fitsTheRaster(const GfxState& state, int width, int height) const {
    if (width != width_ || height != height_) return false;
    const double* m = state.getCTM();
    const double expected[6] = {static_cast<double>(width_),   0, 0,
                                -static_cast<double>(height_), 0, static_cast<double>(height_)};
    for (int i = 0; i < 6; ++i) {
      if (!(std::abs(m[i] - expected[i]) <= kExactSlack)) return false;
    }
    return true;
  }

  // 8-bit device gray or RGB with the default decoding: a sample is its own colour.
  static bool plainSamples(GfxImageColorMap* colorMap) {
    if (!colorMap || !colorMap->isOk() || colorMap->getBits() != 8 || colorMap->getMatteColor()) return false;
    const GfxColorSpace* space = colorMap->getColorSpace();
    if (!space) return false;
    const int n = colorMap->getNumPixelComps();
    if (!((space->getMode() == csDeviceGray && n == 1) || (space->getMode() == csDeviceRGB && n == 3))) return false;
    for (int i = 0; i < n; ++i) {
      if (colorMap->getDecodeLow(i) != 0 || colorMap->getDecodeHigh(i) != 1) return false;
    }
    return true;
  }

  // No mask, decoding array or optional content on the image, and only filters the library
  // decodes itself in full.
  static bool plainStream(Stream& str) {
    Dict* dict = str.getDict();
    if (!dict) return false;
    for (const char* key : {"SMask", "Mask", "Decode", "D", "SMaskInData", "OC", "OPI", "Alternates"}) {
      if (!dict->lookupNF(key).isNull()) return false;
    }
    for (const char* key : {"ImageMask", "IM"}) {
      const Object mask = dict->lookup(key);
      if (!mask.isNull() && !(mask.isBool() && !mask.getBool())) return false;
    }
    const auto known = [](const Object& name) {
      if (!name.isName()) return false;
      for (const char* filter : {"FlateDecode", "Fl", "LZWDecode", "LZW", "ASCIIHexDecode", "AHx", "ASCII85Decode",
                                 "A85", "RunLengthDecode", "RL", "DCTDecode", "DCT"}) {
        if (name.isName(filter)) return true;
      }
      return false;
    };
    Object filter = dict->lookup("Filter");
    if (filter.isNull()) filter = dict->lookup("F");
    if (filter.isNull()) return true;
    if (filter.isName()) return known(filter);
    if (!filter.isArray()) return false;
    for (int i = 0; i < filter.arrayGetLength(); ++i) {
      if (!known(filter.arrayGet(i))) return false;
    }
    return true;
  }

  // Painted as is: fully opaque, normal blending, no transfer function.
  static bool opaque(GfxState& state) {
    if (state.getFillOpacity() != 1 || state.getBlendMode() != gfxBlendNormal) return false;
    Function** transfer = state.getTransfer();
    for (int i = 0; i < 4; ++i) {
      if (transfer[i]) return false;
    }
    return true;
  }

  int width_, height_;
  bool samplesAllowed_;
  int images_ = 0;
  bool refused_ = false;
  bool coloured_ = false;
  Image image_;
};

}  // namespace

struct PdfRenderer::State {
  // Destroyed in reverse order: the drawing objects go before the document, whose life keeps the
  // library's global settings alive, and the bytes go last.
  std::vector<char> bytes;             // a copy of the caller's bytes, or
  std::shared_ptr<const void> shared;  // the caller's own
  const char* data = nullptr;          // whichever of the two is held
  std::size_t size = 0;
  std::unique_ptr<poppler::document> document;
  std::vector<std::unique_ptr<poppler::page>> pages;  // made on first use
  std::optional<std::string> password;                // the one that unlocked the document
  std::unique_ptr<PDFDoc> drawing;
  std::unique_ptr<SplashOutputDev> device;      // one per document, so fonts load once
  std::unique_ptr<SplashOutputDev> greyDevice;  // for pages of gray images only

  // The document as the drawing and text classes see it, opened once on first use.
  bool prepareDocument() {
    if (drawing) return true;
    if (!document || document->is_locked()) return false;
    auto* stream = new MemStream(data, 0, static_cast<Goffset>(size), Object(objNull));
    std::optional<GooString> secret;
    if (password) secret.emplace(*password);
    auto doc = std::make_unique<PDFDoc>(stream, secret, secret);
    if (!doc->isOk()) return false;
    drawing = std::move(doc);
    return true;
  }

  bool prepareDrawing(bool grey = false) {
    std::unique_ptr<SplashOutputDev>& made = grey ? greyDevice : device;
    if (made) return true;
    if (!prepareDocument()) return false;
    SplashColor paper = {0xff, 0xff, 0xff, 0xff};
    auto out = std::make_unique<SplashOutputDev>(grey ? splashModeMono8 : splashModeRGB8, 4, false, paper, true);
    // The same hints as before: antialiased shapes and text, full font hinting.
    out->setFontAntialias(true);
    out->setFreeTypeHinting(true, false);
    out->setVectorAntialias(true);
    out->startDoc(drawing.get());
    made = std::move(out);
    return true;
  }

  // The page's pixels when it is exactly one opaque image drawn at its own size over the whole
  // raster (a scan written losslessly): the image's own samples, which the drawing classes would
  // resample. Nothing when the page is anything else.
  // `greyOnly` (when given) is set when the page was seen to draw nothing but gray images.
  std::optional<Image> wholePageImage(int index, double dpi, int width, int height, bool* greyOnly = nullptr) {
    if (greyOnly) *greyOnly = false;
    if (width <= 0 || height <= 0 || !(dpi > 0) || !this->page(index) || !prepareDocument()) return std::nullopt;
    // Optional content may hide or show what a page draws; whether it does is not judged here.
    if (Catalog* catalog = drawing->getCatalog(); !catalog || catalog->getOptContentConfig()) return std::nullopt;
    Page* page = drawing->getPage(index + 1);
    if (!page || page->getRotate() != 0 || page->getGroup()) return std::nullopt;
    const PDFRectangle& crop = *page->getCropBox();
    const PDFRectangle& media = *page->getMediaBox();
    if (crop.x1 != media.x1 || crop.y1 != media.y1 || crop.x2 != media.x2 || crop.y2 != media.y2) return std::nullopt;
    const Object annotations = page->getAnnotsObject();
    if (!annotations.isNull() && !(annotations.isArray() && annotations.arrayGetLength() == 0)) return std::nullopt;
    // The page box at this resolution is the raster itself: only then may the image's samples be
    // the page. Whether the page is gray images alone is told whatever its size.
    const double scale = dpi / 72;
    const bool sized = std::abs((crop.x2 - crop.x1) * scale - width) <= kExactSlack &&
                       std::abs((crop.y2 - crop.y1) * scale - height) <= kExactSlack;
    if (!sized && !greyOnly) return std::nullopt;
    Image::checkSize(width, height);
    WholePageImage probe(width, height, sized);
    drawing->displayPageSlice(&probe, index + 1, dpi, dpi, 0, false, true, false, 0, 0, width, height,
                              &WholePageImage::refusedAlready, &probe);
    if (greyOnly) *greyOnly = probe.greyOnly();
    return probe.take();
  }

  // Draws the page into the device's bitmap: three bytes a pixel, the form the library draws
  // images fastest into, kept from page to page so its memory is not fetched and cleared anew.
  const SplashBitmap& draw(int index, double dpi, int width, int height) {
    if (!page(index)) throw ImageError(ImageError::Kind::invalidData, "no such page");
    Image::checkSize(width, height);
    if (!prepareDrawing()) throw ImageError(ImageError::Kind::invalidData, "page could not be drawn");
    drawing->displayPageSlice(device.get(), index + 1, dpi, dpi, 0, false, true, false, 0, 0, width, height);
    const SplashBitmap* bitmap = device->getBitmap();
    if (!bitmap || bitmap->getWidth() != width || bitmap->getHeight() != height || !bitmap->getDataPtr() ||
        bitmap->getMode() != splashModeRGB8 || bitmap->getRowSize() < width * 3) {
      throw ImageError(ImageError::Kind::invalidData, "page could not be drawn");
    }
    return *bitmap;
  }

  // The same for a page of gray images only, one byte a pixel.
  const SplashBitmap& drawGrey(int index, double dpi, int width, int height) {
    if (!page(index)) throw ImageError(ImageError::Kind::invalidData, "no such page");
    Image::checkSize(width, height);
    if (!prepareDrawing(true)) throw ImageError(ImageError::Kind::invalidData, "page could not be drawn");
    drawing->displayPageSlice(greyDevice.get(), index + 1, dpi, dpi, 0, false, true, false, 0, 0, width, height);
    const SplashBitmap* bitmap = greyDevice->getBitmap();
    if (!bitmap || bitmap->getWidth() != width || bitmap->getHeight() != height || !bitmap->getDataPtr() ||
        bitmap->getMode() != splashModeMono8 || bitmap->getRowSize() < width) {
      throw ImageError(ImageError::Kind::invalidData, "page could not be drawn");
    }
    return *bitmap;
  }

  // The drawn page as four bytes a pixel in one fresh allocation, every byte written once.
  MallocBytes expand(const SplashBitmap& bitmap, bool screenOrder) {
    const auto width = static_cast<std::size_t>(bitmap.getWidth());
    const auto height = static_cast<std::size_t>(bitmap.getHeight());
    MallocBytes out(pageMemory(width * 4 * height));
    expandInto(bitmap, screenOrder, out.get(), width * 4);
    return out;
  }

  static void expandInto(const SplashBitmap& bitmap, bool screenOrder, std::uint8_t* out, std::size_t stride) {
    const auto width = static_cast<std::size_t>(bitmap.getWidth());
    const auto height = static_cast<std::size_t>(bitmap.getHeight());
    const auto rowSize = static_cast<std::size_t>(bitmap.getRowSize());
    for (std::size_t y = 0; y < height; ++y) {
      expandRow(bitmap.getDataPtr() + y * rowSize, out + y * stride, width, screenOrder);
    }
  }

  poppler::page* page(int index) {
    if (!document || document->is_locked()) return nullptr;
    const int count = document->pages();
    if (index < 0 || index >= count) return nullptr;
    if (pages.size() != static_cast<std::size_t>(count)) pages.resize(static_cast<std::size_t>(count));
    auto& slot = pages[static_cast<std::size_t>(index)];
    if (!slot) slot.reset(document->create_page(index));
    return slot.get();
  }
};

PdfRenderer::PdfRenderer(std::unique_ptr<State> state) : state_(std::move(state)) {}
PdfRenderer::~PdfRenderer() = default;

std::unique_ptr<PdfRenderer> PdfRenderer::open(std::span<const std::uint8_t> bytes) {
  silenceLibraryOnce();
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
  auto state = std::make_unique<State>();
  state->bytes.assign(bytes.begin(), bytes.end());
  state->data = state->bytes.data();
  state->size = state->bytes.size();
  // Both views of the document read the one copy of the bytes the state keeps.
  state->document.reset(poppler::document::load_from_raw_data(state->data, static_cast<int>(state->size)));
  if (!state->document) return nullptr;
  return std::unique_ptr<PdfRenderer>(new PdfRenderer(std::move(state)));
}

std::unique_ptr<PdfRenderer> PdfRenderer::open(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  if (!bytes) return nullptr;
  const std::span<const std::uint8_t> view(*bytes);
  return open(view, std::move(bytes));
}

std::unique_ptr<PdfRenderer> PdfRenderer::open(std::span<const std::uint8_t> bytes,
                                               std::shared_ptr<const void> keeper) {
  silenceLibraryOnce();
  if (!keeper || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
  auto state = std::make_unique<State>();
  state->data = reinterpret_cast<const char*>(bytes.data());
  state->size = bytes.size();
  state->shared = std::move(keeper);
  state->document.reset(poppler::document::load_from_raw_data(state->data, static_cast<int>(state->size)));
  if (!state->document) return nullptr;
  return std::unique_ptr<PdfRenderer>(new PdfRenderer(std::move(state)));
}

bool PdfRenderer::isLocked() const { return state_->document->is_locked(); }

bool PdfRenderer::unlock(const std::string& password) {
  auto& document = *state_->document;
  if (!document.is_locked()) return true;
  document.unlock(password, password);
  // unlock()'s own result has inverted meaning across versions; the lock state is what counts.
  if (document.is_locked()) return false;
  state_->password = password;
  return true;
}

bool PdfRenderer::isEncrypted() const { return !isLocked() && state_->document->is_encrypted(); }
bool PdfRenderer::allowsPrinting() const {
  return !isLocked() && state_->document->has_permission(poppler::perm_print);
}
bool PdfRenderer::allowsCopying() const { return !isLocked() && state_->document->has_permission(poppler::perm_copy); }

int PdfRenderer::pageCount() const { return isLocked() ? 0 : state_->document->pages(); }

std::optional<PdfRenderer::PageBox> PdfRenderer::cropBox(int index) const {
  poppler::page* page = state_->page(index);
  if (!page) return std::nullopt;
  const poppler::rectf r = page->page_rect(poppler::crop_box);
  return PageBox{r.x(), r.y(), r.width(), r.height(), rotationOf(*page)};
}

std::optional<PdfRenderer::PageBox> PdfRenderer::mediaBox(int index) const {
  poppler::page* page = state_->page(index);
  if (!page) return std::nullopt;
  const poppler::rectf r = page->page_rect(poppler::media_box);
  return PageBox{r.x(), r.y(), r.width(), r.height(), rotationOf(*page)};
}

std::string PdfRenderer::pageText(int index) const {
  poppler::page* page = state_->page(index);
  if (!page) return {};
  return utf8(page->text());
}

namespace {

// A word's characters as UTF-8; what is no Unicode scalar value becomes U+FFFD.
std::string utf8(const TextWord& word) {
  std::string out;
  const int length = word.getLength();
  out.reserve(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) text::appendUtf8(out, static_cast<char32_t>(*word.getChar(i)));
  return out;
}

// Whether two pieces stand on one line: across their direction they share at least half of the
// thinner one's extent. The last piece of a line and the first of the next only touch.
bool oneLine(const Box& a, const Box& b, int rotation) {
  const bool onEnd = (rotation & 1) != 0;
  const double a0 = onEnd ? a.x0 : a.y0, a1 = onEnd ? a.x1 : a.y1;
  const double b0 = onEnd ? b.x0 : b.y0, b1 = onEnd ? b.x1 : b.y1;
  return std::min(a1, b1) - std::max(a0, b0) >= 0.5 * std::min(a1 - a0, b1 - b0);
}

// Pieces the library splits without a space between them join back into one word, on one line.
void addPiece(std::vector<PdfRenderer::Word>& out, std::string text, const Box& box, int rotation, bool& joinNext,
              Box& last, bool spaceAfter) {
  if (joinNext && !out.empty() && out.back().rotation == rotation && touching(last, box) &&
      oneLine(last, box, rotation)) {
    PdfRenderer::Word& word = out.back();
    word.text += text;
    const double x0 = std::min(word.x, box.x0), y0 = std::min(word.y, box.y0);
    const double x1 = std::max(word.x + word.width, box.x1), y1 = std::max(word.y + word.height, box.y1);
    word.x = x0, word.y = y0, word.width = x1 - x0, word.height = y1 - y0;
  } else {
    out.push_back(PdfRenderer::Word{std::move(text), box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0, rotation});
  }
  last = box;
  joinNext = !spaceAfter;
}

// One piece of a word as the library's text classes lay it out.
struct Piece {
  std::string text;
  Box box;
  int rotation = 0;
  bool spaceAfter = false;
  int position = 0, length = 0;  // in the content stream
  double base = 0;               // the baseline's coordinate across the text's direction
  double size = 0;               // font size
  const void* font = nullptr;    // the library's font of its first character
};

// The library boxes a word from its font's ascent to its descent. Most fonts give their cap height
// and descent there, which is what the text layer's boxes are grown from; a font that gives its
// whole line spacing instead (some give 1.2 em above the baseline) boxed a word reaching half into
// the line above. Such a box is cut to where the common fonts put it. Only boxes set by the
// font's metrics alone are cut: every straight piece of that font and size stands the same
// distances above and below its baseline. Text at a slant is boxed over its rise, by more the
// longer the piece, and keeps the library's box; so does a box that is not taller than its type
// needs. A box is never grown.
constexpr double capHeightAscent = 0.718, typeDescent = 0.207;
constexpr double tallestUsualBox = 1.2;  // em

struct Across {
  double lo, hi;
};

Across acrossOf(const Piece& p) {
  const bool acrossY = p.rotation == 0 || p.rotation == 2;
  return acrossY ? Across{p.box.y0, p.box.y1} : Across{p.box.x0, p.box.x1};
}

// The styles (font and size) whose pieces all stand the same distances from their baselines.
std::set<std::pair<const void*, double>> stylesBoxedByMetrics(const std::vector<Piece>& pieces) {
  struct Spread {
    double minLo = 0, maxLo = 0, minHi = 0, maxHi = 0;
    int rotation = 0, count = 0;
    bool turnedAsWell = false;  // pieces of it run in more than one direction: left alone
  };
  std::map<std::pair<const void*, double>, Spread> styles;
  for (const auto& p : pieces) {
    if (!p.font || !(p.size > 0)) continue;
    const Across a = acrossOf(p);
    const double lo = p.base - a.lo, hi = a.hi - p.base;
    Spread& s = styles[{p.font, p.size}];
    if (s.count++ == 0) {
      s.minLo = s.maxLo = lo, s.minHi = s.maxHi = hi, s.rotation = p.rotation;
      continue;
    }
    s.minLo = std::min(s.minLo, lo), s.maxLo = std::max(s.maxLo, lo);
    s.minHi = std::min(s.minHi, hi), s.maxHi = std::max(s.maxHi, hi);
    if (p.rotation != s.rotation) s.turnedAsWell = true;
  }
  std::set<std::pair<const void*, double>> out;
  for (const auto& [key, s] : styles) {
    const double tolerance = 0.01 * key.second;
    if (s.count >= 2 && !s.turnedAsWell && s.maxLo - s.minLo <= tolerance && s.maxHi - s.minHi <= tolerance)
      out.insert(key);
  }
  return out;
}

Box onItsType(const Piece& p) {
  const Across a = acrossOf(p);
  if (!(a.hi - a.lo > tallestUsualBox * p.size) || !(p.base > a.lo && p.base < a.hi)) return p.box;
  // Towards the tops of the letters: up the page upright, right for text running down, down for
  // text upside down, left for text running up.
  const bool topsTowardsLess = p.rotation == 0 || p.rotation == 3;
  const double lo = std::max(a.lo, p.base - (topsTowardsLess ? capHeightAscent : typeDescent) * p.size);
  const double hi = std::min(a.hi, p.base + (topsTowardsLess ? typeDescent : capHeightAscent) * p.size);
  if (!(hi > lo)) return p.box;
  Box out = p.box;
  if (p.rotation == 0 || p.rotation == 2) {
    out.y0 = lo, out.y1 = hi;
  } else {
    out.x0 = lo, out.x1 = hi;
  }
  return out;
}

// The gap between two boxes along x and along y (0 where they overlap).
double gapX(const Box& a, const Box& b) { return std::max({0.0, a.x0 - b.x1, b.x0 - a.x1}); }
double gapY(const Box& a, const Box& b) { return std::max({0.0, a.y0 - b.y1, b.y0 - a.y1}); }

// The library breaks text set at a slant into a piece per character or few (each sits on its own
// baseline) and lays the pieces out in an order that mixes the lines. Such text is found as runs
// of pieces of one font size that follow one another in the content stream (at most a space
// apart), each beside the one before, further along the text's direction and a little further
// across it, always the same way, the whole run leaving the direction by 15° to 60°. (A raised
// figure after a word is smaller than the word; text tilted by a few degrees reads well enough
// as the library lays it out.) Each run is one line; its pieces are joined into words where
// nothing lies between them in the stream, and every word takes the line's angle. The pieces of
// runs are taken out of `pieces`.
std::vector<PdfRenderer::Word> slantedWords(std::vector<Piece>& pieces) {
  std::vector<std::size_t> order(pieces.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return pieces[a].position < pieces[b].position; });
  // The step from one piece to the next in the stream: +1 or −1 across the direction when the next
  // follows at a slant, 0 when it does not.
  auto step = [&](const Piece& p, const Piece& q) {
    const int gap = q.position - (p.position + p.length);
    if (gap < 0 || gap > 1 || p.rotation != q.rotation || !(p.size > 0) || std::abs(q.size - p.size) > 0.01 * p.size)
      return 0;
    if (gapX(p.box, q.box) > 0.6 * p.size || gapY(p.box, q.box) > 0.6 * p.size) return 0;
    // Each piece starts past the middle of the one before along the text's direction: letters set
    // one above the other are no slanted line. Measured against the piece itself, not the font
    // size, so that a narrow letter ("l", "i") at a steep slant does not end its line.
    const double along = std::array<double, 4>{q.box.x0 - p.box.x0, q.box.y0 - p.box.y0, p.box.x1 - q.box.x1,
                                               p.box.y1 - q.box.y1}[p.rotation & 3];
    const double extent = (p.rotation & 1) ? p.box.y1 - p.box.y0 : p.box.x1 - p.box.x0;
    if (!(along > 0.5 * extent) || !(along > 0.05 * p.size)) return 0;
    // ... and starts where the one before ends, as a word's next letters do, not at a next line.
    const double onwards = std::array<double, 4>{q.box.x0 - p.box.x1, q.box.y0 - p.box.y1, p.box.x0 - q.box.x1,
                                                 p.box.y0 - q.box.y1}[p.rotation & 3];
    if (std::abs(onwards) > 0.6 * p.size) return 0;
    const double shift = q.base - p.base;
    if (std::abs(shift) <= 0.5 || std::abs(shift) > 1.5 * p.size) return 0;
    return shift > 0 ? 1 : -1;
  };
  std::vector<std::vector<std::size_t>> runs;
  for (std::size_t k = 0; k + 1 < order.size();) {
    const int way = step(pieces[order[k]], pieces[order[k + 1]]);
    std::size_t end = k + 1;
    if (way != 0)
      while (end + 1 < order.size() && step(pieces[order[end]], pieces[order[end + 1]]) == way) ++end;
    if (way != 0) {
      runs.emplace_back(order.begin() + static_cast<std::ptrdiff_t>(k),
                        order.begin() + static_cast<std::ptrdiff_t>(end + 1));
      k = end + 1;
    } else {
      k = k + 1;
    }
  }
  std::vector<PdfRenderer::Word> out;
  std::vector<bool> taken(pieces.size(), false);
  for (std::size_t line = 0; line < runs.size(); ++line) {
    const auto& run = runs[line];
    const Piece& first = pieces[run.front()];
    const Piece& last = pieces[run.back()];
    // The line's direction from where its first piece starts on its baseline to where its last
    // does, on the page with y downwards; measured anticlockwise, less the direction the rotation
    // gives.
    auto start = [](const Piece& p) {
      switch (p.rotation & 3) {
        case 1:
          return std::pair{p.base, p.box.y0};
        case 2:
          return std::pair{p.box.x1, p.base};
        case 3:
          return std::pair{p.base, p.box.y1};
        default:
          return std::pair{p.box.x0, p.base};
      }
    };
    const double dx = start(last).first - start(first).first, dy = start(last).second - start(first).second;
    double angle =
        std::atan2(-dy, dx) * 180.0 / std::numbers::pi - std::array<double, 4>{0, -90, 180, 90}[first.rotation & 3];
    while (angle > 180) angle -= 360;
    while (angle <= -180) angle += 360;
    // Nearly straight (a raised or lowered figure, a tilted scan), or steeper than text is set:
    // left as the library laid it out. Two pieces alone make a slanted line only as one word.
    if (std::abs(angle) < 15 || std::abs(angle) > 60) continue;
    if (run.size() == 2 && pieces[run[1]].position != first.position + first.length) continue;
    for (std::size_t k = 0; k < run.size(); ++k) {
      const Piece& p = pieces[run[k]];
      taken[run[k]] = true;
      const bool joins = k > 0 && p.position == pieces[run[k - 1]].position + pieces[run[k - 1]].length;
      if (joins) {
        PdfRenderer::Word& word = out.back();
        word.text += p.text;
        const double x0 = std::min(word.x, p.box.x0), y0 = std::min(word.y, p.box.y0);
        const double x1 = std::max(word.x + word.width, p.box.x1), y1 = std::max(word.y + word.height, p.box.y1);
        word.x = x0, word.y = y0, word.width = x1 - x0, word.height = y1 - y0;
      } else {
        out.push_back(PdfRenderer::Word{p.text, p.box.x0, p.box.y0, p.box.x1 - p.box.x0, p.box.y1 - p.box.y0,
                                        p.rotation, angle, static_cast<int>(line)});
      }
    }
  }
  std::vector<Piece> rest;
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (!taken[i]) rest.push_back(std::move(pieces[i]));
  pieces = std::move(rest);
  return out;
}

}  // namespace

std::vector<PdfRenderer::Word> PdfRenderer::words(int index) const {
  std::vector<Word> out;
  poppler::page* page = state_->page(index);
  if (!page) return out;
  bool joinNext = false;
  Box last{};
  // The library's text classes laid out as its public word list lays them out (72 dpi, crop box,
  // no rotation of our own), on the document the drawing classes already hold: the public list
  // copies the document's cross-reference table for every page and every character's box.
  if (state_->prepareDocument()) {
    TextOutputDev text(nullptr, false, 0, false, false);
    if (text.isOk()) {
      state_->drawing->displayPageSlice(&text, index + 1, 72, 72, 0, false, false, false, -1, -1, -1, -1);
      if (std::unique_ptr<TextWordList> list = text.makeWordList()) {
        std::vector<Piece> pieces;
        pieces.reserve(static_cast<std::size_t>(list->getLength()));
        for (int i = 0; i < list->getLength(); ++i) {
          const TextWord* word = list->get(i);
          double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
          word->getBBox(&x0, &y0, &x1, &y1);
          // Corners through width and height, as the public list hands them over.
          const double width = x1 - x0, height = y1 - y0;
          pieces.push_back(Piece{utf8(*word), Box{x0, y0, x0 + width, y0 + height}, word->getRotation() & 3,
                                 word->hasSpaceAfter(), word->getCharPos(), word->getCharLen(), word->getBaseline(),
                                 word->getFontSize(), word->getLength() > 0 ? word->getFontInfo(0) : nullptr});
        }
        const auto byMetrics = stylesBoxedByMetrics(pieces);
        std::vector<Word> slanted = slantedWords(pieces);
        out.reserve(pieces.size() + slanted.size());
        int streamEnd = -1;  // where the piece before ends in the content stream
        for (auto& piece : pieces) {
          // A piece that follows the one before in the stream after one character (a space, in a
          // font of one or two bytes a character; the library keeps no glyph for it) is a word of
          // its own, however close it starts: the space of a word stretched to its box can run on
          // under the next word.
          if (streamEnd >= 0 && piece.position > streamEnd && piece.position <= streamEnd + 2) joinNext = false;
          streamEnd = piece.position + piece.length;
          addPiece(out, std::move(piece.text),
                   byMetrics.contains({piece.font, piece.size}) ? onItsType(piece) : piece.box, piece.rotation,
                   joinNext, last, piece.spaceAfter);
        }
        // Slanted lines follow the straight text, each line's words in their order.
        for (auto& word : slanted) out.push_back(std::move(word));
      }
      return out;
    }
  }
  for (const poppler::text_box& piece : page->text_list()) {
    const poppler::rectf r = piece.bbox();
    addPiece(out, utf8(piece.text()), Box{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}, piece.rotation() & 3,
             joinNext, last, piece.has_space_after());
  }
  return out;
}

Image PdfRenderer::render(int index, double dpi, int width, int height) const {
  bool greyOnly = false;
  if (std::optional<Image> exact = state_->wholePageImage(index, dpi, width, height, &greyOnly))
    return std::move(*exact);
  const SplashBitmap& drawn =
      greyOnly ? state_->drawGrey(index, dpi, width, height) : state_->draw(index, dpi, width, height);
  // Every pixel is written by the expansion: the page memory of a page drawn before is reused as is.
  Image out;
  try {
    out = Image::forOverwrite(width, height, Image::Format::rgbx8);
  } catch (const std::bad_alloc&) {
    throw ImageError(ImageError::Kind::tooLarge, "The image is too large to open.");
  }
  if (greyOnly) {
    const auto rowSize = static_cast<std::size_t>(drawn.getRowSize());
    for (int y = 0; y < height; ++y)
      expandGreyRow(drawn.getDataPtr() + static_cast<std::size_t>(y) * rowSize, out.row(y),
                    static_cast<std::size_t>(width));
  } else {
    State::expandInto(drawn, false, out.row(0), out.stride());
  }
  return out;
}

PdfRenderer::ScreenBitmap PdfRenderer::renderForScreen(int index, double dpi, int width, int height) const {
  const SplashBitmap& drawn = state_->draw(index, dpi, width, height);
  ScreenBitmap out;
  out.width = width;
  out.height = height;
  out.stride = static_cast<std::size_t>(width) * 4;
  out.bytes = state_->expand(drawn, true);
  return out;
}

void PdfRenderer::renderForScreen(int index, double dpi, int width, int height, std::uint8_t* into,
                                  std::size_t stride) const {
  if (into == nullptr || width < 0 || stride < static_cast<std::size_t>(width) * 4) {
    throw ImageError(ImageError::Kind::invalidSize, "the page buffer is too small");
  }
  const SplashBitmap& drawn = state_->draw(index, dpi, width, height);
  State::expandInto(drawn, true, into, stride);
}

}  // namespace calverin::platform
