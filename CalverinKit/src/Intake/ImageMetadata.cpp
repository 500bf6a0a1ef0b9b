/*
 * Reports which kinds of metadata an image carries as a list of short names, without returning the
 * metadata itself. The bytes are probed once for type and image count, and the type picks the
 * scanners: PNG and JPEG get a hand-written walk over the container followed by a pass through
 * Exiv2, TIFF goes through libtiff one directory at a time, and HEIC through the metadata blocks
 * of the platform layer. The scanners share one Found record and do nothing to it but set flags,
 * so a scanner that gives up early leaves earlier findings standing. Exif blocks from PNG, JPEG
 * and HEIC all end in the same bounded TIFF reader.
 */
#include <calverin/kit/Intake/ImageMetadata.h>

#include <calverin/platform/ImageFile.h>

#include <tiffio.h>

// The metadata library's 0.27 interface hands out std::auto_ptr; kept to this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <memory>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

namespace calverin::kit {

namespace {

using Bytes = std::span<const std::uint8_t>;

struct Found {
  bool gps = false, iptc = false, exif = false, xmp = false, pngText = false;
};

// A bounded reader of TIFF-structured data (TIFF files and Exif blocks).
class TiffBlock {
public:
  // The header gives the byte order for every later read. A block shorter than eight bytes, or
  // with another mark, is invalid, and callers must ask valid() before using offsets from it.
  explicit TiffBlock(Bytes b) : b_(b) {
    if (b.size() >= 8 && b[0] == 'I' && b[1] == 'I')
      little_ = true;
    else if (b.size() >= 8 && b[0] == 'M' && b[1] == 'M')
      little_ = false;
    else
      valid_ = false;
  }
  bool valid() const { return valid_; }
  std::optional<std::uint32_t> u32(std::size_t at) const {
    // Written as a subtraction because `at + 4` could wrap for a huge offset; the first test keeps
    // the subtraction itself from wrapping.
    if (at > b_.size() || b_.size() - at < 4) return std::nullopt;
    // The top byte is cast before the shift, since a promoted int shifted by 24 would run into the
    // sign bit. Bytes 2A 00 00 00 read as 42 in little-endian order.
    return little_ ? (b_[at] | b_[at + 1] << 8 | b_[at + 2] << 16 | static_cast<std::uint32_t>(b_[at + 3]) << 24)
                   : (static_cast<std::uint32_t>(b_[at]) << 24 | b_[at + 1] << 16 | b_[at + 2] << 8 | b_[at + 3]);
  }
  std::optional<std::uint16_t> u16(std::size_t at) const {
    if (at > b_.size() || b_.size() - at < 2) return std::nullopt;
    return static_cast<std::uint16_t>(little_ ? (b_[at] | b_[at + 1] << 8) : (b_[at] << 8 | b_[at + 1]));
  }
  // Tags of the directory at `offset` with their value fields' positions.
  std::vector<std::pair<std::uint16_t, std::size_t>> entries(std::size_t offset) const {
    std::vector<std::pair<std::uint16_t, std::size_t>> out;
    auto count = u16(offset);
    // An implausible count yields an empty list, not a partial one.
    if (!count || *count > 4096) return out;
    for (std::size_t i = 0; i < *count; ++i) {
      // Two bytes of count, then twelve per entry: in a directory at 8, entry 1 starts at 8 + 2 +
      // 12 = 22 and its value field at 30.
      const std::size_t at = offset + 2 + 12 * i;
      auto tag = u16(at);
      // The value field is the entry's last four bytes, so reading it proves the whole entry lies
      // inside the block. Entries before a truncated one are kept.
      if (!tag || !u32(at + 8)) break;
      out.emplace_back(*tag, at);
    }
    return out;
  }
  // Offset of directory `index` (0 = first).
  std::optional<std::size_t> directory(std::int64_t index) const {
    auto offset = u32(4);
    for (std::int64_t i = 0; offset && i < index && i < 65536; ++i) {
      auto count = u16(*offset);
      if (!count) return std::nullopt;
      // The link to the next directory follows the last entry: with three entries at offset 8 it
      // sits at 8 + 2 + 36 = 46. A zero link ends the chain.
      offset = u32(*offset + 2 + 12 * static_cast<std::size_t>(*count));
      if (offset && *offset == 0) return std::nullopt;
    }
    if (!offset || *offset == 0) return std::nullopt;
    return *offset;
  }

private:
  Bytes b_;
  bool little_ = true;
  bool valid_ = true;
};

// Colour space and pixel dimensions alone say nothing about the picture's origin.
bool countsAsExif(std::uint32_t tag) { return tag != 0xA001 && tag != 0xA002 && tag != 0xA003; }

// The first directory of an Exif block inside a JPEG or PNG file.
void scanExifDirectory(const TiffBlock& t, std::size_t ifd, Found& found) {
  for (const auto& [tag, at] : t.entries(ifd)) {
    // The pointer's presence is enough; the GPS directory behind it is not opened.
    if (tag == 0x8825) found.gps = true;
    if (tag == 0x8769) {
      // The value is an offset from the start of the block. One that points outside gives an empty
      // entry list and so adds nothing.
      auto sub = t.u32(at + 8);
      if (!sub) continue;
      for (const auto& [exifTag, exifAt] : t.entries(*sub)) {
        (void)exifAt;
        if (countsAsExif(exifTag)) found.exif = true;
      }
    }
  }
}

// Offsets inside the block count from its first byte, so callers strip any "Exif" marker before
// passing it in.
void scanExifBlock(Bytes block, Found& found) {
  TiffBlock t(block);
  if (!t.valid()) return;
  if (auto ifd = t.directory(0)) scanExifDirectory(t, *ifd, found);
}

// ---- TIFF files, one directory at a time, through libtiff ----

struct TiffSource {
  // A borrowed view: the bytes must outlive the TIFF handle that reads them.
  Bytes bytes;
  std::uint64_t at = 0;
};

tmsize_t tiffRead(thandle_t h, void* out, tmsize_t n) {
  auto* s = static_cast<TiffSource*>(h);
  // A seek may have left `at` beyond the end; this test also keeps the subtraction below from
  // wrapping.
  if (n <= 0 || s->at >= s->bytes.size()) return 0;
  const auto count = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), s->bytes.size() - s->at);
  std::memcpy(out, s->bytes.data() + s->at, static_cast<std::size_t>(count));
  s->at += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiffSeek(thandle_t h, toff_t offset, int whence) {
  auto* s = static_cast<TiffSource*>(h);
  const std::uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->at : s->bytes.size();
  // toff_t is unsigned, so a negative move arrives as a very large number and the wrapping
  // addition still lands on the right position. Bounds are left to tiffRead, which returns 0 past
  // the end.
  s->at = base + offset;
  return s->at;
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return static_cast<TiffSource*>(h)->bytes.size(); }
// Zero tells libtiff that nothing is mapped, so it fetches data through tiffRead.
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}
// A damaged file is reported by what it yields, never on the console.
int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// No single allocation of the reader may exceed this: directories and metadata blocks, not pixels,
// are read here.
constexpr tmsize_t tiffAllocationLimit = 16 << 20;

void scanTiff(Bytes b, std::int64_t index, Found& found) {
  // The index must fit tdir_t, or the cast below would select a different directory.
  if (index < 0 || index > std::numeric_limits<tdir_t>::max()) return;
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  if (!options) return;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tiffAllocationLimit);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiffQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiffQuiet, nullptr);
  // Declared before the handle so that it is destroyed after it: the callbacks use it until
  // TIFFClose has run.
  TiffSource source{b, 0};
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFClientOpenExt("memory", "rm", &source, tiffRead, tiffWrite, tiffSeek,
                                                                tiffClose, tiffSize, tiffMap, tiffUnmap, options.get()),
                                              TIFFClose);
  if (!tiff || !TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(index))) return;
  toff_t offset = 0;
  std::uint32_t count = 0;
  void* data = nullptr;
  // These three fields are asked of the image's own directory. Their contents are not looked at,
  // as a successful lookup already answers the question.
  if (TIFFGetField(tiff.get(), TIFFTAG_GPSIFD, &offset)) found.gps = true;
  if (TIFFGetField(tiff.get(), TIFFTAG_RICHTIFFIPTC, &count, &data)) found.iptc = true;
  if (TIFFGetField(tiff.get(), TIFFTAG_XMLPACKET, &count, &data)) found.xmp = true;
  // Last: reading the Exif directory leaves the image's own directory behind.
  if (TIFFGetField(tiff.get(), TIFFTAG_EXIFIFD, &offset) && TIFFReadEXIFDirectory(tiff.get(), offset)) {
    // After TIFFReadEXIFDirectory the tag list is that of the Exif directory, no longer the
    // image's.
    const int tags = TIFFGetTagListCount(tiff.get());
    for (int i = 0; i < tags; ++i) {
      if (countsAsExif(TIFFGetTagListEntry(tiff.get(), i))) found.exif = true;
    }
  }
}

bool startsWith(Bytes b, std::string_view prefix) {
  return b.size() >= prefix.size() && std::memcmp(b.data(), prefix.data(), prefix.size()) == 0;
}

// The match is exact and case-sensitive; a text chunk with another keyword sets no flag in this
// scan.
bool isPngTextKeyword(std::string_view keyword) {
  static const std::set<std::string_view> keys{"Description", "Comment", "Author", "Copyright", "Software", "Title"};
  return keys.count(keyword) > 0;
}

void scanPng(Bytes b, Found& found) {
  std::size_t at = 8;
  // Twelve bytes are the smallest chunk: length, type and checksum of four bytes each, around no
  // data.
  while (at + 12 <= b.size()) {
    const std::uint32_t length = static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
    // The loop condition keeps this from wrapping. With a chunk at 80 in a 100-byte file, 8 bytes
    // of data are the most that fit, and a longer claim ends the walk.
    if (length > b.size() - at - 12) break;
    const std::string_view type(reinterpret_cast<const char*>(b.data() + at + 4), 4);
    const Bytes data = b.subspan(at + 8, length);
    if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
      // The keyword ends at the first zero byte; without one the whole chunk data is taken as the
      // keyword.
      const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
      const std::string_view keyword(reinterpret_cast<const char*>(data.data()),
                                     static_cast<std::size_t>(end - data.begin()));
      if (keyword == "XML:com.adobe.xmp")
        found.xmp = true;
      else if (isPngTextKeyword(keyword))
        found.pngText = true;
    } else if (type == "eXIf") {
      scanExifBlock(data, found);
    } else if (type == "IEND") {
      break;
    }
    // The checksum is stepped over without being verified.
    at += 12 + length;
  }
}

void scanJpeg(Bytes b, Found& found) {
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    // Segments must follow each other directly; at anything but a marker the walk stops and keeps
    // what it has found.
    if (b[at] != 0xFF) break;
    const std::uint8_t marker = b[at + 1];
    // These markers stand alone with no length field, so the two bytes after them must not be read
    // as one.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // image data follows; metadata comes before it
    // The length counts its own two bytes but not the marker. A length of 16 means 14 bytes of
    // data and a next marker 18 bytes on.
    const std::size_t length = static_cast<std::size_t>(b[at + 2]) << 8 | b[at + 3];
    if (length < 2 || length > b.size() - at - 2) break;
    const Bytes data = b.subspan(at + 4, length - 2);
    // The view is given its length because the literal contains zero bytes, at the first of which
    // a plain conversion would end.
    if (marker == 0xE1 && startsWith(data, std::string_view("Exif\0\0", 6))) scanExifBlock(data.subspan(6), found);
    if (marker == 0xE1 && startsWith(data, std::string_view("http://ns.adobe.com/xap/1.0/\0", 29))) found.xmp = true;
    if (marker == 0xED && startsWith(data, std::string_view("Photoshop 3.0\0", 14))) {
      // 8BIM resource 0x0404 holds the IPTC record.
      for (std::size_t i = 14; i + 6 <= data.size(); ++i) {
        // The resource is found by searching for its signature and number together, so the sizes
        // of the resources before it need not be parsed.
        if (std::memcmp(data.data() + i, "8BIM\x04\x04", 6) == 0) {
          found.iptc = true;
          break;
        }
      }
    }
    at += 2 + length;
  }
}

// Exif, GPS, IPTC and XMP as the metadata library parses them from a JPEG or PNG file. What it
// cannot parse adds nothing; the own scans above still count.
void scanWithExiv2(Bytes b, Found& found) {
  static std::once_flag once;
  // Log level and XMP parser are process-wide state, so concurrent scans must not set them up
  // twice or at the same time.
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
  });
  // The size is passed on as a long, which has 32 bits on some platforms.
  if (b.size() > static_cast<std::size_t>(LONG_MAX)) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  try {
    auto image = Exiv2::ImageFactory::open(b.data(), static_cast<long>(b.size()));
    if (!image.get()) return;
    image->readMetadata();
    for (const auto& datum : image->exifData()) {
      const std::string group = datum.groupName();
      if (group == "GPSInfo") found.gps = true;
      // The Exif sub-directory, less colour space and pixel dimensions.
      if (group == "Photo" && datum.tag() != 0xA001 && datum.tag() != 0xA002 && datum.tag() != 0xA003)
        found.exif = true;
    }
    if (!image->iptcData().empty()) found.iptc = true;
    // A raw packet counts even when no property could be parsed from it.
    if (!image->xmpData().empty() || !image->xmpPacket().empty()) found.xmp = true;
  } catch (const std::exception&) {
  } catch (...) {}
#pragma GCC diagnostic pop
}

// HEIC keeps Exif and XMP as items beside the picture: an Exif item begins with the offset of its
// TIFF header, an XMP item is a "mime" item of the RDF content type.
void scanHeic(Bytes b, std::int64_t index, Found& found) {
  for (const auto& block : platform::ImageFile::heicMetadataBlocks(b, index)) {
    const Bytes data(block.data);
    if (block.type == "Exif" && data.size() >= 4) {
      // The offset is big-endian and counts from the byte after itself. An offset of 6 that skips
      // an "Exif\0\0" marker puts the TIFF header at byte 10 of the item.
      const std::uint32_t offset = static_cast<std::uint32_t>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3];
      if (offset <= data.size() - 4) {
        Bytes tiff = data.subspan(4 + offset);
        // Some writers put the "Exif\0\0" marker of JPEG files in front of the header.
        if (startsWith(tiff, std::string_view("Exif\0\0", 6))) tiff = tiff.subspan(6);
        scanExifBlock(tiff, found);
      }
    } else if (block.type == "mime" && block.contentType == "application/rdf+xml") {
      found.xmp = true;
    } else if (block.type == "iptc") {
      found.iptc = true;
    }
  }
}

bool trailing(Bytes b, std::span<const std::uint8_t> marker) {
  if (b.size() < marker.size()) return false;
  // Searches backwards, so the last occurrence decides. The decrement inside the condition lets
  // the unsigned index reach 0 without wrapping: for 10 bytes and a marker of 2, the first
  // position tried is 8.
  for (std::size_t i = b.size() - marker.size() + 1; i-- > 0;) {
    if (std::memcmp(b.data() + i, marker.data(), marker.size()) == 0) return i + marker.size() < b.size();
  }
  return false;
}

}  // namespace

std::vector<std::string> imageMetadataKinds(std::span<const std::uint8_t> data, std::int64_t index) {
  const auto info = platform::ImageFile::probe(data);
  // An empty list therefore also stands for data that could not be probed and for an index outside
  // the file's images.
  if (!info || index < 0 || index >= info->imageCount) return {};
  Found found;
  if (info->typeIdentifier == "public.png") {
    scanPng(data, found);
    scanWithExiv2(data, found);
  } else if (info->typeIdentifier == "public.jpeg") {
    scanJpeg(data, found);
    scanWithExiv2(data, found);
  } else if (info->typeIdentifier == "public.tiff") {
    scanTiff(data, index, found);
  } else if (info->typeIdentifier == "public.heic") {
    scanHeic(data, index, found);
  }
  // The names come out in this fixed order, whatever order the scanners found them in.
  std::vector<std::string> out;
  if (found.gps) out.emplace_back("gps");
  if (found.iptc) out.emplace_back("iptc");
  if (found.exif) out.emplace_back("exif");
  if (found.xmp) out.emplace_back("xmp");
  if (found.pngText) out.emplace_back("pngText");
  // Bytes after the end belong to the file and not to one image, so they are reported with the
  // first image alone.
  if (index == 0) {
    static constexpr std::array<std::uint8_t, 8> pngEnd{0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    static constexpr std::array<std::uint8_t, 2> jpegEnd{0xFF, 0xD9};
    if ((info->typeIdentifier == "public.png" && trailing(data, pngEnd)) ||
        (info->typeIdentifier == "public.jpeg" && trailing(data, jpegEnd))) {
      out.emplace_back("trailingBytes");
    }
  }
  return out;
}

}  // namespace calverin::kit
