/*
 * Writes whole PDF files from page rasters: each page is an image, a content stream that draws it
 * and, where words are given, invisible text over it. Pages are encoded as they are added and kept
 * in vectors that run in parallel. Finishing works out the object numbers first, then appends the
 * objects in that order while noting their offsets, and ends with the cross-reference table and
 * trailer. The body stays in memory, or goes out in pieces while it is made if a spool is set.
 * Builders with accessibility set finish through taggedData instead.
 */
#include "calverin/kit/Writers/MinimalPDFWriter.h"

#include "ImageObject.h"
#include "calverin/pdfsyntax/Inflate.h"
#include "calverin/platform/Crypto.h"
#include "calverin/platform/Text.h"

#include <jpeglib.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace calverin::kit {

namespace {

// The second line is a comment with bytes above 0x7F, by which other programs see that the file is
// binary. Object offsets count from the header's first byte, so its size goes into each of them.
constexpr std::string_view kHeader = "%PDF-1.7\n%\xC3\xA2\xC3\xA3\xC3\x8F\xC3\x93\n";
static_assert(kHeader.size() == 19);

// Glyph widths in thousandths of the font size, indexed by character code.
constexpr std::array<std::uint16_t, 256> kHelveticaWidths = {
#include "HelveticaWidths.inc"
};

// The gap from 0x80 to 0x9F is left out because WinAnsi gives those codes to other characters,
// which winAnsiCode looks up in its table.
bool writable(char32_t c) { return c <= 0x7F || (c >= 0xA0 && c <= 0xFF); }

// The WinAnsi code of a character the text layer's font can write: ASCII and Latin-1 as
// themselves, and the 27 characters WinAnsiEncoding places in 0x80 to 0x9F (the euro sign, dashes,
// curly quotes, the bullet, the ellipsis and others), so "25€" or "–" are not lost.
std::optional<unsigned char> winAnsiCode(char32_t c) {
  if (writable(c)) return static_cast<unsigned char>(c);
  static constexpr std::pair<char32_t, unsigned char> table[] = {
      {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86}, {0x2021, 0x87},
      {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91},
      {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98},
      {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
  for (const auto& [unicode, code] : table)
    if (unicode == c) return code;
  return std::nullopt;
}

void append(WriterBytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

std::string str(std::size_t value) { return std::to_string(value); }

// The manager must stay the first member: libjpeg only knows a pointer to it, and jpegErrorExit
// casts that back to the whole struct.
struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg's own error_exit ends the process. This one must not return either, so it jumps back to
// the setjmp in jpegData.
void jpegErrorExit(j_common_ptr info) {
  auto* failure = reinterpret_cast<JpegFailure*>(info->err);
  std::longjmp(failure->jump, 1);
}

// A title as XML character data in the packets below.
std::string xmlText(std::string_view text) {
  // Quotes stay as they are, which suits text between elements but not an attribute value. Bytes
  // of longer UTF-8 characters pass through unchanged.
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

}  // namespace

// Ends before the stream itself, which appendObject adds. The length is that of image.data, so the
// same data must be passed along with this head. Without a filter the entry is left out, and the
// data counts as raw samples.
std::string imageObjectHead(std::size_t objectNumber, const MinimalPDFWriter::EncodedImage& image) {
  return str(objectNumber) + " 0 obj\n<< /Type /XObject /Subtype /Image /Width " + std::to_string(image.width) +
         " /Height " + std::to_string(image.height) + " /ColorSpace /" + image.colorSpace + " /BitsPerComponent " +
         std::to_string(image.bits) + (image.filter ? " /Filter /" + *image.filter : "") + " /Length " +
         str(image.data.size()) + " >>\n";
}

// The smallest rectangle around both. From 0.1 with width 0.2 and from 0.5 with width 0.1, the
// left edge is 0.1 and the width 0.6 - 0.1 = 0.5.
UnitRect UnitRect::united(const UnitRect& other) const noexcept {
  const double x1 = std::min(x, other.x), y1 = std::min(y, other.y);
  const double x2 = std::max(maxX(), other.maxX()), y2 = std::max(maxY(), other.maxY());
  return {x1, y1, x2 - x1, y2 - y1};
}

// These names must stay the ones pdfImageCompressionFromRaw accepts.
std::string_view rawValue(PDFImageCompression compression) noexcept {
  switch (compression) {
    case PDFImageCompression::lossless:
      return "lossless";
    case PDFImageCompression::compact:
      return "compact";
    case PDFImageCompression::bilevel:
      return "bilevel";
  }
  return "lossless";
}

std::optional<PDFImageCompression> pdfImageCompressionFromRaw(std::string_view raw) noexcept {
  if (raw == "lossless") return PDFImageCompression::lossless;
  if (raw == "compact") return PDFImageCompression::compact;
  if (raw == "bilevel") return PDFImageCompression::bilevel;
  return std::nullopt;
}

// Any kind but the first two gets the text about missing pages, so a new kind needs a branch of
// its own.
PDFWriterError::PDFWriterError(Kind kind)
    : std::runtime_error(kind == Kind::rasterUnreadable     ? "The page image could not be read."
                         : kind == Kind::jpegEncodingFailed ? "The page image could not be compressed."
                                                            : "There are no pages to write."),
      kind_(kind) {}

// MARK: - shared operations

WriterBytes MinimalPDFWriter::rgbBytes(const platform::Image& image) {
  // The result has the top row first and no padding between rows, as bilevel and jpegData count on
  // when they work out positions. Source rows are fetched one by one through row().
  if (image.empty()) throw PDFWriterError(PDFWriterError::Kind::rasterUnreadable);
  const auto w = static_cast<std::size_t>(image.width());
  WriterBytes out(w * static_cast<std::size_t>(image.height()) * 3);
  std::uint8_t* dst = out.data();
  for (int y = 0; y < image.height(); ++y) {
    const std::uint8_t* row = image.row(y);
    if (image.format() == platform::Image::Format::gray8) {
      for (std::size_t x = 0; x < w; ++x, dst += 3) dst[0] = dst[1] = dst[2] = row[x];
    } else {
      // Alpha (or the unused fourth byte) is ignored: the raster is drawn as opaque. Byte by byte: a
      // three-byte copy per pixel became a library call per pixel in a sanitized build.
      for (const std::uint8_t *from = row, *end = row + 4 * w; from != end; from += 4, dst += 3) {
        dst[0] = from[0];
        dst[1] = from[1];
        dst[2] = from[2];
      }
    }
  }
  return out;
}

// Gives nothing at the first pixel whose channels differ, such as (12, 12, 13), and throws for an
// empty raster, so the caller can tell colour from failure.
std::optional<WriterBytes> MinimalPDFWriter::greyBytes(const platform::Image& image) {
  if (image.empty()) throw PDFWriterError(PDFWriterError::Kind::rasterUnreadable);
  const auto w = static_cast<std::size_t>(image.width());
  WriterBytes grey(w * static_cast<std::size_t>(image.height()));
  std::uint8_t* dst = grey.data();
  for (int y = 0; y < image.height(); ++y, dst += w) {
    const std::uint8_t* row = image.row(y);
    if (image.format() == platform::Image::Format::gray8) {
      // A gray8 row already is what is wanted and is copied whole.
      std::copy_n(row, w, dst);
      continue;
    }
    for (std::size_t x = 0; x < w; ++x, row += 4) {
      if (row[0] != row[1] || row[0] != row[2]) return std::nullopt;
      dst[x] = row[0];
    }
  }
  return grey;
}

// The same test as greyBytes, on packed RGB triples. One or two bytes left over at the end are
// ignored.
std::optional<WriterBytes> MinimalPDFWriter::neutralGray(const WriterBytes& rgb) {
  WriterBytes grey(rgb.size() / 3);
  for (std::size_t i = 0, p = 0; p + 2 < rgb.size(); ++i, p += 3) {
    if (rgb[p] != rgb[p + 1] || rgb[p] != rgb[p + 2]) return std::nullopt;
    grey[i] = rgb[p];
  }
  return grey;
}

// A set bit is white here, as DeviceGray with one bit takes 0 for black. That is the reverse of
// the packed rows in the image writer, so the two can't be exchanged.
WriterBytes MinimalPDFWriter::bilevel(const WriterBytes& rgb, int width, int height, int threshold) {
  // Each row starts on a new byte: a width of 10 takes 2 bytes, with 6 unused bits left at 0.
  const auto rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
  WriterBytes out(rowBytes * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t p =
          (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
      // The weights add up to 10000, so white stays 255. At a threshold of 128 pure green, at 182,
      // turns white, and pure red, at 54, turns black. The largest sum, 2550000, fits an int.
      const int luminance = (2126 * rgb[p] + 7152 * rgb[p + 1] + 722 * rgb[p + 2]) / 10000;
      if (luminance >= threshold)
        out[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x / 8)] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return out;
}

// The stream has three components even for a grey page, which is why encode calls its colour space
// DeviceRGB.
WriterBytes MinimalPDFWriter::jpegData(const platform::Image& image) {
  const WriterBytes rgb = rgbBytes(image);
  jpeg_compress_struct info{};
  JpegFailure failure{};
  info.err = jpeg_std_error(&failure.manager);
  // Must follow jpeg_std_error, which fills the manager with the library's own handlers.
  failure.manager.error_exit = jpegErrorExit;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Everything libjpeg may jump over is plain data, set up before setjmp.
  if (setjmp(failure.jump) != 0) {
    // Destroying the compressor frees the library's memory but not the output buffer. That comes
    // from malloc and is the caller's to free, here as well as at the end.
    jpeg_destroy_compress(&info);
    std::free(buffer);
    throw PDFWriterError(PDFWriterError::Kind::jpegEncodingFailed);
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width());
  info.image_height = static_cast<JDIMENSION>(image.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Reads in_color_space, so that comes first. It also resets the quality and the two options set
  // below, so those come after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 80, TRUE);
  // Huffman tables fitted to the page: the same pixels in fewer bytes.
  info.optimize_coding = TRUE;
  // No JFIF marker: the stream carries pixels only (resolution lives in the PDF page size).
  info.write_JFIF_header = FALSE;
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(image.width()) * 3;
  // next_scanline moves on with each row written, so the loop needs no counter of its own.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // Finishing has set the buffer and size to their last values; the bytes are copied before the
  // buffer is freed.
  WriterBytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

// Sets data, filter, colour space and depth together, since imageObjectHead prints them as one
// description and a reader decodes the stream by it.
MinimalPDFWriter::EncodedImage MinimalPDFWriter::encode(const platform::Image& image, PDFImageCompression compression) {
  EncodedImage encoded;
  encoded.width = image.width();
  encoded.height = image.height();
  // If deflating fails, the raw samples are stored and the filter stays unset, which is still a
  // valid image, only larger.
  auto deflated = [&encoded](WriterBytes raw) {
    if (auto packed = pdf::Flate::deflate(raw)) {
      encoded.data = std::move(*packed);
      encoded.filter = "FlateDecode";
    } else {
      encoded.data = std::move(raw);
    }
  };
  switch (compression) {
    case PDFImageCompression::lossless: {
      encoded.bits = 8;
      // A grey page (a scan, most text) goes straight to its grey bytes, the same bytes neutralGray
      // gives, without the colour copy three times its size.
      if (auto grey = greyBytes(image)) {
        encoded.colorSpace = "DeviceGray";
        deflated(std::move(*grey));
        break;
      }
      WriterBytes rgb = rgbBytes(image);
      if (auto grey = neutralGray(rgb)) {
        encoded.colorSpace = "DeviceGray";
        deflated(std::move(*grey));
      } else {
        encoded.colorSpace = "DeviceRGB";
        deflated(std::move(rgb));
      }
      break;
    }
    case PDFImageCompression::bilevel:
      encoded.colorSpace = "DeviceGray";
      encoded.bits = 1;
      // With 128 as the threshold a grey of 127 turns black and one of 128 white.
      deflated(bilevel(rgbBytes(image), image.width(), image.height(), 128));
      break;
    case PDFImageCompression::compact:
      // A JPEG is compressed already, so it doesn't go through deflate.
      encoded.data = jpegData(image);
      encoded.filter = "DCTDecode";
      encoded.colorSpace = "DeviceRGB";
      encoded.bits = 8;
      break;
  }
  return encoded;
}

// True in just the cases where escapedText gives nothing, as both ask winAnsiCode.
bool MinimalPDFWriter::containsUnwritableCharacters(std::string_view utf8) {
  for (char32_t c : platform::text::utf32(utf8))
    if (!winAnsiCode(c)) return true;
  return false;
}

// All or nothing: one character without a code drops the whole text, while an empty text gives an
// empty string. The brackets around the result are left to the caller.
std::optional<std::string> MinimalPDFWriter::escapedText(std::string_view utf8) {
  const auto text = platform::text::utf32(utf8);
  std::string out;
  for (char32_t c : text) {
    const auto code = winAnsiCode(c);
    if (!code) return std::nullopt;
    // A bare bracket or backslash could end the string early or change what follows it.
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (*code > 0x7F) {
      char octal[8];
      // Codes above 0x7F are written in octal, which keeps the output plain ASCII: é, 0xE9,
      // becomes a backslash and 351. With three digits a digit that follows in the text can't be
      // read as part of the code.
      std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(*code));
      out += octal;
    } else {
      out += static_cast<char>(*code);
    }
  }
  return out;
}

// Unlike escapedText this drops what it can't write and keeps the rest. It asks writable and not
// winAnsiCode, so dashes and the euro sign are dropped too; their WinAnsi codes mean other
// characters in PDFDocEncoding.
std::string MinimalPDFWriter::literalString(std::string_view utf8) {
  std::string kept;
  for (char32_t c : platform::text::utf32(utf8)) {
    if (!writable(c)) continue;
    platform::text::appendUtf8(kept, c);
  }
  return "(" + escapedText(kept).value_or("") + ")";
}

// PDF numbers have no exponent, so the value is written plainly with up to four decimals:
// 612.00001 becomes 612, and 12.5 becomes 12.5000. The bound of 1e15 keeps the cast to a whole
// number in range. A tiny negative value rounds to minus zero, which the cast turns into 0.
std::string MinimalPDFWriter::number(double value) {
  const double rounded = std::round(value * 10000.0) / 10000.0;  // half away from zero
  if (rounded == std::trunc(rounded) && std::fabs(rounded) < 1e15) {
    const auto whole = static_cast<long long>(rounded);
    return std::to_string(whole == 0 ? 0 : whole);
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", rounded);
  return buffer;
}

// Gives the width in the same unit as size: one en dash at size 10 is 556 * 10 / 1000 = 5.56. A
// character above 0xFF with no WinAnsi code adds nothing.
double MinimalPDFWriter::helveticaWidth(std::string_view utf8, double size) {
  long units = 0;
  for (char32_t c : platform::text::utf32(utf8)) {
    // Measured by the glyph the font draws for its WinAnsi code; a dash or the euro sign has
    // the width of a character, not of nothing.
    if (c < 256)
      units += kHelveticaWidths[c];
    else if (c == 0x2013 || c == 0x20AC || c == 0x2022)
      units += 556;
    else if (c == 0x2014 || c == 0x2026 || c == 0x2030 || c == 0x2122 || c == 0x0152 || c == 0x0153)
      units += 1000;
    else if (winAnsiCode(c))
      units += 333;
  }
  return static_cast<double>(units) * size / 1000.0;
}

// Turns a word's box, given as fractions of the page with y running down, into a font size, a
// length along the line and a text matrix in PDF points, where y runs up. W and H are the page
// size in points.
MinimalPDFWriter::WordPlacement MinimalPDFWriter::placement(const SearchableWord& word, double W, double H) {
  const UnitRect& b = word.bounds;
  // Brings any count into 0 to 3, negative ones too: -1 becomes 3, and 5 becomes 1.
  const int turns = ((word.quarterTurns % 4) + 4) % 4;
  WordPlacement out;
  // Turned a quarter, the text's height lies across the page and its length down it.
  out.size = turns % 2 == 0 ? H * b.height : W * b.width;
  out.length = turns % 2 == 0 ? W * b.width : H * b.height;
  // Written as a negation so that a size that is not a number also becomes 1, not only one that is
  // too small.
  if (!(out.size > 1)) out.size = 1;
  const double left = W * b.minX(), right = W * b.maxX();
  // On a page 792 high, a box from 0.1 to 0.12 has its top at 792 * 0.9 = 712.8 and its bottom at
  // 792 * 0.88 = 696.96.
  const double bottom = H * (1 - b.maxY()), top = H * (1 - b.minY());
  // The first four numbers of each matrix turn the text; the last two put its start at the corner
  // of the box where reading begins.
  switch (turns) {
    case 1:  // runs down the page, its foot to the left
      out.matrix = "0 -1 1 0 " + number(left) + " " + number(top);
      break;
    case 2:  // upside down, its foot at the top
      out.matrix = "-1 0 0 -1 " + number(right) + " " + number(top);
      break;
    case 3:  // runs up the page, its foot to the right
      out.matrix = "0 1 -1 0 " + number(right) + " " + number(bottom);
      break;
    default:
      out.matrix = "1 0 0 1 " + number(left) + " " + number(bottom);
      break;
  }
  return out;
}

// Lays each word over its place in the image, in render mode 3, which draws nothing but can still
// be searched and selected. Without words the result is empty, and the page needs no font.
std::string MinimalPDFWriter::textLayer(const std::vector<SearchableWord>& words, double pageWidth, double pageHeight) {
  if (words.empty()) return {};
  std::string out = "\nBT 3 Tr\n";
  for (const auto& word : words) {
    const auto escaped = escapedText(word.text);
    // A word the font can't write is left out whole; the other words keep their places, as each
    // has its own matrix.
    if (!escaped || escaped->empty()) continue;
    const WordPlacement place = placement(word, pageWidth, pageHeight);
    const double measured = helveticaWidth(word.text, place.size);
    double scale = 100;
    if (measured > 0) {
      // Stretches the word to fill its box: a length of 50 over a measured 40 gives 125 percent.
      // The limits of 1 and 1000 keep a very thin or wide box, or a value that is not a number,
      // from giving an unusable scale.
      scale = place.length * 100 / measured;
      if (!(scale > 1)) scale = 1;
      if (scale > 1000) scale = 1000;
    }
    // The space at the end of each string keeps neighbouring words apart when text is copied out.
    // It isn't part of the measured width. The font name F1 must be in the page's resources, which
    // finish sees to if any page has words.
    out +=
        "/F1 " + number(place.size) + " Tf " + number(scale) + " Tz " + place.matrix + " Tm (" + *escaped + " ) Tj\n";
  }
  out += "ET\n";
  return out;
}

// MARK: - archival pieces

std::string MinimalPDFWriter::xmpPacket(const std::optional<std::string>& title) {
  std::string out =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"";
  // A title also brings the PDF/UA part. The prefixes must be declared here under the same
  // condition as the elements that use them below.
  if (title)
    out +=
        " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\" "
        "xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
        "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
        "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\"";
  out += ">";
  if (title) {
    out += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xmlText(*title) + "</rdf:li></rdf:Alt></dc:title>";
    // PDF/A accepts only properties it knows or finds described in the packet, so the PDF/UA
    // property comes with a description of its schema.
    out +=
        "<pdfuaid:part>1</pdfuaid:part><pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
        "<pdfaSchema:schema>PDF/UA Universal Accessibility Schema</pdfaSchema:schema><pdfaSchema:namespaceURI>"
        "http://www.aiim.org/pdfua/ns/id/</pdfaSchema:namespaceURI><pdfaSchema:prefix>pdfuaid</pdfaSchema:prefix>"
        "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>part</pdfaProperty:name>"
        "<pdfaProperty:valueType>Integer</pdfaProperty:valueType><pdfaProperty:category>internal"
        "</pdfaProperty:category><pdfaProperty:description>The part of ISO 14289 the file conforms to"
        "</pdfaProperty:description></rdf:li></rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag>"
        "</pdfaExtension:schemas>";
  }
  out +=
      "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance></rdf:Description></rdf:RDF>"
      "</x:xmpmeta>\n<?xpacket end=\"r\"?>";
  return out;
}

std::string MinimalPDFWriter::uaXMPPacket(const std::string& title) {
  // This packet makes no PDF/A claim, so it needs no schema description. The title is escaped as
  // in xmpPacket.
  const std::string escaped = xmlText(title);
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">"
         "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
         escaped +
         "</rdf:li></rdf:Alt></dc:title><pdfuaid:part>1</pdfuaid:part></rdf:Description></rdf:RDF></x:xmpmeta>\n"
         "<?xpacket end=\"r\"?>";
}

const WriterBytes& MinimalPDFWriter::srgbProfile() {
  // A fixed constant, never generated at run time: an archival file must never carry an empty
  // profile, and the same pages must always give the same bytes.
  static const WriterBytes profile = {
#include "SRGBProfile.inc"
  };
  // Built on the first call and kept for the life of the process, so the reference stays valid.
  return profile;
}

// Only the object's head; the caller must pass srgbProfile() as the stream, since the length is
// taken from it. N is the number of colour components.
std::string MinimalPDFWriter::iccProfileObjectText(std::size_t objectNumber) {
  return str(objectNumber) + " 0 obj\n<< /N 3 /Length " + str(srgbProfile().size()) + " >>\n";
}

// The second argument is the object number of the profile's stream, not its size or index.
std::string MinimalPDFWriter::outputIntentObject(std::size_t objectNumber, std::size_t profile) {
  return str(objectNumber) +
         " 0 obj\n<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1) "
         "/DestOutputProfile " +
         str(profile) + " 0 R >>\n";
}

namespace {

// Takes the first 16 of the digest's 32 bytes, written as 32 hex digits. Both halves of the ID are
// the same, as in a file that hasn't been updated since it was made.
std::string idOf(const std::array<std::uint8_t, 32>& digest) {
  const std::string hex = platform::hexEncode(platform::ByteView(digest.data(), 16), platform::HexDigits::upper);
  return " /ID [<" + hex + "> <" + hex + ">]";
}

// A spooled body goes to its file in pieces of about this size.
constexpr std::size_t kSpillSize = 1 << 20;

}  // namespace

// Taken over the body without the header, just as the running digest of a spooled body is, so the
// same pages get the same ID either way. Nothing random or timed goes in.
std::string MinimalPDFWriter::documentID(const WriterBytes& body) {
  const auto digest = platform::crypto::sha256(body);
  const std::string hex = platform::hexEncode(platform::ByteView(digest.data(), 16), platform::HexDigits::upper);
  return " /ID [<" + hex + "> <" + hex + ">]";
}

// MARK: - builder

void MinimalPDFWriter::Builder::addPage(const platform::Image& image, std::vector<SearchableWord> words,
                                        std::vector<RedactionMark> pageMarks, double dpi) {
  addEncodedPage(encode(image, compression), std::move(words), std::move(pageMarks), dpi);
}

void MinimalPDFWriter::Builder::addEncodedPage(EncodedImage page, std::vector<SearchableWord> words,
                                               std::vector<RedactionMark> pageMarks, double dpi) {
  // Pixels over dpi give inches, and an inch has 72 points: 2480 pixels at 300 dpi are 595.2
  // points. The dpi must be above zero.
  const double width = static_cast<double>(page.width) / dpi * 72;
  const double height = static_cast<double>(page.height) / dpi * 72;
  // The encoding is shared and constant, so builders made by pages can hold it without copying the
  // bytes. The four vectors must grow together, as finish reads them by one index.
  encoded.push_back(std::make_shared<const EncodedImage>(std::move(page)));
  pageSizes.push_back({width, height});
  searchable.push_back(std::move(words));
  marks.push_back(std::move(pageMarks));
}

// Takes the pages from the first index up to, but not including, the second. Bounds are clamped:
// of 10 pages, 8 to 20 gives the last two, and a start past the end gives a builder without pages,
// whose finish throws.
MinimalPDFWriter::Builder MinimalPDFWriter::Builder::pages(std::size_t from, std::size_t to) const {
  Builder out(compression);
  out.accessibility = accessibility;
  out.archival = archival;
  to = std::min(to, pageCount());
  from = std::min(from, to);
  const auto a = static_cast<std::ptrdiff_t>(from), b = static_cast<std::ptrdiff_t>(to);
  out.pageSizes.assign(pageSizes.begin() + a, pageSizes.begin() + b);
  out.encoded.assign(encoded.begin() + a, encoded.begin() + b);
  out.searchable.assign(searchable.begin() + a, searchable.begin() + b);
  out.marks.assign(marks.begin() + a, marks.begin() + b);
  return out;
}

void MinimalPDFWriter::Builder::appendObject(std::string_view text, const WriterBytes* stream) {
  // The offset counts the header, what has already gone to the spool and what is still in the
  // body. The offset's place in the list stands for the object number, so object 1 must be
  // appended first, then 2, and so on without gaps.
  offsets.push_back(kHeader.size() + spilled_ + body.size());
  append(body, text);
  if (stream) {
    append(body, "stream\n");
    body.insert(body.end(), stream->begin(), stream->end());
    // The line break before endstream is not part of the stream's length.
    append(body, "\nendstream\n");
  }
  append(body, "endobj\n");
  // Spills only after a whole object, and does nothing without a spool.
  spill(kSpillSize);
}

// With a spool the body is emptied again and again, so room for two pieces is enough to start
// with; a larger object still makes it grow.
void MinimalPDFWriter::Builder::reserveBody(std::size_t room) { body.reserve(spool_ ? 2 * kSpillSize : room); }

// Sends the body on once it has reached the given size; 0 sends whatever is left. The digest must
// see the same bytes in the same order as the spool, and spilled_ must grow before the body is
// emptied, or later offsets would be wrong. Clearing keeps the room for the next piece.
void MinimalPDFWriter::Builder::spill(std::size_t atLeast) {
  if (!spool_ || body.size() < atLeast || body.empty()) return;
  bodyDigest_->update(body);
  spool_->write(body);
  spilled_ += body.size();
  body.clear();
}

void MinimalPDFWriter::Builder::appendObject(std::string_view text, std::string_view stream) {
  const WriterBytes bytes(stream.begin(), stream.end());
  appendObject(text, &bytes);
}

// Closes the file around the finished body. With a spool the result is empty, as the bytes have
// gone there; otherwise it is the whole file.
WriterBytes MinimalPDFWriter::Builder::assemble(bool withID) {
  if (spool_) {
    // The header went first and the body as it was made; the table ends the file.
    spill(0);
    // One entry more than there are objects: number 0 is the fixed head of the free list.
    std::string table = "xref\n0 " + str(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (std::size_t offset : offsets) {
      // Each entry must be exactly 20 bytes, since readers jump to an object's entry by its
      // number. Offset 19 is written as 0000000019.
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
      table += entry;
    }
    // The digest can be finished only now that the last piece has gone into it. After the spill
    // the table starts at the header's size plus spilled_.
    table += "trailer\n<< /Size " + str(offsets.size() + 1) + " /Root 1 0 R" +
             (withID ? idOf(bodyDigest_->finish()) : "") + " >>\nstartxref\n" + str(kHeader.size() + spilled_) +
             "\n%%EOF\n";
    spool_->write(table);
    return {};
  }
  // Size and ID are taken before the body is moved away.
  const std::size_t bodySize = body.size();
  const std::string id = withID ? documentID(body) : "";
  WriterBytes out = std::move(body);
  body = {};
  // Within the room finish made, the header moves the body along in place.
  out.reserve(kHeader.size() + bodySize + offsets.size() * 20 + 256);
  out.insert(out.begin(), kHeader.begin(), kHeader.end());
  std::string table = "xref\n0 " + str(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t offset : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    table += entry;
  }
  table += "trailer\n<< /Size " + str(offsets.size() + 1) + " /Root 1 0 R" + id + " >>\nstartxref\n" +
           str(kHeader.size() + bodySize) + "\n%%EOF\n";
  append(out, table);
  return out;
}

// Writes the plain layout, in memory or through the spool. Each append below must match the
// numbers worked out at the start.
WriterBytes MinimalPDFWriter::Builder::finish() {
  if (encoded.empty()) throw PDFWriterError(PDFWriterError::Kind::noPages);
  if (accessibility) return taggedData(*accessibility);
  // Cleared so that a builder which kept its encodings can finish again.
  body.clear();
  offsets.clear();
  const std::size_t n = encoded.size();
  const bool font = std::any_of(searchable.begin(), searchable.end(), [](const auto& w) { return !w.empty(); });
  // Objects 1 and 2 are the catalog and the page tree, and 3 is the font if any page has words.
  // Each page then takes three numbers: page, image, content. With two pages and a font, f is 4,
  // the pages are 4 and 7, and s, the first number after them, is 10.
  const std::size_t f = font ? 4 : 3;
  const std::size_t s = f + 3 * n;
  // Room for every page at once: a body grown by doubling would hold up to twice the file while
  // it grows, which for a long document is hundreds of megabytes.
  std::size_t room = 64 * 1024;
  // An estimate: the image data, 1024 bytes for the page's objects and 160 for each word. If it
  // falls short, the body only has to grow.
  for (std::size_t i = 0; i < n; ++i) room += encoded[i]->data.size() + 1024 + searchable[i].size() * 160;
  reserveBody(room);

  // The catalog comes first but points to the metadata and output intent, which are written last,
  // so their numbers rest on s.
  if (archival)
    appendObject("1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Metadata " + str(s + 2) + " 0 R /OutputIntents [" +
                 str(s + 1) + " 0 R] >>\n");
  else
    appendObject("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\n");
  std::string kids;
  for (std::size_t i = 0; i < n; ++i) kids += (i ? " " : "") + str(f + 3 * i) + " 0 R";
  appendObject("2 0 obj\n<< /Type /Pages /Kids [" + kids + "] /Count " + str(n) + " >>\n");
  if (font)
    appendObject("3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\n");
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t p = f + 3 * i;
    const std::string w = number(pageSizes[i].width), h = number(pageSizes[i].height);
    appendObject(str(p) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
                 "] /Resources << /XObject << /Im0 " + str(p + 1) + " 0 R >>" + (font ? " /Font << /F1 3 0 R >>" : "") +
                 " >> /Contents " + str(p + 2) + " 0 R >>\n");
    const auto& image = *encoded[i];
    // The image goes out before written lets go of its encoding; after that the reference must not
    // be used.
    appendObject(imageObjectHead(p + 1, image), &image.data);
    written(i);
    // An image is drawn one unit wide and high, so the matrix scales it to the page. Q undoes that
    // scaling before the text, whose places are already in points.
    const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q" +
                                textLayer(searchable[i], pageSizes[i].width, pageSizes[i].height);
    appendObject(str(p + 2) + " 0 obj\n<< /Length " + str(content.size()) + " >>\n", content);
  }
  if (archival) {
    // Profile, output intent and metadata take s, s + 1 and s + 2, as the catalog has promised.
    appendObject(iccProfileObjectText(s), &srgbProfile());
    appendObject(outputIntentObject(s + 1, s));
    // Without a title the packet claims PDF/A only, as this layout has no tags.
    const std::string xmp = xmpPacket(std::nullopt);
    appendObject(str(s + 2) + " 0 obj\n<< /Type /Metadata /Subtype /XML /Length " + str(xmp.size()) + " >>\n", xmp);
  }
  // PDF/A demands an ID in the trailer, so an archival file gets one; a plain file goes without.
  return assemble(archival);
}

// Runs a finish that may let go of each page's encoding as soon as it is written. The guard gives
// up the encodings on success and on an exception alike, so a second finish finds no pages and
// throws.
template <class Finishing>
auto MinimalPDFWriter::Builder::once(Finishing finishing) {
  struct Once {
    Builder& builder;
    ~Once() {
      builder.once_ = false;
      builder.encoded.clear();
    }
  } guard{*this};
  once_ = true;
  return finishing();
}

WriterBytes MinimalPDFWriter::Builder::finishOnce() {
  return once([&] { return finish(); });
}

// Sends the file to the spool while it is made, so that memory holds a piece of the body and not
// all of it. The spool is only borrowed for the call.
platform::SpooledBytes MinimalPDFWriter::Builder::finishInto(platform::SpoolWriter& spool) {
  if (encoded.empty()) throw PDFWriterError(PDFWriterError::Kind::noPages);
  // Puts the builder back to writing in memory, also when finishing throws, so no pointer to the
  // spool stays behind.
  struct Into {
    Builder& builder;
    ~Into() {
      builder.spool_ = nullptr;
      builder.bodyDigest_.reset();
      builder.spilled_ = 0;
      builder.body = {};
    }
  } into{*this};
  spool_ = &spool;
  spilled_ = 0;
  bodyDigest_ = std::make_shared<platform::crypto::Sha256>();
  // The header goes first and outside the digest: the offsets already count it, and the ID covers
  // the body alone.
  spool.write(kHeader);
  (void)finish();
  return spool.finish();
}

// Joins both savings: the encodings go as the pages are written, and the body goes to the spool.
platform::SpooledBytes MinimalPDFWriter::Builder::finishOnceInto(platform::SpoolWriter& spool) {
  return once([&] { return finishInto(spool); });
}

void MinimalPDFWriter::Builder::written(std::size_t i) {
  if (!once_) return;
  // Only the pointer is emptied. Its slot stays, so the page count and the other indexes hold, and
  // the bytes live on while another builder shares them.
  encoded[i].reset();
#if defined(__GLIBC__)
  // The encodings are small blocks among others the allocator keeps; the file is one mapping of its
  // own. Given back every few pages, the memory the pages held goes while the file grows.
  if (i % 64 == 63) malloc_trim(0);
#endif
}

// Pages go in with their own dpi and without words or marks. An empty list throws from finish.
WriterBytes MinimalPDFWriter::write(const std::vector<RasterPage>& pages, PDFImageCompression compression) {
  Builder builder(compression);
  for (const auto& page : pages) builder.addPage(page.image, {}, {}, page.dpi);
  return builder.finish();
}

}  // namespace calverin::kit
