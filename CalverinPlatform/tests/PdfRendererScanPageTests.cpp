// A page that is one opaque image drawn at its own size over the whole page is drawn as that
// image's samples; every page that differs in any way that could show is drawn as the library's
// public page renderer draws it.
#include <calverin/platform/Compression.h>
#include <calverin/platform/PdfRenderer.h>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scan_page_tests {

using calverin::platform::Image;
using calverin::platform::PdfRenderer;

namespace {

// 97 × 61 samples at 150 dpi: a page of 46.56 × 29.28 points.
constexpr int kWidth = 97, kHeight = 61;
constexpr double kDpi = 150;
// An image fills the unit square, so this matrix stretches it over the whole page with its lower
// left corner at the origin.
const std::string kBox = "46.56 0 0 29.28 0 0 cm";

// A linear congruential generator whose unsigned arithmetic wraps at 32 bits. The top byte is
// taken because the low bits of such a generator repeat after short periods. The same seed gives
// the same bytes, so expected samples can be compared exactly.
std::vector<std::uint8_t> noise(std::size_t count, std::uint32_t seed) {
  std::vector<std::uint8_t> out(count);
  for (auto& byte : out) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

std::string asText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The closing ">" is the end mark of ASCIIHexDecode data. It also closes a hexadecimal string, so
// the palette case writes only the opening "<" itself.
std::string hex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : bytes) out += {digits[b >> 4], digits[b & 15]};
  return out + ">";
}

std::string flate(const std::vector<std::uint8_t>& bytes) {
  return asText(*calverin::platform::compression::deflate(bytes, calverin::platform::compression::Wrapper::zlib));
}

// /Length counts the data alone; the line break before endstream is not part of it.
std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

const std::vector<std::uint8_t> kGray = noise(kWidth * kHeight, 7);
const std::vector<std::uint8_t> kRGB = noise(kWidth * kHeight * 3, 11);

// The scan page as the writer makes it: an image over the whole page, invisible words over it.
// Each field is changed by one case at a time.
struct ScanPage {
  std::string catalog;  // more entries of the catalogue
  std::string page = "/MediaBox [0 0 46.56 29.28]";
  // Object numbers here follow the order in pdfOf: 5 is the page's image and 6 is the Helvetica
  // font.
  std::string xobjects = "/Im0 5 0 R";
  std::string fonts = "/F1 6 0 R";
  std::string resources;  // more resources
  // Text mode 3 neither fills nor strokes, so the word is on the page without marking it.
  std::string content = "q " + kBox + " /Im0 Do Q\nBT 3 Tr /F1 9 Tf 1 0 0 1 4 12 Tm (Jansen) Tj ET";
  std::string image = stream(
      "/Type /XObject /Subtype /Image /Width 97 /Height 61 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8 /Filter /FlateDecode",
      flate(kGray));
  // pdfOf puts six objects of its own first, so the first entry here is 7 0 R, the second 8 0 R.
  std::vector<std::string> more;  // objects 7 on
};

// Writes a complete one-page PDF around the fields. An object's number is its place in the list
// plus one, so inserting or reordering the fixed objects would break the references written in
// ScanPage and in the cases.
std::vector<std::uint8_t> pdfOf(const ScanPage& p) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R " + p.catalog + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R " + p.page + " /Resources << /XObject << " + p.xobjects + " >> /Font << " +
          p.fonts + " >> " + p.resources + " >> /Contents 4 0 R >>",
      stream("", p.content),
      p.image,
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
  objects.insert(objects.end(), p.more.begin(), p.more.end());
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it points at the object's own number. The header is
    // 9 bytes long, which makes the first offset 9 and its table entry "0000000009 00000 n ".
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t table = out.size();
  // The table counts one entry more than there are objects, for the free entry 0: six objects give
  // "0 7".
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    // A table entry must be exactly 20 bytes, which is why the space before the line break stays.
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(table) + "\n%%EOF\n";
  return {out.begin(), out.end()};
}

// Keeps the first three of each pixel's four bytes, going through row() so that any padding
// between rows stays out of the comparison.
std::vector<std::uint8_t> rgbOf(const Image& image) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) rgb.insert(rgb.end(), image.row(y) + x * 4, image.row(y) + x * 4 + 3);
  }
  return rgb;
}

// The reference drawing, as packed R, G, B rows like those of rgbOf. The document reads from the
// caller's bytes without copying them, so they must stay alive until the page is drawn.
std::vector<std::uint8_t> drawnByPublicRenderer(const std::vector<std::uint8_t>& bytes, double dpi, int width,
                                                int height) {
  std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
      reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
  std::unique_ptr<poppler::page> page(document->create_page(0));
  poppler::page_renderer renderer;
  renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing |
                            poppler::page_renderer::text_hinting);
  renderer.set_image_format(poppler::image::format_rgb24);
  renderer.set_paper_color(0xffffffff);
  const poppler::image image = renderer.render_page(page.get(), dpi, dpi, 0, 0, width, height);
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < image.height(); ++y) {
    // A row may take more bytes than its pixels need (97 pixels need 291), so rows are found by
    // bytes_per_row and only the pixels are copied.
    const auto* row = reinterpret_cast<const std::uint8_t*>(image.const_data()) + y * image.bytes_per_row();
    rgb.insert(rgb.end(), row, row + image.width() * 3);
  }
  return rgb;
}

std::vector<std::uint8_t> grayAsRGB(const std::vector<std::uint8_t>& gray) {
  std::vector<std::uint8_t> rgb;
  for (const std::uint8_t g : gray) rgb.insert(rgb.end(), {g, g, g});
  return rgb;
}

// The size is fixed at 97 × 61, so the data must hold that many samples in the layout that the
// dictionary's colour space and bit depth call for.
std::string imageWith(const std::string& dict, const std::string& data) {
  return stream("/Type /XObject /Subtype /Image /Width 97 /Height 61 " + dict, data);
}

}  // namespace

// Compares the drawing with the samples put into the file rather than with another renderer, so
// one changed level anywhere fails the case. The cases vary how the samples are stored and what
// surrounds the image without changing what shows.
TEST(PdfRendererScanPage, DrawsTheImagesOwnSamples) {
  struct Case {
    const char* name;
    ScanPage page;
    std::vector<std::uint8_t> expected;
  };
  const std::string rgbDict = "/ColorSpace /DeviceRGB /BitsPerComponent 8";
  std::vector<Case> cases;
  cases.push_back({"gray, compressed, with invisible words", ScanPage{}, grayAsRGB(kGray)});
  {
    ScanPage p;
    p.image = imageWith(rgbDict + " /Filter /FlateDecode", flate(kRGB));
    cases.push_back({"colour, compressed", p, kRGB});
  }
  {
    ScanPage p;
    p.image = imageWith(rgbDict + " /Filter [/ASCIIHexDecode]", hex(kRGB));
    cases.push_back({"colour, written as hexadecimal", p, kRGB});
  }
  {
    ScanPage p;
    p.image = imageWith("/ColorSpace /DeviceGray /BitsPerComponent 8", asText(kGray));
    // The marked-content operators paint nothing, and the rectangle ends in "n", which drops the
    // path without filling or stroking it.
    p.content = "/Artifact BMC q " + kBox +
                " /Im0 Do Q EMC\n/Figure << /MCID 0 >> BDC 4 4 10 5 re n EMC\n"
                "/Span << /MCID 1 >> BDC BT 3 Tr /F1 9 Tf 1 0 0 1 4 12 Tm (Jansen) Tj ET EMC";
    cases.push_back({"tagged, uncompressed", p, grayAsRGB(kGray)});
  }
  {
    ScanPage p;
    // The clip is exactly the page's box, so it cuts nothing off.
    p.content = "q 0 0 46.56 29.28 re W n q " + kBox + " /Im0 Do Q Q";
    cases.push_back({"clipped to the whole page", p, grayAsRGB(kGray)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = pdfOf(c.page);
    const auto renderer = PdfRenderer::open(bytes);
    ASSERT_TRUE(renderer);
    const Image image = renderer->render(0, kDpi, kWidth, kHeight);
    ASSERT_EQ(image.width(), kWidth);
    ASSERT_EQ(image.height(), kHeight);
    ASSERT_EQ(image.format(), Image::Format::rgbx8);
    // Compared as one truth value, so a failure does not print thousands of bytes.
    EXPECT_TRUE(rgbOf(image) == c.expected);
    for (int y = 0; y < kHeight; ++y) {
      // rgbOf leaves out the fourth byte, so it is checked here: each pixel must be opaque.
      for (int x = 0; x < kWidth; ++x) ASSERT_EQ(image.row(y)[x * 4 + 3], 255);
    }
    // Drawn again, the page is the same.
    EXPECT_TRUE(rgbOf(renderer->render(0, kDpi, kWidth, kHeight)) == c.expected);
  }
}

// Each case changes one default scan page or its raster and is then drawn twice, by our renderer
// and by the public one, at the same resolution and size. The pixels must be equal, with no
// tolerance.
TEST(PdfRendererScanPage, DrawsEveryOtherPageAsTheLibraryDoes) {
  // The raster defaults to one pixel per image sample; a case overrides it only where the raster
  // is what it varies.
  struct Case {
    const char* name;
    ScanPage page;
    double dpi = kDpi;
    int width = kWidth, height = kHeight;
  };
  const std::string gray = "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode";
  // The default gray image with more dictionary entries, so a case differs from the plain scan by
  // those entries alone.
  const auto image = [&](const std::string& extra) { return imageWith(gray + " " + extra, flate(kGray)); };
  // "before" stands outside the q and Q pair, so a graphics state or clip set there still holds
  // when the image is drawn. "after" paints over the image in page units, since Q has undone the
  // image's matrix.
  const auto content = [](const std::string& before, const std::string& after) {
    return before + " q " + kBox + " /Im0 Do Q " + after;
  };
  std::vector<Case> cases;
  // Starts from a fresh default page each time, so no change carries over into the next case.
  const auto add = [&cases](const char* name, auto change) {
    Case c{name, ScanPage{}};
    change(c);
    cases.push_back(std::move(c));
  };
  add("visible words",
      [&](Case& c) { c.page.content = content("", "BT 0 Tr /F1 9 Tf 1 0 0 1 4 12 Tm (Jansen) Tj ET"); });
  add("a filled box", [&](Case& c) { c.page.content = content("", "0 0 1 rg 4 4 10 5 re f"); });
  add("a stroked line", [&](Case& c) { c.page.content = content("", "2 w 0 0 m 40 20 l S"); });
  add("a shading", [&](Case& c) {
    c.page.resources =
        "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 46 0] /Function << /FunctionType 2 "
        "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>";
    c.page.content = content("", "q 0 0 20 10 re W n /Sh0 sh Q");
  });
  add("a second image", [&](Case& c) { c.page.content = content("", "q 10 0 0 10 3 3 cm /Im0 Do Q"); });
  add("the same image twice", [&](Case& c) { c.page.content = content("", "q " + kBox + " /Im0 Do Q"); });
  add("an inline image", [&](Case& c) {
    // The samples are written in hexadecimal so that no data byte can be taken for the EI that
    // ends an inline image.
    c.page.content = "q " + kBox + " BI /W 97 /H 61 /CS /G /BPC 8 /F /AHx ID " + hex(kGray) + " EI Q";
  });
  add("a form", [&](Case& c) {
    // The page's own content only calls the form; the image is drawn from inside it, through the
    // form's own resources.
    c.page.xobjects = "/Im0 5 0 R /Fm0 7 0 R";
    c.page.content = "/Fm0 Do";
    c.page.more = {
        stream("/Type /XObject /Subtype /Form /BBox [0 0 46.56 29.28] /Resources << /XObject << /Im0 5 0 "
               "R >> >>",
               "q " + kBox + " /Im0 Do Q")};
  });
  add("an annotation", [&](Case& c) {
    c.page.page += " /Annots [7 0 R]";
    c.page.more = {"<< /Type /Annot /Subtype /Square /Rect [2 2 20 20] /C [1 0 0] /Border [0 0 2] >>"};
  });
  add("turned a quarter", [&](Case& c) {
    c.page.page += " /Rotate 90";
    // A quarter turn makes the page 29.28 points wide and 46.56 high, so the raster becomes 61 ×
    // 97.
    std::swap(c.width, c.height);
  });
  // The crop box keeps the usual page size while the media box is larger, so the raster size does
  // not change.
  add("cropped", [&](Case& c) { c.page.page = "/MediaBox [0 0 50 30] /CropBox [0 0 46.56 29.28]"; });
  add("a transparency group", [&](Case& c) { c.page.page += " /Group << /S /Transparency /CS /DeviceRGB >>"; });
  add("one bit a sample", [&](Case& c) {
    // Rows of samples start on a whole byte: 97 one-bit samples take 13 bytes, with 7 bits left
    // over.
    c.page.image = imageWith("/ColorSpace /DeviceGray /BitsPerComponent 1", asText(noise(13 * kHeight, 3)));
  });
  add("sixteen bits a sample", [&](Case& c) {
    c.page.image = imageWith("/ColorSpace /DeviceGray /BitsPerComponent 16", asText(noise(2 * kWidth * kHeight, 5)));
  });
  add("a palette", [&](Case& c) {
    std::vector<std::uint8_t> palette(256);
    // The palette runs backwards, index 0 being white and 255 black, so drawing the indices as
    // gray levels would give the negative.
    for (int i = 0; i < 256; ++i) palette[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    c.page.image =
        imageWith("/ColorSpace [/Indexed /DeviceGray 255 <" + hex(palette) + "] /BitsPerComponent 8", asText(kGray));
  });
  add("CMYK", [&](Case& c) {
    c.page.image = imageWith("/ColorSpace /DeviceCMYK /BitsPerComponent 8", asText(noise(4 * kWidth * kHeight, 9)));
  });
  add("a calibrated gray", [&](Case& c) {
    c.page.image = imageWith(
        "/ColorSpace [/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>] "
        "/BitsPerComponent 8",
        asText(kGray));
  });
  add("gray named in the resources, replaced by a default", [&](Case& c) {
    // The image still says /DeviceGray, but /DefaultGray in the page's resources replaces that
    // space, so the image's dictionary alone does not settle its colours.
    c.page.resources = "/ColorSpace << /DefaultGray [/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>] >>";
  });
  add("a soft mask", [&](Case& c) {
    c.page.image = image("/SMask 7 0 R");
    // The mask is a second gray image of the same size, object 7, whose samples are the opacity of
    // the first.
    c.page.more = {imageWith("/ColorSpace /DeviceGray /BitsPerComponent 8", asText(noise(kWidth * kHeight, 13)))};
  });
  add("a colour-key mask", [&](Case& c) { c.page.image = image("/Mask [0 100]"); });
  // Reverses the samples: 0 becomes white and 255 black.
  add("a decode array", [&](Case& c) { c.page.image = image("/Decode [1 0]"); });
  // This array maps each sample to itself, so the picture equals that of the plain scan.
  add("the identity decode array", [&](Case& c) { c.page.image = image("/Decode [0 1]"); });
  add("an image mask", [&](Case& c) {
    c.page.image = imageWith("/ImageMask true /BitsPerComponent 1", asText(noise(13 * kHeight, 3)));
  });
  // The negative height turns the image upside down, and the shift of 29.28 brings it back onto
  // the page.
  add("mirrored", [&](Case& c) { c.page.content = "q 46.56 0 0 -29.28 0 29.28 cm /Im0 Do Q"; });
  // 0.24 points at 150 dpi is 0.24 × 150 / 72 = 0.5 pixel.
  add("half a pixel off", [&](Case& c) { c.page.content = "q 46.56 0 0 29.28 0.24 0 cm /Im0 Do Q"; });
  // 46.8 points come to 97.5 pixels, half a pixel more than the image's width.
  add("a little larger than the page", [&](Case& c) { c.page.content = "q 46.8 0 0 29.28 0 0 cm /Im0 Do Q"; });
  add("drawn at another resolution", [&](Case& c) {
    // At 300 dpi the page is 194 × 122 pixels, so each sample covers two pixels each way.
    c.dpi = 2 * kDpi;
    c.width *= 2;
    c.height *= 2;
  });
  add("a raster wider than the page", [&](Case& c) { c.width += 1; });
  add("a raster a pixel short of the page, as a scan drawn at its image's size", [&](Case& c) {
    c.width -= 1;
    // The image comes to about 97.7 × 60.4 pixels on a raster of 96 × 61, so its edges fall on no
    // pixel boundary.
    c.page.content = "q 46.9 0 0 29.0 0 0 cm /Im0 Do Q";
  });
  add("half transparent", [&](Case& c) {
    c.page.resources = "/ExtGState << /GS0 << /ca 0.5 >> >>";
    c.page.content = content("/GS0 gs", "");
  });
  add("multiplied", [&](Case& c) {
    c.page.resources = "/ExtGState << /GS0 << /BM /Multiply >> >>";
    c.page.content = content("/GS0 gs", "");
  });
  add("a transfer function", [&](Case& c) {
    // The function runs from 1 down to 0, so it inverts the levels.
    c.page.resources = "/ExtGState << /GS0 << /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >> >>";
    c.page.content = content("/GS0 gs", "");
  });
  // The clip is set before the image and still holds while it is drawn, leaving only 20 × 10
  // points of it showing.
  add("clipped to a corner", [&](Case& c) { c.page.content = content("0 0 20 10 re W n", ""); });
  // Pages of gray images alone are drawn in grey, and must give the levels drawn in colour.
  add("wider and shorter than the page, as a scan on a rounded page size",
      [&](Case& c) { c.page.content = "q 46.9 0 0 29.0 0 0 cm /Im0 Do Q"; });
  // 1.5 points of rise over 46 of width is a turn of just under two degrees.
  add("turned a little", [&](Case& c) { c.page.content = "q 46.0 1.5 -1.2 28.9 1 0 cm /Im0 Do Q"; });
  // The first image is gray, but the second, drawn over part of it, is not, so the page as a whole
  // needs colour.
  add("a gray image and then a colour one", [&](Case& c) {
    c.page.xobjects = "/Im0 5 0 R /Im1 7 0 R";
    c.page.content = "q 46.9 0 0 29.0 0 0 cm /Im0 Do Q q 20 0 0 12 5 5 cm /Im1 Do Q";
    c.page.more = {imageWith("/ColorSpace /DeviceRGB /BitsPerComponent 8", asText(kRGB))};
  });
  add("a gray image and then a coloured box",
      [&](Case& c) { c.page.content = "q 46.9 0 0 29.0 0 0 cm /Im0 Do Q 1 0 0 rg 4 4 10 5 re f"; });
  add("optional content", [&](Case& c) {
    // The group is switched on, so the image shows; what differs is that its showing depends on
    // the document's settings.
    c.page.catalog = "/OCProperties << /OCGs [7 0 R] /D << /ON [7 0 R] >> >>";
    c.page.resources = "/Properties << /oc1 7 0 R >>";
    c.page.content = "/OC /oc1 BDC " + content("", "") + " EMC";
    c.page.more = {"<< /Type /OCG /Name (scan) >>"};
  });
  add("optional content on the image", [&](Case& c) {
    c.page.catalog = "/OCProperties << /OCGs [7 0 R] /D << /ON [7 0 R] >> >>";
    // Here the image's own dictionary names the group, and the page's content is that of the plain
    // scan.
    c.page.image = image("/OC 7 0 R");
    c.page.more = {"<< /Type /OCG /Name (scan) >>"};
  });
  add("a Type 3 font", [&](Case& c) {
    c.page.fonts = "/F1 6 0 R /T3 7 0 R";
    // Text mode 3 does not hide this word: a Type 3 glyph is painted by its own procedure,
    // whatever the text mode. Here that procedure, object 8, fills a square of one em, which at
    // size 9 is 9 points.
    c.page.content = content("", "BT 3 Tr /T3 9 Tf 1 0 0 1 4 12 Tm (a) Tj ET");
    c.page.more = {
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 8 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
        "/LastChar 97 /Widths [1000] >>",
        stream("", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f")};
  });
  // Only invisible text is left, so the page should come out blank.
  add("no image at all", [&](Case& c) { c.page.content = "BT 3 Tr /F1 9 Tf 1 0 0 1 4 12 Tm (Jansen) Tj ET"; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = pdfOf(c.page);
    const auto renderer = PdfRenderer::open(bytes);
    ASSERT_TRUE(renderer);
    const Image image = renderer->render(0, c.dpi, c.width, c.height);
    // The size is settled first, so that a difference in the comparison below is one of pixels and
    // not of dimensions.
    ASSERT_EQ(image.width(), c.width);
    ASSERT_EQ(image.height(), c.height);
    EXPECT_TRUE(rgbOf(image) == drawnByPublicRenderer(bytes, c.dpi, c.width, c.height));
  }
}

}  // namespace scan_page_tests
