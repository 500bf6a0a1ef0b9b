// A page whose drawing unpacks to more than the reader's limits allow is refused before the
// renderer sees it, with its own message, wherever the page would be drawn or read.
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Intake/PDFRasteriser.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../Support/PdfObjects.h"

namespace page_content_limit_tests {

using namespace calverin::kit;

namespace {

const PDFRasteriser rasteriser{36, {200, 600}, 80'000'000};

// A zlib stream of `count` spaces and then `tail`, deflated a megabyte at a time: the hostile
// page's content, made here rather than kept as a file.
std::string spacesThen(std::size_t count, const std::string& tail) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  const std::string chunk(1 << 20, ' ');
  std::string out;
  std::vector<unsigned char> buffer(1 << 16);
  const auto feed = [&](const std::string& piece, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z.avail_in = static_cast<uInt>(piece.size());
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  for (std::size_t left = count; left > 0;) {
    const std::size_t n = std::min(left, chunk.size());
    feed(n == chunk.size() ? chunk : chunk.substr(0, n), Z_NO_FLUSH);
    left -= n;
  }
  feed(tail, Z_FINISH);
  deflateEnd(&z);
  return out;
}

// Page 1 prints a line of text; page 2's content is the given FlateDecode stream; page 3 draws a
// form whose content is that stream, when `throughForm`.
std::vector<std::uint8_t> document(const std::string& deflated, bool throughForm) {
  const std::string text = "BT /F1 12 Tf 20 100 Td (Plain page) Tj ET";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R "
      ">>",
      "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 3 0 R >> >> /Contents 7 0 R "
      ">>",
      "<< /Length " + std::to_string(deflated.size()) + " /Filter /FlateDecode >>\nstream\n" + deflated + "\nendstream",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /XObject << /X 9 0 R >> >> /Contents 10 0 "
      "R >>",
      throughForm ? "<< /Type /XObject /Subtype /Form /BBox [0 0 300 200] /Length " + std::to_string(deflated.size()) +
                        " /Filter /FlateDecode >>\nstream\n" + deflated + "\nendstream"
                  : "<< /Type /XObject /Subtype /Form /BBox [0 0 300 200] /Length 1 >>\nstream\nn\nendstream",
      "<< /Length 6 >>\nstream\n/X Do\nendstream",
  };
  const std::string pdf = testpdf::pdfOf(objects, "1.7");
  return {pdf.begin(), pdf.end()};
}

std::string refusal(const std::function<void()>& read) {
  try {
    read();
  } catch (const RasteriserError& e) {
    EXPECT_EQ(e.kind(), RasteriserError::Case::pageTooComplex);
    return LoaderError::message(e);
  }
  return "read";
}

}  // namespace

// 100 MiB of spaces before a name, deflated to about a hundred kilobytes: more than one page's
// work budget lets our reader inflate, so the page is neither drawn nor read for text, here or
// through a form, while the document's other pages are.
TEST(PageContentLimits, APageThatUnpacksPastTheLimitsIsRefusedBeforeDrawing) {
  const std::string bomb = spacesThen(100u << 20, "/Name");
  const auto loaded =
      LoadedDocument::load(document(bomb, true), "bomb.pdf", std::nullopt, rasteriser, std::nullopt, 10);
  ASSERT_EQ(loaded.pageCount, 3);
  EXPECT_TRUE(loaded.inventory.hasTextLayer);
  EXPECT_EQ(refusal([&] { (void)loaded.image(1); }), "Page 2 is too complex to read safely.");
  EXPECT_EQ(refusal([&] { (void)loaded.words(1); }), "Page 2 is too complex to read safely.");
  EXPECT_EQ(refusal([&] { (void)loaded.drawn(1); }), "Page 2 is too complex to read safely.");
  EXPECT_EQ(refusal([&] { (void)loaded.image(2); }), "Page 3 is too complex to read safely.");
  EXPECT_EQ(loaded.image(0).first.width(), 150);
  ASSERT_FALSE(loaded.words(0).empty());
  EXPECT_EQ(loaded.words(0).front().text, "Plain");
}

// The same pages under the limits are drawn as before: a megabyte of spaces is ordinary content.
TEST(PageContentLimits, ContentWithinTheLimitsIsDrawn) {
  const auto loaded = LoadedDocument::load(document(spacesThen(1u << 20, "0 0 m 10 10 l S"), true), "fine.pdf",
                                           std::nullopt, rasteriser, std::nullopt, 10);
  for (std::int64_t page = 0; page < 3; ++page) EXPECT_EQ(loaded.image(page).first.width(), 150) << page;
  EXPECT_TRUE(loaded.words(1).empty());
}

// The refusal's text is the one the app shows, also for a page past the pixel budget.
TEST(PageContentLimits, RefusalsSayWhatTheAppSays) {
  EXPECT_STREQ(RasteriserError::pageTooComplex(7).what(), "Page 7 is too complex to read safely.");
  EXPECT_EQ(LoaderError::message(RasteriserError::unitTooLarge(43402638889, 80000000)),
            "This page is too large to read: 43402638889 pixels; the limit is 80000000.");
  EXPECT_STREQ(RasteriserError::unitTooLarge(43402638889, 80000000).what(),
               "This page is too large to read: 43402638889 pixels; the limit is 80000000.");
}

}  // namespace page_content_limit_tests
