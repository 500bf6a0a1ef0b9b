#include "calverin/kit/Writers/ImageWriter.h"

#include "calverin/kit/Intake/ImageMetadata.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <set>

namespace calverin::kit {

namespace {

using Bytes = std::vector<std::uint8_t>;

// RGB rows of a raster, top row first.
Bytes rgbRows(const platform::Image& image) {
  const auto w = static_cast<std::size_t>(image.width());
  Bytes out(w * static_cast<std::size_t>(image.height()) * 3);
  std::uint8_t* dst = out.data();
  for (int y = 0; y < image.height(); ++y) {
    const std::uint8_t* row = image.row(y);
    if (image.format() == platform::Image::Format::gray8)
      for (std::size_t x = 0; x < w; ++x, dst += 3) dst[0] = dst[1] = dst[2] = row[x];
    else
      for (std::size_t x = 0; x < w; ++x, dst += 3) std::memcpy(dst, row + x * 4, 3);
  }
  return out;
}

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void pngFlush(png_structp) {}

Bytes encodePNG(const platform::Image& image) {
  if (image.empty()) throw ImageWriterError(ImageWriterError::Kind::encodingFailed);
  const Bytes rgb = rgbRows(image);
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    throw ImageWriterError(ImageWriterError::Kind::encodingFailed);
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw ImageWriterError(ImageWriterError::Kind::encodingFailed);
  }
  png_set_write_fn(png, &out, pngWrite, pngFlush);
  // Only IHDR, IDAT and IEND: no gamma, colour profile, resolution, time or text chunks.
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(image.width()) * 3;
  for (int y = 0; y < image.height(); ++y)
    png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<std::size_t>(y) * stride));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// libtiff over a growable (or read-only) memory buffer.
struct MemoryFile {
  Bytes* out = nullptr;
  std::span<const std::uint8_t> in;
  toff_t position = 0;
  std::size_t size() const { return out ? out->size() : in.size(); }
};

tmsize_t memRead(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  const std::uint8_t* data = file->out ? file->out->data() : file->in.data();
  if (file->position >= file->size()) return 0;
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(size), file->size() - file->position);
  std::memcpy(buffer, data + file->position, n);
  file->position += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t memWrite(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (!file->out) return 0;
  const auto end = file->position + static_cast<std::size_t>(size);
  if (end > file->out->size()) file->out->resize(end);
  std::memcpy(file->out->data() + file->position, buffer, static_cast<std::size_t>(size));
  file->position = end;
  return size;
}
toff_t memSeek(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  toff_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size() : 0;
  file->position = base + offset;
  return file->position;
}
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size(); }
int memMap(thandle_t, void**, toff_t*) { return 0; }
void memUnmap(thandle_t, void*, toff_t) {}

struct QuietTIFF {
  TIFFErrorHandler error = TIFFSetErrorHandler(nullptr);
  TIFFErrorHandler warning = TIFFSetWarningHandler(nullptr);
  ~QuietTIFF() {
    TIFFSetErrorHandler(error);
    TIFFSetWarningHandler(warning);
  }
};

}  // namespace

std::string_view rawValue(ImageOutputFormat format) noexcept {
  return format == ImageOutputFormat::png ? "png" : "tiff";
}

std::optional<ImageOutputFormat> imageOutputFormatFromRaw(std::string_view raw) noexcept {
  if (raw == "png") return ImageOutputFormat::png;
  if (raw == "tiff") return ImageOutputFormat::tiff;
  return std::nullopt;
}

ImageWriterError::ImageWriterError(Kind kind, ImageOutputFormat format)
    : std::runtime_error(kind == Kind::noPages                    ? "There are no pages to write."
                         : kind == Kind::multiplePagesUnsupported ? "This image format holds one page only."
                                                                  : "The image could not be written."),
      kind_(kind),
      format_(format) {}

std::vector<std::uint8_t> ImageWriter::encode(int pageCount, ImageOutputFormat format, const PageProvider& page) {
  if (pageCount < 1) throw ImageWriterError(ImageWriterError::Kind::noPages, format);
  if (pageCount > 1 && format == ImageOutputFormat::png)
    throw ImageWriterError(ImageWriterError::Kind::multiplePagesUnsupported, ImageOutputFormat::png);
  if (format == ImageOutputFormat::png) return encodePNG(page(0));

  QuietTIFF quiet;
  Bytes out;
  MemoryFile file{&out, {}, 0};
  TIFF* tiff = TIFFClientOpen("memory", "w", &file, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
  if (!tiff) throw ImageWriterError(ImageWriterError::Kind::encodingFailed, format);
  struct Closer {
    TIFF* t;
    ~Closer() { TIFFClose(t); }
  } closer{tiff};
  for (int index = 0; index < pageCount; ++index) {
    const Bytes rgb = [&] {
      const platform::Image image = page(index);  // a provider's error passes on; the partial output is dropped
      if (image.empty()) throw ImageWriterError(ImageWriterError::Kind::encodingFailed, format);
      TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width()));
      TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height()));
      return rgbRows(image);
    }();
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Lossless deflate with horizontal differencing: the pixels read back are the pixels written,
    // and a page of text takes a fraction of its raw size.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    if (pageCount > 1) {
      TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(std::min(index, 65535)),
                   static_cast<std::uint16_t>(std::min(pageCount, 65535)));
    }
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    for (std::uint32_t y = 0; y < height; ++y)
      if (TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(rgb.data() + y * stride), y, 0) < 0)
        throw ImageWriterError(ImageWriterError::Kind::encodingFailed, format);
    if (!TIFFWriteDirectory(tiff)) throw ImageWriterError(ImageWriterError::Kind::encodingFailed, format);
  }
  closer.t = nullptr;
  TIFFClose(tiff);
  return out;
}

std::vector<std::uint8_t> ImageWriter::encode(const std::vector<platform::Image>& pages, ImageOutputFormat format) {
  return encode(static_cast<int>(std::min<std::size_t>(pages.size(), 1u << 30)), format,
                [&pages](int index) { return pages[static_cast<std::size_t>(index)]; });
}

int ImageWriter::imageCount(std::span<const std::uint8_t> bytes, ImageOutputFormat format) noexcept {
  if (format == ImageOutputFormat::png) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return bytes.size() > 8 && std::memcmp(bytes.data(), signature, 8) == 0 ? 1 : 0;
  }
  QuietTIFF quiet;
  MemoryFile file{nullptr, bytes, 0};
  TIFF* tiff = TIFFClientOpen("memory", "r", &file, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
  if (!tiff) return 0;
  const int count = TIFFNumberOfDirectories(tiff);
  TIFFClose(tiff);
  return count;
}

ImageCheckResult ImageWriter::check(std::span<const std::uint8_t> bytes, ImageOutputFormat format,
                                    int expectedPages) noexcept {
  ImageCheckResult result;
  result.container.format = format == ImageOutputFormat::tiff ? "tiff" : "png";
  std::vector<std::string> problems;
  try {
    const int count = imageCount(bytes, format);
    if (count != expectedPages)
      problems.push_back(std::to_string(count) + " images, expected " + std::to_string(expectedPages));
    for (int i = 0; i < count; ++i) {
      for (const auto& kind : imageMetadataKinds(bytes, i)) {
        if (kind == "gps") result.gpsPresent = true;
        if (kind == "exif") result.exifPresent = true;
        if (kind == "iptc") result.iptcPresent = true;
        if (kind == "xmp") result.xmpPresent = true;
        problems.push_back(count == 1 ? kind : kind + " on image " + std::to_string(i));
      }
    }
  } catch (...) {
    problems.push_back("image unreadable");
  }
  std::sort(problems.begin(), problems.end());
  result.container.allowlistPassed = problems.empty();
  result.container.unexpected = std::move(problems);
  return result;
}

}  // namespace calverin::kit
