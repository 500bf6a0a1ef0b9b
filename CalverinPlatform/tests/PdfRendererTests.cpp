// Pages drawn by the platform renderer against the library's public page renderer (the way pages
// were drawn before: the pixels must not change) and against pdftoppm, on real files.
#include <calverin/platform/PdfRenderer.h>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/CalverinTestPaths.h"
#include "support/TempFolder.h"
#include "CalverinTestCorpora.h"

using calverin::platform::Image;
using calverin::platform::ImageError;
using calverin::platform::PdfRenderer;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path corpus(const std::string& name) { return fs::path(CALVERIN_CORPORA_DIR) / name; }

struct Size {
  double dpi;
  int width, height;
};

// The page's size at `dpi` the way the rasteriser takes it: crop box, quarter turns swapped, rounded.
Size sizeAt(const PdfRenderer& renderer, int index, double dpi) {
  const auto box = renderer.cropBox(index);
  const bool quarter = box->rotation % 180 != 0;
  const double w = quarter ? box->height : box->width, h = quarter ? box->width : box->height;
  return {dpi, static_cast<int>(std::lround(w * dpi / 72)), static_cast<int>(std::lround(h * dpi / 72))};
}

// The page drawn by the library's public renderer with the hints used before, as R, G, B rows.
std::vector<std::uint8_t> drawnByPublicRenderer(const std::vector<std::uint8_t>& bytes, const std::string& password,
                                                int index, Size size) {
  std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
      reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), password, password));
  std::unique_ptr<poppler::page> page(document->create_page(index));
  poppler::page_renderer renderer;
  renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing |
                            poppler::page_renderer::text_hinting);
  renderer.set_image_format(poppler::image::format_rgb24);
  renderer.set_paper_color(0xffffffff);
  const poppler::image image = renderer.render_page(page.get(), size.dpi, size.dpi, 0, 0, size.width, size.height);
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint8_t*>(image.const_data()) + y * image.bytes_per_row();
    rgb.insert(rgb.end(), row, row + image.width() * 3);
  }
  return rgb;
}

std::vector<std::uint8_t> rgbOf(const Image& image) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) rgb.insert(rgb.end(), image.row(y) + x * 4, image.row(y) + x * 4 + 3);
  }
  return rgb;
}

// pdftoppm's drawing of the same crop-box slice, as R, G, B rows.
std::vector<std::uint8_t> drawnByPdftoppm(const fs::path& pdf, const fs::path& folder, int index, Size size) {
  const fs::path out = folder / "page";
  char dpi[32];
  std::snprintf(dpi, sizeof dpi, "%.6f", size.dpi);
  const std::string command = "pdftoppm -cropbox -singlefile -f " + std::to_string(index + 1) + " -l " +
                              std::to_string(index + 1) + " -r " + dpi + " -x 0 -y 0 -W " + std::to_string(size.width) +
                              " -H " + std::to_string(size.height) + " '" + pdf.string() + "' '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  const std::vector<std::uint8_t> ppm = readFile(out.string() + ".ppm");
  // Header "P6\n<w> <h>\n255\n".
  std::size_t at = 0;
  for (int lines = 0; lines < 3 && at < ppm.size(); ++at) {
    if (ppm[at] == '\n') ++lines;
  }
  return {ppm.begin() + static_cast<std::ptrdiff_t>(at), ppm.end()};
}

struct Case {
  const char* file;
  double dpi;
  bool hintedText;  // glyphs whose edges our hinting moves
};

// Born-digital text, colour, annotations, a scan, a page turned by an inherited /Rotate, an
// RC4-encrypted file, and widths that are not a multiple of four pixels.
const Case kCases[] = {{"pdf-tika/testColorRendering.pdf", 72, false},
                       {"pdf-tika/testAnnotations.pdf", 100, true},
                       {"pdf-tika/ad66b8-testOCR.pdf", 150, false},
                       {"pdf-qpdf/inherited-rotate.pdf", 96, true},
                       {"pdf-qpdf/encrypted-with-images.pdf", 75, false},
                       {"pdf-tika/testJournalParser.pdf", 61, true},
                       {"pdf-qpdf/i3.pdf", 133, false}};

}  // namespace

TEST(PdfRenderer, DrawsTheSamePixelsAsTheLibrarysPublicRenderer) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  for (const Case& c : kCases) {
    const auto bytes = readFile(corpus(c.file));
    const auto renderer = PdfRenderer::open(bytes);
    ASSERT_TRUE(renderer && !renderer->isLocked()) << c.file;
    // Several pages through one renderer: drawing state kept between pages must not leak into the next.
    const int pages = std::min(renderer->pageCount(), 3);
    for (int index = 0; index < pages; ++index) {
      const Size size = sizeAt(*renderer, index, c.dpi);
      const Image image = renderer->render(index, size.dpi, size.width, size.height);
      ASSERT_EQ(image.width(), size.width) << c.file;
      ASSERT_EQ(image.height(), size.height) << c.file;
      EXPECT_EQ(image.format(), Image::Format::rgbx8);
      for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 5) ASSERT_EQ(image.row(y)[x * 4 + 3], 255) << c.file;
      }
      EXPECT_TRUE(rgbOf(image) == drawnByPublicRenderer(bytes, "", index, size)) << c.file << " page " << index;
    }
  }
}

TEST(PdfRenderer, MatchesPdftoppmExceptWhereGlyphEdgesAreHinted) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  calverin::platform::testing::TempFolder folder;
  for (const Case& c : kCases) {
    const auto bytes = readFile(corpus(c.file));
    const auto renderer = PdfRenderer::open(bytes);
    ASSERT_TRUE(renderer) << c.file;
    const Size size = sizeAt(*renderer, 0, c.dpi);
    const auto ours = rgbOf(renderer->render(0, size.dpi, size.width, size.height));
    const auto theirs = drawnByPdftoppm(corpus(c.file), folder.path(), 0, size);
    ASSERT_EQ(ours.size(), theirs.size()) << c.file;
    // We hint glyph outlines and pdftoppm does not (its drawing is byte for byte ours with hinting
    // off): pages without such glyphs are identical; on the others only glyph edges move, so any
    // 8 × 8 block's mean stays within 24 levels and most pixels are untouched.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < ours.size(); i += 3) {
      if (ours[i] != theirs[i] || ours[i + 1] != theirs[i + 1] || ours[i + 2] != theirs[i + 2]) ++differing;
    }
    int worstBlock = 0;
    for (int by = 0; by + 8 <= size.height; by += 8) {
      for (int bx = 0; bx + 8 <= size.width; bx += 8) {
        for (int channel = 0; channel < 3; ++channel) {
          int a = 0, b = 0;
          for (int y = by; y < by + 8; ++y) {
            for (int x = bx; x < bx + 8; ++x) {
              const std::size_t at =
                  (static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) + static_cast<std::size_t>(x)) *
                      3 +
                  static_cast<std::size_t>(channel);
              a += ours[at], b += theirs[at];
            }
          }
          worstBlock = std::max(worstBlock, std::abs(a - b) / 64);
        }
      }
    }
    if (!c.hintedText) {
      EXPECT_EQ(differing, 0u) << c.file;
    } else {
      EXPECT_LE(differing, ours.size() / 3 / 4) << c.file;
      EXPECT_LE(worstBlock, 24) << c.file;
    }
  }
}

TEST(PdfRenderer, ScreenOrderIsTheSamePageBlueFirst) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const auto bytes = readFile(corpus("pdf-tika/testColorRendering.pdf"));
  const auto renderer = PdfRenderer::open(bytes);
  ASSERT_TRUE(renderer);
  // 97 pixels wide: the four-pixel steps and the single-pixel tail both run.
  const Image image = renderer->render(0, 97 * 72.0 / 612, 97, 126);
  const auto screen = renderer->renderForScreen(0, 97 * 72.0 / 612, 97, 126);
  ASSERT_EQ(screen.width, 97);
  ASSERT_EQ(screen.height, 126);
  ASSERT_GE(screen.stride, 97u * 4);
  bool coloured = false;
  for (int y = 0; y < 126; ++y) {
    for (int x = 0; x < 97; ++x) {
      const std::uint8_t* s = screen.bytes.get() + y * screen.stride + x * 4;
      const std::uint8_t* i = image.row(y) + x * 4;
      ASSERT_EQ(s[0], i[2]);
      ASSERT_EQ(s[1], i[1]);
      ASSERT_EQ(s[2], i[0]);
      ASSERT_EQ(s[3], 255);
      coloured = coloured || i[0] != i[2];
    }
  }
  EXPECT_TRUE(coloured);
}

// Opened over shared bytes, a document reads and draws exactly as over its own copy, and keeps the
// bytes alive after the caller lets go of them.
TEST(PdfRenderer, SharedBytesReadAndDrawAsACopyDoes) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  for (const std::string name : {"pdf-tika/testColorRendering.pdf", "pdf-tika/testPDF.pdf"}) {
    SCOPED_TRACE(name);
    const auto bytes = readFile(corpus(name));
    const auto copied = PdfRenderer::open(bytes);
    ASSERT_TRUE(copied);
    auto sharedBytes = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    const std::weak_ptr<const std::vector<std::uint8_t>> watch = sharedBytes;
    const auto shared = PdfRenderer::open(std::move(sharedBytes));
    ASSERT_TRUE(shared);
    EXPECT_FALSE(watch.expired());
    ASSERT_EQ(shared->pageCount(), copied->pageCount());
    for (int i = 0; i < copied->pageCount(); ++i) {
      const auto a = copied->words(i), b = shared->words(i);
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t w = 0; w < a.size(); ++w) {
        EXPECT_EQ(a[w].text, b[w].text);
        EXPECT_EQ(a[w].x, b[w].x);
        EXPECT_EQ(a[w].y, b[w].y);
      }
      EXPECT_EQ(shared->pageText(i), copied->pageText(i));
      const Size size = sizeAt(*copied, i, 40);
      EXPECT_TRUE(rgbOf(shared->render(i, size.dpi, size.width, size.height)) ==
                  rgbOf(copied->render(i, size.dpi, size.width, size.height)));
    }
  }
  // Bytes that are not a PDF, or none at all, open nothing.
  EXPECT_FALSE(PdfRenderer::open(std::make_shared<const std::vector<std::uint8_t>>(16, 'x')));
  EXPECT_FALSE(PdfRenderer::open(std::shared_ptr<const std::vector<std::uint8_t>>()));
}

TEST(PdfRenderer, DrawsForTheScreenIntoTheCallersBufferOverWhateverWasThere) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const auto bytes = readFile(corpus("pdf-tika/testColorRendering.pdf"));
  const auto renderer = PdfRenderer::open(bytes);
  ASSERT_TRUE(renderer);
  const double dpi = 97 * 72.0 / 612;
  const auto owned = renderer->renderForScreen(0, dpi, 97, 126);
  // A reused buffer: old contents everywhere, rows wider than the page.
  const std::size_t stride = 97 * 4 + 12;
  std::vector<std::uint8_t> buffer(stride * 126, 0x5a);
  renderer->renderForScreen(0, dpi, 97, 126, buffer.data(), stride);
  for (int y = 0; y < 126; ++y) {
    const std::uint8_t* row = buffer.data() + y * stride;
    ASSERT_EQ(std::memcmp(row, owned.bytes.get() + y * owned.stride, 97 * 4), 0) << "row " << y;
    for (std::size_t x = 97 * 4; x < stride; ++x) ASSERT_EQ(row[x], 0x5a);
  }
  // Rows too short for the page are refused before anything is drawn.
  EXPECT_THROW(renderer->renderForScreen(0, dpi, 97, 126, buffer.data(), 96 * 4), ImageError);
  EXPECT_THROW(renderer->renderForScreen(0, dpi, 97, 126, nullptr, stride), ImageError);
}

TEST(PdfRenderer, DrawsAPasswordProtectedDocumentOnceUnlocked) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  calverin::platform::testing::TempFolder folder;
  const fs::path locked = folder.path() / "locked.pdf";
  const std::string command = "qpdf --encrypt secret owner 256 -- '" +
                              corpus("pdf-tika/testColorRendering.pdf").string() + "' '" + locked.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto bytes = readFile(locked);
  const auto renderer = PdfRenderer::open(bytes);
  ASSERT_TRUE(renderer);
  ASSERT_TRUE(renderer->isLocked());
  EXPECT_FALSE(renderer->unlock("wrong"));
  ASSERT_TRUE(renderer->unlock("secret"));
  const Size size = sizeAt(*renderer, 0, 50);
  const Image image = renderer->render(0, size.dpi, size.width, size.height);
  EXPECT_TRUE(rgbOf(image) == drawnByPublicRenderer(bytes, "secret", 0, size));
}

TEST(PdfRenderer, RefusesPagesItCannotDraw) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const auto bytes = readFile(corpus("pdf-tika/testColorRendering.pdf"));
  const auto renderer = PdfRenderer::open(bytes);
  ASSERT_TRUE(renderer);
  struct Bad {
    int index, width, height;
    ImageError::Kind kind;
  };
  for (const Bad b : {Bad{1, 10, 10, ImageError::Kind::invalidData}, Bad{-1, 10, 10, ImageError::Kind::invalidData},
                      Bad{0, 0, 10, ImageError::Kind::invalidSize}, Bad{0, 10, -3, ImageError::Kind::invalidSize},
                      Bad{0, 100000, 100000, ImageError::Kind::tooLarge}}) {
    try {
      (void)renderer->render(b.index, 72, b.width, b.height);
      ADD_FAILURE() << b.index << " " << b.width << "x" << b.height;
    } catch (const ImageError& e) {
      EXPECT_EQ(e.kind(), b.kind) << b.index << " " << b.width << "x" << b.height;
    }
  }
  // The renderer still draws after refusing.
  EXPECT_EQ(renderer->render(0, 72, 612, 792).width(), 612);
}

namespace {

// The page's words from the library's public word list, joined the way the renderer joins pieces
// without a space between them (UTF-16 turned into UTF-8 by the library).
// `sizes`, when given, gets each word's font size (its largest piece's).
std::vector<PdfRenderer::Word> wordsOfPublicList(const std::vector<std::uint8_t>& bytes, const std::string& password,
                                                 int index, std::vector<double>* sizes = nullptr) {
  std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
      reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), password, password));
  std::unique_ptr<poppler::page> page(document->create_page(index));
  std::vector<PdfRenderer::Word> out;
  bool joinNext = false;
  double lx0 = 0, ly0 = 0, lx1 = 0, ly1 = 0;
  for (const poppler::text_box& piece : page->text_list(sizes ? poppler::page::text_list_include_font : 0)) {
    const poppler::rectf r = piece.bbox();
    const double x0 = r.x(), y0 = r.y(), x1 = r.x() + r.width(), y1 = r.y() + r.height();
    const poppler::byte_array utf8 = piece.text().to_utf8();
    std::string text(utf8.begin(), utf8.end());
    const double t = std::max(0.0, 0.25 * std::min({lx1 - lx0, ly1 - ly0, x1 - x0, y1 - y0}));
    const bool touching = lx0 - t <= x1 && x0 - t <= lx1 && ly0 - t <= y1 && y0 - t <= ly1;
    // ... on one line: across the text (upright here) they share half the thinner one's height.
    const bool oneLine = std::min(ly1, y1) - std::max(ly0, y0) >= 0.5 * std::min(ly1 - ly0, y1 - y0);
    if (joinNext && !out.empty() && touching && oneLine) {
      PdfRenderer::Word& word = out.back();
      word.text += text;
      const double nx0 = std::min(word.x, x0), ny0 = std::min(word.y, y0);
      const double nx1 = std::max(word.x + word.width, x1), ny1 = std::max(word.y + word.height, y1);
      word.x = nx0, word.y = ny0, word.width = nx1 - nx0, word.height = ny1 - ny0;
      if (sizes) sizes->back() = std::max(sizes->back(), piece.get_font_size());
    } else {
      out.push_back(PdfRenderer::Word{std::move(text), x0, y0, x1 - x0, y1 - y0, piece.rotation() & 3});
      if (sizes) sizes->push_back(piece.get_font_size());
    }
    lx0 = x0, ly0 = y0, lx1 = x1, ly1 = y1;
    joinNext = !piece.has_space_after();
  }
  return out;
}

// Our box is the public list's, or, where the list's box across the text is more than 1.2 em (a
// font that gives its whole line spacing as its ascent), a box of at most that inside it.
bool sameBox(const PdfRenderer::Word& ours, const PdfRenderer::Word& theirs, double size) {
  if (ours.x == theirs.x && ours.y == theirs.y && ours.width == theirs.width && ours.height == theirs.height)
    return true;
  const bool acrossY = (theirs.rotation & 1) == 0;
  const double along[] = {acrossY ? ours.x : ours.y, acrossY ? ours.width : ours.height, acrossY ? theirs.x : theirs.y,
                          acrossY ? theirs.width : theirs.height};
  if (along[0] != along[2] || along[1] != along[3]) return false;
  const double oursFrom = acrossY ? ours.y : ours.x, oursThickness = acrossY ? ours.height : ours.width;
  const double theirsFrom = acrossY ? theirs.y : theirs.x, theirsThickness = acrossY ? theirs.height : theirs.width;
  return theirsThickness > 1.2 * size && oursThickness <= 1.2 * size && oursFrom >= theirsFrom &&
         oursFrom + oursThickness <= theirsFrom + theirsThickness;
}

// Where the content stream holds a space between two pieces that the public list joins (it keeps
// no trace of the space), our words are those pieces: a run of our words that spells the list's
// word and lies along exactly its length, within its box across it, stands for it.
void splitWhereTheStreamHasASpace(std::vector<PdfRenderer::Word>& theirs, std::vector<double>& sizes,
                                  const std::vector<PdfRenderer::Word>& ours) {
  std::vector<PdfRenderer::Word> split;
  std::vector<double> splitSizes;
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    const PdfRenderer::Word& t = theirs[i];
    const bool acrossY = (t.rotation & 1) == 0;
    std::optional<std::pair<std::size_t, std::size_t>> run;
    for (std::size_t k = 0; k < ours.size() && !run; ++k) {
      if (ours[k].text.empty() || ours[k].text.size() >= t.text.size() || t.text.rfind(ours[k].text, 0) != 0) continue;
      std::string joined;
      double from = 1e300, to = -1e300, lo = 1e300, hi = -1e300;
      std::size_t m = k;
      for (; m < ours.size() && joined.size() < t.text.size(); ++m) {
        const PdfRenderer::Word& w = ours[m];
        joined += w.text;
        from = std::min(from, acrossY ? w.x : w.y), to = std::max(to, acrossY ? w.x + w.width : w.y + w.height);
        lo = std::min(lo, acrossY ? w.y : w.x), hi = std::max(hi, acrossY ? w.y + w.height : w.x + w.width);
      }
      const double tFrom = acrossY ? t.x : t.y, tTo = tFrom + (acrossY ? t.width : t.height);
      const double tLo = acrossY ? t.y : t.x, tHi = tLo + (acrossY ? t.height : t.width);
      if (joined == t.text && std::abs(from - tFrom) < 1e-6 && std::abs(to - tTo) < 1e-6 && lo >= tLo - 1e-6 &&
          hi <= tHi + 1e-6)
        run = std::pair{k, m};
    }
    if (!run) {
      split.push_back(t);
      splitSizes.push_back(sizes[i]);
      continue;
    }
    for (std::size_t m = run->first; m < run->second; ++m) {
      split.push_back(ours[m]);
      splitSizes.push_back(sizes[i]);
    }
  }
  theirs = std::move(split);
  sizes = std::move(splitSizes);
}

}  // namespace

// Words come from the library's text classes on the document the drawing classes hold; they must
// be the public word list's, text and boxes, on born-digital, rotated, accented and encrypted pages.
TEST(PdfRenderer, WordsAreThePublicWordList) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  calverin::platform::testing::TempFolder folder;
  const fs::path locked = folder.path() / "locked.pdf";
  const std::string command = "qpdf --encrypt secret owner 256 -- '" +
                              corpus("pdf-tika/testJournalParser.pdf").string() + "' '" + locked.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  struct File {
    fs::path path;
    std::string password;
  };
  std::size_t total = 0;
  for (const File& f :
       {File{corpus("pdf-tika/testJournalParser.pdf"), ""}, File{corpus("pdf-tika/testAnnotations.pdf"), ""},
        File{corpus("pdf-qpdf/inherited-rotate.pdf"), ""}, File{corpus("pdf-tika/testPDF.pdf"), ""},
        File{corpus("pdf-tika/testPDFTwoTextBoxes.pdf"), ""}, File{corpus("pdf-tika/testPDF_angles.pdf"), ""},
        File{corpus("pdf-tika/testPDFVarious.pdf"), ""}, File{corpus("pdf-tika/testPDF_rotated.pdf"), ""},
        File{corpus("pdf-tika/testOptionalHyphen.pdf"), ""}, File{corpus("pdf-tika/testOverlappingText.pdf"), ""},
        File{locked, "secret"}}) {
    if (!fs::exists(f.path)) continue;
    const auto bytes = readFile(f.path);
    const auto renderer = PdfRenderer::open(bytes);
    ASSERT_TRUE(renderer) << f.path;
    if (renderer->isLocked()) {
      ASSERT_TRUE(renderer->unlock(f.password)) << f.path;
    }
    for (int index = 0; index < std::min(renderer->pageCount(), 4); ++index) {
      const auto ours = renderer->words(index);
      std::vector<double> sizes;
      auto theirs = wordsOfPublicList(bytes, f.password, index, &sizes);
      splitWhereTheStreamHasASpace(theirs, sizes, ours);
      const bool slanted =
          std::any_of(ours.begin(), ours.end(), [](const PdfRenderer::Word& w) { return w.line >= 0; });
      total += ours.size();
      if (slanted) {
        // Slanted lines are put together again (see SlantedLinesAreJoinedInTheirOrder): the other
        // words are the public list's, in its order, and no character is lost or added.
        std::size_t j = 0;
        std::string all, theirAll;
        // A straight piece that met a slanted one in the library's order may join its neighbour
        // now that the slanted one is gone; such words lie against the slanted text.
        auto nearSlant = [&](const PdfRenderer::Word& w) {
          return std::any_of(ours.begin(), ours.end(), [&](const PdfRenderer::Word& s) {
            return s.line >= 0 && s.x <= w.x + w.width && w.x <= s.x + s.width && s.y <= w.y + w.height &&
                   w.y <= s.y + s.height;
          });
        };
        for (const auto& w : ours) {
          all += w.text;
          if (w.line >= 0 || nearSlant(w)) continue;
          const auto same =
              std::find_if(theirs.begin() + static_cast<std::ptrdiff_t>(j), theirs.end(), [&](const auto& t) {
                return t.text == w.text && sameBox(w, t, sizes[static_cast<std::size_t>(&t - theirs.data())]);
              });
          EXPECT_NE(same, theirs.end()) << f.path << " page " << index << ": " << w.text;
          if (same != theirs.end()) j = static_cast<std::size_t>(same - theirs.begin()) + 1;
        }
        for (const auto& w : theirs) theirAll += w.text;
        std::sort(all.begin(), all.end());
        std::sort(theirAll.begin(), theirAll.end());
        EXPECT_EQ(all, theirAll) << f.path << " page " << index;
        continue;
      }
      ASSERT_EQ(ours.size(), theirs.size()) << f.path << " page " << index;
      for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].text, theirs[i].text) << f.path << " page " << index;
        EXPECT_TRUE(sameBox(ours[i], theirs[i], sizes[i]))
            << f.path << " page " << index << ": " << ours[i].text << " " << ours[i].y << "+" << ours[i].height
            << " against " << theirs[i].y << "+" << theirs[i].height << " size " << sizes[i];
      }
    }
  }
  EXPECT_GT(total, 100u);
  EXPECT_TRUE(PdfRenderer::open(readFile(corpus("pdf-tika/testPDF.pdf")))->words(99).empty());
}

// Words and drawing share one document: reading words between drawings changes no pixel.
TEST(PdfRenderer, ReadingWordsBetweenDrawingsChangesNoPixel) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  for (const char* file : {"pdf-tika/testJournalParser.pdf", "pdf-tika/testAnnotations.pdf"}) {
    const auto bytes = readFile(corpus(file));
    const auto renderer = PdfRenderer::open(bytes);
    ASSERT_TRUE(renderer) << file;
    const int pages = std::min(renderer->pageCount(), 2);
    for (int index = 0; index < pages; ++index) {
      const Size size = sizeAt(*renderer, index, 60);
      const Image before = renderer->render(index, size.dpi, size.width, size.height);
      for (int other = 0; other < pages; ++other) EXPECT_FALSE(renderer->words(other).empty()) << file;
      const Image after = renderer->render(index, size.dpi, size.width, size.height);
      EXPECT_TRUE(rgbOf(before) == rgbOf(after)) << file << " page " << index;
      EXPECT_TRUE(rgbOf(after) == drawnByPublicRenderer(bytes, "", index, size)) << file << " page " << index;
    }
  }
}

// Text set at a slant comes apart into a piece per letter or few, in an order that mixes its
// lines; its lines are put together again in their own order, each word whole, with the line's
// angle, while the straight text beside it stays as the library lays it out.
TEST(PdfRenderer, SlantedLinesAreJoinedInTheirOrder) {
  const fs::path file = corpus("pdf-tika/testPDF_angles.pdf");
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus";
  const auto renderer = PdfRenderer::open(readFile(file));
  ASSERT_TRUE(renderer);
  std::map<int, std::vector<PdfRenderer::Word>> lines;
  std::size_t straight = 0;
  for (auto& w : renderer->words(0)) {
    if (w.line < 0) {
      ++straight;
      EXPECT_EQ(w.angle, 0);
      continue;
    }
    lines[w.line].push_back(w);
  }
  EXPECT_GT(straight, 100u);
  std::vector<std::string> texts;
  for (const auto& [line, words] : lines) {
    std::string text;
    for (const auto& w : words) {
      text += (text.empty() ? "" : " ") + w.text;
      // The headline rises at 19°.
      EXPECT_NEAR(w.angle, 19, 1) << w.text;
    }
    texts.push_back(text);
  }
  // Its "#1" is set in two sizes, a piece each, and stays as the library lays it out.
  EXPECT_EQ(texts, (std::vector<std::string>{"MOST", "IN-DEMAND", "ENGINEERING", "MAJOR"}));
}

namespace {
// A one-page A4 PDF drawing `content` with `font` (Helvetica unless given) as /F1; `more` are
// objects 6 on.
std::vector<std::uint8_t> pdfOf(const std::string& content,
                                const std::string& font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                const std::vector<std::string>& more = {}) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", font,
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream"};
  objects.insert(objects.end(), more.begin(), more.end());
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return {out.begin(), out.end()};
}

// A one-page PDF of Helvetica lines, each set at `degrees` from its own start, one under another.
std::vector<std::uint8_t> slantedPdf(const std::vector<std::string>& lines, double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
  std::string content;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    char matrix[128];
    std::snprintf(matrix, sizeof matrix, "%.6f %.6f %.6f %.6f 80 %zu Tm", c, s, -s, c, 560 - 90 * k);
    content += std::string("BT /F1 12 Tf ") + matrix + " (" + lines[k] + ") Tj ET\n";
  }
  return pdfOf(content);
}
}  // namespace

// Centred lines set one under another with no space between the last word of one and the first of
// the next (as a form's template writes them) are words of their own lines: joined, one word's box
// would take three lines and a box over it the lines around it.
TEST(PdfRenderer, PiecesOnLinesOneUnderAnotherAreWordsOfTheirOwn) {
  const auto renderer = PdfRenderer::open(
      pdfOf("BT /F1 12 Tf 200 700 Td (Submit by email or fax) Tj 20 -12 Td (marvin@example.gov) Tj 10 -12 Td "
            "((605) 555-0199) Tj ( fax) Tj ET\n"));
  ASSERT_TRUE(renderer);
  std::vector<std::string> texts;
  for (const auto& w : renderer->words(0)) {
    texts.push_back(w.text);
    EXPECT_LT(w.height, 14) << w.text << " lies on one line";
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Submit", "by", "email", "or", "fax", "marvin@example.gov", "(605)",
                                             "555-0199", "fax"}));
}

// A word stretched to its box carries the space written after it along with it, so the next word
// can begin while that space still runs; the space in the stream keeps the two words apart. Pieces
// with nothing between them in the stream (a word set in two sizes) still join.
TEST(PdfRenderer, AWordAfterASpaceInTheStreamIsAWordOfItsOwnHoweverCloseItStarts) {
  const auto renderer =
      PdfRenderer::open(pdfOf("BT 3 Tr "
                              "/F1 8.4000 Tf 127.4409 Tz 1 0 0 1 255.3600 648.7200 Tm (the ) Tj "
                              "/F1 6.2400 Tf 169.1631 Tz 1 0 0 1 274.3200 648.7200 Tm (name ) Tj "
                              "/F1 8.4000 Tf 123.3299 Tz 1 0 0 1 304.5600 648.7200 Tm (of ) Tj "
                              "/F1 13.9392 Tf 110.8061 Tz 1 0 0 1 316.5600 644.8704 Tm (\\(PERSON-2\\) ) Tj "
                              "/F1 8.8800 Tf 121.2674 Tz 1 0 0 1 56.4000 629.5200 Tm (Ques) Tj /F1 11 Tf (tions ) Tj "
                              "/F1 8.4000 Tf 118.1912 Tz 1 0 0 1 108.9600 627.6000 Tm (go ) Tj "
                              "/F1 7.6800 Tf 127.3981 Tz 1 0 0 1 124.0800 629.7600 Tm (to ) Tj "
                              "/F1 14.2560 Tf 206.5374 Tz 1 0 0 1 134.8171 625.8720 Tm (\\(EMAIL-1\\) ) Tj "
                              "/F1 16.5600 Tf 66.8395 Tz 1 0 0 1 270.7200 624.7200 Tm (or ) Tj "
                              "/F1 7.6800 Tf 131.1451 Tz 1 0 0 1 283.6800 629.7600 Tm (to ) Tj "
                              "/F1 14.2560 Tf 117.2347 Tz 1 0 0 1 294.5373 625.8720 Tm (\\(PHONE-1\\) ) Tj "
                              "/F1 16.5600 Tf 53.4355 Tz 1 0 0 1 383.7600 624.7200 Tm (on ) Tj "
                              "/F1 10.5600 Tf 102.4748 Tz 1 0 0 1 396.9600 627.6000 Tm (weekdays. ) Tj "
                              "/F1 8.4000 Tf 125.4233 Tz 1 0 0 1 56.6400 610.8000 Tm (More ) Tj "
                              "ET\n"));
  ASSERT_TRUE(renderer);
  std::vector<std::string> texts;
  for (const auto& w : renderer->words(0)) texts.push_back(w.text);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"(EMAIL-1)", "(PERSON-2)", "(PHONE-1)", "More", "Questions", "go", "name",
                                             "of", "on", "or", "the", "to", "to", "weekdays."}));
}

// Narrow letters ("l", "i", "t", ".") advance less than a fifth of the font size at a steep
// slant; they still continue their word and line, so a value on the line is read whole.
TEST(PdfRenderer, NarrowLettersKeepSlantedWordsWhole) {
  const std::vector<std::string> lines{"Account holder: Daan Mulder", "The transfer was confirmed by Daan Mulder.",
                                       "E-mail daan.mulder@example.net", "Filled in: little italic jilt fifty"};
  for (const double degrees : {20.0, 30.0, 45.0}) {
    SCOPED_TRACE(degrees);
    const auto renderer = PdfRenderer::open(slantedPdf(lines, degrees));
    ASSERT_TRUE(renderer);
    std::map<int, std::vector<std::string>> read;
    for (const auto& w : renderer->words(0)) {
      EXPECT_GE(w.line, 0) << w.text;
      // The slant as seen on the page: the angle off the direction of the word's quarter turns.
      EXPECT_NEAR(std::fmod(w.angle - 90.0 * w.rotation + 720.0, 360.0), degrees, 1) << w.text;
      read[w.line].push_back(w.text);
    }
    std::vector<std::string> texts;
    for (const auto& [line, words] : read) {
      std::string text;
      for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
      texts.push_back(text);
    }
    EXPECT_EQ(texts, lines);
  }
}

// A font not built into the library, described with the given ascent and descent (thousandths of
// an em), as /F1 of a page of three lines of 10 pt type set 11.5 pt apart.
// `start` places the text (a Td, or a Tm that sets it at a slant).
std::vector<std::uint8_t> paragraphIn(int ascent, int descent, const std::string& start = "72 700 Td") {
  std::string widths;
  for (int c = 32; c <= 126; ++c) widths += "556 ";
  return pdfOf(
      "BT /F1 10 Tf " + start +
          " (First line of it) Tj 0 -11.5 Td (Second line of it) Tj 0 -11.5 Td "
          "(Third line) Tj ET\n",
      "<< /Type /Font /Subtype /TrueType /BaseFont /WorldSans /FirstChar 32 /LastChar 126 /Widths [" + widths +
          "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
      {"<< /Type /FontDescriptor /FontName /WorldSans /Flags 32 /FontBBox [-665 -325 2000 1040] /ItalicAngle 0 "
       "/Ascent " +
       std::to_string(ascent) + " /Descent " + std::to_string(descent) + " /CapHeight 716 /StemV 80 >>"});
}

// The library boxes a word from its font's ascent to its descent. A font whose ascent takes in its
// whole line spacing boxed each word reaching into the line above; such a word is boxed on its
// type as the common fonts are (0.718 em above the baseline, 0.207 below), a font of common
// metrics keeps the library's boxes.
TEST(PdfRenderer, AWordIsBoxedOnItsTypeWhereItsFontGivesAWholeLine) {
  const auto tall = PdfRenderer::open(paragraphIn(1185, -244));
  ASSERT_TRUE(tall);
  const auto words = tall->words(0);
  ASSERT_EQ(words.size(), 10u);
  // Baselines at 842 - 700 = 142, 153.5 and 165 points from the top.
  const double baselines[] = {142, 142, 142, 142, 153.5, 153.5, 153.5, 153.5, 165, 165};
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_NEAR(words[i].y, baselines[i] - 7.18, 1e-6) << words[i].text;
    EXPECT_NEAR(words[i].y + words[i].height, baselines[i] + 2.07, 1e-6) << words[i].text;
  }
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i + 1].y > words[i].y) {
      EXPECT_LT(words[i].y + words[i].height, words[i + 1].y) << words[i].text;
    }
  }
  // Common metrics, and the tall font set at a slant of 3 degrees (each piece boxed over its
  // rise, by more the longer it is): the library's boxes.
  for (const auto& bytes :
       {paragraphIn(905, -212), paragraphIn(1185, -244, "0.99863 0.05234 -0.05234 0.99863 72 700 Tm")}) {
    const auto renderer = PdfRenderer::open(bytes);
    ASSERT_TRUE(renderer);
    const auto theirs = wordsOfPublicList(bytes, "", 0);
    const auto ours = renderer->words(0);
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      EXPECT_EQ(ours[i].y, theirs[i].y) << ours[i].text;
      EXPECT_EQ(ours[i].height, theirs[i].height) << ours[i].text;
    }
  }
}
