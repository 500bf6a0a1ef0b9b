/*
 * Holds an image's pixels in one of two stores: small images in a vector, page-sized ones in a
 * block from PageMemory, or in a block a caller hands over. The constructors check the size before
 * they work out or accept a row length, so later row access can rely on width, height and stride
 * fitting the data. Copying, filling and converting then go row by row or over the whole store.
 */
#include <calverin/platform/Image.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace calverin::platform {

namespace {

// Page-sized pixels come from the page pool: a fresh mapping for every page costs more in faults
// than what is done with its pixels.
bool pageSized(std::size_t size) { return size >= PageMemory::pooledFrom; }

}  // namespace

// Takes 64-bit sides so that callers may pass values an int cannot hold. Once both sides are known
// to fit an int, their product stays below 2^62, so the multiplication cannot wrap. An image of
// exactly pixelLimit pixels is accepted.
void Image::checkSize(std::int64_t width, std::int64_t height, std::uint64_t pixelLimit) {
  if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() ||
      height > std::numeric_limits<int>::max()) {
    throw ImageError(ImageError::Kind::invalidSize, "The image has no valid size.");
  }
  const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels > pixelLimit) {
    throw ImageError(ImageError::Kind::tooLarge, "The image is too large to open.");
  }
}

Image::Image(int width, int height, Format format, std::uint64_t pixelLimit)
    : Image(width, height, format, pixelLimit, Unfilled{}) {
  // Reused page memory holds an earlier page: cleared, as a fresh image always is.
  if (adopted_) std::memset(adopted_.get(), 0, adoptedSize_);
}

Image::Image(int width, int height, Format format, std::uint64_t pixelLimit, Unfilled)
    : width_(width), height_(height), format_(format) {
  // Must come before the stride: a negative width cast to size_t would become a huge row length.
  checkSize(width, height, pixelLimit);
  stride_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel(format));
  const std::size_t size = stride_ * static_cast<std::size_t>(height);
  if (pageSized(size)) {
    adopted_ = PageMemory::take(size);
    adoptedSize_ = size;
  } else {
    bytes_.assign(size, 0);
  }
}

// The caller must write every byte before reading any: a pooled block still shows earlier pixels,
// and only the small store happens to start as zeros.
Image Image::forOverwrite(int width, int height, Format format, std::uint64_t pixelLimit) {
  return Image(width, height, format, pixelLimit, Unfilled{});
}

Image::Image(int width, int height, Format format, std::size_t stride, std::vector<std::uint8_t> bytes)
    : width_(width), height_(height), format_(format), stride_(stride), bytes_(std::move(bytes)) {
  checkRows();
}

// Takes ownership of the block; if checkRows throws, the member already holds it and releases it.
// adoptedSize_ reads adopted_, so adopted_ must stay declared before it in the class.
Image::Image(int width, int height, Format format, std::size_t stride, MallocBytes bytes, std::size_t size)
    : width_(width),
      height_(height),
      format_(format),
      stride_(stride),
      adopted_(bytes.release()),
      adoptedSize_(adopted_ ? size : 0) {
  checkRows();
}

void Image::checkRows() const {
  checkSize(width_, height_, std::numeric_limits<std::uint64_t>::max());
  const auto rowBytes = static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(bytesPerPixel(format_));
  // The first test also guarantees a stride above zero for the division, which avoids the overflow
  // stride times height could cause. The last row needs its full stride too: with stride 48 and
  // height 3, 143 bytes give 143 / 48 = 2 rows and are refused, 144 pass.
  if (stride_ < rowBytes || size() / stride_ < static_cast<std::uint64_t>(height_)) {
    throw ImageError(ImageError::Kind::invalidData, "The image data is shorter than its size.");
  }
}

// Copies the padding between rows along with the pixels, so the stride stays valid. The store is
// chosen by size alone: a small adopted block is copied into a vector.
Image::Image(const Image& other)
    : width_(other.width_), height_(other.height_), format_(other.format_), stride_(other.stride_) {
  const auto from = other.bytes();
  if (pageSized(from.size())) {
    adopted_ = PageMemory::take(from.size());
    adoptedSize_ = from.size();
    std::memcpy(adopted_.get(), from.data(), from.size());
  } else {
    bytes_.assign(from.begin(), from.end());
  }
}

Image& Image::operator=(const Image& other) {
  // The copy is complete before this image changes, so a failed allocation leaves it as it was.
  if (this != &other) *this = Image(other);
  return *this;
}

void Image::fill(std::uint8_t r, std::uint8_t g, std::uint8_t b) { fillRect(0, 0, width_, height_, r, g, b); }

void Image::fillRect(int x, int y, int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const std::int64_t x0 = std::max<std::int64_t>(0, x);
  const std::int64_t y0 = std::max<std::int64_t>(0, y);
  // Added in 64 bits, since x + width may exceed an int. With x = -5 and width = 12 on an image 10
  // wide, x1 is 7 and columns 0 to 6 are filled; a negative width counts as 0 and fills nothing.
  const std::int64_t x1 = std::min<std::int64_t>(width_, static_cast<std::int64_t>(x) + std::max(0, width));
  const std::int64_t y1 = std::min<std::int64_t>(height_, static_cast<std::int64_t>(y) + std::max(0, height));
  if (x0 >= x1 || y0 >= y1) return;
  // The weights add up to 1000 and the 500 rounds to nearest, so the result never passes 255. Pure
  // red gives (76245 + 500) / 1000 = 76.
  const auto grey = static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
  for (auto yy = y0; yy < y1; ++yy) {
    std::uint8_t* p = row(static_cast<int>(yy));
    if (format_ == Format::gray8) {
      std::fill(p + x0, p + x1, grey);
      continue;
    }
    for (auto xx = x0; xx < x1; ++xx) {
      std::uint8_t* px = p + xx * 4;
      px[0] = r;
      px[1] = g;
      px[2] = b;
      px[3] = 255;
    }
  }
}

Image Image::converted(Format format) const {
  // Every byte of every row is written below. One loop per pair of formats, walking pointers: a
  // page is millions of pixels, and a test of the formats for each of them cost more than the
  // conversion itself (most of all in a sanitized build).
  Image out(width_, height_, format, std::numeric_limits<std::uint64_t>::max(), Unfilled{});
  const auto w = static_cast<std::size_t>(width_);
  const bool fromGrey = format_ == Format::gray8;
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* s = row(y);
    std::uint8_t* d = out.row(y);
    if (format == Format::gray8) {
      if (fromGrey) {
        std::memcpy(d, s, w);
        continue;
      }
      for (std::size_t x = 0; x < w; ++x, s += 4) {
        d[x] = static_cast<std::uint8_t>((299 * s[0] + 587 * s[1] + 114 * s[2] + 500) / 1000);
      }
    } else if (fromGrey) {
      for (std::size_t x = 0; x < w; ++x, d += 4) {
        d[0] = d[1] = d[2] = s[x];
        d[3] = 255;
      }
    } else if (format == Format::rgba8 && format_ == Format::rgba8) {
      std::memcpy(d, s, w * 4);
    } else {
      // Between different four-byte formats the colours are kept as they are, not blended with
      // alpha, and the fourth byte becomes opaque.
      std::memcpy(d, s, w * 4);
      for (std::size_t x = 3; x < w * 4; x += 4) d[x] = 255;
    }
  }
  return out;
}

}  // namespace calverin::platform
