// Inputs the fuzz targets once failed on (DuzaDezi/fuzz/regressions/<target>/, minimised), replayed
// in the ordinary suite with what each must now give.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "duzadezi/Formats/Images/Images.h"

using namespace duzadezi;

namespace {

const std::filesystem::path regressions = std::filesystem::path(CALVERIN_SOURCE_DIR) / "DuzaDezi/fuzz/regressions";

Images::Bytes read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Images::Bytes(std::istreambuf_iterator<char>(in), {});
}

const std::map<std::string, Images::Bytes> signatures = {
    {"FuzzStripJPEG", {0xFF, 0xD8, 0xFF}},
    {"FuzzStripPNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
    {"FuzzStripGIF", {'G', 'I', 'F', '8'}},
    {"FuzzStripWebP", {'R', 'I', 'F', 'F'}},
    {"FuzzStripBMP", {'B', 'M'}},
    {"FuzzStripEMF", {0x01, 0x00, 0x00, 0x00}},
    {"FuzzStripWMF", {0xD7, 0xCD, 0xC6, 0x9A}},
};

}  // namespace

// Whatever a picture strips to strips again to itself, with nothing more found: cleaning is final.
TEST(FuzzFindings, StrippedPicturesStayStripped) {
  int replayed = 0;
  for (const auto& [target, signature] : signatures) {
    if (!std::filesystem::exists(regressions / target)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(regressions / target)) {
      const Images::Bytes input = read(entry.path());
      // As the target saw it: its signature in front unless the input starts with it.
      Images::Bytes bytes = signature;
      if (input.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), input.begin())) bytes.clear();
      bytes.insert(bytes.end(), input.begin(), input.end());
      auto stripped = Images::strip(bytes);
      if (stripped) {
        auto again = Images::strip(stripped->data);
        ASSERT_TRUE(again) << entry.path();
        EXPECT_EQ(again->data, stripped->data) << entry.path();
        EXPECT_FALSE(again->metadata) << entry.path();
      }
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0);
}

// A WebP with two VP8X chunks: the second one's flags were cleared and the first one's kept, so
// the cleaned picture still claimed metadata. Only one VP8X is understood; two give no result.
TEST(FuzzFindings, WebPWithTwoExtendedHeadersIsNotStripped) {
  Images::Bytes bytes{'R', 'I', 'F', 'F'};
  const Images::Bytes input = read(regressions / "FuzzStripWebP/two-vp8x-chunks");
  bytes.insert(bytes.end(), input.begin(), input.end());
  EXPECT_FALSE(Images::strip(bytes));
}

// FF 00 outside entropy-coded data is no marker. Taken as a segment it was copied whole, and once
// the fill bytes before it were dropped the cleaned picture read differently (and was refused).
TEST(FuzzFindings, JPEGStuffedZeroOutsideAScanIsNotASegment) {
  const Images::Bytes bytes{0xFF, 0xD8, 0xFF, 0x00, 0x00, 0x04, 0x12, 0x34, 0xFF, 0xD9};
  EXPECT_FALSE(Images::strip(bytes));
  const Images::Bytes plain{0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0xFF, 0xD9};
  auto stripped = Images::strip(plain);
  ASSERT_TRUE(stripped);
  EXPECT_EQ(stripped->data, (Images::Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
}
