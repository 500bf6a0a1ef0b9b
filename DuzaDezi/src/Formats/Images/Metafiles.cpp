// Enhanced and Windows metafiles. Their records can carry text nobody sees
// (the header's description, stale bytes after a face name, padding, private
// comments, embedded documents), so each record is held to its published
// layout and only its drawing data survives. Lengths read from the file are
// never trusted: every size is checked in 64-bit arithmetic before use.

#include "duzadezi/Formats/Images/Images.h"

#include "ImageBytes.h"

#include <algorithm>
#include <map>
#include <set>

namespace duzadezi::Images {

using bytes::le16;
using bytes::le32;
using bytes::put32;

namespace {

using U64 = std::uint64_t;

constexpr std::uint32_t emfSignature = 0x464D4520;
constexpr std::uint32_t emfPlusIdentifier = 0x2B464D45;
constexpr std::uint32_t placeableKey = 0x9AC6CDD7;

// Gives 0 for 0, 8 for 5 and 8 for 8. Callers pass sums of widened 32-bit fields, so adding 3
// cannot wrap.
U64 roundUp4(U64 v) { return (v + 3) / 4 * 4; }
U64 roundUp2(U64 v) { return (v + 1) / 2 * 2; }

// Type -> the only size a record of that type may have.
const std::map<std::uint32_t, std::uint32_t>& emfFixed() {
  static const std::map<std::uint32_t, std::uint32_t> table = [] {
    std::map<std::uint32_t, std::uint32_t> t;
    // Sizes are in bytes and include the 8 bytes of type and size that open each record.
    const auto add = [&t](std::uint32_t size, std::initializer_list<std::uint32_t> types) {
      for (std::uint32_t type : types) t[type] = size;
    };
    add(8, {28, 33, 52, 59, 60, 61, 65, 66, 68});
    add(12, {16, 17, 18, 19, 20, 21, 22, 24, 25, 34, 37, 40, 48, 57, 58, 67, 98, 100, 101, 115});
    add(16, {9, 10, 11, 12, 13, 26, 27, 51, 54, 109, 120});
    add(20, {15});
    add(24, {29, 30, 31, 32, 39, 42, 43, 53, 62, 63, 64, 111});
    add(28, {38, 41});
    add(32, {23, 35, 44});
    add(36, {36});
    add(40, {45, 46, 47, 55});
    return t;
  }();
  return table;
}

// Positions within a record. Four 32-bit values start at offsetField: header offset, header size,
// bits offset and bits size, with both offsets counted from the start of the record.
struct BitmapFields {
  std::uint32_t offsetField, usageField;
};
struct EMFBitmapRecord {
  // Bytes before any variable data. Bitmaps have to start at or after this point.
  std::uint32_t fixedPart;
  std::vector<BitmapFields> bitmaps;
};

const std::map<std::uint32_t, EMFBitmapRecord>& emfBitmaps() {
  // Types 78 and 79 describe two bitmaps each. In type 76 the four values start at 84 and so end
  // at 100, exactly where the fixed part does.
  static const std::map<std::uint32_t, EMFBitmapRecord> table = {
      {76, {100, {{84, 80}}}},
      {77, {108, {{84, 80}}}},
      {114, {108, {{84, 80}}}},
      {116, {108, {{84, 80}}}},
      {78, {128, {{84, 80}, {112, 108}}}},
      {79, {140, {{96, 92}, {124, 120}}}},
      {80, {76, {{48, 64}}}},
      {81, {80, {{48, 64}}}},
      {93, {32, {{16, 12}}}},
      {94, {32, {{16, 12}}}},
  };
  return table;
}

// A type outside this range, or one of the four left out of it, makes emfPlus refuse the whole run
// of records.
bool emfPlusAllowed(std::uint32_t type) {
  return type >= 0x4001 && type <= 0x403A && type != 0x4003 && type != 0x4005 && type != 0x4006 && type != 0x4007;
}

struct WMFFixed {
  // Parameter words only: the three words of size and function that open a record are not counted.
  std::uint32_t words;
  bool alsoWithZeroedWord;  // words + 1 accepted, last word zeroed
};

const std::map<std::uint32_t, WMFFixed>& wmfFixed() {
  static const std::map<std::uint32_t, WMFFixed> table = [] {
    std::map<std::uint32_t, WMFFixed> t;
    const auto add = [&t](std::uint32_t words, bool zeroed, std::initializer_list<std::uint32_t> functions) {
      for (std::uint32_t f : functions) t[f] = {words, zeroed};
    };
    add(0, false, {0x001E, 0x0035});
    add(1, false, {0x0103, 0x0108, 0x0127, 0x012C, 0x012D, 0x01F0});
    add(1, true, {0x0102, 0x0104, 0x0106, 0x0107, 0x012E});
    add(2, false,
        {0x0201, 0x0209, 0x020A, 0x020B, 0x020C, 0x020D, 0x020E, 0x020F, 0x0211, 0x0213, 0x0214, 0x0220, 0x0231});
    add(4, false, {0x0410, 0x0412, 0x0415, 0x0416, 0x0418, 0x0419, 0x041B, 0x041F, 0x02FC});
    add(5, false, {0x0548, 0x02FA});
    add(6, false, {0x061C, 0x061D});
    add(8, false, {0x0817, 0x081A, 0x0830});
    return t;
  }();
  return table;
}

// Escape function -> its exact data byte count.
const std::map<std::uint32_t, std::uint32_t>& wmfEscapes() {
  static const std::map<std::uint32_t, std::uint32_t> table = {{0x0002, 0}, {0x000B, 0}, {0x0015, 4}, {0x0017, 4}};
  return table;
}

// Both members are indexes of 16-bit parameter words. Without a usageWord the usage counts as 0,
// which means palette entries of four bytes.
struct WMFBitmap {
  std::uint32_t bitmapWord;
  std::optional<std::uint32_t> usageWord;
};

const std::map<std::uint32_t, WMFBitmap>& wmfBitmaps() {
  static const std::map<std::uint32_t, WMFBitmap> table = {
      {0x0940, {8, std::nullopt}}, {0x0B41, {10, std::nullopt}}, {0x0F43, {11, 2}}, {0x0D33, {9, 0}}, {0x0142, {2, 1}},
  };
  return table;
}

// A bitmap inside a metafile record: header, palette and pixels, where a
// colour profile could only point elsewhere.
std::optional<DIB> plainBitmap(const Bytes& d, std::size_t at, std::size_t limit, std::size_t paletteEntry) {
  const auto dib = dibHeader(d, at, limit, paletteEntry);
  if (!dib || !plainColourSpace(dib->colourSpace) || dib->profileOffset != 0 || dib->profileSize != 0)
    return std::nullopt;
  return dib;
}

// The ranges of [start, end) left after taking `holes` away.
std::vector<Range> without(std::size_t start, std::size_t end, std::vector<Range> holes) {
  std::sort(holes.begin(), holes.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
  std::vector<Range> out;
  std::size_t at = start;
  for (const Range& h : holes) {
    const std::size_t s = std::clamp(h.start, start, end), e = std::clamp(h.end, start, end);
    if (s > at) out.push_back({at, s});
    // The maximum keeps a hole lying inside an earlier, longer one from moving the position back.
    at = std::max(at, e);
  }
  if (at < end) out.push_back({at, end});
  return out;
}

struct Area {
  U64 start, end;
};

// Areas (relative to the record) that must not overlap one another.
bool disjoint(std::vector<Area> areas) {
  std::sort(areas.begin(), areas.end(), [](const Area& a, const Area& b) { return a.start < b.start; });
  for (std::size_t i = 1; i < areas.size(); ++i)
    if (areas[i].start < areas[i - 1].end) return false;
  return true;
}

std::optional<std::vector<Range>> createFont(const Bytes& d, std::size_t at, std::size_t size) {
  // Two sizes are accepted as they are. Any other record must be long enough for the values at 360
  // and 364 before these are read, and its size must follow from the axis count: 2 axes give 376
  // bytes.
  if (size != 104 && size != 332) {
    if (size < 368 || le32(d, at + 360) != 0x08007664) return std::nullopt;
    const U64 axes = le32(d, at + 364);
    if (axes > 16 || size != 368 + 4 * axes) return std::nullopt;
  }
  // Face name, full name, style and script; a field is read only where the
  // record holds all of it (the 332-byte form ends in numeric font data).
  static const Range fields[] = {{40, 104}, {104, 232}, {232, 296}, {296, 360}};
  std::vector<Range> present;
  for (const Range& f : fields)
    if (f.end <= size) present.push_back({at + f.start, at + f.end});
  // Keeps the whole record except what follows the terminator in each field, so numeric font data
  // stays untouched.
  return wideStrings(d, {at, at + size}, present);
}

// Keeps the fixed part, the characters and the spacing array. Bytes between or after them belong
// to no returned range, so stripEMF clears them.
std::optional<std::vector<Range>> extTextOut(const Bytes& d, std::size_t at, std::size_t size) {
  if (size < 60) return std::nullopt;
  const U64 n = le32(d, at + 44), stringOffset = le32(d, at + 48);
  const std::uint32_t options = le32(d, at + 52);
  U64 fixed = 60, spacingOffset = 0;
  // This option means that the record has no rectangle: the fixed part is then 16 bytes shorter
  // and the spacing offset moves from 72 to 56.
  if (options & 0x100) {
    spacingOffset = le32(d, at + 56);
  } else {
    if (size < 76) return std::nullopt;
    fixed = 76;
    spacingOffset = le32(d, at + 72);
  }
  // Without characters the two offsets are not looked at, and the record must end with its fixed
  // part.
  if (n == 0) {
    if (size != fixed) return std::nullopt;
    return std::vector<Range>{{at, at + size}};
  }
  const Area text{stringOffset, stringOffset + 2 * n};
  // One 32-bit advance per character, or a pair of them when option 0x2000 is set.
  const Area spacing{spacingOffset, spacingOffset + ((options & 0x2000) ? 8 : 4) * n};
  for (const Area& a : {text, spacing})
    if (a.start < fixed || a.end > size) return std::nullopt;
  if (!disjoint({text, spacing})) return std::nullopt;
  // The record must end where its last area does. With 3 characters at 76 the text ends at 82;
  // spacing at 84 ends at 96, so the size must be 96, and bytes 82 and 83 are dropped.
  if (size != roundUp4(std::max(text.end, spacing.end))) return std::nullopt;
  std::vector<Range> keep{{at, at + static_cast<std::size_t>(fixed)},
                          {at + static_cast<std::size_t>(text.start), at + static_cast<std::size_t>(text.end)},
                          {at + static_cast<std::size_t>(spacing.start), at + static_cast<std::size_t>(spacing.end)}};
  std::sort(keep.begin(), keep.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
  return keep;
}

// Only comments that carry EMF+ records survive; any other comment makes the file fail. The data
// size counts the 4-byte identifier, so the records themselves start at 16.
std::optional<std::vector<Range>> comment(const Bytes& d, std::size_t at, std::size_t size) {
  if (size < 16) return std::nullopt;
  const U64 dataSize = le32(d, at + 8);
  if (dataSize <= 3 || size != roundUp4(dataSize) + 12) return std::nullopt;
  if (le32(d, at + 12) != emfPlusIdentifier) return std::nullopt;
  const std::size_t dataEnd = at + 12 + static_cast<std::size_t>(dataSize);
  const auto padding = emfPlus(d, {at + 16, dataEnd});
  if (!padding) return std::nullopt;
  // emfPlus returns what to drop rather than what to keep, hence the inversion here.
  return without(at, dataEnd, *padding);
}

std::optional<std::vector<Range>> extCreatePen(const Bytes& d, std::size_t at, std::size_t size) {
  if (size < 52) return std::nullopt;
  const U64 styles = le32(d, at + 48);
  // Bounds the style count before the fixed part, 52 bytes plus 4 for each style, is derived from
  // it.
  if (styles > 65536) return std::nullopt;
  const U64 fixed = 52 + 4 * styles;
  const U64 headerOffset = le32(d, at + 12), headerSize = le32(d, at + 16);
  const U64 bitsOffset = le32(d, at + 20), bitsSize = le32(d, at + 24);
  if (headerSize == 0 && bitsSize == 0) {
    if (size == fixed) return std::vector<Range>{{at, at + size}};
    // A pen without styles may still have room for one. Those last four bytes are left out of the
    // range and so get cleared.
    if (styles == 0 && size == 56) return std::vector<Range>{{at, at + 52}};
    return std::nullopt;
  }
  const Area header{headerOffset, headerOffset + headerSize}, bits{bitsOffset, bitsOffset + bitsSize};
  for (const Area& a : {header, bits})
    if (a.start < fixed || a.end > size) return std::nullopt;
  if (!disjoint({header, bits}) || size != roundUp4(std::max(header.end, bits.end))) return std::nullopt;
  const auto dib =
      plainBitmap(d, at + static_cast<std::size_t>(header.start), at + static_cast<std::size_t>(header.end), 4);
  // The bits may be longer than the picture needs but not shorter; only pixelSize bytes of them
  // are kept, and the header only up to the end of its palette.
  if (!dib || bitsSize < dib->pixelSize) return std::nullopt;
  const std::size_t b = at + static_cast<std::size_t>(bits.start);
  return std::vector<Range>{{at, at + static_cast<std::size_t>(fixed)},
                            {at + static_cast<std::size_t>(header.start), dib->paletteEnd},
                            {b, b + dib->pixelSize}};
}

// Handles every type in emfBitmaps, with the layout saying where the fields are. Each bitmap
// present adds two kept ranges and two areas, and the areas of all bitmaps together must not
// overlap.
std::optional<std::vector<Range>> bitmapRecord(const Bytes& d, std::size_t at, std::size_t size,
                                               const EMFBitmapRecord& layout) {
  if (size < layout.fixedPart) return std::nullopt;
  std::vector<Range> keep{{at, at + layout.fixedPart}};
  std::vector<Area> areas;
  U64 end = layout.fixedPart;
  for (const BitmapFields& f : layout.bitmaps) {
    const U64 headerOffset = le32(d, at + f.offsetField), headerSize = le32(d, at + f.offsetField + 4);
    const U64 bitsOffset = le32(d, at + f.offsetField + 8), bitsSize = le32(d, at + f.offsetField + 12);
    // An absent bitmap is normal here, as some of these operations need no source. Its usage field
    // is then not checked.
    if (headerSize == 0 && bitsSize == 0) continue;
    const std::uint32_t usage = le32(d, at + f.usageField);
    if (usage > 1) return std::nullopt;
    const Area header{headerOffset, headerOffset + headerSize}, bits{bitsOffset, bitsOffset + bitsSize};
    for (const Area& a : {header, bits})
      if (a.start < layout.fixedPart || a.end > size) return std::nullopt;
    // Usage 1 means that the palette holds 16-bit indexes instead of 4-byte colours, which changes
    // where the palette ends.
    const auto dib = plainBitmap(d, at + static_cast<std::size_t>(header.start),
                                 at + static_cast<std::size_t>(header.end), usage == 1 ? 2 : 4);
    if (!dib || bitsSize < dib->pixelSize) return std::nullopt;
    keep.push_back({at + static_cast<std::size_t>(header.start), dib->paletteEnd});
    const std::size_t b = at + static_cast<std::size_t>(bits.start);
    keep.push_back({b, b + dib->pixelSize});
    areas.push_back(header);
    areas.push_back(bits);
    end = std::max({end, header.end, bits.end});
  }
  // If no bitmap was present, end is still the fixed part, so the record may hold nothing more.
  if (!disjoint(areas) || size != roundUp4(end)) return std::nullopt;
  std::sort(keep.begin(), keep.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
  return keep;
}

}  // namespace

// No value means a malformed header; a count of 0 means a sound header without a description.
// Callers have to tell the two apart.
std::optional<EMFDescription> emfDescription(const Bytes& d) {
  if (d.size() < 88) return std::nullopt;
  const U64 header = le32(d, 4);
  if (header <= 87 || header % 4 != 0 || header > d.size()) return std::nullopt;
  EMFDescription out{le32(d, 60), le32(d, 64)};
  if (out.count == 0) return out;
  // The description must lie after the first 88 bytes and inside the header. 20 characters at
  // offset 100 end at 140, so the header must have at least 140 bytes.
  if (out.offset <= 87 || header < out.count || U64{out.offset} + 2 * U64{out.count} > header) return std::nullopt;
  return out;
}

// Returns the record minus whatever follows the first zero character in each field. A five-letter
// name in a field from 40 to 104 has its terminator at 50, so 52 to 104 is dropped. A field
// without a terminator is kept whole.
std::vector<Range> wideStrings(const Bytes& d, Range record, const std::vector<Range>& fields) {
  std::vector<Range> stale;
  for (const Range& f : fields) {
    // Steps by whole characters, so two zero bytes belonging to neighbouring characters are not
    // taken for a terminator.
    for (std::size_t i = f.start; i + 1 < f.end; i += 2)
      if (d[i] == 0 && d[i + 1] == 0) {
        if (i + 2 < f.end) stale.push_back({i + 2, f.end});
        break;
      }
  }
  return without(record.start, record.end, stale);
}

// Decides whether an object's content can be accepted. Bit 0x8000 is refused outright, and the
// type sits in the seven bits above the low byte: flags of 0x0201 give type 2. Types 1 and 2 are
// looked into because they contain a brush.
bool emfPlusObjectReadable(const Bytes& d, std::uint32_t flags, Range range) {
  if (flags & 0x8000) return false;
  const std::uint32_t type = (flags >> 8) & 0x7F;
  if (type == 3 || type == 4 || (type >= 6 && type <= 9)) return true;
  if (type != 1 && type != 2) return false;
  // Reads that must stay inside the object's data.
  const auto read = [&](U64 at) -> std::optional<std::uint32_t> {
    // Positions are 64-bit, so lengths added up from the file cannot wrap round and pass this
    // test.
    if (at < range.start || at + 4 > range.end) return std::nullopt;
    return le32(d, static_cast<std::size_t>(at));
  };
  const auto brushIsPlain = [&](U64 at) {
    // The brush type is the second 32-bit value of a brush. Type 2 is refused, and so is a brush
    // too short to have one.
    const auto brushType = read(at + 4);
    return brushType && *brushType != 2;
  };
  if (type == 1) return brushIsPlain(range.start);
  const auto penFlags = read(U64{range.start} + 8);
  if (!penFlags || !read(U64{range.start} + 16)) return false;
  // A pen's optional fields start here, each present only if its flag is set, and the brush
  // follows the last of them. Their sizes have to be added up in flag order to find it.
  U64 at = U64{range.start} + 20;
  if (*penFlags & 0x1) at += 24;
  for (std::uint32_t bit = 0x2; bit <= 0x80; bit <<= 1)
    if (*penFlags & bit) at += 4;
  for (std::uint32_t bit : {0x100u, 0x200u, 0x400u, 0x800u, 0x1000u}) {
    if (!(*penFlags & bit)) continue;
    if (bit == 0x200) {
      at += 4;
      continue;
    }
    // These fields begin with their own length, counted in 4-byte items for 0x100 and 0x400 and in
    // bytes for the others. With flags 0x103 and a count of 2, the brush starts at 20 + 24 + 4 +
    // 12 = 60.
    const auto value = read(at);
    if (!value) return false;
    at += 4 + ((bit == 0x100 || bit == 0x400) ? 4 * U64{*value} : U64{*value});
  }
  return brushIsPlain(at);
}

// Walks the records packed in the range and returns the padding found after their data. An empty
// list is a success; one bad record refuses the whole range.
std::optional<std::vector<Range>> emfPlus(const Bytes& d, Range range) {
  std::vector<Range> padding;
  std::size_t at = range.start;
  while (at < range.end) {
    if (range.end - at < 12) return std::nullopt;
    const std::uint32_t type = le16(d, at), flags = le16(d, at + 2);
    const U64 size = le32(d, at + 4), dataSize = le32(d, at + 8);
    // The size must equal the padded data plus the 12-byte header, so it is at least 12 and the
    // loop always moves on. A data size of 6 gives 20, with 2 bytes of padding.
    if (!emfPlusAllowed(type) || size != roundUp4(dataSize) + 12 || size > range.end - at) return std::nullopt;
    const std::size_t data = at + 12, dataEnd = data + static_cast<std::size_t>(dataSize);
    // This type stores a length of its own at byte 16 of the data; it must account for everything
    // after the first 20 bytes.
    if (type == 0x4038 && (dataSize < 20 || dataSize != U64{le32(d, data + 16)} + 20)) return std::nullopt;
    if (type == 0x4008 && !emfPlusObjectReadable(d, flags, {data, dataEnd})) return std::nullopt;
    if (dataEnd < at + size) padding.push_back({dataEnd, at + static_cast<std::size_t>(size)});
    at += static_cast<std::size_t>(size);
  }
  return padding;
}

// Returns the ranges of one record that may stay, or nothing if the record does not match its
// layout. Types with a single valid size are settled first, then those with bitmaps, then those
// whose size depends on counts inside them.
std::optional<std::vector<Range>> emfRecord(const Bytes& d, std::size_t at, std::size_t size) {
  if (size < 8 || at > d.size() || d.size() - at < size) return std::nullopt;
  const std::uint32_t type = le32(d, at);
  const std::vector<Range> whole{{at, at + size}};
  if (const auto fixed = emfFixed().find(type); fixed != emfFixed().end()) {
    if (size != fixed->second) return std::nullopt;
    return whole;
  }
  if (const auto bitmap = emfBitmaps().find(type); bitmap != emfBitmaps().end())
    return bitmapRecord(d, at, size, bitmap->second);
  switch (type) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
      // Points of 8 bytes each, counted at byte 24: three points make 52 bytes. The next group has
      // the same layout with 4-byte points, so three make 40.
      if (size < 28 || size != 28 + 8 * U64{le32(d, at + 24)}) return std::nullopt;
      return whole;
    case 85:
    case 86:
    case 87:
    case 88:
    case 89:
      if (size < 28 || size != 28 + 4 * U64{le32(d, at + 24)}) return std::nullopt;
      return whole;
    case 7:
    case 8:
    case 90:
    case 91: {
      if (size < 32) return std::nullopt;
      const U64 point = (type == 7 || type == 8) ? 8 : 4;
      // The first count is the number of shapes, each with a 4-byte point count, and the second is
      // the total of points. Two shapes with 5 points in type 90 make 32 + 8 + 20 = 60 bytes.
      if (size != 32 + 4 * U64{le32(d, at + 24)} + point * U64{le32(d, at + 28)}) return std::nullopt;
      return whole;
    }
    case 14:
      // The closing record is accepted only without a palette, and it repeats its own size in its
      // last four bytes.
      if (size != 20 || le32(d, at + 8) != 0 || le32(d, at + 16) != 20) return std::nullopt;
      return whole;
    case 75: {
      if (size < 16) return std::nullopt;
      const U64 regionSize = le32(d, at + 8);
      if (regionSize == 0 && size == 16) return whole;
      // The region has a 32-byte header and 16 bytes per rectangle: two rectangles give a region
      // of 64 bytes and a record of 80.
      if (regionSize < 32 || size != 16 + regionSize || size < 32 || le32(d, at + 16) != 32 || le32(d, at + 20) != 1 ||
          32 + 16 * U64{le32(d, at + 24)} != regionSize)
        return std::nullopt;
      return whole;
    }
    case 82:
      return createFont(d, at, size);
    case 84:
      return extTextOut(d, at, size);
    case 70:
      return comment(d, at, size);
    case 95:
      return extCreatePen(d, at, size);
    default:
      // An unknown type fails the whole file, so a new type has to be added to a table or a case
      // before it can pass.
      return std::nullopt;
  }
}

// Works on a copy and overwrites unwanted bytes with zeros instead of removing them, so that
// offsets and sizes stored in the file stay valid. Only bytes after the closing record are cut
// off.
std::optional<Stripped> stripEMF(const Bytes& d) {
  const auto description = emfDescription(d);
  if (!description) return std::nullopt;
  const std::size_t header = le32(d, 4);
  const bool described = description->count > 0;
  // Shorter headers put the description where longer ones have more fields. Such fields count as
  // present only if the description does not start before their end.
  const auto startsAtOrAfter = [&](std::uint32_t at) { return !described || description->offset >= at; };

  std::vector<Range> keptHeader{{0, 88}};
  bool pixelFormat = false;
  if (header >= 100 && startsAtOrAfter(100)) {
    pixelFormat = true;
    keptHeader.push_back({88, 100});
    const U64 formatSize = le32(d, 88), formatOffset = le32(d, 92);
    if (formatSize == 40) {
      if (formatOffset < 100 || formatOffset + 40 > header) return std::nullopt;
      if (described) {
        const U64 s = description->offset, e = s + 2 * U64{description->count};
        // A pixel format overlapping the description would keep part of its text alive, so it is
        // refused.
        if (formatOffset < e && s < formatOffset + 40) return std::nullopt;
      }
      keptHeader.push_back({static_cast<std::size_t>(formatOffset), static_cast<std::size_t>(formatOffset + 40)});
    } else if (formatSize != 0 || formatOffset != 0) {
      return std::nullopt;
    }
  }
  if (header >= 108 && startsAtOrAfter(108) && pixelFormat) keptHeader.push_back({100, 108});

  Bytes out = d;
  std::vector<bool> keep(header, false);
  for (const Range& r : keptHeader)
    for (std::size_t i = r.start; i < r.end; ++i) keep[i] = true;
  // Anything in the header that was not marked goes, which covers the description and any unused
  // bytes around it.
  for (std::size_t i = 0; i < header; ++i)
    if (!keep[i]) out[i] = 0;
  if (description->count != 0 || description->offset != 0) {
    put32(out, 60, 0);
    put32(out, 64, 0);
  }

  const U64 total = le32(d, 48);
  std::size_t at = header;
  // The position never passes the end of the data, because each size was checked against what
  // remained, so this subtraction cannot wrap.
  while (d.size() - at >= 8) {
    const std::uint32_t type = le32(d, at);
    const U64 size = le32(d, at + 4);
    if (size < 8 || size % 4 != 0 || size > d.size() - at) return std::nullopt;
    const auto ranges = emfRecord(d, at, static_cast<std::size_t>(size));
    if (!ranges) return std::nullopt;
    const std::size_t end = at + static_cast<std::size_t>(size);
    for (const Range& gap : without(at, end, *ranges))
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(gap.start),
                out.begin() + static_cast<std::ptrdiff_t>(gap.end), 0);
    if (type == 14) {
      // The length declared in the header has to agree with where the closing record really ends.
      if (end != total) return std::nullopt;
      out.resize(end);
      return Stripped{std::move(out), described};
    }
    at = end;
  }
  // The data ran out before a closing record was found.
  return std::nullopt;
}

// Returns where the first record starts: 18, or 40 if the 22-byte placeable header comes first.
// The header must state its own length as 9 words, which is 18 bytes.
std::optional<std::size_t> wmfRecords(const Bytes& d) {
  std::size_t header = 0;
  if (d.size() >= 22 && le32(d, 0) == placeableKey) header = 22;
  if (d.size() < header + 18) return std::nullopt;
  const std::uint32_t type = le16(d, header);
  if ((type != 1 && type != 2) || le16(d, header + 2) != 9) return std::nullopt;
  return header + 18;
}

// Checks each record from the given position and returns a copy that ends with the closing record.
// Unlike the EMF side it edits the copy directly instead of collecting ranges.
std::optional<Bytes> examineWMF(const Bytes& d, std::size_t from) {
  Bytes out = d;
  std::size_t at = from;
  while (true) {
    if (at > d.size() || d.size() - at < 6) return std::nullopt;
    const U64 words = le32(d, at);
    const std::uint32_t function = le16(d, at + 4);
    // Sizes count 16-bit words and include the three header words. At least 3 are required, which
    // also guarantees that the loop advances.
    if (words < 3 || 2 * words > d.size() - at) return std::nullopt;
    const std::size_t end = at + static_cast<std::size_t>(2 * words);
    const std::size_t params = at + 6;
    const U64 count = words - 3;  // parameter words
    // Does no bounds check itself, so every use must first make sure that count is larger than the
    // index.
    const auto word = [&](U64 i) { return le16(d, params + static_cast<std::size_t>(2 * i)); };

    if (function == 0) {
      if (count != 0) return std::nullopt;
      out.resize(end);
      return out;
    }
    if (const auto fixed = wmfFixed().find(function); fixed != wmfFixed().end()) {
      if (count == fixed->second.words + 1 && fixed->second.alsoWithZeroedWord) {
        // The extra word is tolerated for these functions but its content is not kept.
        out[end - 2] = 0;
        out[end - 1] = 0;
      } else if (count != fixed->second.words) {
        return std::nullopt;
      }
    } else if (const auto bitmap = wmfBitmaps().find(function); bitmap != wmfBitmaps().end()) {
      const WMFBitmap& layout = bitmap->second;
      if (layout.bitmapWord >= count) return std::nullopt;
      std::uint32_t usage = 0;
      if (layout.usageWord) {
        if (*layout.usageWord >= count) return std::nullopt;
        usage = word(*layout.usageWord);
      }
      if (usage > 1) return std::nullopt;
      if (function == 0x0142 && word(0) == 3) return std::nullopt;
      const auto dib = plainBitmap(d, params + 2 * layout.bitmapWord, end, usage == 1 ? 2 : 4);
      // Header, palette and pixels must fill the record to its end, apart from rounding up to a
      // whole word.
      if (!dib || roundUp2(U64{dib->paletteEnd} + dib->pixelSize) != end) return std::nullopt;
    } else {
      switch (function) {
        case 0x02FB: {  // create font
          // 18 bytes of numeric fields, followed by a face name of at most 32 bytes.
          if (2 * count < 18 || 2 * count > 50) return std::nullopt;
          // The name is in single bytes here, so the first zero byte ends it, and everything from
          // there to the end of the record is cleared.
          for (std::size_t i = params + 18; i < end; ++i)
            if (d[i] == 0) {
              std::fill(out.begin() + static_cast<std::ptrdiff_t>(i), out.begin() + static_cast<std::ptrdiff_t>(end),
                        0);
              break;
            }
          break;
        }
        case 0x0324:
        case 0x0325:
          if (count == 0 || count != 1 + 2 * U64{word(0)}) return std::nullopt;
          break;
        case 0x0521:
          // The length, the text rounded up to whole words, and two more words: 5 characters give
          // 3 + 3 = 6.
          if (count == 0 || count != 3 + (U64{word(0)} + 1) / 2) return std::nullopt;
          break;
        case 0x0538: {
          if (count == 0) return std::nullopt;
          const U64 polygons = word(0);
          // Must come before the loop, which reads one point count per polygon. Polygons of 3 and
          // 4 points need 1 + 2 + 14 = 17 words.
          if (polygons >= count) return std::nullopt;
          U64 points = 0;
          for (U64 i = 1; i <= polygons; ++i) points += word(i);
          if (count != 1 + polygons + 2 * points) return std::nullopt;
          break;
        }
        case 0x0626: {  // escape
          if (2 * count <= 2) return std::nullopt;
          const auto escape = wmfEscapes().find(word(0));
          if (escape == wmfEscapes().end() || word(1) != escape->second) return std::nullopt;
          // 6 bytes of record header, 4 for the escape and its byte count, then the data: 14 bytes
          // in all for an escape with 4.
          if (2 * words != 10 + roundUp2(escape->second)) return std::nullopt;
          break;
        }
        case 0x0A32: {  // extended text out
          if (2 * count < 8) return std::nullopt;
          const U64 length = word(2);
          const std::uint32_t options = word(3);
          // Either option bit adds a rectangle of four words after the four fixed ones.
          const U64 expected = (length + 1) / 2 + ((options & 0x6) ? 8 : 4);
          // Spacing is optional, with one word per character: 5 characters without a rectangle
          // take 7 words, or 12 with spacing.
          if (count != expected && count != expected + length) return std::nullopt;
          break;
        }
        default:
          return std::nullopt;
      }
    }
    at = end;
  }
}

}  // namespace duzadezi::Images
