// EXIF orientation read with bounded offsets, and pictures turned upright by it.
#include <gtest/gtest.h>

#include <calverin/platform/vision/ImageDecoder.h>
#include <calverin/platform/vision/ImageOps.h>

namespace calverin::platform {
namespace {

// A JPEG start with one APP1 segment holding a big-endian TIFF IFD0 with one entry.
std::vector<std::uint8_t> jpegWithOrientation(std::uint16_t type, std::uint16_t value, std::uint32_t count = 1) {
  // 26 bytes: "MM" for big-endian, the magic 42, the offset 8 of the directory, an entry count of
  // 1, the 12-byte entry for tag 0x0112 and a zero next-directory offset. A SHORT value sits in
  // the first two bytes of its four-byte field.
  std::vector<std::uint8_t> tiff = {'M',
                                    'M',
                                    0,
                                    42,
                                    0,
                                    0,
                                    0,
                                    8,
                                    0,
                                    1,
                                    0x01,
                                    0x12,
                                    std::uint8_t(type >> 8),
                                    std::uint8_t(type),
                                    std::uint8_t(count >> 24),
                                    std::uint8_t(count >> 16),
                                    std::uint8_t(count >> 8),
                                    std::uint8_t(count),
                                    std::uint8_t(value >> 8),
                                    std::uint8_t(value),
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0};
  std::vector<std::uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1};
  // The segment length counts its own two bytes but not the marker: 2 + 6 + 26 = 34, stored as
  // 0x00 0x22.
  const std::size_t length = 2 + 6 + tiff.size();
  out.push_back(std::uint8_t(length >> 8));
  out.push_back(std::uint8_t(length));
  // The explicit length 6 keeps both NUL bytes; without it the string would stop after "Exif".
  for (char c : std::string("Exif\0\0", 6)) out.push_back(std::uint8_t(c));
  out.insert(out.end(), tiff.begin(), tiff.end());
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

TEST(ExifOrientation, ValidShortValuesOnly) {
  EXPECT_EQ(exifOrientation(jpegWithOrientation(3, 6)), 6);
  EXPECT_EQ(exifOrientation(jpegWithOrientation(3, 8)), 8);
  // Valid orientations run from 1 to 8, so 0 and 9 on either side fall back to 1, the upright
  // case.
  EXPECT_EQ(exifOrientation(jpegWithOrientation(3, 0)), 1);
  EXPECT_EQ(exifOrientation(jpegWithOrientation(3, 9)), 1);
  EXPECT_EQ(exifOrientation(jpegWithOrientation(2, 6)), 1);  // stored as text
  EXPECT_EQ(exifOrientation(jpegWithOrientation(3, 6, 2)), 1);
  auto cut = jpegWithOrientation(3, 6);
  // Of 40 bytes, 20 remain: 12 up to the end of the Exif header, then the 8-byte TIFF header. Its
  // directory offset points exactly at the end of the data.
  cut.resize(20);  // the segment claims more than the file holds
  EXPECT_EQ(exifOrientation(cut), 1);
  EXPECT_EQ(exifOrientation({}), 1);
}

TEST(ExifOrientation, TurnsPixelsUpright) {
  // 3 × 2 grey picture with values 0..5 row by row.
  Image stored(3, 2, Image::Format::gray8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) stored.row(y)[x] = std::uint8_t(y * 3 + x);
  // Orientation 6: turn 90° clockwise; the stored bottom-left pixel comes to the top left.
  const Image six = imageops::oriented(stored, 6);
  // The sides swap. ASSERT stops here on a wrong size, before pixels outside the picture could be
  // read.
  ASSERT_EQ(six.width(), 2);
  ASSERT_EQ(six.height(), 3);
  // The upright rows are 3 0, 4 1 and 5 2.
  EXPECT_EQ(six.row(0)[0], 3);
  EXPECT_EQ(six.row(0)[1], 0);
  const Image eight = imageops::oriented(stored, 8);
  // Orientation 8 turns the other way, so the stored top-right pixel leads and the rows are 2 5, 1
  // 4 and 0 3.
  EXPECT_EQ(eight.row(0)[0], 2);
  const Image three = imageops::oriented(stored, 3);
  // Half a turn reverses the pixel order, giving 5 4 3 and 2 1 0.
  EXPECT_EQ(three.row(0)[0], 5);
  const Image one = imageops::oriented(stored, 1);
  EXPECT_EQ(one.row(1)[2], 5);
}

TEST(ImageDecoding, RefusesWhatIsNotAPicture) {
  try {
    // Start and end markers with nothing between them look like a JPEG at first glance but hold no
    // picture, so checking the signature alone is not enough.
    decodeImage(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9});
    FAIL();
  } catch (const ImageError& e) {
    EXPECT_EQ(e.kind(), ImageError::Kind::invalidData);
  }
}

}  // namespace
}  // namespace calverin::platform
