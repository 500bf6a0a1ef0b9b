#include <calverin/platform/PdfRenderer.h>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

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
    case poppler::page::landscape: return 90;
    case poppler::page::upside_down: return 180;
    case poppler::page::seascape: return 270;
    default: return 0;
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

}  // namespace

struct PdfRenderer::State {
  std::unique_ptr<poppler::document> document;
  std::vector<std::unique_ptr<poppler::page>> pages;  // made on first use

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
  poppler::byte_array data(bytes.begin(), bytes.end());
  std::unique_ptr<poppler::document> document(poppler::document::load_from_data(&data));
  if (!document) return nullptr;
  auto state = std::make_unique<State>();
  state->document = std::move(document);
  return std::unique_ptr<PdfRenderer>(new PdfRenderer(std::move(state)));
}

bool PdfRenderer::isLocked() const { return state_->document->is_locked(); }

bool PdfRenderer::unlock(const std::string& password) {
  auto& document = *state_->document;
  if (!document.is_locked()) return true;
  document.unlock(password, password);
  // unlock()'s own result has inverted meaning across versions; the lock state is what counts.
  return !document.is_locked();
}

bool PdfRenderer::isEncrypted() const { return !isLocked() && state_->document->is_encrypted(); }
bool PdfRenderer::allowsPrinting() const {
  return !isLocked() && state_->document->has_permission(poppler::perm_print);
}
bool PdfRenderer::allowsCopying() const {
  return !isLocked() && state_->document->has_permission(poppler::perm_copy);
}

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

std::vector<PdfRenderer::Word> PdfRenderer::words(int index) const {
  std::vector<Word> out;
  poppler::page* page = state_->page(index);
  if (!page) return out;
  bool joinNext = false;
  Box last{};
  for (const poppler::text_box& piece : page->text_list()) {
    const poppler::rectf r = piece.bbox();
    const Box box{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
    std::string text = utf8(piece.text());
    if (joinNext && !out.empty() && touching(last, box)) {
      Word& word = out.back();
      word.text += text;
      const double x0 = std::min(word.x, box.x0), y0 = std::min(word.y, box.y0);
      const double x1 = std::max(word.x + word.width, box.x1), y1 = std::max(word.y + word.height, box.y1);
      word.x = x0, word.y = y0, word.width = x1 - x0, word.height = y1 - y0;
    } else {
      out.push_back(Word{std::move(text), box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0});
    }
    last = box;
    joinNext = !piece.has_space_after();
  }
  return out;
}

Image PdfRenderer::render(int index, double dpi, int width, int height) const {
  poppler::page* page = state_->page(index);
  if (!page) throw ImageError(ImageError::Kind::invalidData, "no such page");
  Image::checkSize(width, height);
  poppler::page_renderer renderer;
  renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing |
                            poppler::page_renderer::text_hinting);
  // Three bytes a pixel is what the library draws fastest; the page is opaque (white paper).
  renderer.set_image_format(poppler::image::format_rgb24);
  renderer.set_paper_color(0xffffffff);
  const poppler::image drawn = renderer.render_page(page, dpi, dpi, 0, 0, width, height);
  if (!drawn.is_valid() || drawn.width() != width || drawn.height() != height) {
    throw ImageError(ImageError::Kind::invalidData, "page could not be drawn");
  }
  const auto source = static_cast<std::size_t>(drawn.bytes_per_row());
  const auto* data = reinterpret_cast<const std::uint8_t*>(drawn.const_data());
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> bytes(stride * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = data + static_cast<std::size_t>(y) * source;
    std::uint8_t* dst = bytes.data() + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x, src += 3, dst += 4) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
      dst[3] = 255;
    }
  }
  Image out(width, height, Image::Format::rgbx8, stride, std::move(bytes));
  return out;
}

}  // namespace calverin::platform

