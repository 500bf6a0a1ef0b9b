/*
 * Checks the digests that identify what was analysed: the pixels of a page and the words of its
 * text layer. The expected values are worked out separately in Python from the same byte layout,
 * so python3 must be available. Other cases change one input and expect the digest to change, or
 * change something that must not matter, such as the stripe height, and expect it to stay.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "calverin/detect/Models/Rect.h"
#include "calverin/kit/Review/AnalysisInput.h"
#include "TempFolder.h"

using namespace calverin::kit;
using namespace calverin::platform;
namespace fs = std::filesystem;

namespace {

// The digest takes a list of this local type, so a word needs a text and bounds and nothing more.
struct Word {
  std::string text;
  calverin::detect::Rect bounds;
};

// Red, green and blue each depend on the position in their own way, so swapped channels or shifted
// rows change the digest. Values wrap at 256: x = 40, y = 0 gives red 280, stored as 24. The
// fourth byte is filler.
Image pattern(int width, int height) {
  Image image(width, height, Image::Format::rgbx8);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.row(y) + 4 * x;
      p[0] = static_cast<std::uint8_t>(x * 7 + y);
      p[1] = static_cast<std::uint8_t>(y * 13);
      p[2] = static_cast<std::uint8_t>(x ^ y);
      p[3] = 0xEE;
    }
  return image;
}

// Returns what the command prints, without the line break that Python's print adds, so it can be
// compared with a digest directly. If the command cannot be started the result is empty.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

struct Scratch {
  calverin::platform::testing::TempFolder folder;
  // Members are initialised in the order of declaration, so the folder must stay above the path
  // that is taken from it.
  fs::path path = folder.path();
};

}  // namespace

TEST(RasterDigest, StripeHeightDoesNotChangeTheDigest) {
  const Image image = pattern(53, 41);
  const auto whole = RasterDigest::digest(image, 41);
  ASSERT_TRUE(whole);
  // Covers stripes that do not divide the 41 rows evenly, one larger than the image, and zero and
  // negative heights. The stripe height affects how the work is split, not the result.
  for (std::int64_t rows : {1, 7, 40, 41, 1000, 0, -3}) EXPECT_EQ(RasterDigest::digest(image, rows), whole) << rows;
  EXPECT_EQ(RasterDigest::digest(image), whole);
  // The division drops the remainder: 2480 * 7 is 17360, which gives 966 rows.
  EXPECT_EQ(RasterDigest::defaultRowsPerStripe(2480), 16777216 / (2480 * 7));

  Image padded = image;
  padded.row(5)[4 * 9 + 3] = 0x01;  // the skipped fourth byte
  EXPECT_EQ(RasterDigest::digest(padded, 7), whole);
  Image blue = image;
  blue.row(5)[4 * 9 + 2] ^= 0x01;
  EXPECT_NE(RasterDigest::digest(blue, 7), whole);
  EXPECT_NE(RasterDigest::digest(pattern(41, 53)), RasterDigest::digest(pattern(53, 41)));

  // A grey image digests as its RGB form.
  Image grey(3, 2, Image::Format::gray8);
  Image rgb(3, 2, Image::Format::rgba8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      grey.row(y)[x] = static_cast<std::uint8_t>(40 * x + y);
      // Fills red, green and blue with the grey value and leaves the fourth byte alone, since it
      // does not enter the digest.
      std::fill_n(rgb.row(y) + 4 * x, 3, static_cast<std::uint8_t>(40 * x + y));
    }
  EXPECT_EQ(RasterDigest::digest(grey, 1), RasterDigest::digest(rgb, 2));
}

TEST(RasterDigest, MatchesTheByteLayoutAsPythonHashesIt) {
  Scratch scratch;
  const Image image = pattern(17, 9);
  std::ofstream out(scratch.path / "pixels.rgb", std::ios::binary);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) out.write(reinterpret_cast<const char*>(image.row(y) + 4 * x), 3);
  // Closing writes out what is still buffered. Without it Python could read an incomplete file.
  out.close();
  const std::string python =
      run("python3 -c \"import hashlib,struct,sys; d=open(sys.argv[1],'rb').read(); "
          "print(hashlib.sha256(b'CalverinRaster1'+struct.pack('>II',17,9)+d).hexdigest())\" " +
          (scratch.path / "pixels.rgb").string());
  // The layout is a tag, width and height as big-endian 32-bit numbers, then three bytes per
  // pixel, row by row.
  EXPECT_EQ(hexEncode(*RasterDigest::digest(image, 4)), python);
}

TEST(TextLayerDigest, MatchesTheByteLayoutAsPythonHashesIt) {
  // The second word covers the hard cases: letters of several bytes, a fraction without an exact
  // value, a negative zero and a very small number. The coordinates are hashed as 8-byte
  // big-endian doubles, so their exact bits count.
  const std::vector<Word> words{{"Jane", {0.1, 0.2, 0.05, 0.01}}, {"Dö€", {0.5, 1.0 / 3.0, -0.0, 1e-300}}};
  const std::string script =
      "import hashlib,struct\n"
      "words=[('Jane',(0.1,0.2,0.05,0.01)),('D\\u00f6\\u20ac',(0.5,1.0/3.0,-0.0,1e-300))]\n"
      "h=hashlib.sha256(b'CalverinWords1'+struct.pack('>I',len(words)))\n"
      "for t,b in words:\n"
      "  e=t.encode('utf-8'); h.update(struct.pack('>I',len(e))+e+struct.pack('>4d',*b))\n"
      "print(h.hexdigest())\n";
  Scratch scratch;
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // before Python starts.
  std::ofstream(scratch.path / "words.py") << script;
  EXPECT_EQ(hexEncode(*TextLayerDigest::digest(words)), run("python3 " + (scratch.path / "words.py").string()));

  const std::string empty = "CalverinWords1";
  Bytes emptyBytes(empty.begin(), empty.end());
  // With no words, what follows the tag is a count of zero in four bytes.
  emptyBytes.insert(emptyBytes.end(), 4, 0);
  EXPECT_EQ(TextLayerDigest::digest(std::vector<Word>{}), crypto::sha256(emptyBytes));

  const auto base = TextLayerDigest::digest(words);
  auto moved = words;
  // Moves the word by the smallest step a double can make; even that has to show.
  moved[1].bounds.y = std::nextafter(moved[1].bounds.y, 1.0);
  EXPECT_NE(TextLayerDigest::digest(moved), base);
  EXPECT_NE(TextLayerDigest::digest(std::vector<Word>{words[1], words[0]}), base);
  // The length of each text is hashed too. Otherwise "ab" and "a" followed by "b" could not be
  // told apart by their letters.
  EXPECT_NE(TextLayerDigest::digest(std::vector<Word>{{"ab", {}}}),
            TextLayerDigest::digest(std::vector<Word>{{"a", {}}, {"b", {}}}));
  // The second argument limits the bytes of a single word. Above the limit there is no digest at
  // all, and a word of exactly 6 bytes still passes a limit of 6.
  EXPECT_FALSE(TextLayerDigest::digest(words, 1));
  EXPECT_FALSE(TextLayerDigest::digest(words, 3));  // "Dö€" is 6 bytes
  EXPECT_TRUE(TextLayerDigest::digest(words, 6));

  const std::uint8_t spaced[8] = {0x20, 0x21, 0x20, 0x21, 0x20, 0x21, 0x20, 0x21};
  EXPECT_EQ(AnalysisInput::noUserText(), crypto::sha256(spaced));
}
