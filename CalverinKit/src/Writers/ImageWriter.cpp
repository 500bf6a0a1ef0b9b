/*
 * Turns page rasters into a PNG or a multi-page TIFF held in memory, and reads such bytes back to
 * count, describe and check the images in them. Encoding takes one page at a time from a provider,
 * picks the narrowest colour that keeps its pixels, repacks the rows and hands them to libpng or
 * libtiff. libtiff works on a byte vector, or on a read-only span when reading, through a set of
 * callbacks over one small struct; PNG chunks are walked by hand. Encoding reports its own
 * failures by throwing ImageWriterError, while the reading side returns zero, an empty list or a
 * listed problem.
 */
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

// The fewest channels that hold every pixel of a raster exactly.
ImageColour colourOf(const platform::Image& image) {
  // Starts from bilevel and only ever widens. One pixel of (10, 10, 10) makes the page grey, one
  // of (10, 10, 11) makes it rgb at once. The fourth byte of a pixel is not looked at.
  const auto w = static_cast<std::size_t>(image.width());
  bool bilevel = true;
  for (int y = 0; y < image.height(); ++y) {
    const std::uint8_t* row = image.row(y);
    if (image.format() == platform::Image::Format::gray8) {
      // A gray8 raster can't turn out coloured, so the first grey between black and white ends the
      // scan, and the rows after it are passed over.
      for (std::size_t x = 0; x < w && bilevel; ++x) bilevel = row[x] == 0 || row[x] == 255;
    } else {
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t* p = row + x * 4;
        if (p[0] != p[1] || p[1] != p[2]) return ImageColour::rgb;
        // Here the scan must go on after a mid-grey, since a coloured pixel may still follow.
        bilevel = bilevel && (p[0] == 0 || p[0] == 255);
      }
    }
  }
  return bilevel ? ImageColour::bilevel : ImageColour::grey;
}

// Rows of a raster in the given colour, top row first: RGB triples, grey bytes, or bits packed
// from the most significant, 1 for black, each row padded to whole bytes.
Bytes rowsOf(const platform::Image& image, ImageColour colour, std::size_t& stride) {
  const auto w = static_cast<std::size_t>(image.width());
  const bool grey = image.format() == platform::Image::Format::gray8;
  // For a width of 10 this gives 30 bytes for rgb, 10 for grey and (10 + 7) / 8 = 2 for bilevel.
  // The caller needs the stride to find each row.
  stride = colour == ImageColour::rgb ? w * 3 : colour == ImageColour::grey ? w : (w + 7) / 8;
  // The zero fill matters for bilevel: only black bits are set below, so white pixels and the
  // padding rely on it.
  Bytes out(stride * static_cast<std::size_t>(image.height()), 0);
  for (int y = 0; y < image.height(); ++y) {
    const std::uint8_t* row = image.row(y);
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * stride;
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* p = grey ? row + x : row + x * 4;
      switch (colour) {
        case ImageColour::rgb:
          dst[x * 3] = p[0];
          // In a gray8 row p[1] and p[2] are the next pixels, not channels, so the one grey byte
          // fills all three.
          dst[x * 3 + 1] = grey ? p[0] : p[1];
          dst[x * 3 + 2] = grey ? p[0] : p[2];
          break;
        case ImageColour::grey:
          dst[x] = p[0];
          break;
        case ImageColour::bilevel:
          // Pixel 10 lands in byte 1 as 0x80 >> 2 = 0x20.
          if (p[0] == 0) dst[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
          break;
      }
    }
  }
  return out;
}

// libpng hands over the encoded file in pieces, which are appended in order to the vector given as
// its io pointer.
void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// There is nothing to flush, but a null flush function would make libpng use its own, which takes
// the io pointer for a FILE.
void pngFlush(png_structp) {}

Bytes encodePNG(const platform::Image& image, double dpi) {
  if (image.empty()) throw ImageWriterError(ImageWriterError::Kind::encodingFailed);
  const ImageColour colour = colourOf(image);
  std::size_t stride = 0;
  // The rows must live until the image is written, as png_write_row gets pointers into them.
  // Inverting whole bytes for bilevel also sets the padding bits, which lie beyond the width and
  // are no pixels.
  Bytes rows = rowsOf(image, colour, stride);
  // A PNG's grey bit is 1 for white.
  if (colour == ImageColour::bilevel)
    for (auto& byte : rows) byte = static_cast<std::uint8_t>(~byte);
  Bytes out;
  // With no error handlers given, libpng's own is used, and that one jumps to the setjmp point
  // below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    throw ImageWriterError(ImageWriterError::Kind::encodingFailed);
  }
  // An error in a later libpng call returns here, so the structs are freed and the failure becomes
  // an exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw ImageWriterError(ImageWriterError::Kind::encodingFailed);
  }
  png_set_write_fn(png, &out, pngWrite, pngFlush);
  // IHDR, the resolution (pHYs), IDAT and IEND only: no gamma, colour profile, time or text.
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()),
               colour == ImageColour::bilevel ? 1 : 8,
               colour == ImageColour::rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (dpi > 0) {
    // pHYs counts pixels per metre as a whole number: 300 dpi is 11811.02, rounded to 11811. A dpi
    // of zero or less leaves the chunk out.
    const auto perMetre = static_cast<png_uint_32>(dpi / 0.0254 + 0.5);
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  }
  // The header chunks must be complete before the first row, and png_write_end must follow the
  // last.
  png_write_info(png, info);
  for (int y = 0; y < image.height(); ++y) png_write_row(png, rows.data() + static_cast<std::size_t>(y) * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// libtiff over a growable (or read-only) memory buffer.
struct MemoryFile {
  // Set when writing, and then it is the whole file for reads too; when null, the span is the
  // file. Neither is owned here, so both must outlive the TIFF handle.
  Bytes* out = nullptr;
  std::span<const std::uint8_t> in;
  toff_t position = 0;
  std::size_t size() const { return out ? out->size() : in.size(); }
};

// Reads as much as is left: 10 bytes asked for at position 95 of 100 give 5. At or past the end
// the answer is 0.
tmsize_t memRead(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  const std::uint8_t* data = file->out ? file->out->data() : file->in.data();
  if (file->position >= file->size()) return 0;
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(size), file->size() - file->position);
  std::memcpy(buffer, data + file->position, n);
  file->position += n;
  return static_cast<tmsize_t>(n);
}
// A write to a read-only file reports 0 bytes, which libtiff takes as a failure. Otherwise the
// vector grows just as far as needed: 4 bytes at position 8 of a 10-byte file make it 12 long, and
// the bytes already there are overwritten.
tmsize_t memWrite(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (!file->out) return 0;
  const auto end = file->position + static_cast<std::size_t>(size);
  if (end > file->out->size()) file->out->resize(end);
  std::memcpy(file->out->data() + file->position, buffer, static_cast<std::size_t>(size));
  file->position = end;
  return size;
}
// toff_t is unsigned, so a negative offset works by wrapping around: 8 back from the end of 100
// bytes gives 92. A position past the end is allowed; the next write's resize fills the gap with
// zeros.
toff_t memSeek(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  toff_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size() : 0;
  file->position = base + offset;
  return file->position;
}
// The bytes belong to the caller, so closing has nothing to release.
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size(); }
// Zero means that the file can't be mapped, so libtiff reads through memRead instead.
int memMap(thandle_t, void**, toff_t*) { return 0; }
void memUnmap(thandle_t, void*, toff_t) {}

// Silences libtiff for a scope and then puts the former handlers back. The handlers are
// process-wide, not tied to one file. Declare it before the TIFF handle's closer, so that closing
// is still quiet.
struct QuietTIFF {
  TIFFErrorHandler error = TIFFSetErrorHandler(nullptr);
  TIFFErrorHandler warning = TIFFSetWarningHandler(nullptr);
  ~QuietTIFF() {
    TIFFSetErrorHandler(error);
    TIFFSetWarningHandler(warning);
  }
};

}  // namespace

// These names must stay the ones imageOutputFormatFromRaw accepts.
std::string_view rawValue(ImageOutputFormat format) noexcept {
  return format == ImageOutputFormat::png ? "png" : "tiff";
}

// The match is exact and case-sensitive: "PNG" gives nothing.
std::optional<ImageOutputFormat> imageOutputFormatFromRaw(std::string_view raw) noexcept {
  if (raw == "png") return ImageOutputFormat::png;
  if (raw == "tiff") return ImageOutputFormat::tiff;
  return std::nullopt;
}

// The text depends on the kind alone; the format is only kept beside it.
ImageWriterError::ImageWriterError(Kind kind, ImageOutputFormat format)
    : std::runtime_error(kind == Kind::noPages                    ? "There are no pages to write."
                         : kind == Kind::multiplePagesUnsupported ? "This image format holds one page only."
                                                                  : "The image could not be written."),
      kind_(kind),
      format_(format) {}

std::string_view rawValue(ImageColour colour) noexcept {
  switch (colour) {
    case ImageColour::bilevel:
      return "bilevel";
    case ImageColour::grey:
      return "grey";
    case ImageColour::rgb:
      break;
  }
  return "rgb";
}

// Without a resolution provider the dpi counts as 0, and no resolution is written.
std::vector<std::uint8_t> ImageWriter::encode(int pageCount, ImageOutputFormat format, const PageProvider& page) {
  return encode(pageCount, format, page, nullptr);
}

std::vector<std::uint8_t> ImageWriter::encode(int pageCount, ImageOutputFormat format, const PageProvider& page,
                                              const ResolutionProvider& dpiOf) {
  // Both refusals come before the provider is called, so no page is made in vain.
  if (pageCount < 1) throw ImageWriterError(ImageWriterError::Kind::noPages, format);
  if (pageCount > 1 && format == ImageOutputFormat::png)
    throw ImageWriterError(ImageWriterError::Kind::multiplePagesUnsupported, ImageOutputFormat::png);
  const auto dpiAt = [&](int index) { return dpiOf ? dpiOf(index) : 0.0; };
  if (format == ImageOutputFormat::png) return encodePNG(page(0), dpiAt(0));

  // The order of these locals matters: closing the TIFF may still write through file into out, so
  // the closer is declared after them and destroyed before them.
  QuietTIFF quiet;
  Bytes out;
  MemoryFile file{&out, {}, 0};
  TIFF* tiff = TIFFClientOpen("memory", "w", &file, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
  if (!tiff) throw ImageWriterError(ImageWriterError::Kind::encodingFailed, format);
  // Closes the handle when a page, a scanline or a directory throws.
  struct Closer {
    TIFF* t;
    ~Closer() { TIFFClose(t); }
  } closer{tiff};
  for (int index = 0; index < pageCount; ++index) {
    ImageColour colour = ImageColour::rgb;
    std::size_t stride = 0;
    // The raster lives only inside this lambda. It is released before its rows are compressed, so
    // that a long document doesn't hold raster and rows together longer than needed.
    const Bytes rows = [&] {
      const platform::Image image = page(index);  // a provider's error passes on; the partial output is dropped
      if (image.empty()) throw ImageWriterError(ImageWriterError::Kind::encodingFailed, format);
      TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width()));
      TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height()));
      colour = colourOf(image);
      return rowsOf(image, colour, stride);
    }();
    // The raster is gone by now, so its height is read back from the field set above.
    std::uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (colour == ImageColour::bilevel) {
      // As a fax keeps a page of black and white: one bit a pixel, G4.
      TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
      // Zero is white here, which fits the bits of rowsOf, where 1 is black, so no inversion is
      // needed as for PNG.
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
      TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
      // The whole page is one strip. Each G4 strip starts afresh from a white line, so more strips
      // would only cost bytes.
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    } else {
      TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, colour == ImageColour::rgb ? 3 : 1);
      TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, colour == ImageColour::rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
      // Lossless deflate with horizontal differencing: the pixels read back are the pixels
      // written, and a page of text takes a fraction of its raw size.
      TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
      // The predictor belongs to the deflate codec, so libtiff knows this field only after the
      // compression is set.
      TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
      // The default strip size is worked out from the bytes in a row, so width, samples and bits
      // must be set before.
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    }
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (const double dpi = dpiAt(index); dpi > 0) {
      TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
      TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
      TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
    }
    if (pageCount > 1) {
      TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      // The index counts from 0, next to the total. Both fields hold 16 bits, so higher values
      // stop at 65535 instead of wrapping.
      TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(std::min(index, 65535)),
                   static_cast<std::uint16_t>(std::min(pageCount, 65535)));
    }
    // Rows go in from the top in order, as the compressed strips can't be written out of turn.
    for (std::uint32_t y = 0; y < height; ++y)
      if (TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(rows.data() + y * stride), y, 0) < 0)
        throw ImageWriterError(ImageWriterError::Kind::encodingFailed, format);
    // Ends this page's directory. The next page starts with an empty one, which is why every field
    // is set anew in each round.
    if (!TIFFWriteDirectory(tiff)) throw ImageWriterError(ImageWriterError::Kind::encodingFailed, format);
  }
  closer.t = nullptr;
  // Closed before out is returned, so that whatever libtiff still has to write reaches it.
  TIFFClose(tiff);
  return out;
}

std::vector<std::uint8_t> ImageWriter::encode(const std::vector<platform::Image>& pages, ImageOutputFormat format) {
  // The cap of 2 to the power of 30 keeps the size within an int.
  return encode(static_cast<int>(std::min<std::size_t>(pages.size(), 1u << 30)), format,
                [&pages](int index) { return pages[static_cast<std::size_t>(index)]; });
}

// For a PNG only the signature is compared, with at least one byte after it; the chunks are not
// read. For a TIFF the directories are counted, and bytes libtiff can't open give 0.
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

// Reports what the file itself says of each image, without decoding pixels. Bytes that can't be
// opened give an empty list.
std::vector<WrittenImage> ImageWriter::describe(std::span<const std::uint8_t> bytes,
                                                ImageOutputFormat format) noexcept {
  std::vector<WrittenImage> images;
  try {
    if (format == ImageOutputFormat::png) {
      // Read from the chunks themselves: IHDR first, then a pHYs in metres if any.
      static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
      // The 33 bytes are the signature's 8 and an IHDR chunk of 25: length 4, type 4, data 13 and
      // checksum 4.
      if (bytes.size() < 33 || std::memcmp(bytes.data(), signature, 8) != 0) return images;
      // PNG numbers have the highest byte first: 00 00 01 2C is 300. The caller must know that
      // four bytes are there.
      const auto be32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
               static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
      };
      WrittenImage image;
      image.compression = "png";
      for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = be32(at);
        // The loop condition makes sure of the 12 bytes around the data, so this subtraction can't
        // wrap, whereas adding a huge length to the position could.
        if (length > bytes.size() - at - 12) break;
        const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        const std::size_t data = at + 8;
        if (type == "IHDR" && length >= 13) {
          image.width = static_cast<int>(be32(data));
          image.height = static_cast<int>(be32(data + 4));
          const int depth = bytes[data + 8], colourType = bytes[data + 9];
          // Colour type 0 is grey; every other type is reported as rgb.
          image.colour = colourType == 0 ? (depth == 1 ? ImageColour::bilevel : ImageColour::grey) : ImageColour::rgb;
        } else if (type == "pHYs" && length >= 9 && bytes[data + 8] == 1) {
          // The unit byte 1 means metres. The rounding done in writing stays visible: 11811 gives
          // 299.9994, not 300.
          image.dpi = be32(data) * 0.0254;
        } else if (type == "IEND") {
          break;
        }
        // Steps over the data and its checksum: an IHDR at 8 has its data at 16, and the next
        // chunk is at 16 + 13 + 4 = 33.
        at = data + length + 4;
      }
      images.push_back(image);
      return images;
    }
    QuietTIFF quiet;
    MemoryFile file{nullptr, bytes, 0};
    TIFF* tiff = TIFFClientOpen("memory", "r", &file, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
    if (!tiff) return images;
    do {
      WrittenImage image;
      std::uint32_t width = 0, height = 0;
      std::uint16_t samples = 1, bits = 1, compression = COMPRESSION_NONE, unit = RESUNIT_INCH;
      float x = 0;
      TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
      TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
      TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
      TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
      TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
      image.width = static_cast<int>(width);
      image.height = static_cast<int>(height);
      // Three or more samples count as rgb; below that the depth tells bilevel from grey.
      image.colour = samples >= 3 ? ImageColour::rgb : bits == 1 ? ImageColour::bilevel : ImageColour::grey;
      image.compression = compression == COMPRESSION_CCITTFAX4       ? "g4"
                          : compression == COMPRESSION_ADOBE_DEFLATE ? "deflate"
                                                                     : std::to_string(compression);
      if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) == 1 && x > 0) {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (unit == RESUNIT_INCH) image.dpi = x;
        // Resolution per centimetre becomes dpi: 100 gives 254. With any other unit the dpi is
        // left as it was.
        if (unit == RESUNIT_CENTIMETER) image.dpi = x * 2.54;
      }
      // Opening has already read the first directory, so the loop reads the next one only after
      // storing an image.
      images.push_back(image);
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
  } catch (...) {
    // A failure midway drops the images found so far rather than passing off a part as the whole.
    images.clear();
  }
  return images;
}

// Passes only if the count is as expected and no image has a metadata kind to report. Kinds
// without a flag of their own still go into the problem list.
ImageCheckResult ImageWriter::check(std::span<const std::uint8_t> bytes, ImageOutputFormat format,
                                    int expectedPages) noexcept {
  ImageCheckResult result;
  result.container.format = format == ImageOutputFormat::tiff ? "tiff" : "png";
  std::vector<std::string> problems;
  try {
    // A wrong count is noted, and the images that are there are still looked at.
    const int count = imageCount(bytes, format);
    if (count != expectedPages)
      problems.push_back(std::to_string(count) + " images, expected " + std::to_string(expectedPages));
    for (int i = 0; i < count; ++i) {
      for (const auto& kind : imageMetadataKinds(bytes, i)) {
        if (kind == "gps") result.gpsPresent = true;
        if (kind == "exif") result.exifPresent = true;
        if (kind == "iptc") result.iptcPresent = true;
        if (kind == "xmp") result.xmpPresent = true;
        // A lone image gives just the kind, as "gps"; with several the index from 0 is added, as
        // "gps on image 2".
        problems.push_back(count == 1 ? kind : kind + " on image " + std::to_string(i));
      }
    }
  } catch (...) {
    // An exception counts as a problem, so bytes that can't be examined don't pass.
    problems.push_back("image unreadable");
  }
  std::sort(problems.begin(), problems.end());
  // Must be read before the list is moved away on the next line.
  result.container.allowlistPassed = problems.empty();
  result.container.unexpected = std::move(problems);
  return result;
}

}  // namespace calverin::kit
