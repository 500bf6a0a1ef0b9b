/*
 * Recognises PNG, JPEG, TIFF and HEIC data held in memory and reads its type, image count,
 * resolution, size, metadata blocks or pixels. The public functions start with sniff on the
 * leading bytes, and the kind it returns picks the library that does the rest. Small reader
 * structs own the library handles, free them in their destructors and read straight from the
 * caller's span, which must stay valid for the whole call. The query functions report failure with
 * an empty result, while decode throws ImageError. Decoded pictures leave as rgbx8, four bytes per
 * pixel, with PNG and TIFF transparency already blended onto white.
 */
#include <calverin/platform/ImageFile.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>

namespace calverin::platform::ImageFile {

namespace {

enum class Kind { png, jpeg, tiff, heic, none };

// Looks at the signature and nothing else, so a damaged file still gets its kind and fails later
// in the library. Each test checks the length before it touches the bytes, so empty or very short
// input falls through to none.
Kind sniff(std::span<const std::uint8_t> b) {
  if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return Kind::png;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return Kind::jpeg;
  // Both byte orders are accepted: II is little-endian and MM big-endian, and the number after it
  // is 42 for classic TIFF or 43 for BigTIFF. The bytes 49 49 2A 00 match the first form, 4D 4D 00
  // 2A the second.
  if (b.size() >= 4 && ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
                        (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43)))) {
    return Kind::tiff;
  }
  // A four-byte box size comes first, then "ftyp", then the major brand at offset 8, hence the
  // minimum of 12 bytes. The compatible brands that follow are not looked at, so a file whose
  // major brand is outside the list gives none.
  if (b.size() >= 12 && std::memcmp(b.data() + 4, "ftyp", 4) == 0) {
    static const char* brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};
    for (const char* brand : brands) {
      if (std::memcmp(b.data() + 8, brand, 4) == 0) return Kind::heic;
    }
  }
  return Kind::none;
}

// Being noreturn, it can close a function that must return a value, as at the end of decode.
[[noreturn]] void invalid(const std::string& what) { throw ImageError(ImageError::Kind::invalidData, what); }

// ---- PNG ----

struct PngReader {
  std::span<const std::uint8_t> bytes;
  // Never passes bytes.size(), because the read callback moves it only after checking the request.
  // That callback relies on this when it subtracts.
  std::size_t at = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;

  // Hands its own address to libpng as the read context, so a reader must stay where it was built.
  // The error callback jumps to the buffer stored in png, so each user calls setjmp on png_jmpbuf
  // before its first read.
  explicit PngReader(std::span<const std::uint8_t> b) : bytes(b) {
    png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
        [](png_structp, png_const_charp) {});
    if (!png) invalid("png");
    info = png_create_info_struct(png);
    // A destructor does not run for an object whose constructor throws, so the read struct has to
    // be freed here.
    if (!info) {
      png_destroy_read_struct(&png, nullptr, nullptr);
      invalid("png");
    }
    png_set_read_fn(png, this, [](png_structp p, png_bytep out, png_size_t n) {
      auto* self = static_cast<PngReader*>(png_get_io_ptr(p));
      // Comparing with what is left cannot overflow, as adding n to at could. With 10 bytes and at
      // = 8, a request for 4 exceeds the remaining 2 and becomes a libpng error rather than a
      // short read.
      if (n > self->bytes.size() - self->at) png_error(p, "truncated");
      std::memcpy(out, self->bytes.data() + self->at, n);
      self->at += n;
    });
    // Header values above these are refused by our own cap first; the library's own limits are
    // lifted so that the cap, not the library, decides.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    // The library reads these chunks whole into memory before it checks their bytes: a few bytes
    // claiming a 2 GB text chunk made it allocate 2 GB before the read failed. Nothing here uses
    // them (metadata is judged elsewhere), so they are skipped unread.
    static constexpr png_byte unused[] = "tEXt\0zTXt\0iTXt\0eXIf\0iCCP\0sPLT\0pCAL\0sCAL";
    // The 8 is the number of names in the list, each taking five bytes (four letters and a zero).
    // It must change together with the list.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, unused, 8);
  }
  ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct PngHeader {
  std::int64_t width = 0, height = 0;
  std::optional<double> dpi;
};

// Reads the chunks ahead of the image data and decodes no pixels. A libpng error returns control
// to the setjmp line with a non-zero value, and the caller gets nullopt.
std::optional<PngHeader> pngHeader(std::span<const std::uint8_t> bytes) {
  PngReader r(bytes);
  PngHeader h;
  if (setjmp(png_jmpbuf(r.png))) return std::nullopt;
  png_read_info(r.png, r.info);
  h.width = png_get_image_width(r.png, r.info);
  h.height = png_get_image_height(r.png, r.info);
  png_uint_32 xres = 0, yres = 0;
  int unit = 0;
  // A pHYs chunk may state a mere aspect ratio; its unit is then not the metre and dpi stays
  // empty. Pixels per metre times 0.0254 gives pixels per inch, so 2835 becomes about 72. The
  // horizontal value stands for both directions.
  if (png_get_pHYs(r.png, r.info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER && xres > 0) {
    h.dpi = static_cast<double>(xres) * 0.0254;
  }
  return h;
}

// Locals changed between setjmp and longjmp are indeterminate afterwards, so everything the
// decoder fills lives behind a pointer fixed before setjmp.
struct DecodeState {
  std::unique_ptr<Image> image;
  // Points into the pixels of image, one entry per row from the top, so image must not be replaced
  // while libpng still writes through these.
  std::vector<std::uint8_t*> rows;
};

Image pngDecode(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit) {
  PngReader r(bytes);
  const auto state = std::make_unique<DecodeState>();
  // Must come before the first read, since errors in the calls below jump back to here. The throw
  // then unwinds normally, and r and state release what they hold.
  if (setjmp(png_jmpbuf(r.png))) invalid("damaged PNG data");
  png_read_info(r.png, r.info);
  const auto w = static_cast<std::int64_t>(png_get_image_width(r.png, r.info));
  const auto h = static_cast<std::int64_t>(png_get_image_height(r.png, r.info));
  // Checks the sizes as 64-bit values, ahead of the casts to int and the allocation that depend on
  // them.
  Image::checkSize(w, h, pixelLimit);
  // These transforms bring the PNG variants to one layout: palettes and low-depth grey are
  // expanded to 8 bits, a transparency chunk becomes alpha, 16-bit samples drop to 8 and grey
  // becomes RGB.
  png_set_expand(r.png);
  png_set_strip_16(r.png);
  png_set_gray_to_rgb(r.png);
  // Transparent parts read as white, as when drawn over a white page.
  png_color_16 white{0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  png_set_background(r.png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  // Blending has removed the alpha channel, leaving three bytes per pixel. The filler adds a
  // fourth after blue, so a row fills the four bytes per pixel of rgbx8.
  png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(r.png);
  // The transforms must be requested before this call, which settles the row layout that
  // png_read_image will write.
  png_read_update_info(r.png, r.info);
  state->image = std::make_unique<Image>(static_cast<int>(w), static_cast<int>(h), Image::Format::rgbx8, pixelLimit);
  state->rows.resize(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) state->rows[static_cast<std::size_t>(y)] = state->image->row(y);
  png_read_image(r.png, state->rows.data());
  return std::move(*state->image);
}

// ---- JPEG ----

struct JpegError {
  // Has to stay the first member: the handlers receive a pointer to the manager and cast it back
  // to JpegError to reach jump.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Progressive pictures with absurd numbers of scans cost time out of all proportion to their size.
constexpr int maximumJpegScans = 500;

// The library struct points at error and progress inside the same object, so a reader must not be
// copied or moved once built. Users set error.jump with setjmp before their first read.
struct JpegReader {
  jpeg_decompress_struct cinfo{};
  JpegError error{};
  jpeg_progress_mgr progress{};
  explicit JpegReader(std::span<const std::uint8_t> bytes) {
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
    // Discards the library's messages, which would otherwise go to stderr. Warnings do not pass
    // through error_exit, so data that merely causes warnings still decodes.
    error.manager.output_message = [](j_common_ptr) {};
    progress.progress_monitor = [](j_common_ptr c) {
      auto* d = reinterpret_cast<j_decompress_ptr>(c);
      if (d->is_decompressor && d->input_scan_number > maximumJpegScans) {
        std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
      }
    };
    // The error manager is installed above because this call may already report through it. It
    // also clears the rest of the struct, so progress has to be attached afterwards.
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    // Needs non-empty input. Both users are reached after sniff has matched at least three bytes.
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  }
  ~JpegReader() { jpeg_destroy_decompress(&cinfo); }
};

struct JpegHeader {
  std::int64_t width = 0, height = 0;
  std::optional<double> dpi;
};

std::optional<JpegHeader> jpegHeader(std::span<const std::uint8_t> bytes) {
  JpegReader r(bytes);
  if (setjmp(r.error.jump)) return std::nullopt;
  if (jpeg_read_header(&r.cinfo, TRUE) != JPEG_HEADER_OK) return std::nullopt;
  JpegHeader h{r.cinfo.image_width, r.cinfo.image_height, std::nullopt};
  // Without a JFIF marker the density fields are mere defaults. Unit 1 is dots per inch and unit 2
  // dots per centimetre, so 118 in unit 2 gives 299.72; unit 0 is an aspect ratio and leaves dpi
  // empty.
  if (r.cinfo.saw_JFIF_marker && r.cinfo.X_density > 0) {
    if (r.cinfo.density_unit == 1) h.dpi = r.cinfo.X_density;
    if (r.cinfo.density_unit == 2) h.dpi = r.cinfo.X_density * 2.54;
  }
  return h;
}

Image jpegDecode(std::span<const std::uint8_t> bytes, std::uint64_t pixelLimit) {
  JpegReader r(bytes);
  const auto state = std::make_unique<DecodeState>();
  if (setjmp(r.error.jump)) invalid("damaged JPEG data");
  if (jpeg_read_header(&r.cinfo, TRUE) != JPEG_HEADER_OK) invalid("damaged JPEG data");
  Image::checkSize(r.cinfo.image_width, r.cinfo.image_height, pixelLimit);
  // Must follow jpeg_read_header, which sets a default output format, and precede
  // jpeg_start_decompress, which fixes it. The RGBX layout has four bytes per pixel, so scanlines
  // go straight into the image rows.
  r.cinfo.out_color_space = JCS_EXT_RGBX;
  jpeg_start_decompress(&r.cinfo);
  state->image = std::make_unique<Image>(static_cast<int>(r.cinfo.output_width),
                                         static_cast<int>(r.cinfo.output_height), Image::Format::rgbx8, pixelLimit);
  // The library advances output_scanline itself as it delivers rows, so the loop needs no counter
  // of its own.
  while (r.cinfo.output_scanline < r.cinfo.output_height) {
    JSAMPROW row = state->image->row(static_cast<int>(r.cinfo.output_scanline));
    jpeg_read_scanlines(&r.cinfo, &row, 1);
  }
  jpeg_finish_decompress(&r.cinfo);
  return std::move(*state->image);
}

// ---- TIFF ----

struct TiffMemory {
  std::span<const std::uint8_t> bytes;
  toff_t at = 0;
};

// Copies what is left when the request runs past the end, and returns 0 at or beyond it. With 10
// bytes and at = 8, a request for 4 copies 2; libtiff treats the short count as a failed read.
tsize_t tiffRead(thandle_t h, tdata_t out, tsize_t n) {
  auto* m = static_cast<TiffMemory*>(h);
  if (m->at >= m->bytes.size()) return 0;
  const auto count = std::min<std::size_t>(static_cast<std::size_t>(n), m->bytes.size() - m->at);
  std::memcpy(out, m->bytes.data() + m->at, count);
  m->at += count;
  return static_cast<tsize_t>(count);
}
tsize_t tiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }
// Accepts positions past the end, since tiffRead checks before it copies. The offset is unsigned,
// so a backward step arrives as a huge value and the addition wraps to the right place.
toff_t tiffSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : m->bytes.size();
  m->at = base + off;
  return m->at;
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return static_cast<TiffMemory*>(h)->bytes.size(); }
// Returning 0 declines memory mapping, so libtiff fetches data through tiffRead.
int tiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiffUnmap(thandle_t, tdata_t, toff_t) {}

// The handlers are global to libtiff, so this silences it for the whole process. The static
// initialiser runs once even when several threads arrive together.
void silenceTiff() {
  static const bool once = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)once;
}

struct TiffFile {
  // libtiff keeps a pointer to this member for as long as tiff is open, so a TiffFile must not
  // move.
  TiffMemory memory;
  TIFF* tiff = nullptr;
  explicit TiffFile(std::span<const std::uint8_t> bytes) : memory{bytes, 0} {
    silenceTiff();
    tiff =
        TIFFClientOpen("memory", "rm", &memory, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap, tiffUnmap);
  }
  ~TiffFile() {
    if (tiff) TIFFClose(tiff);
  }
};

// Bounds the walk through a very long chain of directories; a longer file is reported as having
// exactly this many images.
constexpr std::int64_t maximumTiffImages = 100'000;

// Starts from the directory that is already loaded, so the count is at least 1. It leaves the
// handle on a later directory, so tags of the first image must be read beforehand.
std::int64_t tiffCount(TIFF* tiff) {
  std::int64_t count = 0;
  do {
    ++count;
  } while (count < maximumTiffImages && TIFFReadDirectory(tiff));
  return count;
}

// ---- HEIC ----

struct HeifFile {
  heif_context* context = heif_context_alloc();
  std::vector<heif_item_id> ids;
  // Does not throw on unreadable data: context becomes null and ids stays empty, which handle and
  // probe both test. The context goes on reading from bytes without a copy of its own.
  explicit HeifFile(std::span<const std::uint8_t> bytes) {
    if (!context) return;
    if (heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr).code !=
        heif_error_Ok) {
      heif_context_free(context);
      context = nullptr;
      return;
    }
    const int count = heif_context_get_number_of_top_level_images(context);
    ids.resize(static_cast<std::size_t>(std::max(0, count)));
    if (count > 0) heif_context_get_list_of_top_level_image_IDs(context, ids.data(), count);
  }
  ~HeifFile() {
    if (context) heif_context_free(context);
  }
  struct Handle {
    heif_image_handle* handle = nullptr;
    ~Handle() {
      if (handle) heif_image_handle_release(handle);
    }
  };
  // Maps a zero-based index onto libheif's item ID, which need not be consecutive. False covers
  // unreadable data, an index out of range and a refusal by the library.
  bool handle(std::int64_t index, Handle& out) const {
    if (!context || index < 0 || index >= static_cast<std::int64_t>(ids.size())) return false;
    return heif_context_get_image_handle(context, ids[static_cast<std::size_t>(index)], &out.handle).code ==
           heif_error_Ok;
  }
};

// Gives an empty list both when the image cannot be opened and when it has no metadata. Blocks
// that are too large or fail to read are skipped, so positions in the result may differ from those
// in the file.
std::vector<MetadataBlock> heifMetadata(std::span<const std::uint8_t> bytes, std::int64_t index) {
  std::vector<MetadataBlock> out;
  HeifFile file(bytes);
  HeifFile::Handle h;
  if (!file.handle(index, h)) return out;
  const int count = heif_image_handle_get_number_of_metadata_blocks(h.handle, nullptr);
  if (count <= 0) return out;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  const int listed = heif_image_handle_get_list_of_metadata_block_IDs(h.handle, nullptr, ids.data(), count);
  constexpr std::size_t blockLimit = 16 << 20;
  for (int i = 0; i < listed && i < count; ++i) {
    const heif_item_id id = ids[static_cast<std::size_t>(i)];
    const std::size_t size = heif_image_handle_get_metadata_size(h.handle, id);
    // The stated size is tested before the buffer is allocated; the limit is 16 MiB, 16,777,216
    // bytes.
    if (size > blockLimit) continue;
    MetadataBlock block;
    if (const char* type = heif_image_handle_get_metadata_type(h.handle, id)) block.type = type;
    if (const char* content = heif_image_handle_get_metadata_content_type(h.handle, id)) block.contentType = content;
    block.data.resize(size);
    if (size > 0 && heif_image_handle_get_metadata(h.handle, id, block.data.data()).code != heif_error_Ok) continue;
    out.push_back(std::move(block));
  }
  return out;
}

Image heifDecode(std::span<const std::uint8_t> bytes, std::int64_t index, std::uint64_t pixelLimit) {
  HeifFile file(bytes);
  HeifFile::Handle h;
  if (!file.handle(index, h)) invalid("no such image");
  const int w = heif_image_handle_get_width(h.handle), ht = heif_image_handle_get_height(h.handle);
  Image::checkSize(w, ht, pixelLimit);
  heif_image* decoded = nullptr;
  if (heif_decode_image(h.handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code !=
      heif_error_Ok) {
    invalid("damaged HEIC data");
  }
  // Takes ownership at once, so the decoded picture is released on the throw below as well as on
  // return.
  std::unique_ptr<heif_image, void (*)(const heif_image*)> owner(decoded, heif_image_release);
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  if (!plane) invalid("damaged HEIC data");
  Image image(w, ht, Image::Format::rgbx8, pixelLimit);
  for (int y = 0; y < ht; ++y) {
    // Rows are found through stride because libheif may pad them beyond 3 * w bytes. Each pixel
    // then widens from three bytes to four: pixel 2 is read from offset 6 and written to offset 8.
    const std::uint8_t* src = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    std::uint8_t* dst = image.row(y);
    for (int x = 0; x < w; ++x) {
      dst[4 * x] = src[3 * x];
      dst[4 * x + 1] = src[3 * x + 1];
      dst[4 * x + 2] = src[3 * x + 2];
      dst[4 * x + 3] = 255;
    }
  }
  return image;
}

}  // namespace

std::optional<std::string> typeOf(std::span<const std::uint8_t> bytes) {
  switch (sniff(bytes)) {
    case Kind::png:
      return "public.png";
    case Kind::jpeg:
      return "public.jpeg";
    case Kind::tiff:
      return "public.tiff";
    case Kind::heic:
      return "public.heic";
    case Kind::none:
      break;
  }
  return std::nullopt;
}

std::vector<MetadataBlock> heicMetadataBlocks(std::span<const std::uint8_t> bytes, std::int64_t index) {
  if (sniff(bytes) != Kind::heic) return {};
  return heifMetadata(bytes, index);
}

// The resolution and count come from headers, without decoding pixels. PNG and JPEG count as one
// image, and HEIC carries no dpi here.
std::optional<Info> probe(std::span<const std::uint8_t> bytes) {
  switch (sniff(bytes)) {
    case Kind::png: {
      auto h = pngHeader(bytes);
      if (!h) return std::nullopt;
      return Info{"public.png", 1, h->dpi};
    }
    case Kind::jpeg: {
      auto h = jpegHeader(bytes);
      if (!h) return std::nullopt;
      return Info{"public.jpeg", 1, h->dpi};
    }
    case Kind::tiff: {
      TiffFile f(bytes);
      if (!f.tiff) return std::nullopt;
      Info info{"public.tiff", 0, std::nullopt};
      float x = 0;
      std::uint16_t unit = RESUNIT_INCH;
      // A missing unit tag defaults to inches. Any other unit than inch or centimetre leaves dpi
      // empty.
      if (TIFFGetField(f.tiff, TIFFTAG_XRESOLUTION, &x) && x > 0) {
        TIFFGetFieldDefaulted(f.tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (unit == RESUNIT_INCH) info.dpi = x;
        if (unit == RESUNIT_CENTIMETER) info.dpi = x * 2.54;
      }
      // Comes after the resolution, since counting moves the handle off the first directory.
      info.imageCount = tiffCount(f.tiff);
      return info;
    }
    case Kind::heic: {
      HeifFile f(bytes);
      if (!f.context) return std::nullopt;
      return Info{"public.heic", static_cast<std::int64_t>(f.ids.size()), std::nullopt};
    }
    case Kind::none:
      break;
  }
  return std::nullopt;
}

std::optional<Dimensions> dimensions(std::span<const std::uint8_t> bytes, std::int64_t index) {
  switch (sniff(bytes)) {
    case Kind::png:
      if (index != 0) return std::nullopt;
      if (auto h = pngHeader(bytes)) return Dimensions{h->width, h->height};
      return std::nullopt;
    case Kind::jpeg:
      if (index != 0) return std::nullopt;
      if (auto h = jpegHeader(bytes)) return Dimensions{h->width, h->height};
      return std::nullopt;
    case Kind::tiff: {
      TiffFile f(bytes);
      // Where tdir_t has 16 bits, the cast would turn index 65536 into 0 and select the first
      // image, so larger values are refused first.
      if (!f.tiff || index < 0 || index > 0xFFFF || !TIFFSetDirectory(f.tiff, static_cast<tdir_t>(index))) {
        return std::nullopt;
      }
      std::uint32_t w = 0, h = 0;
      TIFFGetField(f.tiff, TIFFTAG_IMAGEWIDTH, &w);
      TIFFGetField(f.tiff, TIFFTAG_IMAGELENGTH, &h);
      return Dimensions{w, h};
    }
    case Kind::heic: {
      HeifFile f(bytes);
      HeifFile::Handle h;
      if (!f.handle(index, h)) return std::nullopt;
      return Dimensions{heif_image_handle_get_width(h.handle), heif_image_handle_get_height(h.handle)};
    }
    case Kind::none:
      break;
  }
  return std::nullopt;
}

// Unlike probe and dimensions, turns a bad index, damaged data and an unknown format into
// exceptions. PNG and JPEG hold one image, so they accept index 0 alone.
Image decode(std::span<const std::uint8_t> bytes, std::int64_t index, std::uint64_t pixelLimit) {
  switch (sniff(bytes)) {
    case Kind::png:
      if (index != 0) invalid("no such image");
      return pngDecode(bytes, pixelLimit);
    case Kind::jpeg:
      if (index != 0) invalid("no such image");
      return jpegDecode(bytes, pixelLimit);
    case Kind::tiff: {
      TiffFile f(bytes);
      if (!f.tiff || index < 0 || index > 0xFFFF || !TIFFSetDirectory(f.tiff, static_cast<tdir_t>(index))) {
        invalid("no such image");
      }
      std::uint32_t w = 0, h = 0;
      TIFFGetField(f.tiff, TIFFTAG_IMAGEWIDTH, &w);
      TIFFGetField(f.tiff, TIFFTAG_IMAGELENGTH, &h);
      Image::checkSize(w, h, pixelLimit);
      Image image(static_cast<int>(w), static_cast<int>(h), Image::Format::rgbx8, pixelLimit);
      std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * h);
      // The top-left orientation makes raster row 0 the top row, matching image.row(0). The final
      // 0 asks libtiff to carry on after read errors; pixels still zero then have alpha 0 and come
      // out white.
      if (!TIFFReadRGBAImageOriented(f.tiff, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) invalid("damaged TIFF data");
      for (std::uint32_t y = 0; y < h; ++y) {
        std::uint8_t* row = image.row(static_cast<int>(y));
        for (std::uint32_t x = 0; x < w; ++x) {
          const std::uint32_t p = raster[static_cast<std::size_t>(y) * w + x];
          const std::uint32_t a = TIFFGetA(p), white = 255 - a;
          // The raster's colours are already multiplied by alpha, so blending onto white just adds
          // 255 - a. Red 64 with alpha 128 gives 64 + 127 = 191; the minimum keeps an inconsistent
          // pixel from wrapping past 255.
          row[4 * x] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, TIFFGetR(p) + white));
          row[4 * x + 1] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, TIFFGetG(p) + white));
          row[4 * x + 2] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, TIFFGetB(p) + white));
          row[4 * x + 3] = 255;
        }
      }
      return image;
    }
    case Kind::heic:
      return heifDecode(bytes, index, pixelLimit);
    case Kind::none:
      break;
  }
  invalid("not an image");
}

}  // namespace calverin::platform::ImageFile
