#include <calverin/platform/Image.h>

#include <gtest/gtest.h>

using calverin::platform::Image;
using calverin::platform::ImageError;

TEST(Image, RefusesHostileSizesBeforeAllocating) {
  struct Case { std::int64_t w, h; ImageError::Kind kind; };
  for (const Case c : {Case{100000, 100000, ImageError::Kind::tooLarge}, Case{0, 10, ImageError::Kind::invalidSize},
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

TEST(Image, RowsShorterThanTheSizeAreRefused) {
  EXPECT_THROW(Image(4, 4, Image::Format::gray8, 4, std::vector<std::uint8_t>(15)), ImageError);
  EXPECT_THROW(Image(4, 4, Image::Format::rgba8, 8, std::vector<std::uint8_t>(64)), ImageError);
  EXPECT_NO_THROW(Image(4, 4, Image::Format::gray8, 5, std::vector<std::uint8_t>(20)));
}
