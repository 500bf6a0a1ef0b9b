/*
 * Tests a small PDF writer from its helpers up to complete files. The helpers format numbers,
 * escape text, lay out invisible words over a page and reduce pixels to bytes. A builder collects
 * encoded pages through addPage and then writes them in one of two ways: finish and finishInto
 * keep the pages and can be repeated, while finishOnce and finishOnceInto release them as they go.
 * Files are compared byte for byte or searched as text, so the tests depend on the exact object
 * numbering and spacing.
 */
#include "calverin/kit/Writers/MinimalPDFWriter.h"

#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace calverin::kit {
namespace {

using writertest::asText;
using writertest::runTool;
using writertest::samplePage;
using writertest::ScratchFolder;
using writertest::writeBytes;

TEST(MinimalPDFWriter, NumbersHaveAtMostFourDecimals) {
  // Values are rounded to four decimals. A result that is whole is written without a point, so
  // 1.00004 gives "1"; otherwise all four decimals stay, so 0.5 gives "0.5000". A tiny negative
  // value must come out as "0", without a minus sign.
  const std::vector<std::pair<double, std::string>> cases = {{612, "612"},
                                                             {-3, "-3"},
                                                             {0, "0"},
                                                             {-0.00001, "0"},
                                                             {0.5, "0.5000"},
                                                             {595.27559, "595.2756"},
                                                             {2480.0 / 300 * 72, "595.2000"},
                                                             {1.00004, "1"},
                                                             {0.00005, "0.0001"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(MinimalPDFWriter::number(value), text) << value;
}

TEST(MinimalPDFWriter, EscapesWinAnsiTextAndRefusesTheRest) {
  EXPECT_EQ(MinimalPDFWriter::escapedText("a(b)"), "a\\(b\\)");
  EXPECT_EQ(MinimalPDFWriter::escapedText("back\\slash"), "back\\\\slash");
  // The two UTF-8 bytes become one WinAnsi byte, written in octal: 0xE9 is 351.
  EXPECT_EQ(MinimalPDFWriter::escapedText("caf\xC3\xA9"), "caf\\351");
  // Empty text gives an empty result, which is not the same as the missing result for text that
  // cannot be written.
  EXPECT_EQ(MinimalPDFWriter::escapedText(""), "");
  // WinAnsi's own characters above Latin-1 keep their codes: the euro sign, a dash, curly quotes.
  EXPECT_EQ(MinimalPDFWriter::escapedText("25\xE2\x82\xAC"), "25\\200");
  // The dash is \226 and the digit 2 follows it directly. Three octal digits are the most an
  // escape can take, so the 2 stays a character of its own. The source literal is split for a
  // similar reason: a C++ hex escape would swallow the 2.
  EXPECT_EQ(MinimalPDFWriter::escapedText("1\xE2\x80\x93"
                                          "2 \xE2\x80\x9Cok\xE2\x80\x9D"),
            "1\\2262 \\223ok\\224");
  EXPECT_FALSE(
      MinimalPDFWriter::escapedText("\xC5\x82"
                                    "odz"));                            // ł
  EXPECT_FALSE(MinimalPDFWriter::escapedText("\xC2\x85"));              // C1 control
  EXPECT_TRUE(MinimalPDFWriter::containsUnwritableCharacters("\xFF"));  // malformed UTF-8
  EXPECT_EQ(MinimalPDFWriter::literalString("Art. 10(2)(e) \xE2\x82\xAC"), "(Art. 10\\(2\\)\\(e\\) )");
}

TEST(MinimalPDFWriter, OverlongUTF8IsNeverReadAsACharacter) {
  // Overlong forms of "A", of NUL and of "é" are ill-formed, not the characters they spell.
  for (const char* text : {"\xC1\x81", "\xC0\x80", "\xE0\x80\xC1", "\xF0\x80\x80\xC1", "a\xC3\x83\xC0\x80"}) {
    // The last string starts with valid characters: one ill-formed sequence is enough to refuse
    // the whole text.
    EXPECT_TRUE(MinimalPDFWriter::containsUnwritableCharacters(text)) << text;
    EXPECT_FALSE(MinimalPDFWriter::escapedText(text).has_value()) << text;
  }
  // Unlike escapedText, literalString leaves out the ill-formed bytes and keeps the rest. The
  // literal is split because "b" is a hex digit and would otherwise join the escape.
  EXPECT_EQ(MinimalPDFWriter::literalString("a\xC0\x80"
                                            "b"),
            "(ab)");
}

TEST(MinimalPDFWriter, TextLayerScalesWordsIntoTheirBoxes) {
  // No words at all gives no text block, unlike a list whose only word cannot be written, which
  // leaves an empty block.
  EXPECT_EQ(MinimalPDFWriter::textLayer({}, 612, 792), "");
  const auto layer = MinimalPDFWriter::textLayer(
      {{"Hello", {0.1, 0.1, 0.2, 0.02}}, {"\xE2\x82\xAC", {0, 0, 0.1, 0.1}}, {"x", {0, 0, 0.9, 0}}}, 612, 792);
  // Boxes are fractions of the page measured from its top left corner. The font size is the box
  // height, 0.02 x 792 = 15.84, and render mode 3 draws nothing, so the words can be searched but
  // not seen.
  EXPECT_TRUE(layer.starts_with("\nBT 3 Tr\n/F1 15.8400 Tf "));
  // PDF measures upwards from the bottom: x is 0.1 x 612 = 61.2, and y is 792 x (1 - 0.1 - 0.02) =
  // 696.96, the lower edge of the box. Tz stretches the word to the width of its box.
  EXPECT_NE(layer.find(" Tz 1 0 0 1 61.2000 696.9600 Tm (Hello ) Tj\n"), std::string::npos);
  EXPECT_NE(layer.find("/F1 1 Tf 1000 Tz"), std::string::npos);  // zero-height box: size 1, scale capped
  EXPECT_TRUE(layer.ends_with("ET\n"));
  EXPECT_NE(layer.find("(\\200 ) Tj"), std::string::npos);  // the euro sign, in WinAnsi
  EXPECT_EQ(MinimalPDFWriter::textLayer({{"\xC5\x82", {0, 0, 0.1, 0.1}}}, 612, 792), "\nBT 3 Tr\nET\n");
  // The widths of H, e, l, l and o are 722, 556, 222, 222 and 556 thousandths, together 2278,
  // which gives 22.78 at size 10.
  EXPECT_NEAR(MinimalPDFWriter::helveticaWidth("Hello", 10), 22.78, 0.01);
}

TEST(MinimalPDFWriter, PacksBilevelRowsAndDetectsGrey) {
  WriterBytes rgb(10 * 2 * 3, 0);
  rgb[0] = rgb[1] = rgb[2] = 128;                      // luminance exactly 128: white
  rgb[9 * 3] = rgb[9 * 3 + 1] = rgb[9 * 3 + 2] = 255;  // last pixel of row 0
  const auto packed = MinimalPDFWriter::bilevel(rgb, 10, 2, 128);
  // Ten pixels need two bytes, and each row starts on a new byte, so two rows take four.
  ASSERT_EQ(packed.size(), 4u);
  EXPECT_EQ(packed[0], 0x80);
  // White is a set bit, with the leftmost pixel in the highest one. Pixel 9 is the second bit of
  // the second byte, so 0x40; the six bits after it are padding and stay 0.
  EXPECT_EQ(packed[1], 0x40);
  EXPECT_EQ(packed[2], 0);
  EXPECT_TRUE(MinimalPDFWriter::neutralGray(rgb));
  // Byte 30 is the red of the first pixel in row 1. A difference of one between the channels
  // already makes the page coloured.
  rgb[30] = 1;
  EXPECT_FALSE(MinimalPDFWriter::neutralGray(rgb));
}

// Each pixel's three colour bytes in order, whatever the raster's format; rows padded past their
// pixels and the fourth byte of a pixel are left out.
TEST(MinimalPDFWriter, ColourBytesOfEveryFormat) {
  using F = platform::Image::Format;
  for (const F format : {F::gray8, F::rgba8, F::rgbx8}) {
    const int bpp = platform::Image::bytesPerPixel(format);
    constexpr int w = 3, h = 2;
    const std::size_t stride = static_cast<std::size_t>(w * bpp + 2);
    // The two extra bytes in each row keep the value 0xEE. The pixel values go no higher than 10 +
    // 11 = 21, so padding read by mistake would show.
    std::vector<std::uint8_t> bytes(stride * h, 0xEE);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * bpp; ++x)
        bytes[y * stride + static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(10 * y + x);
    const auto rgb = MinimalPDFWriter::rgbBytes(platform::Image(w, h, format, stride, bytes));
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(w * h * 3)) << int(format);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) {
          // A grey value is repeated for all three colours; otherwise the fourth byte of each
          // pixel is skipped. For x = 2 and c = 1 in row 1 the source is 2 for grey, giving 12,
          // and 9 for colour, giving 19.
          const int source = format == F::gray8 ? x : 4 * x + c;
          EXPECT_EQ(rgb[static_cast<std::size_t>((y * w + x) * 3 + c)], 10 * y + source)
              << int(format) << " " << x << "," << y << "," << c;
        }
      }
    }
  }
}

TEST(MinimalPDFWriter, WritesTheExactPlainLayout) {
  MinimalPDFWriter::Builder builder(PDFImageCompression::lossless);
  // 2550 x 3300 pixels at 300 dpi are 8.5 x 11 inches, which gives the 612 x 792 points expected
  // below.
  builder.addPage(samplePage(2550, 3300, false), {{"Name", {0.1, 0.1, 0.1, 0.01}}}, {}, 300);
  const auto bytes = builder.finish();
  const std::string text = asText(bytes);
  EXPECT_TRUE(text.starts_with("%PDF-1.7\n\xC3\xA2\xC3\xA3\xC3\x8F\xC3\x93\n") ||
              text.starts_with("%PDF-1.7\n%\xC3\xA2"));
  EXPECT_EQ(text.substr(0, 19), std::string("%PDF-1.7\n%\xC3\xA2\xC3\xA3\xC3\x8F\xC3\x93\n"));
  EXPECT_NE(
      text.find("4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 5 0 R >> "
                "/Font << /F1 3 0 R >> >> /Contents 6 0 R >>\nendobj\n"),
      std::string::npos);
  EXPECT_NE(text.find("/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode"), std::string::npos);
  EXPECT_NE(text.find("stream\nq 612 0 0 792 0 0 cm /Im0 Do Q\nBT 3 Tr\n"), std::string::npos);
  EXPECT_NE(text.find("ET\n\nendstream"), std::string::npos);
  EXPECT_NE(text.find("trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\n%%EOF\n"));
  EXPECT_EQ(text.find("/ID"), std::string::npos);
  // Every xref offset points at its object.
  const auto xref = text.rfind("xref\n0 7\n");
  ASSERT_NE(xref, std::string::npos);
  for (int object = 1; object <= 6; ++object) {
    // "xref\n0 7\n" is 9 characters and each entry is 20 bytes. Entry 0 is the free one, so object
    // n is found at 9 + 20n, and its first ten digits are the offset.
    const auto offset = std::stoul(text.substr(xref + 9 + 20 * static_cast<std::size_t>(object), 10));
    EXPECT_EQ(text.substr(offset, std::to_string(object).size() + 6), std::to_string(object) + " 0 obj");
  }
  EXPECT_EQ(builder.finish(), bytes);  // repeatable
}

TEST(MinimalPDFWriter, OmitsTheFontWithoutWordsAndStoresNoiseRaw) {
  platform::Image noise(64, 64, platform::Image::Format::rgbx8);
  // A fixed start value gives the same noise on each run, so the expected text is stable.
  std::uint32_t state = 12345;
  for (auto& byte : noise.bytes()) byte = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 16);
  const auto text = asText(MinimalPDFWriter::write({{noise, 72}}, PDFImageCompression::lossless));
  EXPECT_EQ(text.find("/Font"), std::string::npos);
  // Without words no font object is written, so the first page takes number 3 instead of 4.
  EXPECT_NE(text.find("3 0 obj\n<< /Type /Page"), std::string::npos);
  // 64 x 64 x 3 = 12288 bytes. The length follows directly after the bit depth, so there is no
  // filter entry: noise does not get smaller by compression and is stored as it is.
  EXPECT_NE(text.find("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 12288 >>"), std::string::npos);
}

TEST(MinimalPDFWriter, RefusesToFinishWithoutPages) {
  MinimalPDFWriter::Builder builder(PDFImageCompression::compact);
  try {
    builder.finish();
    FAIL() << "finished without pages";
  } catch (const PDFWriterError& error) {
    EXPECT_EQ(error.kind(), PDFWriterError::Kind::noPages);
  }
  try {
    builder.addPage(platform::Image(), {}, {}, 300);
    FAIL();
  } catch (const PDFWriterError& error) {
    EXPECT_EQ(error.kind(), PDFWriterError::Kind::rasterUnreadable);
  }
  // The refused raster left no half-added page behind.
  EXPECT_EQ(builder.pageCount(), 0u);
}

TEST(MinimalPDFWriter, SlicesVolumesNumberedFromOne) {
  MinimalPDFWriter::Builder builder(PDFImageCompression::lossless);
  for (int i = 0; i < 5; ++i) builder.addPage(samplePage(20 + i, 20, false), {}, {}, 72);
  // The end index is not included: this takes the pages at 2 and 3, which are 22 and 23 pixels
  // wide.
  auto volume = builder.pages(2, 4);
  ASSERT_EQ(volume.pageCount(), 2u);
  EXPECT_EQ(volume.encoded[0]->width, 22);
  const auto text = asText(volume.finish());
  // Object numbers start afresh in the volume. Without a font each page takes three objects, so
  // the pages are 3 and 6.
  EXPECT_NE(text.find("/Kids [3 0 R 6 0 R] /Count 2"), std::string::npos);
}

// A file made once gives the same bytes, plain, tagged or archival, and lets each page's encoding go
// as it is written: none is left once the file is made, and the builder holds no pages after it.
TEST(MinimalPDFWriter, AFileMadeOnceLetsEachPageGoAsItIsWritten) {
  for (const int variant : {0, 1, 2}) {
    SCOPED_TRACE(variant);
    MinimalPDFWriter::Builder builder(PDFImageCompression::lossless);
    if (variant == 1) builder.accessibility = Accessibility{"Letter", "en-GB"};
    if (variant == 2) builder.archival = true;
    for (int i = 0; i < 3; ++i)
      builder.addPage(samplePage(30 + i, 40, i == 1), {{"Name", {0.1, 0.1, 0.2, 0.05}}}, {}, 72);
    const auto repeatable = builder.finish();
    // Weak pointers do not keep the encodings alive, so they show whether anything else still
    // does. They must be taken before finishOnce empties the builder.
    std::vector<std::weak_ptr<const MinimalPDFWriter::EncodedImage>> pages(builder.encoded.begin(),
                                                                           builder.encoded.end());
    EXPECT_EQ(builder.finishOnce(), repeatable);
    EXPECT_EQ(builder.pageCount(), 0u);
    for (const auto& page : pages) EXPECT_TRUE(page.expired());
  }
}

// A file written into a spool has the bytes of the file made in memory, plain, searchable, tagged or
// archival, also where a page is larger than what goes to the spool at once; made once, it lets each
// page's encoding go as it is written. The spool has no name in its folder.
TEST(MinimalPDFWriter, AFileWrittenIntoASpoolHasTheSameBytes) {
  ScratchFolder folder;
  platform::Image noise(700, 700, platform::Image::Format::rgbx8);
  std::uint32_t state = 99;
  for (auto& byte : noise.bytes()) byte = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 16);
  for (const int variant : {0, 1, 2, 3}) {
    SCOPED_TRACE(variant);
    MinimalPDFWriter::Builder builder(PDFImageCompression::lossless);
    if (variant == 2) builder.accessibility = Accessibility{"Letter", "en-GB"};
    if (variant == 3) builder.archival = true;
    const std::vector<SearchableWord> words =
        variant == 0 ? std::vector<SearchableWord>{} : std::vector<SearchableWord>{{"Name", {0.1, 0.1, 0.2, 0.05}}};
    for (int i = 0; i < 3; ++i) builder.addPage(samplePage(30 + i, 40, i == 1), words, {}, 72);
    // The large page is followed by a small one, so that offsets and order are also tested after a
    // page that does not go to the spool in one piece.
    builder.addPage(noise, words, {}, 72);
    builder.addPage(samplePage(20, 20, false), words, {}, 72);
    const auto inMemory = builder.finish();
    // The noise alone is 700 x 700 x 3 = 1470000 bytes and cannot be compressed, which takes the
    // file over the 1048576 tested here.
    ASSERT_GT(inMemory.size(), std::size_t{1} << 20);

    platform::SpoolWriter spool(folder.path);
    const auto spooled = builder.finishInto(spool);
    EXPECT_TRUE(spooled.inFile());
    EXPECT_TRUE(spooled == inMemory);
    EXPECT_EQ(builder.pageCount(), 5u);  // kept for another file
    EXPECT_EQ(builder.finish(), inMemory);

    std::vector<std::weak_ptr<const MinimalPDFWriter::EncodedImage>> pages(builder.encoded.begin(),
                                                                           builder.encoded.end());
    platform::SpoolWriter once(folder.path);
    EXPECT_TRUE(builder.finishOnceInto(once) == inMemory);
    EXPECT_EQ(builder.pageCount(), 0u);
    for (const auto& page : pages) EXPECT_TRUE(page.expired());
    // Both spools are still open at this point, so the empty folder shows that their files have no
    // name, not that they have been cleared away.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
  }
}

TEST(MinimalPDFWriter, ArchivalFilesCarryAFixedProfileAndStableID) {
  const auto& icc = MinimalPDFWriter::srgbProfile();
  ASSERT_GT(icc.size(), 128u);
  EXPECT_EQ(std::string(icc.begin() + 36, icc.begin() + 40), "acsp");
  EXPECT_EQ(std::string(icc.begin() + 12, icc.begin() + 16), "mntr");
  EXPECT_EQ(std::string(icc.begin() + 16, icc.begin() + 20), "RGB ");
  // An ICC profile begins with its own size as a big-endian 32-bit number, which must match the
  // bytes carried.
  const std::uint32_t declared =
      (std::uint32_t{icc[0]} << 24) | (std::uint32_t{icc[1]} << 16) | (std::uint32_t{icc[2]} << 8) | icc[3];
  EXPECT_EQ(declared, icc.size());

  MinimalPDFWriter::Builder builder(PDFImageCompression::lossless);
  builder.archival = true;
  builder.addPage(samplePage(40, 40, true), {}, {}, 72);
  const auto first = asText(builder.finish());
  // Without words the page takes objects 3 to 5, and the archival objects follow: the profile is
  // 6, the output intent 7 and the metadata 8.
  EXPECT_NE(first.find("1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Metadata 8 0 R /OutputIntents [7 0 R] >>"),
            std::string::npos);
  EXPECT_NE(first.find("6 0 obj\n<< /N 3 /Length " + std::to_string(icc.size()) + " >>"), std::string::npos);
  const auto idAt = first.find(" /ID [<");
  ASSERT_NE(idAt, std::string::npos);
  const std::string idHex = first.substr(idAt + 7, 32);
  // Both halves of the identifier are the same 32 hex digits: 3 characters, 32 digits and 2
  // characters make the 37 compared.
  EXPECT_EQ(first.substr(idAt + 7 + 32, 37), "> <" + idHex + ">]");
  EXPECT_EQ(idHex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(asText(builder.finish()), first);
  MinimalPDFWriter::Builder other(PDFImageCompression::lossless);
  other.archival = true;
  auto changed = samplePage(40, 40, true);
  changed.row(0)[0] = 7;
  other.addPage(changed, {}, {}, 72);
  // The identifier depends on the content: the same pages give the same one again, and a page with
  // a changed byte gives another. Nothing that varies from run to run may enter it.
  EXPECT_EQ(asText(other.finish()).find(idHex), std::string::npos);
}

TEST(MinimalPDFWriter, XMPPacketsEscapeTitles) {
  const auto plain = MinimalPDFWriter::xmpPacket(std::nullopt);
  EXPECT_EQ(plain.find("dc:title"), std::string::npos);
  EXPECT_NE(plain.find("pdfa/ns/id/\"><pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"),
            std::string::npos);
  const auto titled = MinimalPDFWriter::xmpPacket("Tom & Jerry <2> &amp;");
  // Text that already looks escaped is escaped again, so "&amp;" becomes "&amp;amp;" and a reader
  // gets back the exact title.
  EXPECT_NE(titled.find(">Tom &amp; Jerry &lt;2&gt; &amp;amp;<"), std::string::npos);
  const auto ua = MinimalPDFWriter::uaXMPPacket("A&B");
  EXPECT_EQ(ua.size(), 326u + 120u + 7u);
}

}  // namespace
}  // namespace calverin::kit
