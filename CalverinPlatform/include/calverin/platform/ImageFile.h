#pragma once
// Image files (PNG, JPEG, TIFF, HEIC) read from memory: type, image count and resolution from the
// headers, and decoding of one image with its size checked against a pixel cap before a single
// pixel is decoded (decompression bombs fail on the header).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <calverin/platform/Image.h>

namespace calverin::platform::ImageFile {

struct Info {
  // "public.png", "public.jpeg", "public.tiff" or "public.heic".
  std::string typeIdentifier;
  std::int64_t imageCount = 0;
  // Horizontal resolution of the first image in dots per inch, when the file states one.
  std::optional<double> dpi;
};

// The type the file's signature names ("public.png", …), whether or not the rest can be read.
std::optional<std::string> typeOf(std::span<const std::uint8_t> bytes);

// Nothing when the bytes are none of the supported image types or their header is damaged.
std::optional<Info> probe(std::span<const std::uint8_t> bytes);

struct Dimensions {
  std::int64_t width = 0;
  std::int64_t height = 0;
};
// Header dimensions of image `index`; nothing when there is no such image.
std::optional<Dimensions> dimensions(std::span<const std::uint8_t> bytes, std::int64_t index);

// A metadata block stored beside the pictures of a HEIC image: `type` "Exif" (the block starts
// with the 4-byte offset of its TIFF header) or "mime" with a content type such as
// "application/rdf+xml" (XMP), as the file names them.
struct MetadataBlock {
  std::string type;
  std::string contentType;
  std::vector<std::uint8_t> data;
};
// The metadata blocks of HEIC image `index`; empty for other types, a missing image or damaged
// data. Blocks over 16 MiB are left out.
std::vector<MetadataBlock> heicMetadataBlocks(std::span<const std::uint8_t> bytes, std::int64_t index);

// Decodes image `index` as RGBX. Throws ImageError: tooLarge when the header's width × height
// passes `pixelLimit` (before decoding), invalidData for damaged data or a missing image.
Image decode(std::span<const std::uint8_t> bytes, std::int64_t index, std::uint64_t pixelLimit);

}  // namespace calverin::platform::ImageFile
