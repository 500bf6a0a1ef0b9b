/*
 * Builds images in each of the ways the class offers (zeroed, from a vector of rows, from malloc'd
 * memory), then fills, converts, copies or moves them and reads single bytes back through row()
 * and bytes(). The expected bytes are worked out beside each check, so no stored picture is
 * needed. Sizes and row lengths that cannot hold the pixels are expected to end in an ImageError.
 */
#include <calverin/platform/Image.h>

#include <algorithm>
#include <array>
#include <tuple>

#include <gtest/gtest.h>

using calverin::platform::Image;
using calverin::platform::ImageError;

TEST(Image, RefusesHostileSizesBeforeAllocating) {
  struct Case {
    // These are 64-bit so that 1LL << 40 reaches checkSize whole instead of being narrowed to a
    // valid-looking int first.
    std::int64_t w, h;
    ImageError::Kind kind;
  };
  // The 2^40 by 1 case has more pixels than 100000 by 100000 but expects invalidSize, so a bad
  // side has to be reported before the total is judged.
  for (const Case c :
       {Case{100000, 100000, ImageError::Kind::tooLarge}, Case{0, 10, ImageError::Kind::invalidSize},
        Case{-5, 10, ImageError::Kind::invalidSize}, Case{1LL << 40, 1, ImageError::Kind::invalidSize}}) {
    try {
      Image::checkSize(c.w, c.h);
      ADD_FAILURE() << c.w << "x" << c.h;
    } catch (const ImageError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.w << "x" << c.h;
    }
  }
  EXPECT_THROW(Image(20000, 20000, Image::Format::rgba8, 1000), ImageError);
}

TEST(Image, FillRectIsOpaqueAndClipped) {
  Image image(10, 4, Image::Format::rgba8);
  image.fill(255, 255, 255);
  // Columns -3 to 1 and rows 2 to 11 are asked for; clipping leaves columns 0 and 1 of rows 2 and
  // 3.
  image.fillRect(-3, 2, 5, 10, 0, 0, 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = x < 2 && y >= 2;
      EXPECT_EQ(image.row(y)[x * 4], inside ? 0 : 255) << x << "," << y;
      EXPECT_EQ(image.row(y)[x * 4 + 3], 255);
    }
  }
  const Image grey = image.converted(Image::Format::gray8);
  EXPECT_EQ(grey.row(3)[0], 0);
  EXPECT_EQ(grey.row(0)[9], 255);
}

// Every pair of formats, from rows with padding past their pixels: each pixel keeps its colour
// (grey as the weighted sum of it), alpha only from and to rgba8, and nothing of the padding.
TEST(Image, ConvertsBetweenEveryPairOfFormats) {
  using F = Image::Format;
  constexpr int w = 5, h = 3;
  const auto pixel = [](int x, int y) {
    // With x up to 4 and y up to 2 the largest values are 162, 200, 136 and 14, so nothing wraps,
    // no colour equals the 0xEE padding, and no alpha can be mistaken for an opaque 255.
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(40 * x + y), static_cast<std::uint8_t>(200 - 30 * y),
                                       static_cast<std::uint8_t>(17 * x * y), static_cast<std::uint8_t>(10 + x)};
  };
  for (const F from : {F::gray8, F::rgba8, F::rgbx8}) {
    const int bpp = Image::bytesPerPixel(from);
    const std::size_t stride = static_cast<std::size_t>(w * bpp + 3);
    std::vector<std::uint8_t> bytes(stride * h, 0xEE);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto p = pixel(x, y);
        // Copying bpp bytes gives a gray8 row the first channel alone, while an rgbx8 row also
        // gets the fourth byte, which must not turn up as alpha later.
        std::copy_n(p.begin(), bpp, bytes.begin() + static_cast<std::ptrdiff_t>(y * stride + x * bpp));
      }
    }
    const Image source(w, h, from, stride, bytes);
    for (const F to : {F::gray8, F::rgba8, F::rgbx8}) {
      const Image out = source.converted(to);
      ASSERT_EQ(out.format(), to);
      ASSERT_EQ(out.width(), w);
      ASSERT_EQ(out.height(), h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const auto p = pixel(x, y);
          const int r = p[0], g = from == F::gray8 ? p[0] : p[1], b = from == F::gray8 ? p[0] : p[2];
          SCOPED_TRACE(::testing::Message() << int(from) << " to " << int(to) << " at " << x << "," << y);
          if (to == F::gray8) {
            // Adding 500 rounds to the nearest value: pixel (1,1) is 41, 170, 17, which sums to
            // 113987 and gives 114. For a grey source the weights add up to 1000, so the value
            // comes back unchanged.
            EXPECT_EQ(out.row(y)[x], (299 * r + 587 * g + 114 * b + 500) / 1000);
            continue;
          }
          const std::uint8_t* q = out.row(y) + 4 * x;
          EXPECT_EQ(std::make_tuple(int(q[0]), int(q[1]), int(q[2])), std::make_tuple(r, g, b));
          EXPECT_EQ(q[3], from == F::rgba8 && to == F::rgba8 ? p[3] : 255);
        }
      }
    }
  }
}

TEST(Image, RowsShorterThanTheSizeAreRefused) {
  EXPECT_THROW(Image(4, 4, Image::Format::gray8, 4, std::vector<std::uint8_t>(15)), ImageError);
  // The 64 bytes would hold the whole image; it is the stride of 8, below the 16 bytes of a row,
  // that must be refused.
  EXPECT_THROW(Image(4, 4, Image::Format::rgba8, 8, std::vector<std::uint8_t>(64)), ImageError);
  EXPECT_NO_THROW(Image(4, 4, Image::Format::gray8, 5, std::vector<std::uint8_t>(20)));
}

TEST(Image, TakesOverLibraryMemoryAndCopiesItDeeply) {
  calverin::platform::MallocBytes bytes(static_cast<std::uint8_t*>(std::malloc(3 * 8 * 2)));
  // Each byte holds its own offset, so row(1)[0] reads 24 only if the given stride is kept,
  // although the pixels of a row take 8 bytes.
  for (int i = 0; i < 48; ++i) bytes.get()[i] = static_cast<std::uint8_t>(i);
  Image image(2, 2, Image::Format::rgbx8, 24, std::move(bytes), 48);
  EXPECT_EQ(image.row(1)[0], 24);
  EXPECT_EQ(image.bytes().size(), 48u);
  Image copy = image;
  copy.fill(1, 2, 3);
  EXPECT_EQ(image.row(1)[0], 24);  // the copy has bytes of its own
  EXPECT_EQ(copy.row(1)[0], 1);
  copy = image;
  EXPECT_EQ(copy.row(1)[1], 25);
  const Image moved = std::move(image);
  EXPECT_EQ(moved.row(0)[4], 4);
  // Too few bytes for the size, or none, are refused as for rows given any other way.
  calverin::platform::MallocBytes shortBytes(static_cast<std::uint8_t*>(std::malloc(20)));
  // The image needs 16 bytes and the block has 20, but the stated size of 12 decides.
  EXPECT_THROW(Image(2, 2, Image::Format::rgbx8, 8, std::move(shortBytes), 12), ImageError);
  EXPECT_THROW(Image(2, 2, Image::Format::rgbx8, 8, calverin::platform::MallocBytes(), 32), ImageError);
}

// Small images and page-sized ones (held in memory of their own) start zeroed and copy deeply.
TEST(Image, SmallAndPageSizedImagesStartZeroedAndCopyDeeply) {
  for (const auto& [w, h, format] :
       {std::tuple{3, 2, Image::Format::gray8}, std::tuple{2550, 3300, Image::Format::rgba8},
        std::tuple{2550, 3300, Image::Format::gray8}}) {
    Image image(w, h, format);
    const auto bytes = image.bytes();
    ASSERT_EQ(bytes.size(), std::size_t(w) * std::size_t(h) * std::size_t(Image::bytesPerPixel(format)));
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) << w << "x" << h;
    // Marking the last pixel before copying, then clearing the original, shows that the copy
    // reaches the end of the memory and shares none of it.
    image.fillRect(w - 1, h - 1, 1, 1, 200, 200, 200);
    Image copy = image;
    image.fill(0, 0, 0);
    EXPECT_EQ(copy.row(h - 1)[(w - 1) * Image::bytesPerPixel(format)], 200) << w << "x" << h;
    EXPECT_EQ(copy.row(0)[0], 0);
    EXPECT_EQ(copy.stride(), image.stride());
    const Image moved = std::move(copy);
    EXPECT_EQ(moved.row(h - 1)[(w - 1) * Image::bytesPerPixel(format)], 200);
  }
}
