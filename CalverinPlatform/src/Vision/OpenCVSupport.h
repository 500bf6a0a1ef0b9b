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

// A grey copy (or the grey image itself as a view).
cv::Mat grey(const Image& image);

}  // namespace calverin::platform::cvsupport
