/*
 * Checks how pictures are stripped of metadata, cropped and searched for identifying data, both as
 * raw bytes and inside a workbook. Small builders assemble JPEG, PNG, WebP and BMP data byte by
 * byte, so an expected result can be built by the same helper without the removed piece and
 * compared exactly. Crops of real PNG and JPEG files are checked from outside: a Python script
 * writes the input, Images::crop cuts it, and a second Python run reads the result back. The
 * workbook tests run Media::crops, Media::clean and Media::inspect over one Workspace, where
 * cleaning changes what a later inspection sees. Damaged and shortened inputs are also fed in, and
 * there it is often enough that the calls return.
 */
#include "ExcelTestSupport.h"

#include "duzadezi/Formats/Images/Images.h"
#include "duzadezi/Formats/Excel/Excel.h"
#include "duzadezi/Formats/OOXML/Pictures.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace picture_tests {

using namespace duzadezi;
using namespace exceltest;

namespace {

// Appends the value high byte first, as JPEG lengths are stored: 18 becomes 0x00 0x12. Bits above
// the low 16 are dropped.
void put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

// The length field counts its own two bytes but not the marker, so the payload "Exif" gives length
// 6 and a segment of 8 bytes. The payload is a std::string, so one with zero bytes inside needs
// the constructor that takes a length.
Bytes segment(std::uint8_t marker, const std::string& payload) {
  Bytes b{0xFF, marker};
  put16(b, static_cast<unsigned>(payload.size() + 2));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// Builds start marker, given segments, scan header, scan data and end marker in that order. The
// tail lands behind the end marker, where a decoder no longer looks. The image is only well formed
// as a chain of segments; its scan data does not decode.
Bytes jpeg(const std::vector<Bytes>& segments, const Bytes& tail = {}) {
  Bytes b{0xFF, 0xD8};
  for (const auto& s : segments) b.insert(b.end(), s.begin(), s.end());
  Bytes scan = segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
  b.insert(b.end(), scan.begin(), scan.end());
  // Inside scan data, 0xFF 0x00 stands for a plain 0xFF byte and 0xFF 0xD0 is a restart marker
  // without a length. A walker that took either for the start of a segment would lose its place
  // before the real end marker.
  for (std::uint8_t x : {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56}) b.push_back(x);
  b.push_back(0xFF);
  b.push_back(0xD9);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// Writes length, type, data and checksum. The length counts the data alone, while the CRC covers
// type and data, which is why start is taken after the length has been written.
void chunk(Bytes& out, const std::string& type, const Bytes& data) {
  const std::uint32_t n = static_cast<std::uint32_t>(data.size());
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const auto crc = static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
}

// A w x h RGB PNG whose pixel (x, y) is (x, y, 7), with optional extra chunk.
Bytes png(std::uint32_t w, std::uint32_t h, const std::string& extraType = "", const std::string& extra = "") {
  // The signature takes 8 bytes and the IHDR length and type another 8, so width sits at bytes 16
  // to 19 and height at 20 to 23. The crop tests rely on these offsets.
  Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  for (std::uint32_t v : {w, h})
    for (int i = 3; i >= 0; --i) ihdr.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  // Bit depth 8, colour type 2 (RGB), then the standard compression and filter methods and no
  // interlacing.
  for (std::uint8_t x : {8, 2, 0, 0, 0}) ihdr.push_back(x);
  chunk(out, "IHDR", ihdr);
  if (!extraType.empty()) chunk(out, extraType, bytesOf(extra));
  Bytes raw;
  for (std::uint32_t y = 0; y < h; ++y) {
    // Each row starts with its filter type: even rows are stored plain, odd rows use Sub, the
    // difference from the pixel to the left. A cropper has to undo the filter before it can drop
    // columns.
    raw.push_back(y % 2 ? 1 : 0);  // mix of filters
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t px[3] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7};
      for (int c = 0; c < 3; ++c) {
        // The first pixel of a Sub row has no left neighbour and is stored as it is. In row 1 the
        // pixels are therefore stored as (0, 1, 7), (1, 0, 0), (1, 0, 0) and so on.
        if (y % 2 && x > 0) {
          const std::uint8_t left[3] = {static_cast<std::uint8_t>(x - 1), static_cast<std::uint8_t>(y), 7};
          raw.push_back(static_cast<std::uint8_t>(px[c] - left[c]));
        } else {
          raw.push_back(px[c]);
        }
      }
    }
  }
  // compressBound gives the worst case, and compress2 then replaces size with the length really
  // written. Without the resize below, IDAT would carry unused bytes after the compressed data.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(size);
  compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
  z.resize(size);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

}  // namespace

TEST(Images, JPEGSegments) {
  const Bytes app0 = segment(0xE0, "JFIF\0\1\1");
  const Bytes exif = segment(0xE1, std::string("Exif\0\0MakeRoboCam", 17));
  const Bytes icc = segment(0xE2, std::string("ICC_PROFILE\0\1\1data", 19));
  const Bytes comment = segment(0xFE, "taken by Jan");
  const Bytes plain = jpeg({app0});
  // A JFIF header alone does not count as metadata, so the picture must come back byte for byte
  // with the flag unset.
  const auto same = Images::strip(plain);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->data, plain);
  EXPECT_FALSE(same->metadata);

  const auto stripped = Images::strip(jpeg({app0, exif, icc, comment}));
  ASSERT_TRUE(stripped);
  EXPECT_TRUE(stripped->metadata);
  // The EXIF segment and the comment go, but the colour profile stays because it affects how the
  // picture is drawn. The order of the kept segments is unchanged.
  EXPECT_EQ(stripped->data, jpeg({app0, icc}));

  // Bytes after the end marker are cut off and reported as metadata, even though no segment holds
  // them.
  const auto trailer = Images::strip(jpeg({app0}, bytesOf("appended secret")));
  ASSERT_TRUE(trailer);
  EXPECT_TRUE(trailer->metadata);
  EXPECT_EQ(trailer->data, plain);

  Bytes cut = plain;
  // The last five bytes are 0xFF 0xD0 0x56 0xFF 0xD9, so the data now ends inside the scan with no
  // end marker, and strip refuses it.
  cut.resize(cut.size() - 5);
  EXPECT_FALSE(Images::strip(cut));
  // The APP1 length is cut after its first byte, so there is no complete length to read.
  EXPECT_FALSE(Images::strip(Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00}));
  EXPECT_FALSE(Images::strip(bytesOf("II*\0 tiff")));
}

TEST(Images, PNGChunksAndOtherFormats) {
  const Bytes withText = png(4, 3, "tEXt", std::string("Author\0Jan", 10));
  const auto stripped = Images::strip(withText);
  ASSERT_TRUE(stripped);
  EXPECT_TRUE(stripped->metadata);
  // Whole files can be compared because png() gives the same bytes for the same arguments; the
  // text chunk is the only difference between the two calls.
  EXPECT_EQ(stripped->data, png(4, 3));
  const auto removed = Images::removedPNGChunks(withText);
  ASSERT_TRUE(removed);
  ASSERT_EQ(removed->size(), 1u);
  // The returned entry is the chunk's data alone, without length, type or checksum.
  EXPECT_EQ(textOf(removed->front()), std::string("Author\0Jan", 10));
  // A single byte after IEND makes the chunk list unavailable as a whole, rather than giving the
  // chunks found up to there.
  Bytes trailing = withText;
  trailing.push_back('x');
  EXPECT_FALSE(Images::removedPNGChunks(trailing));
  Bytes noEnd = png(2, 2);
  // IEND has no data and takes exactly 12 bytes: 4 for the length, 4 for the type and 4 for the
  // checksum. Removing them leaves whole chunks but no end.
  noEnd.resize(noEnd.size() - 12);
  EXPECT_FALSE(Images::strip(noEnd));

  // GIF: a comment goes, the looping extension stays.
  Bytes gif = bytesOf("GIF89a");
  // A 1 x 1 screen; 0x80 announces a global colour table of two entries, which the six zero bytes
  // added next fill at three bytes each.
  for (std::uint8_t x : {1, 0, 1, 0, 0x80, 0, 0}) gif.push_back(x);
  for (int i = 0; i < 6; ++i) gif.push_back(0);
  const Bytes loop = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  const Bytes comment = {0x21, 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 0};
  // A 1 x 1 image block with its compressed data, closed by the trailer byte 0x3B that ends the
  // GIF.
  const Bytes image = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
  Bytes full = gif;
  for (const Bytes* part : {&loop, &comment, &image}) full.insert(full.end(), part->begin(), part->end());
  const auto strippedGIF = Images::strip(full);
  ASSERT_TRUE(strippedGIF);
  EXPECT_TRUE(strippedGIF->metadata);
  Bytes expected = gif;
  expected.insert(expected.end(), loop.begin(), loop.end());
  expected.insert(expected.end(), image.begin(), image.end());
  EXPECT_EQ(strippedGIF->data, expected);
  // The comment text is read from the unstripped picture; the application name in the looping
  // extension is not reported as text.
  EXPECT_EQ(Images::describedText(full), (std::vector<std::string>{"hello"}));
}

TEST(Images, PNGCrop) {
  const Bytes picture = png(8, 4, "tEXt", std::string("Comment\0x", 9));
  const auto full = Images::crop(picture, 0, 0, 0, 0);
  ASSERT_TRUE(full);
  // The fractions are cut from left, top, right and bottom in that order: 8 x 0.75 leaves 6
  // columns and 4 x 0.5 leaves 2 rows.
  const auto quarter = Images::crop(picture, 0.25, 0.5, 0, 0);
  ASSERT_TRUE(quarter);
  // The cropped picture is 6 x 2.
  ASSERT_GT(quarter->size(), 24u);
  // Byte 19 is the low byte of the big-endian width and byte 23 that of the height, which is
  // enough for sizes below 256.
  EXPECT_EQ((*quarter)[19], 6);
  EXPECT_EQ((*quarter)[23], 2);
  const auto walkedStrip = Images::strip(*quarter);
  ASSERT_TRUE(walkedStrip);
  EXPECT_FALSE(walkedStrip->metadata);  // nothing but drawing data travels
  // Left and right together take 1.1 of the width, so nothing would remain and the crop is
  // refused.
  EXPECT_FALSE(Images::crop(picture, 0.6, 0, 0.5, 0));
  EXPECT_FALSE(Images::crop(jpeg({}), 0.1, 0, 0, 0));  // scan data that does not decode
  EXPECT_TRUE(Images::crop(picture, -1, -1, -1, -1));  // negative fractions count as 0
  Bytes bomb = png(1, 1);
  // Byte 16 is the highest byte of the width, which turns 1 into 0x7F000001, over two thousand
  // million columns.
  bomb[16] = 0x7F;  // width far beyond the decoding bound
  EXPECT_FALSE(Images::crop(bomb, 0.1, 0, 0, 0));
}

// PNG pictures written by Pillow in each colour type it stores, with a
// colour profile, gamma and a text comment: the crop keeps depth, colour
// type, palette and transparency, drops the comment, and holds exactly the
// pixels Pillow's own crop gives.
TEST(Images, PNGCropKeepsSamplesAndDrawingChunks) {
  // Colour and alpha vary with the position, so a crop shifted by a pixel shows up. For 16-bit
  // grey, each 8-bit value is multiplied by 257, which spreads 0 to 255 over 0 to 65535.
  const char* make =
      "import sys, PIL.Image, PIL.PngImagePlugin, PIL.ImageCms\n"
      "mode, path = sys.argv[1], sys.argv[2]\n"
      "img = PIL.Image.new('RGBA', (40, 20))\n"
      "img.putdata([((x * 6) % 256, (y * 12) % 256, (x * y) % 256, 255 - x) for y in range(20) for x in range(40)])\n"
      "if mode == 'I;16': img = img.convert('L').convert('I').point(lambda v: v * 257).convert('I;16')\n"
      "else: img = img.convert('P') if mode == 'P' else img.convert(mode)\n"
      "info = PIL.PngImagePlugin.PngInfo()\n"
      "info.add_text('Author', 'PNG-AUTHOR-SECRET')\n"
      "extra = {'pnginfo': info}\n"
      "if mode == 'P': extra['transparency'] = 3\n"
      "if mode in ('RGB', 'RGBA'): extra['icc_profile'] = "
      "PIL.ImageCms.ImageCmsProfile(PIL.ImageCms.createProfile('sRGB')).tobytes()\n"
      "img.save(path, 'PNG', **extra)\n";
  // The box (10, 10, 40, 20) is what the fractions 0.25 and 0.5 mean for a 40 x 20 picture,
  // leaving 30 x 10. All results are printed on one line, so a single string comparison covers
  // them.
  const char* check =
      "import sys, PIL.Image\n"
      "a, b = PIL.Image.open(sys.argv[1]), PIL.Image.open(sys.argv[2])\n"
      "want = a.crop((10, 10, 40, 20))\n"
      "same = list(want.getdata()) == list(b.getdata())\n"
      "print(b.mode, b.size, same, 'Author' in b.info, 'transparency' in b.info, 'icc_profile' in b.info,\n"
      "      b.getpalette() == a.getpalette() if a.mode == 'P' else '-')\n";
  const TempFolder scratch;
  const std::filesystem::path dir = scratch.path();
  writeFile((dir / "make.py").string(), bytesOf(make));
  writeFile((dir / "check.py").string(), bytesOf(check));
  struct Case {
    const char* mode;
    const char* expected;  // mode, size, same pixels, comment, transparency, profile, palette
  };
  // The first word is the mode Pillow reports on opening the file, so "I;16" is expected back as
  // "I". Transparency is written for "P" alone and a profile for "RGB" and "RGBA" alone, hence the
  // differing flags.
  for (const Case& c :
       {Case{"L", "L (30, 10) True False False False -"}, Case{"LA", "LA (30, 10) True False False False -"},
        Case{"RGB", "RGB (30, 10) True False False True -"}, Case{"RGBA", "RGBA (30, 10) True False False True -"},
        Case{"P", "P (30, 10) True False True False True"}, Case{"I;16", "I (30, 10) True False False False -"}}) {
    const auto in = (dir / "in.png").string(), out = (dir / "out.png").string();
    // The mode is quoted because the shell would otherwise end the command at the semicolon in
    // "I;16". The second member of what run returns is the exit status.
    ASSERT_EQ(run("/usr/bin/python3 " + (dir / "make.py").string() + " '" + c.mode + "' " + in).second, 0) << c.mode;
    const Bytes picture = readFile(in);
    const auto cropped = Images::crop(picture, 0.25, 0.5, 0, 0);
    ASSERT_TRUE(cropped) << c.mode;
    writeFile(out, *cropped);
    const auto [seen, status] = run("/usr/bin/python3 " + (dir / "check.py").string() + " " + in + " " + out);
    ASSERT_EQ(status, 0) << c.mode << ": " << seen;
    EXPECT_EQ(seen, std::string(c.expected) + "\n") << c.mode;
    EXPECT_FALSE(Images::strip(*cropped)->metadata) << c.mode;
    // A picture cut short is refused where the kept rows are missing, and
    // damaged compressed data is refused.
    Bytes truncated(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(picture.size() / 2));
    EXPECT_FALSE(Images::crop(truncated, 0.25, 0.5, 0, 0)) << c.mode;
  }
}

// PNG pictures of every depth below 8 bits, palette and grey, and
// interlaced pictures, written by pypng: the crop keeps depth and colour
// type, is written without interlacing and holds exactly the kept pixels.
TEST(Images, PNGCropOfEveryDepthAndInterlacing) {
  // Sample values run from 0 to top, which is 15 at depth 4, and each row is shifted against the
  // one above. The first kept sample at (10, 10) is then (10 + 30) % 16 = 8.
  const char* make =
      "import sys, png\n"
      "kind, depth, interlace, path = sys.argv[1], int(sys.argv[2]), sys.argv[3] == '1', sys.argv[4]\n"
      "top = (1 << depth) - 1\n"
      "if kind == 'rgb':\n"
      "    rows = [[(x * 7 + y * 3 + c) % (top + 1) for x in range(40) for c in range(3)] for y in range(20)]\n"
      "    w = png.Writer(40, 20, greyscale=False, bitdepth=depth, interlace=interlace)\n"
      "else:\n"
      "    rows = [[(x + 3 * y) % (top + 1) for x in range(40)] for y in range(20)]\n"
      "    palette = [(i * 40 % 256, i * 90 % 256, i * 15 % 256) for i in range(top + 1)]\n"
      "    w = png.Writer(40, 20, greyscale=(kind == 'grey'), palette=palette if kind == 'palette' else None,\n"
      "                   bitdepth=depth, interlace=interlace)\n"
      "with open(path, 'wb') as f: w.write(f, rows)\n";
  // Rows are flat lists of samples, so dropping 10 columns means dropping 10 x planes values: 30
  // for RGB, 10 for grey or palette.
  const char* check =
      "import sys, png\n"
      "a = png.Reader(filename=sys.argv[1]).read()\n"
      "b = png.Reader(filename=sys.argv[2]).read()\n"
      "pa = a[3].get('planes', 1)\n"
      "want = [list(r)[10 * pa:] for r in list(a[2])[10:]]\n"
      "got = [list(r) for r in b[2]]\n"
      "print(b[0], b[1], b[3]['bitdepth'], b[3].get('palette') == a[3].get('palette'), b[3]['interlace'], got == "
      "want)\n";
  const TempFolder scratch;
  const std::filesystem::path dir = scratch.path();
  writeFile((dir / "make.py").string(), bytesOf(make));
  writeFile((dir / "check.py").string(), bytesOf(check));
  struct Case {
    const char* kind;
    int depth;
    bool interlaced;
  };
  // Ten dropped columns are 10 bits at depth 1 and 20 bits at depth 2, so the kept samples start
  // in the middle of a byte and must be shifted. At depth 4 they are 40 bits and start on a byte
  // boundary.
  const Case cases[] = {{"palette", 1, false}, {"palette", 2, false}, {"palette", 4, false}, {"palette", 4, true},
                        {"palette", 8, true},  {"grey", 1, false},    {"grey", 2, true},     {"grey", 4, false},
                        {"grey", 16, true},    {"rgb", 8, true},      {"rgb", 16, true}};
  for (const Case& c : cases) {
    const std::string name = std::string(c.kind) + " " + std::to_string(c.depth) + (c.interlaced ? " interlaced" : "");
    const auto in = (dir / "in.png").string(), out = (dir / "out.png").string();
    ASSERT_EQ(run("/usr/bin/python3 " + (dir / "make.py").string() + " " + c.kind + " " + std::to_string(c.depth) +
                  " " + (c.interlaced ? "1" : "0") + " " + in)
                  .second,
              0)
        << name;
    const Bytes picture = readFile(in);
    const auto cropped = Images::crop(picture, 0.25, 0.5, 0, 0);
    ASSERT_TRUE(cropped) << name;
    writeFile(out, *cropped);
    const auto [seen, status] = run("/usr/bin/python3 " + (dir / "check.py").string() + " " + in + " " + out);
    ASSERT_EQ(status, 0) << name << ": " << seen;
    // The zero is the interlace flag of the result, expected even for an interlaced input. The two
    // True values stand for equal palettes and equal pixels.
    EXPECT_EQ(seen, "30 10 " + std::to_string(c.depth) + " True 0 True\n") << name;
    // Cut short, the picture is refused.
    Bytes truncated(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(picture.size() / 2));
    EXPECT_FALSE(Images::crop(truncated, 0.25, 0.5, 0, 0)) << name;
  }
}

// The fixture shows one cropped PNG twice through one relationship and a
// JPEG with camera and GPS metadata; cleaning crops one use only.
// JPEG pictures written by Pillow: cropped to the rectangle, re-encoded
// without their EXIF block; a turned picture is left for the crop to be
// reported. Pillow reads the results back.
TEST(Images, JPEGCrop) {
  // Tag 0x013B is the artist and 0x0112 the orientation, which comes from the second argument. The
  // third argument chooses progressive encoding when it is "p".
  const char* make =
      "import sys, PIL.Image\n"
      "img = PIL.Image.new('RGB', (40, 20), (200, 30, 30))\n"
      "exif = PIL.Image.Exif()\n"
      "exif[0x013B] = 'EXIF-ARTIST-SECRET'\n"
      "exif[0x0112] = int(sys.argv[2])\n"
      "img.save(sys.argv[1], 'JPEG', exif=exif.tobytes(), progressive=sys.argv[3] == 'p')\n";
  const TempFolder scratch;
  const std::filesystem::path dir = scratch.path();
  std::filesystem::create_directories(dir);
  const auto script = (dir / "make.py").string();
  writeFile(script, bytesOf(make));
  // Each variant is passed unquoted, so the shell splits "1 p" into the script's second and third
  // arguments. The same string gives the file name, here o1p.jpg.
  for (const std::string variant : {"1 b", "1 p", "6 b"}) {  // orientation, baseline or progressive
    const std::string orientation = variant.substr(0, 1);
    const auto path = (dir / ("o" + orientation + variant.substr(2) + ".jpg")).string();
    ASSERT_EQ(run("/usr/bin/python3 " + script + " " + path + " " + variant).second, 0);
    const Bytes picture = readFile(path);
    const auto cropped = Images::crop(picture, 0.25, 0.5, 0, 0);
    // Orientation 6 means that the picture is shown turned by a quarter, so left and top of the
    // stored pixels are not left and top as seen. The crop is refused instead of cutting the wrong
    // sides.
    if (orientation == "6") {
      EXPECT_FALSE(cropped) << "a turned picture is not cropped";
      continue;
    }
    ASSERT_TRUE(cropped);
    const auto out = (dir / "cropped.jpg").string();
    writeFile(out, *cropped);
    const auto [size, status] =
        run("/usr/bin/python3 -c 'import PIL.Image,sys; i=PIL.Image.open(sys.argv[1]); "
            "print(i.format, i.size, i.getpixel((5, 5)), len(i.getexif()))' " +
            out);
    ASSERT_EQ(status, 0) << size;
    // The first 14 characters cover format and size up to the following space. The pixel value
    // printed after them is not compared, since JPEG does not keep colours exactly.
    EXPECT_EQ(size.substr(0, 14), "JPEG (30, 10) ") << size;
    EXPECT_EQ(size.substr(size.size() - 3), " 0\n") << size;  // no EXIF left
    EXPECT_FALSE(Images::crop(picture, 0.6, 0, 0.5, 0));      // nothing would be left
    // A truncated picture is refused rather than cropped with grey filler.
    Bytes truncated(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(picture.size() * 2 / 3));
    EXPECT_FALSE(Images::crop(truncated, 0.25, 0.5, 0, 0));
  }
}

// The crop is written to a new media part reached through a new relationship, rIdRezi1, so the
// other use can go on showing image1.png. The original part stays and loses only its metadata.
TEST(Pictures, CleaningCropsOneUseAndStripsMetadata) {
  Workspace w(package(readFile(fixturePath("chart_picture.xlsx"))));
  const auto crops = Media::crops(w);
  ASSERT_EQ(crops.size(), 1u);
  EXPECT_DOUBLE_EQ(crops[0].l, 0.25);
  Media::clean(w);
  EXPECT_TRUE(w.package.contains("xl/media/image1-rezi1.png"));
  const std::string drawing = partText(w, "xl/drawings/drawing1.xml");
  EXPECT_EQ(drawing.find("srcRect"), std::string::npos);
  EXPECT_NE(drawing.find("r:embed=\"rIdRezi1\""), std::string::npos);
  const auto original = Images::strip(*w.data("xl/media/image1.png"));
  ASSERT_TRUE(original);
  EXPECT_FALSE(original->metadata);
  const auto jpegStripped = Images::strip(*w.data("xl/media/image2.jpeg"));
  ASSERT_TRUE(jpegStripped);
  EXPECT_FALSE(jpegStripped->metadata);
  // Inspecting the same workspace after cleaning must give no findings at all; this ties what
  // clean removes to what inspect reports.
  Inventory again;
  Media::inspect(w, "W-16", "W-15", again);
  EXPECT_TRUE(again.findings.empty());
}

// Four rectangles cover the edge cases: an empty one, one with a negative and an unreadable value,
// one outside a blipFill, and one on a picture that cannot be cropped.
TEST(Pictures, CropEdges) {
  exceltest::Book b;
  const std::string a = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
  b.overrides = {"/xl/drawings/drawing1.xml|application/vnd.openxmlformats-officedocument.drawing+xml"};
  b.extra = {{"xl/drawings/drawing1.xml",
              "<d " + a + " xmlns:r=\"" + relNS +
                  "\"><p><blipFill><a:blip r:embed=\"i1\"/><a:srcRect/></blipFill></p>"
                  "<p><blipFill><a:blip r:embed=\"i1\"/><a:srcRect l=\"-5000\" t=\"x\"/></blipFill></p>"
                  "<p><other><a:srcRect l=\"50000\"/></other></p>"
                  "<p><blipFill><a:blip r:embed=\"i2\"/><a:srcRect b=\"10000\"/></blipFill></p></d>"},
             {"xl/drawings/_rels/drawing1.xml.rels", rels({{"i1", std::string(rt) + "image", "../media/a.png"},
                                                           {"i2", std::string(rt) + "image", "../media/b.gif"}})},
             {"xl/media/a.png", textOf(png(4, 4))},
             {"xl/media/b.gif", "GIF89a-not-croppable"}};
  b.overrides.push_back("/xl/media/b.gif|image/gif");
  Workspace w(package(b.build()));
  const auto crops = Media::crops(w);
  // The rectangle under <other> is passed over, which leaves three. Their values are in units of
  // 1/100000, so -5000 becomes -0.05, and the unreadable t="x" counts as 0.
  ASSERT_EQ(crops.size(), 3u);
  EXPECT_DOUBLE_EQ(crops[1].l, -0.05);
  EXPECT_DOUBLE_EQ(crops[1].t, 0);
  Inventory inv;
  Media::inspect(w, "W-16", "W-15", inv);
  // Being listed by Media::crops is not enough to be counted: three crops give a count of 1.
  EXPECT_EQ(inv.count("W-16"), 1);
  Media::clean(w);
  const std::string drawing = partText(w, "xl/drawings/drawing1.xml");
  // The empty rectangle goes, the negative one and the uncroppable one stay.
  EXPECT_EQ(drawing.find("<a:srcRect/>"), std::string::npos);
  EXPECT_NE(drawing.find("l=\"-5000\""), std::string::npos);
  EXPECT_NE(drawing.find("b=\"10000\""), std::string::npos);
  // When cropping fails, the rectangle stays in the drawing and the picture's bytes stay as they
  // were, so the shown picture does not change.
  EXPECT_EQ(*w.data("xl/media/b.gif"), bytesOf("GIF89a-not-croppable"));
}

namespace {

// Overwrites four bytes in place, low byte first. It does not grow the buffer, so at + 4 must not
// exceed its size.
void le(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The type must have four characters, as resize(8) then leaves exactly four bytes for the size. An
// odd payload gets a zero byte that the size does not count: "Make!" is stored with size 5 in a
// chunk of 14 bytes.
Bytes riffChunk(const std::string& type, const Bytes& data) {
  Bytes out(type.begin(), type.end());
  out.resize(8);
  le(out, 4, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2) out.push_back(0);
  return out;
}

Bytes webp(const std::vector<Bytes>& chunks) {
  // The four dots hold the place of the size, which can only be filled in once the chunks are
  // added. It leaves out the first 8 bytes: one 12-byte chunk makes a file of 24 bytes with size
  // 16.
  Bytes out = bytesOf("RIFF....WEBP");
  for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
  le(out, 4, static_cast<std::uint32_t>(out.size() - 8));
  return out;
}

}  // namespace

TEST(Images, WebPChunks) {
  Bytes flags(10, 0);
  flags[0] = 0x08 | 0x20;  // EXIF and ICC flags
  const Bytes vp8 = riffChunk("VP8 ", {1, 2, 3, 4});
  const auto stripped = Images::strip(webp({riffChunk("VP8X", flags), vp8, riffChunk("EXIF", bytesOf("Make!"))}));
  ASSERT_TRUE(stripped);
  EXPECT_TRUE(stripped->metadata);
  Bytes kept = flags;
  // Dropping the EXIF chunk must also clear its bit in the VP8X flags, 0x28 to 0x20, or the header
  // would announce a chunk that is gone. The ICC bit is left as it was.
  kept[0] = 0x20;
  EXPECT_EQ(stripped->data, webp({riffChunk("VP8X", kept), vp8}));
  EXPECT_FALSE(Images::strip(webp({riffChunk("XMP ", bytesOf("<x/>"))})));   // no image
  EXPECT_FALSE(Images::strip(webp({riffChunk("VP8X", Bytes(9, 0)), vp8})));  // wrong VP8X size
  Bytes lying = webp({vp8});
  // Offset 16 is the size field of the first chunk, after the 12-byte header and the 4-byte type.
  // Added to the data offset 20 in 32 bits, this size would wrap round to 4 and seem to fit.
  le(lying, 16, 0xFFFFFFF0u);  // a chunk size past the end
  EXPECT_FALSE(Images::strip(lying));
}

TEST(Images, BMPLinkedProfile) {
  // The layout is a 14-byte file header, a 124-byte info header, one 24-bit pixel padded to 4
  // bytes, and the 9-byte profile path: 14 + 124 + 4 = 142.
  Bytes bmp(142 + 9, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  le(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
  le(bmp, 6, 0xDEADBEEF);  // reserved fields carry stray data
  le(bmp, 10, 138);
  le(bmp, 14, 124);
  le(bmp, 18, 1);
  le(bmp, 22, 1);
  bmp[26] = 1;
  bmp[28] = 24;
  le(bmp, 70, 0x4C494E4B);  // linked profile: a path
  // The profile offset counts from the info header, not from the start of the file: 14 + 128 =
  // 142, where the path is copied.
  le(bmp, 126, 128);
  le(bmp, 130, 9);
  const std::string path("C:\\x.icc\0", 9);
  std::copy(path.begin(), path.end(), bmp.begin() + 142);
  EXPECT_EQ(Images::describedText(bmp), (std::vector<std::string>{"C:\\x.icc"}));
  const auto stripped = Images::strip(bmp);
  ASSERT_TRUE(stripped);
  EXPECT_TRUE(stripped->metadata);
  // The path is cut off the end, and the header has to follow: file size 142, reserved fields
  // cleared, colour space set to sRGB and the profile offset zeroed. A header left alone would
  // point past the end.
  ASSERT_EQ(stripped->data.size(), 142u);
  EXPECT_EQ(stripped->data[2], 142);
  EXPECT_EQ(stripped->data[6], 0);
  EXPECT_EQ(stripped->data[70], 0x42);  // sRGB
  EXPECT_EQ(stripped->data[126], 0);
  Bytes rle = bmp;
  le(rle, 30, 1);  // run-length compression
  EXPECT_FALSE(Images::strip(rle));
}

// Every byte of each kind of picture flipped in turn, and every prefix: the
// walkers never read past the data and either refuse or give a picture.
TEST(Images, DamagedPicturesNeverFault) {
  Bytes gif = bytesOf("GIF89a");
  for (std::uint8_t x :
       std::initializer_list<std::uint8_t>{1, 0,    1, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0x21, 0xFE, 2, 0x68, 0x69,
                                           0, 0x2C, 0, 0, 0,    0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B})
    gif.push_back(x);
  Bytes flags(10, 0);
  const Bytes web = webp({riffChunk("VP8X", flags), riffChunk("ANMF", Bytes(16, 0)), riffChunk("VP8L", {1, 2, 3})});
  const std::vector<Bytes> samples = {jpeg({segment(0xE1, "Exif")}), png(3, 2, "tEXt", std::string("k\0v", 3)), gif,
                                      web};
  // The results are thrown away because a damaged picture may be either refused or accepted; the
  // test passes when every call returns.
  for (const Bytes& sample : samples) {
    for (std::size_t i = 0; i < sample.size(); ++i) {
      // The masks change the lowest bit, the highest bit or all bits, so a length byte of 0x02
      // becomes 0x03, 0x82 or 0xFD: slightly too long or far too long.
      for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
        Bytes damaged = sample;
        damaged[i] ^= flip;
        (void)Images::strip(damaged);
        (void)Images::describedText(damaged);
        (void)Images::removedPNGChunks(damaged);
        (void)Images::crop(damaged, 0.1, 0.1, 0.1, 0.1);
      }
      // Prefixes run from empty up to one byte short of the whole sample, so the data ends once
      // inside each field.
      const Bytes prefix(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(i));
      (void)Images::strip(prefix);
      (void)Images::crop(prefix, 0, 0, 0, 0);
    }
  }
}

TEST(Images, IdentifyingMetadata) {
  // TIFF block with one IFD0 entry of the given tag.
  auto exif = [](std::uint16_t tag) {
    // Little-endian TIFF header: "II*" and a zero, the offset 8 of the first directory, and an
    // entry count of 1. The tag is then appended low byte first to match.
    std::string t("Exif\0\0II*\0\x08\0\0\0\x01\0", 16);
    t.push_back(static_cast<char>(tag & 0xFF));
    t.push_back(static_cast<char>(tag >> 8));
    // The rest of the entry is type 3 (a 16-bit number), count 1 and value 6, followed by a zero
    // offset for no further directory. Only the tag differs between the calls, so it alone decides
    // the answer.
    t += std::string("\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 14);
    return segment(0xE1, t);
  };
  EXPECT_FALSE(Images::hasIdentifyingMetadata(jpeg({segment(0xE0, "JFIF")})));
  EXPECT_FALSE(Images::hasIdentifyingMetadata(jpeg({exif(0x0112)})));  // orientation only
  EXPECT_TRUE(Images::hasIdentifyingMetadata(jpeg({exif(0x0110)})));   // camera model
  EXPECT_TRUE(Images::hasIdentifyingMetadata(png(2, 2, "tEXt", std::string("Author\0Jan", 10))));
  // For text chunks the keyword decides: "Author" identifies someone, "Software" does not.
  EXPECT_FALSE(Images::hasIdentifyingMetadata(png(2, 2, "tEXt", std::string("Software\0x", 10))));
  EXPECT_FALSE(Images::hasIdentifyingMetadata(bytesOf("GIF89a")));

  Workspace w(package(readFile(fixturePath("chart_picture.xlsx"))));
  const Bytes camera = *w.data("xl/media/image2.jpeg");
  EXPECT_TRUE(Images::hasIdentifyingMetadata(camera));
  // Ties the two functions together: what strip leaves of the camera picture must no longer be
  // found identifying.
  EXPECT_FALSE(Images::hasIdentifyingMetadata(Images::strip(camera)->data));
  for (std::size_t i = 0; i < camera.size(); ++i) {
    Bytes damaged = camera;
    damaged[i] ^= 0xFF;
    (void)Images::hasIdentifyingMetadata(damaged);
  }
}

}  // namespace picture_tests
