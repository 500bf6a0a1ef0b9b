/*
 * Makes changed pictures from a given one: grey, resized, cropped, turned or with new contrast and
 * brightness. Most operations allocate the result with forOverwrite, wrap it in an OpenCV view and
 * let OpenCV write into it. OpenCV reallocates a target whose size or type does not fit, so the
 * result must be allocated with exactly the right shape; checkWritten then throws if the pixels
 * went elsewhere. cropped and colorControls work on the rows directly.
 */
#include <calverin/platform/vision/ImageOps.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "OpenCVSupport.h"

namespace calverin::platform {

// For a gray8 image the matrix shares the image's pixels, so the image must outlive it and writing
// to it would change the image.
cv::Mat cvsupport::grey(const Image& image) {
  if (image.format() == Image::Format::gray8) return view(image);
  cv::Mat out;
  cv::cvtColor(view(image), out, cv::COLOR_RGBA2GRAY);
  return out;
}

namespace imageops {

Image pictureGrey(const Image& image) {
  if (image.format() == Image::Format::gray8 || image.empty()) return image;
  // The result has as many pixels as the picture already in memory, so the largest possible limit
  // is passed.
  Image out = Image::forOverwrite(image.width(), image.height(), Image::Format::gray8,
                                  std::numeric_limits<std::uint64_t>::max());
  cv::Mat dst = cvsupport::view(out);
  cv::cvtColor(cvsupport::view(image), dst, cv::COLOR_RGBA2GRAY);
  cvsupport::checkWritten(dst, out);
  return out;
}

Image resized(const Image& image, int width, int height) {
  if (image.empty()) return Image(width, height, image.format());
  Image out = Image::forOverwrite(width, height, image.format());
  // Decided by area, not by side: 200x100 to 300x50 goes from 20000 to 15000 pixels and counts as
  // shrinking. Doubles keep the products from overflowing int.
  const bool shrinking = static_cast<double>(width) * height < static_cast<double>(image.width()) * image.height();
  cv::Mat dst = cvsupport::view(out);
  cv::resize(cvsupport::view(image), dst, cv::Size(width, height), 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_CUBIC);
  cvsupport::checkWritten(dst, out);
  return out;
}

Image cropped(const Image& image, const PixelBox& box) {
  // Edges are rounded outwards and clipped to the image: x 1.2 with width 2.5 takes columns 1 to
  // 3, as x1 = ceil(3.7) = 4 is exclusive.
  const int x0 = std::max(0, static_cast<int>(std::floor(box.x)));
  const int y0 = std::max(0, static_cast<int>(std::floor(box.y)));
  const int x1 = std::min(image.width(), static_cast<int>(std::ceil(box.x + box.width)));
  const int y1 = std::min(image.height(), static_cast<int>(std::ceil(box.y + box.height)));
  if (x1 <= x0 || y1 <= y0) return Image();
  // Every row is copied whole.
  Image out = Image::forOverwrite(x1 - x0, y1 - y0, image.format());
  const int bpp = Image::bytesPerPixel(image.format());
  for (int y = y0; y < y1; ++y)
    std::copy_n(image.row(y) + static_cast<std::size_t>(x0) * bpp, static_cast<std::size_t>(x1 - x0) * bpp,
                out.row(y - y0));
  return out;
}

Image oriented(const Image& image, int exifOrientation) {
  if (exifOrientation < 2 || exifOrientation > 8 || image.empty()) return image;
  // Values from 5 up exchange rows and columns, so a 4000x3000 picture needs a 3000x4000 result.
  const bool swaps = exifOrientation >= 5;
  Image out = Image::forOverwrite(swaps ? image.height() : image.width(), swaps ? image.width() : image.height(),
                                  image.format());
  cv::Mat src = cvsupport::view(image);
  cv::Mat dst = cvsupport::view(out);
  switch (exifOrientation) {
    case 2:
      cv::flip(src, dst, 1);
      break;
    case 3:
      cv::rotate(src, dst, cv::ROTATE_180);
      break;
    case 4:
      cv::flip(src, dst, 0);
      break;
    case 5:
      cv::transpose(src, dst);
      break;
    case 6:
      cv::rotate(src, dst, cv::ROTATE_90_CLOCKWISE);
      break;
    case 7: {
      cv::Mat t;
      cv::rotate(src, t, cv::ROTATE_90_CLOCKWISE);
      cv::flip(t, dst, 1);
      break;
    }
    case 8:
      cv::rotate(src, dst, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
  }
  cvsupport::checkWritten(dst, out);
  return out;
}

Image turnedBack(const Image& image, int quarterTurns) {
  // Brings any count, negative ones too, into 0 to 3: -1 becomes 3, a clockwise quarter turn, and
  // 5 becomes 1, a counterclockwise one.
  const int turns = ((quarterTurns % 4) + 4) % 4;
  if (turns == 0 || image.empty()) return image;
  const bool swaps = turns % 2 == 1;
  Image out = Image::forOverwrite(swaps ? image.height() : image.width(), swaps ? image.width() : image.height(),
                                  image.format());
  cv::Mat dst = cvsupport::view(out);
  cv::rotate(cvsupport::view(image), dst,
             turns == 1   ? cv::ROTATE_90_COUNTERCLOCKWISE
             : turns == 2 ? cv::ROTATE_180
                          : cv::ROTATE_90_CLOCKWISE);
  cvsupport::checkWritten(dst, out);
  return out;
}

Image colorControls(const Image& image, double contrast, double brightness) {
  std::uint8_t table[256];
  for (int v = 0; v < 256; ++v) {
    // Contrast spreads values around mid-grey, then brightness shifts them. With contrast 2 and
    // brightness 0.1, 100 becomes 98, while 200 would reach 298 and is clamped to 255.
    const double x = (v / 255.0 - 0.5) * contrast + 0.5 + brightness;
    table[v] = static_cast<std::uint8_t>(std::lround(std::clamp(x, 0.0, 1.0) * 255));
  }
  Image out = image;
  const int channels = image.format() == Image::Format::gray8 ? 1 : 4;
  for (int y = 0; y < out.height(); ++y) {
    std::uint8_t* p = out.row(y);
    for (int x = 0; x < out.width(); ++x)
      for (int c = 0; c < std::min(channels, 3); ++c) p[x * channels + c] = table[p[x * channels + c]];
  }
  return out;
}

}  // namespace imageops
}  // namespace calverin::platform
