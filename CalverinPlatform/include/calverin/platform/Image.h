#pragma once
// The one in-memory raster of the system: 8-bit grey, RGBA or RGBX rows, top row first, with a
// stride. Sizes are checked before anything is allocated, so a hostile width or height gives an
// error instead of a huge allocation or a wrapped size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <calverin/platform/PageMemory.h>

namespace calverin::platform {

class ImageError : public std::runtime_error {
public:
  enum class Kind { tooLarge, invalidSize, invalidData };
  ImageError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const noexcept { return kind_; }

private:
  Kind kind_;
};

// Frees pixel memory that a library allocated with malloc.
struct FreeBytes {
  void operator()(std::uint8_t* bytes) const noexcept { std::free(bytes); }
};
using MallocBytes = std::unique_ptr<std::uint8_t, FreeBytes>;

class Image {
public:
  enum class Format : std::uint8_t { gray8, rgba8, rgbx8 };

  // Pixels one image may hold by default: an A3 page at 600 dpi is about 70 million.
  static constexpr std::uint64_t defaultPixelLimit = 200'000'000;

  static int bytesPerPixel(Format format) noexcept { return format == Format::gray8 ? 1 : 4; }
  // Throws ImageError::tooLarge when width × height passes `pixelLimit`, invalidSize when a side is
  // not positive. Call before decoding anything from a header.
  static void checkSize(std::int64_t width, std::int64_t height, std::uint64_t pixelLimit = defaultPixelLimit);

  Image() = default;
  // A zeroed image (opaque white is the caller's choice through fill()).
  Image(int width, int height, Format format, std::uint64_t pixelLimit = defaultPixelLimit);
  // An image whose bytes are not cleared, for a caller that writes every pixel before anything
  // reads one: page-sized memory is reused, and may still hold an earlier page's pixels.
  static Image forOverwrite(int width, int height, Format format, std::uint64_t pixelLimit = defaultPixelLimit);
  // Takes rows as they are; `stride` at least width × bytes per pixel, `bytes` at least stride × height.
  Image(int width, int height, Format format, std::size_t stride, std::vector<std::uint8_t> bytes);
  // Takes over `size` bytes that a library drew into (allocated with malloc), so a drawn page becomes
  // an image without a copy. The same checks as above.
  Image(int width, int height, Format format, std::size_t stride, MallocBytes bytes, std::size_t size);

  // Copies hold their own bytes; moves hand the bytes over.
  Image(const Image& other);
  Image& operator=(const Image& other);
  Image(Image&&) noexcept = default;
  Image& operator=(Image&&) noexcept = default;
  ~Image() = default;

  int width() const noexcept { return width_; }
  int height() const noexcept { return height_; }
  Format format() const noexcept { return format_; }
  std::size_t stride() const noexcept { return stride_; }
  bool empty() const noexcept { return width_ == 0 || height_ == 0; }

  std::uint8_t* row(int y) noexcept { return data() + static_cast<std::size_t>(y) * stride_; }
  const std::uint8_t* row(int y) const noexcept { return data() + static_cast<std::size_t>(y) * stride_; }
  std::span<const std::uint8_t> bytes() const noexcept { return {data(), size()}; }
  std::span<std::uint8_t> bytes() noexcept { return {data(), size()}; }

  // Every pixel set to one value (grey level, or r, g, b with alpha 255).
  void fill(std::uint8_t r, std::uint8_t g, std::uint8_t b);
  // Opaque fill of whole pixels, clipped to the image; no blending.
  void fillRect(int x, int y, int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b);

  // The same pixels in another format (grey from RGB by Rec. 601 luma; alpha dropped to 255).
  Image converted(Format format) const;

private:
  std::uint8_t* data() noexcept { return adopted_ ? adopted_.get() : bytes_.data(); }
  const std::uint8_t* data() const noexcept { return adopted_ ? adopted_.get() : bytes_.data(); }
  std::size_t size() const noexcept { return adopted_ ? adoptedSize_ : bytes_.size(); }
  void checkRows() const;

  int width_ = 0;
  int height_ = 0;
  Format format_ = Format::rgba8;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> bytes_;
  struct Unfilled {};
  Image(int width, int height, Format format, std::uint64_t pixelLimit, Unfilled);

  // Page-sized bytes of our own (handed back for reuse when the image goes) or bytes taken over
  // from a library, used instead of bytes_ when set.
  PageMemory::Bytes adopted_;
  std::size_t adoptedSize_ = 0;
};

}  // namespace calverin::platform
