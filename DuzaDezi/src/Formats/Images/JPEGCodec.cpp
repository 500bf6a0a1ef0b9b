/*
 * Turns JPEG bytes into rows of samples and back, with libjpeg doing the work behind two public
 * functions. Each public function hands over to a helper that owns the libjpeg struct, and that
 * helper reports success as a plain bool which the caller turns into an optional. A fatal libjpeg
 * error leaves the library by longjmp and lands in the helper's setjmp branch, which destroys the
 * struct and returns false. Decoding checks the header and fixes the output buffer before the
 * first row is read; encoding relies on its caller having checked the raster.
 */
#include "JPEGCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace duzadezi::Images::jpeg {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// jump back to the caller. Only C frames and trivially destructible locals
// lie between the setjmp and the longjmp.
struct ErrorManager {
  // Must stay the first member: libjpeg only knows a jpeg_error_mgr pointer, and casting it back
  // to ErrorManager works because both share one address.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void exitOnError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

// Messages of a picture from outside are never printed.
void silent(j_common_ptr) {}

// A progressive picture can ask for any number of scans, each a full pass
// over the image: past this many it is refused rather than decoded for ever.
constexpr int maxScans = 500;

// Runs as libjpeg's progress callback, so the scan count is looked at while a call into the
// library is still busy. Scan 500 passes and scan 501 jumps out the same way as a fatal error.
void limitScans(j_common_ptr info) {
  if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > maxScans)
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

constexpr std::uint64_t maxSide = 16384;
// 268,435,456 samples. A grey picture of 16,384 by 16,384 just fits; the same size in RGB needs
// three times as much and is refused, although both sides are within maxSide.
constexpr std::uint64_t maxSamples = std::uint64_t{256} << 20;

bool decodeInto(const std::vector<std::uint8_t>& data, Raster& out) {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = exitOnError;
  errors.manager.output_message = silent;
  // Must be set before the first libjpeg call that can fail. As info starts zeroed, destroying it
  // is also defined when creation itself did not get far.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  // Attached after creation, because jpeg_create_decompress clears the struct apart from its error
  // manager and client data.
  jpeg_progress_mgr progress{};
  progress.progress_monitor = limitScans;
  info.progress = &progress;
  // libjpeg reads straight from this memory without copying it, so data has to outlive the
  // decoding.
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // The output space must be chosen between reading the header and starting. Other spaces, such as
  // CMYK, are refused since a Raster only holds one or three components.
  if (info.jpeg_color_space == JCS_GRAYSCALE) {
    info.out_color_space = JCS_GRAYSCALE;
  } else if (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB) {
    info.out_color_space = JCS_RGB;
  } else {
    jpeg_destroy_decompress(&info);
    return false;
  }
  const std::uint64_t components = info.out_color_space == JCS_GRAYSCALE ? 1 : 3;
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > maxSide || info.image_height > maxSide ||
      std::uint64_t{info.image_width} * info.image_height * components > maxSamples) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Sized before decoding starts: nothing below allocates on the C++ side.
  out.width = info.image_width;
  out.height = info.image_height;
  out.components = static_cast<int>(components);
  out.samples.resize(static_cast<std::size_t>(std::uint64_t{out.width} * out.height * components));
  jpeg_start_decompress(&info);
  // The buffer was sized from the header; rows of any other shape would be written past its end or
  // in the wrong place.
  if (info.output_width != out.width || info.output_height != out.height ||
      static_cast<std::uint64_t>(info.output_components) != components) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  const std::size_t stride = static_cast<std::size_t>(out.width) * components;
  // libjpeg advances output_scanline itself, so it doubles as the row index: at width 10 in RGB
  // the stride is 30 and row 2 starts at sample 60.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.samples.data() + static_cast<std::size_t>(info.output_scanline) * stride;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) {
      jpeg_destroy_decompress(&info);
      return false;
    }
  }
  jpeg_finish_decompress(&info);
  // The standard error manager counts warnings even though silent prints none. Read after
  // finishing, so that warnings raised up to the end of the data are included.
  const bool clean = errors.manager.num_warnings == 0;
  jpeg_destroy_decompress(&info);
  return clean;
}

// Leaves the encoded bytes in buffer and their length in size; the caller releases the buffer.
bool encodeInto(const Raster& raster, int quality, unsigned char*& buffer, unsigned long& size) {
  jpeg_compress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = exitOnError;
  errors.manager.output_message = silent;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = raster.width;
  info.image_height = raster.height;
  info.input_components = raster.components;
  info.in_color_space = raster.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Derives its settings from in_color_space, so that field has to be filled in first. Quality
  // comes afterwards, or the defaults would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // No JFIF density or other marker beyond what drawing needs.
  info.write_JFIF_header = TRUE;
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.components);
  while (info.next_scanline < info.image_height) {
    // The cast is only there because libjpeg's row type is not const; compression reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(raster.samples.data() + static_cast<std::size_t>(info.next_scanline) * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::optional<Raster> decode(const std::vector<std::uint8_t>& data) {
  Raster raster;
  if (!decodeInto(data, raster)) return std::nullopt;
  return raster;
}

std::optional<std::vector<std::uint8_t>> encode(const Raster& raster, int quality) {
  // The sample count must match exactly, since encodeInto walks the rows by stride without any
  // bounds check.
  if (raster.width == 0 || raster.height == 0 || (raster.components != 1 && raster.components != 3) ||
      raster.samples.size() != std::size_t(raster.width) * raster.height * std::size_t(raster.components))
    return std::nullopt;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool done = encodeInto(raster, quality, buffer, size);
  std::optional<std::vector<std::uint8_t>> out;
  if (done && buffer != nullptr) out.emplace(buffer, buffer + size);
  // The memory destination allocates with malloc, hence free and not delete; the bytes were copied
  // into out just before.
  std::free(buffer);
  return out;
}

}  // namespace duzadezi::Images::jpeg
