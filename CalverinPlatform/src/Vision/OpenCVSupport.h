#pragma once
// Views of the platform image as OpenCV matrices (no copy) and back.
#include <opencv2/core.hpp>

#include <calverin/platform/Image.h>

namespace calverin::platform::cvsupport {

inline cv::Mat view(const Image& image) {
  const int type = image.format() == Image::Format::gray8 ? CV_8UC1 : CV_8UC4;
  return cv::Mat(image.height(), image.width(), type, const_cast<std::uint8_t*>(image.row(0)), image.stride());
}

inline cv::Mat view(Image& image) {
  const int type = image.format() == Image::Format::gray8 ? CV_8UC1 : CV_8UC4;
  return cv::Mat(image.height(), image.width(), type, image.row(0), image.stride());
}

// After an operation wrote its result into `target`, a view of `image` made with forOverwrite:
// throws should the library have put the result anywhere else, which would leave the image's
// bytes as their memory held them.
inline void checkWritten(const cv::Mat& target, const Image& image) {
  if (target.data != image.row(0) || target.rows != image.height() || target.cols != image.width()) {
    throw ImageError(ImageError::Kind::invalidData, "The image could not be converted.");
  }
}

// A grey copy (or the grey image itself as a view).
cv::Mat grey(const Image& image);

}  // namespace calverin::platform::cvsupport
