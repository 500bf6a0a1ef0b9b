/*
 * Removes metadata from pictures, looks for metadata that identifies a person or device, lists
 * text they carry, and crops JPEG and PNG. The public functions at the end recognise a format by
 * its leading bytes and hand the data to that format's walker. A walker steps through segments,
 * chunks or blocks by their declared lengths and gives up with an empty result when one overruns
 * the data. Stripping copies the kept pieces into a new buffer, then repairs size fields and flags
 * where the format has them. The walkers rely on the signature check made before them, since
 * several start at a fixed offset without testing the size again.
 */
#include "duzadezi/Formats/Images/Images.h"

#include "ImageBytes.h"
#include "JPEGCodec.h"
#include "PNGCodec.h"

#include "calverin/platform/Text.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string_view>

namespace duzadezi::Images {

namespace {

using bytes::le32;
using bytes::put32;
// The caller must have checked that four bytes exist at `at`.
std::uint32_t be32(const Bytes& d, std::size_t at) {
  return std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 | std::uint32_t(d[at + 2]) << 8 |
         std::uint32_t(d[at + 3]);
}
bool startsWith(const Bytes& d, std::string_view prefix) {
  return d.size() >= prefix.size() && std::memcmp(d.data(), prefix.data(), prefix.size()) == 0;
}
// Testing `at` against the size first keeps the subtraction from wrapping, so an offset past the
// end simply answers false.
bool bytesAt(const Bytes& d, std::size_t at, std::string_view text) {
  return at <= d.size() && d.size() - at >= text.size() && std::memcmp(d.data() + at, text.data(), text.size()) == 0;
}

constexpr std::string_view pngSignature("\x89PNG\r\n\x1a\n", 8);

// ---------------------------------------------------------------- JPEG
std::optional<Bytes> stripJPEG(const Bytes& d) {
  // The start marker is written afresh and the walk begins behind it. `i` stays within the data
  // because every advance is checked first, which keeps `d.size() - i` from wrapping.
  Bytes out{0xFF, 0xD8};
  std::size_t i = 2;
  while (d.size() - i >= 2) {
    if (d[i] != 0xFF) return std::nullopt;
    const std::uint8_t marker = d[i + 1];
    // Extra 0xFF fill bytes before a marker are left out of the copy, so a file holding them
    // counts as changed in `strip` even if no segment goes.
    if (marker == 0xFF) {
      i += 1;
      continue;
    }
    // These markers stand alone, with no length field behind them.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(i), d.begin() + static_cast<std::ptrdiff_t>(i + 2));
      i += 2;
      continue;
    }
    // The walk ends at the end-of-image marker, so whatever follows it in the file is dropped.
    if (marker == 0xD9) {
      out.push_back(0xFF);
      out.push_back(0xD9);
      return out;
    }
    // A stuffed zero belongs to entropy-coded data; as a segment it would be copied blindly and
    // read differently once the fill bytes around it are gone.
    if (marker == 0x00) return std::nullopt;
    if (d.size() - i < 4) return std::nullopt;
    // The length is big-endian and counts its own two bytes but not the marker: 00 10 means 16, so
    // the segment ends 18 bytes after `i`.
    const std::size_t length = std::size_t(d[i + 2]) << 8 | d[i + 3];
    if (length < 2 || d.size() - i < 2 + length) return std::nullopt;
    const std::size_t end = i + 2 + length;
    bool keep = true;
    // Drops APP1 (EXIF and XMP), APP3 to APP13, APP15 and comments. APP0 and APP14 stay, as
    // decoders use the Adobe segment to tell how colours are stored.
    if (marker == 0xE1 || (marker >= 0xE3 && marker <= 0xED) || marker == 0xEF || marker == 0xFE) keep = false;
    // APP2 survives as a colour profile and nothing else. The second test makes sure the 12-byte
    // name lies inside this segment and was not matched partly in the bytes after it.
    if (marker == 0xE2) keep = bytesAt(d, i + 4, std::string_view("ICC_PROFILE\0", 12)) && end - (i + 4) >= 12;
    if (keep)
      out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(i), d.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
    // Scan data has no length, so it is copied up to the next real marker; FF 00 and the restart
    // markers belong to the data. The outer loop then takes over, which lets tables and further
    // scans of a progressive picture follow.
    if (marker == 0xDA) {
      std::size_t j = i;
      while (true) {
        if (j + 1 >= d.size()) return std::nullopt;
        if (d[j] == 0xFF && d[j + 1] != 0x00 && !(d[j + 1] >= 0xD0 && d[j + 1] <= 0xD7)) break;
        ++j;
      }
      out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(i), d.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  // Data that runs out before an end-of-image marker is refused and not returned in part.
  return std::nullopt;
}

// ---------------------------------------------------------------- PNG
struct Chunk {
  // Points at the chunk's length field. The type is at +4, the data at +8 and a 4-byte CRC follows
  // the data, so a chunk takes `length + 12` bytes.
  std::size_t offset = 0;
  std::size_t length = 0;  // data length
  std::string type;
  bool keep = false;
};

// A list of what may stay, so text, EXIF, time and unknown private chunks are all dropped without
// being named. The animation chunks are on it to keep animated pictures moving.
const std::set<std::string>& keptPNG() {
  static const std::set<std::string> kept = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA", "cHRM", "sRGB",
                                             "iCCP", "sBIT", "pHYs", "bKGD", "acTL", "fcTL", "fdAT"};
  return kept;
}

// The chunks up to IEND and the offset after it.
std::optional<std::pair<std::vector<Chunk>, std::size_t>> pngChunks(const Bytes& d) {
  if (d.size() < 8) return std::nullopt;
  std::vector<Chunk> chunks;
  std::size_t i = 8;
  while (true) {
    if (d.size() - i < 8) return std::nullopt;
    const std::size_t length = be32(d, i);
    // Subtracting in steps avoids overflow with a huge declared length. The last four bytes are
    // the CRC, which must be present but is not verified here.
    if (d.size() - i - 8 < length || d.size() - i - 8 - length < 4) return std::nullopt;
    Chunk c{i, length, std::string(reinterpret_cast<const char*>(d.data() + i + 4), 4), false};
    c.keep = keptPNG().count(c.type) != 0;
    chunks.push_back(c);
    i += 12 + length;
    // A list is returned once IEND is reached, so it is never empty and ends with that chunk. The
    // offset lets `removedPNGChunks` notice trailing bytes.
    if (c.type == "IEND") return std::make_pair(chunks, i);
  }
}

// Chunks are copied whole with their CRC, so nothing has to be recomputed. Bytes after IEND belong
// to no chunk and disappear.
Bytes joinPNG(const Bytes& d, const std::vector<Chunk>& chunks) {
  Bytes out(pngSignature.begin(), pngSignature.end());
  for (const Chunk& c : chunks)
    if (c.keep)
      out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(c.offset),
                 d.begin() + static_cast<std::ptrdiff_t>(c.offset + 12 + c.length));
  return out;
}

// ---------------------------------------------------------------- GIF
struct Block {
  // Half-open range of the block in the file, from its introducer byte to just past its
  // terminator.
  std::size_t start = 0, end = 0;
  std::uint8_t introducer = 0, label = 0;
  // The contents of the sub-blocks joined together, without their length bytes. It is filled for
  // extensions and stays empty for images.
  Bytes payload;
  std::size_t subBlocks = 0;
};

// Walks length-prefixed sub-blocks from `i` and returns the offset after the zero byte that ends
// them. With a null `block` the data is skipped without being collected, as for image data.
std::optional<std::size_t> subBlocks(const Bytes& d, std::size_t i, Block* block) {
  while (true) {
    if (i >= d.size()) return std::nullopt;
    const std::size_t n = d[i];
    ++i;
    if (n == 0) return i;
    if (d.size() - i < n) return std::nullopt;
    if (block) {
      block->payload.insert(block->payload.end(), d.begin() + static_cast<std::ptrdiff_t>(i),
                            d.begin() + static_cast<std::ptrdiff_t>(i + n));
      ++block->subBlocks;
    }
    i += n;
  }
}

std::optional<std::pair<std::size_t, std::vector<Block>>> gifBlocks(const Bytes& d) {
  if (d.size() < 13) return std::nullopt;
  std::size_t head = 13;
  // A set top bit announces a global colour table of 2^(n+1) three-byte entries, n being the low
  // three bits: n = 7 gives 768 bytes, so `head` becomes 781.
  if (d[10] & 0x80) head += 3 * (std::size_t{1} << ((d[10] & 7) + 1));
  if (head >= d.size()) return std::nullopt;
  std::vector<Block> blocks;
  std::size_t i = head;
  while (true) {
    if (i >= d.size()) return std::nullopt;
    Block b;
    b.start = i;
    b.introducer = d[i];
    if (d[i] == 0x21) {
      if (d.size() - i < 2) return std::nullopt;
      b.label = d[i + 1];
      const auto end = subBlocks(d, i + 2, &b);
      if (!end) return std::nullopt;
      b.end = *end;
    } else if (d[i] == 0x2C) {
      if (d.size() - i < 11) return std::nullopt;
      // The image descriptor takes 10 bytes and may be followed by a local colour table. `j` then
      // stands on the LZW code size byte, and the sub-blocks start behind it.
      std::size_t j = i + 10;
      const std::uint8_t packed = d[i + 9];
      if (packed & 0x80) j += 3 * (std::size_t{1} << ((packed & 7) + 1));
      if (j >= d.size()) return std::nullopt;
      const auto end = subBlocks(d, j + 1, nullptr);
      if (!end) return std::nullopt;
      b.end = *end;
    } else if (d[i] == 0x3B) {
      // The trailer ends the walk, so bytes after it are in no block and are not copied. Data
      // without a trailer is refused.
      b.end = i + 1;
      blocks.push_back(b);
      return std::make_pair(head, blocks);
    } else {
      return std::nullopt;
    }
    i = b.end;
    blocks.push_back(std::move(b));
  }
}

std::optional<Stripped> stripGIF(const Bytes& d) {
  const auto walked = gifBlocks(d);
  if (!walked) return std::nullopt;
  Stripped out;
  out.data.assign(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(walked->first));
  for (const Block& b : walked->second) {
    // Images, the trailer and plain-text extensions stay as they are. A graphic control extension
    // must have its regular shape of one 4-byte sub-block; other extensions go unless recognised
    // below.
    bool keep = false;
    if (b.introducer == 0x2C || b.introducer == 0x3B)
      keep = true;
    else if (b.label == 0x01)
      keep = true;
    else if (b.label == 0xF9)
      keep = b.subBlocks == 1 && b.payload.size() == 4;
    else if (b.label == 0xFF) {
      const std::string_view p(reinterpret_cast<const char*>(b.payload.data()), b.payload.size());
      // A loop extension is an 11-byte name followed by three bytes, the value 1 and a 16-bit
      // repeat count. Requiring exactly 14 bytes in two sub-blocks keeps extra data from riding
      // along under a known name.
      const bool looping = b.subBlocks == 2 && p.size() == 14 && p[11] == 1 &&
                           (p.substr(0, 11) == "NETSCAPE2.0" || p.substr(0, 11) == "ANIMEXTS1.0");
      const bool profile = p.size() >= 12 && p.substr(0, 11) == "ICCRGBG1012";
      keep = looping || profile;
    }
    if (keep) {
      out.data.insert(out.data.end(), d.begin() + static_cast<std::ptrdiff_t>(b.start),
                      d.begin() + static_cast<std::ptrdiff_t>(b.end));
    } else if (b.label == 0xFE || b.label == 0xFF) {
      // Other blocks that are dropped, such as an unknown extension, do not set this flag.
      out.metadata = true;
    }
  }
  return out;
}

// ---------------------------------------------------------------- WebP
struct WebPWalk {
  Bytes out;
  // Counts still images and animation frames; a walk that ends with none is refused by the
  // callers.
  std::size_t images = 0;
  std::optional<std::size_t> vp8x;  // offset of the VP8X flags byte in `out`
  bool metadata = false;
};

// Copies the chunks named in `keepSet` from `[from, end)` to `w.out`. It runs once over the file
// and once more, with `top` false, over the inside of each animation frame. False means the
// structure is broken, and `w` must then not be used.
bool walkWebP(const Bytes& d, std::size_t from, std::size_t end, const std::set<std::string>& keepSet, WebPWalk& w,
              bool top) {
  std::size_t i = from;
  // `i < end` has to come first: when an odd-sized last chunk lacks its padding byte, `next` lands
  // one past `end` and the subtraction would wrap.
  while (i < end && end - i >= 8) {
    const std::string type(reinterpret_cast<const char*>(d.data() + i), 4);
    const std::size_t size = le32(d, i + 4);
    if (end - i - 8 < size) return false;
    const std::size_t dataEnd = i + 8 + size;
    // Chunks are padded to an even length and the padding is not counted in `size`: 5 data bytes
    // occupy 6.
    const std::size_t next = dataEnd + (size & 1);
    // The fixed sizes also guarantee that the VP8X flags byte read below exists.
    if ((type == "VP8X" && size != 10) || (type == "ANIM" && size != 6)) return false;
    if (!keepSet.count(type)) {
      w.metadata = true;
    } else if (type == "ANMF" && top) {
      // A frame starts with 16 bytes of position, size and timing. They are copied unchanged, and
      // the chunks behind them are walked separately.
      if (size < 16) return false;
      WebPWalk inner;
      if (!walkWebP(d, i + 8 + 16, dataEnd, {"ALPH", "VP8 ", "VP8L"}, inner, false) || inner.images == 0) return false;
      if (inner.metadata) w.metadata = true;
      // Chunks may have been removed inside the frame, so its size is computed anew and written
      // over the four zero bytes just appended.
      const std::size_t newSize = 16 + inner.out.size();
      w.out.insert(w.out.end(), {'A', 'N', 'M', 'F', 0, 0, 0, 0});
      put32(w.out, w.out.size() - 4, newSize);
      w.out.insert(w.out.end(), d.begin() + static_cast<std::ptrdiff_t>(i + 8),
                   d.begin() + static_cast<std::ptrdiff_t>(i + 24));
      w.out.insert(w.out.end(), inner.out.begin(), inner.out.end());
      if (newSize & 1) w.out.push_back(0);
      ++w.images;
    } else {
      if (type == "VP8X") {
        // A second VP8X would keep its metadata flags: only one is understood.
        if (w.vp8x) return false;
        // The flags are the first data byte, 8 bytes into the chunk. The offset counts from the
        // start of `w.out`, so `stripWebP` adds the length of the file header.
        w.vp8x = w.out.size() + 8;
        // The two bits announce EXIF and XMP. A set bit counts as metadata even if no such chunk
        // turns up, since it is cleared later.
        if (d[i + 8] & 0x0C) w.metadata = true;
      }
      w.out.insert(w.out.end(), d.begin() + static_cast<std::ptrdiff_t>(i),
                   d.begin() + static_cast<std::ptrdiff_t>(dataEnd));
      // Carries over the padding byte, or supplies a zero when the data ends without one, so the
      // next chunk starts at an even offset.
      if (size & 1) w.out.push_back(dataEnd < d.size() && dataEnd < end ? d[dataEnd] : 0);
      if (type == "VP8 " || type == "VP8L") ++w.images;
    }
    i = next;
  }
  return true;
}

std::optional<Stripped> stripWebP(const Bytes& d) {
  // The size in the header leaves out the first 8 bytes. A size beyond the data is cut to what is
  // there, and bytes after the declared end are dropped.
  const std::size_t end = std::min<std::size_t>(std::size_t(le32(d, 4)) + 8, d.size());
  if (end < 12) return std::nullopt;
  WebPWalk w;
  if (!walkWebP(d, 12, end, {"VP8 ", "VP8L", "VP8X", "ALPH", "ANIM", "ANMF", "ICCP"}, w, true) || w.images == 0)
    return std::nullopt;
  Stripped out;
  out.data.assign(d.begin(), d.begin() + 12);
  const std::size_t base = out.data.size();
  out.data.insert(out.data.end(), w.out.begin(), w.out.end());
  // Clears the EXIF and XMP bits, whose chunks are gone by now, and leaves the other flags alone.
  if (w.vp8x) out.data[base + *w.vp8x] &= 0xF3;
  // Must follow the copying, because the header still holds the old size.
  put32(out.data, 4, out.data.size() - 8);
  out.metadata = w.metadata;
  return out;
}

// ---------------------------------------------------------------- BMP
constexpr std::uint32_t linkedProfile = 0x4C494E4B, embeddedProfile = 0x4D424544;
// Offsets count from the start of the file. The profile range is meaningful when `linked` or
// `embedded` is set; the two are never set together.
struct BMPLayout {
  DIB dib;
  std::size_t pixels = 0, pixelsEnd = 0;
  bool linked = false, embedded = false;
  std::size_t profileStart = 0, profileEnd = 0;
};

std::optional<BMPLayout> bmpLayout(const Bytes& d) {
  if (d.size() < 26 || !startsWith(d, "BM")) return std::nullopt;
  const std::size_t pixels = le32(d, 10);
  if (pixels > d.size()) return std::nullopt;
  // The DIB header follows the 14-byte file header, and its palette must end before the pixels
  // begin. That guarantees `paletteEnd <= pixels` for the filling in `stripBMP`.
  const auto dib = dibHeader(d, 14, pixels, 4);
  if (!dib || dib->pixelSize == 0 || d.size() - pixels < dib->pixelSize) return std::nullopt;
  BMPLayout layout{*dib, pixels, pixels + dib->pixelSize};
  if (plainColourSpace(dib->colourSpace)) return layout;
  if (dib->headerSize != 124 || dib->profileSize == 0) return std::nullopt;
  // The profile offset counts from the DIB header, hence the 14. In 64 bits the sums of 32-bit
  // fields cannot wrap.
  const std::uint64_t start = 14 + std::uint64_t(dib->profileOffset);
  const std::uint64_t end = start + dib->profileSize;
  // A profile placed before or inside the pixels is refused, so cutting or clearing around it
  // cannot touch the picture.
  if (start < layout.pixelsEnd || end > d.size()) return std::nullopt;
  if (dib->colourSpace == linkedProfile)
    layout.linked = true;
  else if (dib->colourSpace == embeddedProfile)
    layout.embedded = true;
  else
    return std::nullopt;
  layout.profileStart = static_cast<std::size_t>(start);
  layout.profileEnd = static_cast<std::size_t>(end);
  return layout;
}

std::optional<Stripped> stripBMP(const Bytes& d) {
  const auto layout = bmpLayout(d);
  if (!layout) return std::nullopt;
  Stripped out;
  // An embedded profile is needed for the colours and stays. Otherwise the file ends with its
  // pixels, which also cuts off a linked profile's path.
  const std::size_t cut = layout->embedded ? layout->profileEnd : layout->pixelsEnd;
  out.data.assign(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(cut));
  // Gaps that the format does not use are zeroed and not removed, so the pixel offset in the
  // header stays right.
  std::fill(out.data.begin() + static_cast<std::ptrdiff_t>(layout->dib.paletteEnd),
            out.data.begin() + static_cast<std::ptrdiff_t>(layout->pixels), 0);
  if (layout->embedded)
    std::fill(out.data.begin() + static_cast<std::ptrdiff_t>(layout->pixelsEnd),
              out.data.begin() + static_cast<std::ptrdiff_t>(layout->profileStart), 0);
  std::fill(out.data.begin() + 6, out.data.begin() + 10, 0);
  if (layout->dib.headerSize == 124) {
    // Positions are 14 plus the place in the 124-byte header: 134 is its last field, 126 and 130
    // are the profile's offset and size. The latter two are cleared once no profile remains.
    std::fill(out.data.begin() + 134, out.data.begin() + 138, 0);
    if (!layout->embedded) {
      put32(out.data, 126, 0);
      put32(out.data, 130, 0);
    }
  }
  // With its path gone, the linked colour space would point at nothing, so the field at 14 + 56
  // gets a value that `plainColourSpace` accepts.
  if (layout->linked) put32(out.data, 70, 0x73524742);
  put32(out.data, 2, out.data.size());
  out.metadata = layout->linked;
  return out;
}

std::string utf8Lossy(const Bytes& bytes) {
  // Ill-formed sequences become U+FFFD.
  return calverin::platform::text::repairedUtf8(bytes);
}

// ---------------------------------------------------------------- PNG crop
std::int64_t roundHalfAway(double v) { return static_cast<std::int64_t>(std::round(v)); }

struct CropArea {
  std::int64_t x, y, w, h;
};

// The rectangle left when the fractions are cut from each side (negative
// fractions count as 0); nothing when less than one pixel would be left.
std::optional<CropArea> cropArea(std::uint32_t width, std::uint32_t height, double l, double t, double r, double b) {
  const auto W = static_cast<std::int64_t>(width), H = static_cast<std::int64_t>(height);
  // `std::max` with the value first lets NaN through, and the finiteness test on the sum then
  // catches it along with infinities.
  l = std::max(l, 0.0), t = std::max(t, 0.0), r = std::max(r, 0.0), b = std::max(b, 0.0);
  if (!std::isfinite(l + t + r + b) || l > 1 || t > 1 || r > 1 || b > 1) return std::nullopt;
  // Both cuts are rounded to whole pixels on their own and the size is what lies between. At width
  // 100, left 0.125 and right 0.25 give x = 13 and w = 100 - 25 - 13 = 62.
  const std::int64_t x = roundHalfAway(l * double(W));
  const std::int64_t w = W - roundHalfAway(r * double(W)) - x;
  const std::int64_t y = roundHalfAway(t * double(H));
  const std::int64_t h = H - roundHalfAway(b * double(H)) - y;
  // Cuts that meet or cross end here: 0.6 from both sides of 100 pixels would leave -20.
  if (w < 1 || h < 1) return std::nullopt;
  return CropArea{x, y, w, h};
}

std::optional<Bytes> cropPNG(const Bytes& d, double l, double t, double r, double b) {
  const auto walked = pngChunks(d);
  // Requiring a 13-byte IHDR first makes the fixed reads below stay within the data.
  if (!walked || walked->first.empty() || walked->first.front().type != "IHDR" || walked->first.front().length != 13)
    return std::nullopt;
  const std::size_t ih = walked->first.front().offset + 8;
  const std::uint32_t width = be32(d, ih), height = be32(d, ih + 4);
  const std::uint8_t depth = d[ih + 8], colour = d[ih + 9], interlace = d[ih + 12];
  // Compression and filter method must be 0, the one value PNG defines for them; interlacing may
  // be 0 or 1.
  if (d[ih + 10] != 0 || d[ih + 11] != 0 || interlace > 1) return std::nullopt;
  std::size_t channels = 0;
  switch (colour) {
    case 0:  // grey: 1, 2, 4, 8 or 16 bits
      channels = 1;
      if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return std::nullopt;
      break;
    case 3:  // palette: 1, 2, 4 or 8 bits
      channels = 1;
      if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return std::nullopt;
      break;
    case 2:
      channels = 3;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      return std::nullopt;
  }
  if (colour != 0 && colour != 3 && depth != 8 && depth != 16) return std::nullopt;
  // Decoding is bounded: at most 2^14 pixels a side and 256 MiB of samples
  // (samples below 8 bits are read one to a byte).
  if (width == 0 || height == 0 || width > 16384 || height > 16384) return std::nullopt;
  // Bytes per decoded pixel: 4 channels of 16 bits take 8, while a 1-bit grey pixel still counts
  // as 1.
  const std::size_t bpp = channels * std::max<std::size_t>(depth, 8) / 8;
  const std::size_t stride = std::size_t(width) * bpp;
  // One more byte per row is counted besides the samples. An 8-bit grey picture of 16384 by 16384
  // thus comes to 16384 bytes over the bound and is refused.
  if ((stride + 1) * height > (std::size_t{256} << 20)) return std::nullopt;
  const auto area = cropArea(width, height, l, t, r, b);
  if (!area) return std::nullopt;
  const auto [x, y, w, h] = *area;
  return png::crop(d, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(w),
                   static_cast<std::uint32_t>(h));
}

// ---------------------------------------------------------------- EXIF scan
struct TIFF {
  // Held by reference, so the bytes must outlive this object. Reads are checked against `end`
  // alone, which is why the code creating a `TIFF` first makes sure that `end` is within the data.
  const Bytes& d;
  std::size_t base;  // offset of the TIFF header
  std::size_t end;
  bool little;
  std::optional<std::uint32_t> u16(std::size_t at) const {
    if (at > end || end - at < 2) return std::nullopt;
    return little ? std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 : std::uint32_t(d[at]) << 8 | d[at + 1];
  }
  std::optional<std::uint32_t> u32(std::size_t at) const {
    if (at > end || end - at < 4) return std::nullopt;
    return little ? le32(d, at) : be32(d, at);
  }
  // Tag -> value field offset of the entries of the IFD at `offset`.
  std::vector<std::pair<std::uint32_t, std::size_t>> ifd(std::uint32_t offset) const {
    std::vector<std::pair<std::uint32_t, std::size_t>> out;
    const std::size_t at = base + offset;
    const auto count = u16(at);
    if (!count) return out;
    // The count comes from the file, so at most 1024 entries are read. Each takes 12 bytes: tag,
    // type, count, then the value field at +8. An entry that does not fit ends the list, and those
    // before it are still returned.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(*count, 1024); ++i) {
      const std::size_t entry = at + 2 + 12 * std::size_t(i);
      const auto tag = u16(entry);
      if (!tag || !u32(entry + 8)) break;
      out.emplace_back(*tag, entry + 8);
    }
    return out;
  }
};

bool identifyingTIFF(const Bytes& d, std::size_t base, std::size_t end) {
  if (end > d.size() || base > end || end - base < 8) return false;
  // "II" means little-endian and "MM" big-endian; all later reads follow this choice.
  const bool little = d[base] == 'I' && d[base + 1] == 'I';
  if (!little && !(d[base] == 'M' && d[base + 1] == 'M')) return false;
  const TIFF t{d, base, end, little};
  const auto first = t.u32(base + 4);
  if (!first) return false;
  for (const auto& [tag, value] : t.ifd(*first)) {
    // Maker, model, artist and host computer. The presence of the tag is enough, its value is not
    // looked at.
    if (tag == 0x010F || tag == 0x0110 || tag == 0x013B || tag == 0x013C) return true;
    if (tag == 0x8825) {
      // This entry holds the offset of the GPS directory, counted from `base`. An empty or
      // unreadable directory does not count as a location.
      if (const auto gps = t.u32(value); gps && !t.ifd(*gps).empty()) return true;
    }
    if (tag == 0x8769) {
      const auto exif = t.u32(value);
      if (!exif) continue;
      for (const auto& entry : t.ifd(*exif)) {
        const std::uint32_t inner = entry.first;
        // Capture time, serial numbers of body and lens, owner name and user comment, found in the
        // EXIF sub-directory that the 0x8769 entry points to.
        if (inner == 0x9003 || inner == 0xA431 || inner == 0xA435 || inner == 0xA430 || inner == 0x9286) return true;
      }
    }
  }
  return false;
}

bool isEMF(const Bytes& d) { return d.size() >= 88 && le32(d, 0) == 1 && le32(d, 40) == 0x464D4520; }

// Calls `visit(marker, body, end)` for each marker segment before the scan
// data, until it returns false.
template <typename Visit>
void forEachJPEGSegment(const Bytes& d, Visit visit) {
  // Starts behind the start marker, so callers must have checked the JPEG signature. Unlike
  // `stripJPEG`, a broken segment quietly ends the walk, and what was visited before it still
  // counts.
  std::size_t i = 2;
  while (d.size() - i >= 4 && d[i] == 0xFF) {
    const std::uint8_t marker = d[i + 1];
    if (marker == 0xDA || marker == 0xD9) break;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0xFF) {
      i += marker == 0xFF ? 1 : 2;
      continue;
    }
    const std::size_t length = std::size_t(d[i + 2]) << 8 | d[i + 3];
    if (length < 2 || d.size() - i < 2 + length) break;
    // `body` is the first byte after the length field and `end` is one past the segment.
    const std::size_t body = i + 4, end = i + 2 + length;
    if (!visit(marker, body, end)) return;
    i = end;
  }
}

// The TIFF block of a JPEG's EXIF segment, as [start, end).
std::optional<std::pair<std::size_t, std::size_t>> jpegExif(const Bytes& d) {
  std::optional<std::pair<std::size_t, std::size_t>> found;
  forEachJPEGSegment(d, [&](std::uint8_t marker, std::size_t body, std::size_t end) {
    // The first match ends the walk. The name is compared against the file and not the segment, so
    // with a very short segment the start can lie beyond `end`; users of the range test for that.
    if (marker == 0xE1 && bytesAt(d, body, std::string_view("Exif\0\0", 6))) found = std::make_pair(body + 6, end);
    return !found;
  });
  return found;
}

// The EXIF orientation of a JPEG when it is an integer (SHORT or LONG).
std::optional<std::uint32_t> jpegOrientation(const Bytes& d) {
  const auto exif = jpegExif(d);
  if (!exif) return std::nullopt;
  const auto [base, end] = *exif;
  if (end > d.size() || base > end || end - base < 8) return std::nullopt;
  const bool little = d[base] == 'I' && d[base + 1] == 'I';
  if (!little && !(d[base] == 'M' && d[base + 1] == 'M')) return std::nullopt;
  const TIFF t{d, base, end, little};
  const auto first = t.u32(base + 4);
  if (!first) return std::nullopt;
  for (const auto& [tag, value] : t.ifd(*first)) {
    if (tag != 0x0112) continue;
    // `value` is 8 bytes into the entry and the type is 2 bytes in, hence the 6. A SHORT fills the
    // first two bytes of the value field, so it is read as `u16` in either byte order.
    const auto type = t.u16(value - 6);
    if (type == 3u) return t.u16(value);
    if (type == 4u) return t.u32(value);
    // The first orientation entry decides. One of another type gives no answer, which `cropJPEG`
    // treats like an upright picture.
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<Bytes> cropJPEG(const Bytes& d, double l, double t, double r, double b) {
  // A rotated or mirrored picture is not cropped: the fractions name the
  // picture as shown, not as stored.
  if (const auto orientation = jpegOrientation(d); orientation && *orientation != 1) return std::nullopt;
  auto raster = jpeg::decode(d);
  if (!raster) return std::nullopt;
  const auto area = cropArea(raster->width, raster->height, l, t, r, b);
  if (!area) return std::nullopt;
  const std::size_t pixel = static_cast<std::size_t>(raster->components);
  jpeg::Raster cut;
  // The crop area was computed from the raster's own size, so it lies inside it and the row copies
  // below stay in bounds.
  cut.width = static_cast<std::uint32_t>(area->w);
  cut.height = static_cast<std::uint32_t>(area->h);
  cut.components = raster->components;
  cut.samples.reserve(static_cast<std::size_t>(area->w * area->h) * pixel);
  const std::size_t stride = std::size_t(raster->width) * pixel;
  for (std::int64_t row = 0; row < area->h; ++row) {
    // Skips whole rows down to the top of the area, then the pixels left of it, counted in
    // samples.
    const auto* src = raster->samples.data() + static_cast<std::size_t>(area->y + row) * stride +
                      static_cast<std::size_t>(area->x) * pixel;
    cut.samples.insert(cut.samples.end(), src, src + static_cast<std::size_t>(area->w) * pixel);
  }
  // The encoder gets the size, component count and samples, so no metadata segment of the source
  // is carried over.
  return jpeg::encode(cut, 92);
}

}  // namespace

// For these values `bmpLayout` expects no profile and ignores the profile fields.
bool plainColourSpace(std::uint32_t space) { return space == 0 || space == 0x73524742 || space == 0x57696E20; }

// Reads the header at `at`; the header, colour masks and palette must all end by `limit`.
// `paletteEntry` is the size of one palette entry in bytes. The pixels need not be present: their
// size is computed, and checking it against the data is left to the caller.
std::optional<DIB> dibHeader(const Bytes& d, std::size_t at, std::size_t limit, std::size_t paletteEntry) {
  if (limit > d.size() || at > limit || limit - at < 4) return std::nullopt;
  const std::size_t h = le32(d, at);
  if (h != 12 && h != 40 && h != 52 && h != 56 && h != 108 && h != 124) return std::nullopt;
  if (limit - at < h) return std::nullopt;
  std::uint64_t width = 0, height = 0, bits = 0, compression = 0, colours = 0;
  std::size_t entry = paletteEntry;
  if (h == 12) {
    width = d[at + 4] | d[at + 5] << 8;
    height = d[at + 6] | d[at + 7] << 8;
    bits = d[at + 10] | d[at + 11] << 8;
    if (width == 0 || height == 0) return std::nullopt;
    // The 12-byte header has three-byte palette entries, whatever the caller passed.
    entry = 3;
  } else {
    const auto w = static_cast<std::int32_t>(le32(d, at + 4));
    const auto hh = static_cast<std::int32_t>(le32(d, at + 8));
    // Widened before taking the absolute value, because the smallest 32-bit number has no positive
    // counterpart. A negative height means rows stored from the top down, so its magnitude is
    // used.
    const std::int64_t aw = std::abs(static_cast<std::int64_t>(w)), ah = std::abs(static_cast<std::int64_t>(hh));
    if (aw < 1 || aw > 1048576 || ah < 1 || ah > 1048576) return std::nullopt;
    width = static_cast<std::uint64_t>(w < 0 ? 0 : w);
    if (w < 0) return std::nullopt;  // a negative width draws nothing meaningful
    height = static_cast<std::uint64_t>(ah);
    bits = d[at + 14] | d[at + 15] << 8;
    compression = le32(d, at + 16);
    colours = le32(d, at + 32);
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
  // Run-length and other packed forms are refused, which is what lets the pixel size be computed
  // from the dimensions alone.
  if (compression != 0 && compression != 3 && compression != 6) return std::nullopt;
  if (colours > 65536) return std::nullopt;
  std::size_t end = at + h;
  // After a 40-byte header the colour masks stand outside it, three or four of 4 bytes each. The
  // longer headers contain them.
  if (h == 40 && (compression == 3 || compression == 6)) end += compression == 3 ? 12 : 16;
  std::uint64_t entries = colours;
  // Zero colours means a full palette up to 8 bits and none above. For a bitmap file with a
  // 40-byte header, 8 bits give 14 + 40 + 256 * 4 = 1078 as the palette's end.
  if (colours == 0) entries = bits <= 8 ? (std::uint64_t{1} << bits) : 0;
  const std::uint64_t paletteEnd = end + entries * entry;
  if (paletteEnd > limit) return std::nullopt;
  DIB dib;
  dib.headerSize = h;
  dib.paletteEnd = static_cast<std::size_t>(paletteEnd);
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, which take 16
  // bytes.
  dib.pixelSize = static_cast<std::size_t>((width * bits + 31) / 32 * 4 * height);
  // Shorter headers have no colour space field, and reading it there would pick up palette or
  // pixel bytes.
  if (h >= 108) dib.colourSpace = le32(d, at + 56);
  if (h == 124) {
    dib.profileOffset = le32(d, at + 112);
    dib.profileSize = le32(d, at + 116);
  }
  return dib;
}

bool hasIdentifyingMetadata(const Bytes& d) {
  if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
    bool identifying = false;
    forEachJPEGSegment(d, [&](std::uint8_t marker, std::size_t body, std::size_t end) {
      if (marker == 0xE1 && bytesAt(d, body, std::string_view("Exif\0\0", 6)) && identifyingTIFF(d, body + 6, end))
        identifying = true;
      // Photoshop resources holding an IPTC block.
      if (marker == 0xED && bytesAt(d, body, "Photoshop 3.0")) {
        // Searches byte by byte and does not follow the resource lengths. The bound keeps the two
        // id bytes behind the name inside the segment.
        for (std::size_t j = body; j + 12 <= end; ++j)
          if (bytesAt(d, j, "8BIM") && d[j + 4] == 0x04 && d[j + 5] == 0x04) identifying = true;
      }
      // Stops at the first finding, as one is enough for the answer.
      return !identifying;
    });
    return identifying;
  }
  if (startsWith(d, pngSignature)) {
    const auto walked = pngChunks(d);
    // A broken chunk structure answers false, so this result does not tell a clean file from an
    // unreadable one.
    if (!walked) return false;
    for (const Chunk& c : walked->first) {
      const std::size_t body = c.offset + 8;
      if (c.type == "eXIf" && identifyingTIFF(d, body, body + c.length)) return true;
      if (c.type == "tEXt" || c.type == "iTXt" || c.type == "zTXt") {
        const std::string_view text(reinterpret_cast<const char*>(d.data() + body), c.length);
        // The keyword ends at the first NUL. Without one, `find` gives `npos` and the whole chunk
        // is compared.
        const std::string_view keyword = text.substr(0, text.find('\0'));
        if (keyword == "Author" || keyword == "Comment") return true;
      }
    }
  }
  return false;
}

std::optional<Stripped> strip(const Bytes& d) {
  if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
    auto out = stripJPEG(d);
    if (!out) return std::nullopt;
    // Found by comparing the bytes, so dropped fill bytes or trailing data count as a change just
    // like a removed segment.
    const bool changed = *out != d;
    return Stripped{std::move(*out), changed};
  }
  if (startsWith(d, pngSignature)) {
    const auto walked = pngChunks(d);
    if (!walked) return std::nullopt;
    Bytes out = joinPNG(d, walked->first);
    const bool changed = out != d;
    return Stripped{std::move(out), changed};
  }
  if (startsWith(d, "GIF87a") || startsWith(d, "GIF89a")) return stripGIF(d);
  // The size test comes first because `stripWebP` reads the size field and copies the first 12
  // bytes without checking.
  if (d.size() >= 12 && startsWith(d, "RIFF") && bytesAt(d, 8, "WEBP")) return stripWebP(d);
  if (isEMF(d)) return stripEMF(d);
  // Once the records are recognised the answer is final: a refused WMF is not tried as a bitmap.
  if (const auto records = wmfRecords(d)) {
    auto out = examineWMF(d, *records);
    if (!out) return std::nullopt;
    return Stripped{std::move(*out), false};
  }
  if (startsWith(d, "BM")) return stripBMP(d);
  return std::nullopt;
}

// Gathers candidates from one source per format: GIF comments, the EMF description or the path of
// a BMP's linked profile. Other formats and unreadable files give an empty list.
std::vector<std::string> describedText(const Bytes& d) {
  std::vector<std::string> candidates;
  if (startsWith(d, "GIF8")) {
    if (const auto walked = gifBlocks(d))
      for (const Block& b : walked->second)
        if (b.introducer == 0x21 && b.label == 0xFE) candidates.push_back(utf8Lossy(b.payload));
  } else if (const auto description = isEMF(d) ? emfDescription(d) : std::nullopt;
             description && description->count > 0) {
    // UTF-16LE units split at NULs; unpaired surrogates come out replaced.
    std::u16string piece;
    // Runs one step past the last unit and treats that step as a NUL, so a final piece without
    // terminator is stored too. The units A, NUL, B give "A" and "B".
    for (std::uint32_t i = 0; i <= description->count; ++i) {
      const char16_t unit =
          i < description->count ? static_cast<char16_t>(bytes::le16(d, description->offset + 2 * std::size_t(i))) : 0;
      if (unit != 0) {
        piece.push_back(unit);
        continue;
      }
      candidates.push_back(calverin::platform::text::toUtf8(icu::UnicodeString(piece.data(), int32_t(piece.size()))));
      piece.clear();
    }
  } else if (const auto layout = bmpLayout(d); layout && layout->linked) {
    std::string path;
    for (std::size_t i = layout->profileStart; i < layout->profileEnd && d[i] != 0; ++i) {
      // Windows-1252 for the ASCII and Latin-1 ranges.
      const std::uint8_t c = d[i];
      calverin::platform::text::appendUtf8(path, c < 0x80 || c >= 0xA0 ? char32_t{c} : U'\uFFFD');
    }
    candidates.push_back(path);
  }
  std::vector<std::string> out;
  // Empty pieces, such as those between two NULs, and texts above 4096 code points are left out
  // whole, not shortened. Order and duplicates are kept.
  for (auto& c : candidates)
    if (!c.empty() && calverin::platform::text::codePointCount(c) <= 4096) out.push_back(std::move(c));
  return out;
}

std::optional<std::vector<Bytes>> removedPNGChunks(const Bytes& d) {
  if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return std::nullopt;
  if (!startsWith(d, pngSignature)) return std::nullopt;
  const auto walked = pngChunks(d);
  // Bytes after IEND are lost in stripping but belong to no chunk, so a file with such a tail gets
  // no answer rather than an incomplete list.
  if (!walked || walked->second != d.size()) return std::nullopt;
  std::vector<Bytes> out;
  // Lists the data of the dropped chunks without type or CRC. An empty list means a readable PNG
  // from which `strip` removes nothing.
  for (const Chunk& c : walked->first)
    if (!c.keep)
      out.emplace_back(d.begin() + static_cast<std::ptrdiff_t>(c.offset + 8),
                       d.begin() + static_cast<std::ptrdiff_t>(c.offset + 8 + c.length));
  return out;
}

// The four values are fractions of the width or height to cut from each side. Formats other than
// JPEG and PNG give nothing.
std::optional<Bytes> crop(const Bytes& d, double left, double top, double right, double bottom) {
  if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return cropJPEG(d, left, top, right, bottom);
  if (startsWith(d, pngSignature)) return cropPNG(d, left, top, right, bottom);
  return std::nullopt;
}

}  // namespace duzadezi::Images
