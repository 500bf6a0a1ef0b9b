/*
 * Decodes PNG and JPEG bytes into RGBA pixels and reads the EXIF orientation stored beside them.
 * decodeImageFile loads a file and hands it to decodeImage, which picks libpng or libjpeg by the
 * leading bytes and then has exifOrientation walk the same bytes for the tag. The orientation is
 * only reported; the pixels stay as stored. Damaged, unrecognised or oversized pictures end in an
 * ImageError, whereas absent or malformed EXIF data merely gives orientation 1. libjpeg's errors
 * travel by longjmp inside jpegDecode and become exceptions in decodeJPEG.
 */
#include <calverin/platform/vision/ImageDecoder.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace calverin::platform {

namespace {

[[noreturn]] void corrupt() {
  throw ImageError(ImageError::Kind::invalidData, "The picture is damaged or not a picture.");
}

std::uint16_t read16(const std::uint8_t* p, bool little) {
  return little ? static_cast<std::uint16_t>(p[0] | p[1] << 8) : static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
std::uint32_t read32(const std::uint8_t* p, bool little) {
  return little
             ? (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24)
             : (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]));
}

// Orientation from TIFF-structured EXIF data: IFD0's tag 0x0112, a SHORT from 1 to 8.
int orientationInTiff(std::span<const std::uint8_t> tiff) {
  if (tiff.size() < 8) return 1;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I')
    little = true;
  else if (tiff[0] == 'M' && tiff[1] == 'M')
    little = false;
  else
    return 1;
  if (read16(tiff.data() + 2, little) != 42) return 1;
  // Kept in 64 bits so that the sums below cannot wrap: 0xFFFFFFFF + 2 would be 1 in 32 bits and
  // pass the size check.
  const std::uint64_t ifd = read32(tiff.data() + 4, little);
  if (ifd + 2 > tiff.size()) return 1;
  const unsigned count = read16(tiff.data() + ifd, little);
  for (unsigned i = 0; i < count; ++i) {
    const std::uint64_t at = ifd + 2 + std::uint64_t{i} * 12;
    if (at + 12 > tiff.size()) return 1;
    const std::uint8_t* e = tiff.data() + at;
    if (read16(e, little) != 0x0112) continue;
    // Type 3 is SHORT, and with a count of 1 the value sits in the entry itself, in the first two
    // of its last four bytes.
    if (read16(e + 2, little) != 3 || read32(e + 4, little) != 1) return 1;
    const int value = read16(e + 8, little);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

bool isPNG(std::span<const std::uint8_t> b) {
  return b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
}
bool isJPEG(std::span<const std::uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

Image decodePNG(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) corrupt();
  // libpng holds its read state in `png` until it is freed, so an exception from the size check
  // has to release it on the way out.
  try {
    Image::checkSize(png.width, png.height, limit);
  } catch (...) {
    png_image_free(&png);
    throw;
  }
  // Set after the header is read, since that step fills in the file's own format; libpng then
  // converts palette, grey and 16-bit pictures to four 8-bit channels.
  png.format = PNG_FORMAT_RGBA;
  Image out(static_cast<int>(png.width), static_cast<int>(png.height), Image::Format::rgba8, limit);
  if (!png_image_finish_read(&png, nullptr, out.row(0), static_cast<png_int_32>(out.stride()), nullptr)) {
    png_image_free(&png);
    corrupt();
  }
  png_image_free(&png);
  return out;
}

// libjpeg hands its callbacks only the address of `manager`, so that must stay the first member
// for the casts back to JpegErrors to work.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool truncated;
};
// libjpeg requires that error_exit does not return; the jump lands at the setjmp in jpegDecode,
// which cleans up and answers corrupt.
[[noreturn]] void jpegExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
void jpegSilent(j_common_ptr) {}
// libjpeg fills a stream cut short with grey and only warns; such a picture is refused.
void jpegWarning(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegErrors*>(info->err)->truncated = true;
}
// A progressive file can hold a great many scans, each costing further work over the picture;
// reaching scan 501 ends the decoding as corrupt.
constexpr int maxScans = 500;
void jpegProgress(j_common_ptr info) {
  if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > maxScans)
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

enum class JpegStep { ok, corrupt, tooLarge, invalidSize };

// Only C frames and trivially destructible locals lie between setjmp and longjmp; the image is
// allocated by the caller once the header is known.
JpegStep jpegDecode(std::span<const std::uint8_t> bytes, std::uint64_t limit, Image* out) {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegExit;
  errors.manager.output_message = jpegSilent;
  errors.manager.emit_message = jpegWarning;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = jpegProgress;
  // Set before jpeg_create_decompress, which can itself fail. The zeroed `info` keeps the destroy
  // call harmless even when nothing was created yet.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return JpegStep::corrupt;
  }
  jpeg_create_decompress(&info);
  // Has to follow the create call, which clears the struct except for err and client_data.
  info.progress = &progress;
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return JpegStep::corrupt;
  }
  if (info.image_width == 0 || info.image_height == 0) {
    jpeg_destroy_decompress(&info);
    return JpegStep::invalidSize;
  }
  if (std::uint64_t{info.image_width} * info.image_height > limit) {
    jpeg_destroy_decompress(&info);
    return JpegStep::tooLarge;
  }
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  if (info.output_width != info.image_width || info.output_height != info.image_height || info.output_components != 4) {
    jpeg_destroy_decompress(&info);
    return JpegStep::corrupt;
  }
  if (out->width() != static_cast<int>(info.output_width) || out->height() != static_cast<int>(info.output_height)) {
    // First call only measures: the caller allocates and calls again.
    jpeg_destroy_decompress(&info);
    return JpegStep::ok;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out->row(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return errors.truncated ? JpegStep::corrupt : JpegStep::ok;
}

// Width and height from the frame header, without decoding.
bool jpegSize(std::span<const std::uint8_t> b, int& width, int& height) {
  size_t i = 2;
  while (i + 4 <= b.size()) {
    if (b[i] != 0xFF) return false;
    const std::uint8_t marker = b[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    // The big-endian length counts its own two bytes but not the marker's, hence the step of 2 +
    // length.
    const size_t length = std::size_t(b[i + 2]) << 8 | b[i + 3];
    if (length < 2 || i + 2 + length > b.size()) return false;
    // C0 to CF are frame headers apart from C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // coding conditioning).
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Seven bytes reach the width's last byte at i + 8. The height comes first: bytes 01 E0 give
      // 480.
      if (length < 7) return false;
      height = b[i + 5] << 8 | b[i + 6];
      width = b[i + 7] << 8 | b[i + 8];
      return true;
    }
    if (marker == 0xDA) return false;
    i += 2 + length;
  }
  return false;
}

Image decodeJPEG(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
  int width = 0, height = 0;
  if (!jpegSize(bytes, width, height)) corrupt();
  Image::checkSize(width, height, limit);
  Image out(width, height, Image::Format::rgba8, limit);
  switch (jpegDecode(bytes, limit, &out)) {
    case JpegStep::ok:
      break;
    case JpegStep::tooLarge:
      throw ImageError(ImageError::Kind::tooLarge, "The image is too large to open.");
    case JpegStep::invalidSize:
      throw ImageError(ImageError::Kind::invalidSize, "The image has no valid size.");
    case JpegStep::corrupt:
      corrupt();
  }
  return out;
}

}  // namespace

int exifOrientation(std::span<const std::uint8_t> b) noexcept {
  if (isJPEG(b)) {
    size_t i = 2;
    while (i + 4 <= b.size() && b[i] == 0xFF) {
      const std::uint8_t marker = b[i + 1];
      if (marker == 0xDA || marker == 0xD9) break;
      const size_t length = std::size_t(b[i + 2]) << 8 | b[i + 3];
      if (length < 2 || i + 2 + length > b.size()) break;
      // The length counts itself (2 bytes) and the Exif prefix (6), so the TIFF block starts at i
      // + 10 and has length - 8 bytes.
      if (marker == 0xE1 && length >= 8 && std::memcmp(b.data() + i + 4, "Exif\0\0", 6) == 0)
        return orientationInTiff(b.subspan(i + 10, length - 8));
      i += 2 + length;
    }
    return 1;
  }
  if (isPNG(b)) {
    size_t i = 8;
    while (i + 12 <= b.size()) {
      const std::uint32_t length = read32(b.data() + i, false);
      // The loop condition keeps this subtraction from going below zero; the 12 covers the chunk's
      // length, type and CRC fields.
      if (length > b.size() - i - 12) break;
      if (std::memcmp(b.data() + i + 4, "eXIf", 4) == 0) return orientationInTiff(b.subspan(i + 8, length));
      if (std::memcmp(b.data() + i + 4, "IDAT", 4) == 0) break;
      i += 12 + length;
    }
  }
  return 1;
}

DecodedImage decodeImage(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit) {
  DecodedImage out;
  if (isPNG(bytes))
    out.image = decodePNG(bytes, pixelLimit);
  else if (isJPEG(bytes))
    out.image = decodeJPEG(bytes, pixelLimit);
  else
    corrupt();
  out.orientation = exifOrientation(bytes);
  return out;
}

DecodedImage decodeImageFile(const std::filesystem::path& path, std::uint64_t pixelLimit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ImageError(ImageError::Kind::invalidData, "The picture could not be opened.");
  // The whole file is held in memory; an empty one matches neither signature and is refused as
  // damaged.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decodeImage(bytes, pixelLimit);
}

}  // namespace calverin::platform
