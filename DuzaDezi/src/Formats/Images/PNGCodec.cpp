/*
 * Cuts a rectangle out of a PNG held in memory and encodes it as a new PNG in memory. crop puts a
 * Job on the heap and hands it to run, which decodes rows through readBytes, copies the wanted
 * part into `kept` and encodes that through writeBytes into `output`. libpng reaches the Job
 * through its io pointer, so reading and writing share one object. A libpng error jumps back into
 * run, which returns false, and crop then gives nothing. Order matters in run: header, transforms,
 * pixels, then the writer's header, drawing chunks and rows.
 */
#include "PNGCodec.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>

namespace duzadezi::Images::png {

namespace {

constexpr std::uint32_t maxSide = 16384;

// Everything the libpng calls touch lives here, on the heap, so a long jump
// out of libpng leaves no local of the calling frame half-changed.
struct Job {
  const std::vector<std::uint8_t>& input;
  std::size_t at = 0;
  std::vector<std::uint8_t> output;
  std::vector<std::uint8_t> row;
  std::vector<std::uint8_t> kept;
  std::vector<png_bytep> rows;  // of an interlaced picture, read whole into `row`
  png_structp reader = nullptr;
  png_infop readInfo = nullptr;
  png_structp writer = nullptr;
  png_infop writeInfo = nullptr;

  explicit Job(const std::vector<std::uint8_t>& in) : input(in) {}
  ~Job() {
    if (reader) png_destroy_read_struct(&reader, readInfo ? &readInfo : nullptr, nullptr);
    if (writer) png_destroy_write_struct(&writer, writeInfo ? &writeInfo : nullptr);
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
};

// Errors end the crop; nothing is printed.
[[noreturn]] void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignore(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* job = static_cast<Job*>(png_get_io_ptr(png));
  // Short input raises a libpng error instead of a partial read. png_error does not return, so the
  // copy runs only when `length` bytes remain, and `at` never passes the end of the input.
  if (job->input.size() - job->at < length) png_error(png, "truncated");
  std::memcpy(out, job->input.data() + job->at, length);
  job->at += length;
}

void writeBytes(png_structp png, png_bytep in, png_size_t length) {
  auto* job = static_cast<Job*>(png_get_io_ptr(png));
  job->output.insert(job->output.end(), in, in + length);
}

void flush(png_structp) {}

// Copies the chunks that change how samples are drawn.
void carryDrawingChunks(Job& job) {
  png_structp r = job.reader;
  png_infop ri = job.readInfo;
  png_structp w = job.writer;
  png_infop wi = job.writeInfo;
  png_colorp palette = nullptr;
  int paletteSize = 0;
  // Needs png_set_IHDR to have run on the writer, as libpng checks the palette against the colour
  // type. Each getter returns 0 when its chunk is absent, and then nothing is set.
  if (png_get_PLTE(r, ri, &palette, &paletteSize) != 0) png_set_PLTE(w, wi, palette, paletteSize);
  png_bytep alpha = nullptr;
  int alphaCount = 0;
  png_color_16p colour = nullptr;
  if (png_get_tRNS(r, ri, &alpha, &alphaCount, &colour) != 0) png_set_tRNS(w, wi, alpha, alphaCount, colour);
  int intent = 0;
  if (png_get_sRGB(r, ri, &intent) != 0) png_set_sRGB(w, wi, intent);
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileLength = 0;
  if (png_get_iCCP(r, ri, &name, &compression, &profile, &profileLength) != 0)
    png_set_iCCP(w, wi, name, compression, profile, profileLength);
  png_fixed_point gamma = 0;
  if (png_get_gAMA_fixed(r, ri, &gamma) != 0) png_set_gAMA_fixed(w, wi, gamma);
  png_fixed_point wx, wy, rx, ry, gx, gy, bx, by;
  if (png_get_cHRM_fixed(r, ri, &wx, &wy, &rx, &ry, &gx, &gy, &bx, &by) != 0)
    png_set_cHRM_fixed(w, wi, wx, wy, rx, ry, gx, gy, bx, by);
}

// Returns false on any libpng error. Only `job` is touched after setjmp.
bool run(Job& job, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  job.reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore);
  if (!job.reader) return false;
  job.readInfo = png_create_info_struct(job.reader);
  job.writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore);
  if (!job.readInfo || !job.writer) return false;
  job.writeInfo = png_create_info_struct(job.writer);
  if (!job.writeInfo) return false;
  // Each struct has its own jump buffer, so both need a setjmp. The jumps are valid only while run
  // is on the stack.
  if (setjmp(png_jmpbuf(job.reader)) != 0) return false;
  if (setjmp(png_jmpbuf(job.writer)) != 0) return false;

  png_set_user_limits(job.reader, maxSide, maxSide);
  png_set_chunk_malloc_max(job.reader, std::size_t{16} << 20);
  png_set_read_fn(job.reader, &job, readBytes);
  png_read_info(job.reader, job.readInfo);
  const png_uint_32 width = png_get_image_width(job.reader, job.readInfo);
  const png_uint_32 height = png_get_image_height(job.reader, job.readInfo);
  // Taken before png_read_update_info, which changes the info to describe unpacked 8-bit samples;
  // the new header needs the stored depth.
  const int depth = png_get_bit_depth(job.reader, job.readInfo);
  const int colourType = png_get_color_type(job.reader, job.readInfo);
  const bool interlaced = png_get_interlace_type(job.reader, job.readInfo) != PNG_INTERLACE_NONE;
  // Subtracting avoids wraparound: with width 100, x 90 and w 20, 20 > 10 refuses, while x + w
  // could overflow for huge values. x < width is settled first, so width - x cannot wrap.
  if (x >= width || y >= height || w == 0 || h == 0 || w > width - x || h > height - y) return false;
  // Samples below 8 bits are read one to a byte, as they stand (palette
  // indices and grey levels unchanged), and packed again when written; an
  // interlaced picture is read whole and written without interlacing. Both
  // keep every kept pixel exactly.
  if (depth < 8) png_set_packing(job.reader);
  if (interlaced) png_set_interlace_handling(job.reader);
  png_read_update_info(job.reader, job.readInfo);
  const std::size_t rowBytes = png_get_rowbytes(job.reader, job.readInfo);
  // Whole bytes per pixel: 1 for a 2-bit palette after unpacking, 3 for 8-bit RGB, 8 for 16-bit
  // RGBA.
  const std::size_t bytesPerPixel = rowBytes / width;
  if (bytesPerPixel == 0 || bytesPerPixel * width != rowBytes) return false;
  const std::size_t keptRow = std::size_t{w} * bytesPerPixel;

  job.kept.resize(keptRow * h);
  if (interlaced) {
    // Every pass writes into the rows it has read before: the whole picture is held.
    job.row.resize(rowBytes * height);
    job.rows.resize(height);
    for (png_uint_32 i = 0; i < height; ++i) job.rows[i] = job.row.data() + std::size_t{i} * rowBytes;
    png_read_image(job.reader, job.rows.data());
    for (png_uint_32 i = 0; i < h; ++i)
      std::memcpy(job.kept.data() + i * keptRow, job.rows[y + i] + x * bytesPerPixel, keptRow);
  } else {
    job.row.resize(rowBytes);
    // Rows come strictly from the top, so those above y are decoded and dropped, and those below
    // the rectangle are not read. With y 10 and h 5, rows 0 to 14 are read and row 10 becomes kept
    // row 0.
    for (png_uint_32 i = 0; i < y + h; ++i) {
      png_read_row(job.reader, job.row.data(), nullptr);
      if (i >= y) std::memcpy(job.kept.data() + (i - y) * keptRow, job.row.data() + x * bytesPerPixel, keptRow);
    }
  }

  png_set_write_fn(job.writer, &job, writeBytes, flush);
  png_set_IHDR(job.writer, job.writeInfo, w, h, depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  carryDrawingChunks(job);
  png_set_filter(job.writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(job.writer, 9);
  png_write_info(job.writer, job.writeInfo);
  // Must follow png_write_info: libpng turns packing on only when the writer knows its depth is
  // below 8, and writing the header is what tells it.
  if (depth < 8) png_set_packing(job.writer);
  for (png_uint_32 i = 0; i < h; ++i) png_write_row(job.writer, job.kept.data() + i * keptRow);
  png_write_end(job.writer, nullptr);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> crop(const std::vector<std::uint8_t>& data, std::uint32_t x, std::uint32_t y,
                                              std::uint32_t w, std::uint32_t h) {
  auto job = std::make_unique<Job>(data);
  if (!run(*job, x, y, w, h)) return std::nullopt;
  return std::move(job->output);
}

}  // namespace duzadezi::Images::png
