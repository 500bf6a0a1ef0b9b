#pragma once
// Decodes PNG and JPEG pictures with their EXIF orientation. The size in the header is checked
// against a pixel limit before any pixel is decoded, so a decompression bomb, a truncated or a
// corrupt file gives an ImageError (tooLarge, invalidSize or invalidData) and no big allocation.
#include <cstdint>
#include <filesystem>
#include <span>

#include <calverin/platform/Image.h>

namespace calverin::platform {

struct DecodedImage {
  Image image;          // pixels as stored (RGBA), not yet turned upright
  int orientation = 1;  // EXIF orientation 1 to 8; 1 when absent or invalid
};

DecodedImage decodeImage(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit = Image::defaultPixelLimit);
DecodedImage decodeImageFile(const std::filesystem::path& path, std::uint64_t pixelLimit = Image::defaultPixelLimit);

// The EXIF orientation of a JPEG (APP1) or PNG (eXIf chunk) file, read with bounded offsets; 1
// when there is none or it is not a value from 1 to 8.
int exifOrientation(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace calverin::platform
