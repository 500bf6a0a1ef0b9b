/*
 * Tests the encoding of page images to PNG and TIFF by reading the results back in two ways:
 * through the writer's own check and describe functions, and through command-line tools that know
 * nothing of the writer. Pages are given either as a list or through a callback that is asked for
 * one page at a time, with an optional second callback for the resolution. The tests cover refused
 * input, the absence of metadata, and the colour, resolution and pixels of each page. Files go to
 * a scratch folder because the tools need a path.
 */
#include "calverin/kit/Writers/ImageWriter.h"
#include "calverin/platform/ImageFile.h"

#include "WriterTestSupport.h"

#include <gtest/gtest.h>

namespace calverin::kit {
namespace {

using writertest::readBytes;
using writertest::runTool;
using writertest::samplePage;
using writertest::ScratchFolder;
using writertest::writeBytes;

// Runs the action and returns the kind of the error it throws. Other exception types pass through
// and fail the test. When nothing is thrown the failure is recorded first, so the kind returned at
// the end cannot make the test pass.
ImageWriterError::Kind thrownKind(const std::function<void()>& action) {
  try {
    action();
  } catch (const ImageWriterError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "nothing thrown";
  return ImageWriterError::Kind::encodingFailed;
}

TEST(ImageWriter, RefusesPageCountsTheFormatCannotHold) {
  EXPECT_EQ(thrownKind([] { ImageWriter::encode({}, ImageOutputFormat::png); }), ImageWriterError::Kind::noPages);
  EXPECT_EQ(thrownKind([] { ImageWriter::encode({}, ImageOutputFormat::tiff); }), ImageWriterError::Kind::noPages);
  // PNG holds a single image here, so two pages are refused rather than reduced to the first.
  EXPECT_EQ(thrownKind([] {
              ImageWriter::encode({samplePage(8, 8, true), samplePage(8, 8, true)}, ImageOutputFormat::png);
            }),
            ImageWriterError::Kind::multiplePagesUnsupported);
  EXPECT_EQ(imageOutputFormatFromRaw("tiff"), ImageOutputFormat::tiff);
  // The raw names are matched by case.
  EXPECT_FALSE(imageOutputFormatFromRaw("TIFF"));
}

TEST(ImageWriter, ProviderErrorsStopTheEncoding) {
  int asked = 0;
  // Pages are asked for in turn with indexes from 0. The third request throws, so the count stops
  // at 3 and pages 4 and 5 are not fetched.
  EXPECT_THROW(ImageWriter::encode(5, ImageOutputFormat::tiff,
                                   [&asked](int index) {
                                     ++asked;
                                     if (index == 2) throw std::runtime_error("page 3 unreadable");
                                     return samplePage(16, 16, true);
                                   }),
               std::runtime_error);
  EXPECT_EQ(asked, 3);
}

TEST(ImageWriter, WritesOnlyPixelsAsTheToolsSeeThem) {
  ScratchFolder folder;
  const auto png = ImageWriter::encode({samplePage(60, 40, true)}, ImageOutputFormat::png);
  // Pages of different sizes, in colour and in grey, share one TIFF.
  const auto tiff = ImageWriter::encode({samplePage(60, 40, true), samplePage(30, 20, false), samplePage(10, 10, true)},
                                        ImageOutputFormat::tiff);
  writeBytes(folder.file("p.png"), png);
  writeBytes(folder.file("p.tiff"), tiff);

  const auto chunks = runTool("pngcheck -v " + folder.file("p.png"));
  EXPECT_EQ(chunks.status, 0) << chunks.output;
  std::vector<std::string> names;
  // pngcheck prints "chunk " before each chunk's name; the name is the four characters after those
  // six.
  for (std::size_t at = chunks.output.find("chunk "); at != std::string::npos;
       at = chunks.output.find("chunk ", at + 1))
    names.push_back(chunks.output.substr(at + 6, 4));
  ASSERT_FALSE(names.empty());
  // The header, the pixel data and the end mark are the only chunks allowed, so a text, time or
  // metadata chunk of any name fails. No resolution was given for this page, so none is expected
  // either.
  for (const auto& name : names) EXPECT_TRUE(name == "IHDR" || name == "IDAT" || name == "IEND") << name;

  const auto info = runTool("tiffinfo " + folder.file("p.tiff"));
  std::size_t directories = 0;
  for (std::size_t at = info.output.find("TIFF Directory at offset"); at != std::string::npos;
       at = info.output.find("TIFF Directory at offset", at + 1))
    ++directories;
  // tiffinfo prints this heading once for each image, so the count equals the number of pages.
  EXPECT_EQ(directories, 3u) << info.output;
  EXPECT_EQ(info.output.find("Software"), std::string::npos);
  EXPECT_EQ(info.output.find("DateTime"), std::string::npos);

  for (const char* name : {"p.png", "p.tiff"}) {
    const auto tags = runTool("exiftool -a -G1 " + folder.file(name));
    // "[XMP" has no closing bracket because exiftool adds the namespace to the group name, as in
    // [XMP-dc]. A TIFF keeps its ordinary image tags in IFD0, so that group is only ruled out for
    // the PNG.
    for (const char* group : {"[EXIF]", "[GPS]", "[IPTC]", "[XMP", "[IFD0]"})
      if (std::string(name) == "p.png" || std::string(group) != "[IFD0]") {
        EXPECT_EQ(tags.output.find(group), std::string::npos) << name << tags.output;
      }
  }

  const auto clean = ImageWriter::check(png, ImageOutputFormat::png, 1);
  EXPECT_TRUE(clean.container.allowlistPassed);
  EXPECT_TRUE(clean.container.unexpected.empty());
  EXPECT_FALSE(clean.gpsPresent || clean.exifPresent || clean.iptcPresent || clean.xmpPresent);
  const auto three = ImageWriter::check(tiff, ImageOutputFormat::tiff, 3);
  EXPECT_TRUE(three.container.allowlistPassed)
      << (three.container.unexpected.empty() ? "" : three.container.unexpected[0]);
  // The file is the one that just passed; only the expected count differs, and that is enough to
  // fail the check.
  const auto wrongCount = ImageWriter::check(tiff, ImageOutputFormat::tiff, 2);
  EXPECT_FALSE(wrongCount.container.allowlistPassed);
  EXPECT_EQ(wrongCount.container.unexpected, std::vector<std::string>{"3 images, expected 2"});
  // Bytes that are not an image count as 0 images and are reported as a finding, not thrown as an
  // error.
  const std::vector<std::uint8_t> junk = {'n', 'o', 't'};
  EXPECT_EQ(ImageWriter::check(junk, ImageOutputFormat::png, 1).container.unexpected,
            std::vector<std::string>{"0 images, expected 1"});

  // A GPS tag added afterwards by exiftool is found.
  const auto tagged =
      runTool("exiftool -q -overwrite_original -GPSLatitude=48.1 -GPSLatitudeRef=N " + folder.file("p.png"));
  ASSERT_EQ(tagged.status, 0) << tagged.output;
  // Read from disk again because exiftool changed the file; the bytes in `png` are still the
  // untagged ones.
  const auto found = ImageWriter::check(readBytes(folder.file("p.png")), ImageOutputFormat::png, 1);
  EXPECT_TRUE(found.gpsPresent);
  EXPECT_FALSE(found.container.allowlistPassed);
  EXPECT_NE(std::find(found.container.unexpected.begin(), found.container.unexpected.end(), "gps"),
            found.container.unexpected.end());
}

TEST(ImageWriter, WritesEachPageInTheFewestChannelsThatHoldItWithItsResolution) {
  ScratchFolder folder;
  // Held as 8-bit grey but painted only in pure black and white, so the writer has to find out
  // from the pixels that one bit is enough.
  platform::Image bilevel(40, 30, platform::Image::Format::gray8);
  bilevel.fill(255, 255, 255);
  bilevel.fillRect(5, 5, 13, 7, 0, 0, 0);  // a black fill over a page of black and white
  struct Case {
    platform::Image page;
    double dpi;
    ImageColour colour;
    const char* tiffBits;
    const char* tiffCompression;
    const char* pngKind;  // as file names it
  };
  const std::vector<Case> cases{
      {samplePage(40, 30, true), 150, ImageColour::rgb, "Bits/Sample: 8", "AdobeDeflate", "8-bit/color RGB"},
      {samplePage(40, 30, false), 200, ImageColour::grey, "Bits/Sample: 8", "AdobeDeflate", "8-bit grayscale"},
      {bilevel, 100, ImageColour::bilevel, "Bits/Sample: 1", "CCITT Group 4", "1-bit grayscale"},
  };
  for (const auto& c : cases) {
    const std::string label(rawValue(c.colour));
    for (const auto format : {ImageOutputFormat::png, ImageOutputFormat::tiff}) {
      // Both callbacks are given the page index; here there is one page, so they ignore it.
      const auto bytes = ImageWriter::encode(
          1, format, [&](int) { return c.page; }, [&](int) { return c.dpi; });
      const auto described = ImageWriter::describe(bytes, format);
      ASSERT_EQ(described.size(), 1u) << label;
      EXPECT_EQ(described[0].colour, c.colour) << label;
      ASSERT_TRUE(described[0].dpi) << label;
      // PNG stores whole dots per metre: 150 dpi is 5905.5, and rounded to 5906 it reads back as
      // 150.012. The tolerance has to allow for that.
      EXPECT_NEAR(*described[0].dpi, c.dpi, 0.02) << label;  // a PNG states dots per metre
      EXPECT_TRUE(ImageWriter::check(bytes, format, 1).container.allowlistPassed) << label;
      // The pixels read back are the pixels written.
      const auto back = platform::ImageFile::decode(bytes, 0, 1u << 20);
      ASSERT_EQ(back.width(), c.page.width());
      for (int y = 0; y < c.page.height(); ++y)
        for (int x = 0; x < c.page.width(); ++x) {
          const bool grey = c.page.format() == platform::Image::Format::gray8;
          // The decoded image is read as four bytes a pixel, while a gray8 source has one. Its
          // single value must therefore appear in all three colour bytes; the fourth byte is not
          // compared.
          const std::uint8_t* want = c.page.row(y) + x * (grey ? 1 : 4);
          const std::uint8_t* got = back.row(y) + x * 4;
          for (int k = 0; k < 3; ++k) ASSERT_EQ(got[k], want[grey ? 0 : k]) << label << " at " << x << "," << y;
        }
      const std::string file = folder.file(label + (format == ImageOutputFormat::png ? ".png" : ".tiff"));
      writeBytes(file, bytes);
      // The unit option makes identify print dots per inch for both formats, although the PNG
      // stores them per metre.
      const auto seen = runTool("identify -units PixelsPerInch -format '%x' " + file);
      EXPECT_NEAR(std::stod(seen.output), c.dpi, 0.05) << seen.output;
      if (format == ImageOutputFormat::png) {
        const auto kind = runTool("file -b " + file).output;
        EXPECT_NE(kind.find(c.pngKind), std::string::npos) << label << ": " << kind;
      }
      if (format == ImageOutputFormat::tiff) {
        const auto info = runTool("tiffinfo " + file).output;
        EXPECT_NE(info.find(c.tiffBits), std::string::npos) << info;
        EXPECT_NE(info.find(c.tiffCompression), std::string::npos) << info;
        // The resolutions in the table are whole numbers, so the cast loses nothing and gives the
        // text tiffinfo prints, such as "150, 150 pixels/inch".
        EXPECT_NE(info.find("Resolution: " + std::to_string(static_cast<int>(c.dpi)) + ", " +
                            std::to_string(static_cast<int>(c.dpi)) + " pixels/inch"),
                  std::string::npos)
            << info;
      }
    }
  }
  // A page read at no stated resolution states none.
  const auto plain = ImageWriter::encode({samplePage(8, 8, true)}, ImageOutputFormat::tiff);
  EXPECT_FALSE(ImageWriter::describe(plain, ImageOutputFormat::tiff).at(0).dpi);
}

}  // namespace
}  // namespace calverin::kit
