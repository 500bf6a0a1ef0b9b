/*
 * Builds ZIP archives in memory by appending little-endian fields to one byte vector. The entry
 * helpers fill in payload, CRC and sizes, and Archive::build() then writes the local headers with
 * their data, the central directory, the optional ZIP64 records and the end record. Offsets are
 * taken from the vector's length as it grows, so the order of writing decides them. Overrides
 * replace a written field without moving any data, which lets a test make the headers disagree
 * with the contents.
 */
#pragma once

// Hand-built ZIP archives for tests: every header field can be set, so that
// hostile and damaged archives are described in a few lines.

#include "duzadezi/Zip/Deflate.h"

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace duzadezi::fixtures {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Keeps the low 16 bits and drops the rest without notice: 0x12345 is written as 45 23.
inline void le16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
// The low half goes first, so 0x04034B50 comes out as 50 4B 03 04, the "PK" signature seen in a
// ZIP file.
inline void le32(Bytes& out, std::uint32_t v) {
  le16(out, v & 0xFFFF);
  le16(out, v >> 16);
}
inline void le64(Bytes& out, std::uint64_t v) {
  le32(out, static_cast<std::uint32_t>(v));
  le32(out, static_cast<std::uint32_t>(v >> 32));
}
inline void put(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }

// Raw DEFLATE with zlib, independent of the code under test.
inline Bytes rawDeflate(const Bytes& input, int level = 9) {
  // Negative window bits make zlib emit a bare DEFLATE stream without its own header and checksum,
  // the form ZIP entries hold.
  z_stream s{};
  deflateInit2(&s, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  // deflateBound needs the initialised stream, since the bound depends on its settings. With room
  // for the worst case, one Z_FINISH call completes the stream, and the resize below trims the
  // unused tail.
  Bytes out(deflateBound(&s, input.size()) + 16);
  s.next_in = const_cast<Bytef*>(input.data());
  s.avail_in = static_cast<uInt>(input.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Raw DEFLATE of `size` zero bytes, streamed so that the zeros never sit in memory.
inline Bytes deflatedZeros(std::uint64_t size) {
  z_stream s{};
  deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  const Bytes zeros(1 << 20, 0);
  Bytes out;
  Bytes buffer(1 << 16);
  std::uint64_t left = size;
  int flush = Z_NO_FLUSH;
  do {
    // The same block of zeros is fed each round. For 2.5 MiB the slices are 1, 1 and 0.5 MiB, and
    // the last carries Z_FINISH. A size of 0 still makes one round, which yields a valid empty
    // stream.
    const std::uint64_t slice = left < zeros.size() ? left : zeros.size();
    left -= slice;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    s.next_in = const_cast<Bytef*>(zeros.data());
    s.avail_in = static_cast<uInt>(slice);
    // A full buffer may mean that zlib holds more output, so it is called again until it leaves
    // space. By then the slice is consumed and next_in may be reset.
    do {
      s.next_out = buffer.data();
      s.avail_out = static_cast<uInt>(buffer.size());
      deflate(&s, flush);
      out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(buffer.size() - s.avail_out));
    } while (s.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&s);
  return out;
}

// The CRC-32 of `size` zero bytes.
inline std::uint32_t crcOfZeros(std::uint64_t size) {
  const Bytes zeros(1 << 20, 0);
  uLong crc = 0;
  while (size > 0) {
    const std::uint64_t slice = size < zeros.size() ? size : zeros.size();
    // The previous result seeds the next call, so the slices add up to the CRC of one continuous
    // run. For size 0 the loop is skipped and the result is 0.
    crc = crc32_z(crc, zeros.data(), slice);
    size -= slice;
  }
  return static_cast<std::uint32_t>(crc);
}

inline std::uint32_t crcOf(const Bytes& b) { return static_cast<std::uint32_t>(crc32_z(0, b.data(), b.size())); }

// Plain values that build() writes as they stand: nothing ties compressedSize to payload.size() or
// crc to the data. The helpers below set them consistently, and a test may change them afterwards.
struct Entry {
  std::string name;
  Bytes payload;  // the bytes stored as the entry's data
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint16_t flags = 0;
  std::uint16_t dosTime = 0;
  // Day 1, month 1, year 1980 in DOS packing; an all-zero date would name month 0 and day 0.
  std::uint16_t dosDate = 0x0021;
  std::uint16_t diskStart = 0;
  Bytes centralExtra;
  Bytes localExtra;
  // The local size fields become all ones as well, but a local extra field is written solely from
  // localExtra.
  bool zip64 = false;  // sizes and offset through the 0x0001 extra field
  // Local-header overrides; absent means "as in the central record".
  std::optional<std::string> localName;
  std::optional<std::uint16_t> localMethod;
  std::optional<std::uint16_t> localFlags;
  std::optional<std::uint32_t> localCRC;
  std::optional<std::uint32_t> localCompressed;
  std::optional<std::uint32_t> localUncompressed;
  std::optional<std::uint64_t> offsetOverride;  // central local-header offset
  // Independent of flag bit 3, which must be set separately for a descriptor to be announced.
  bool dataDescriptor = false;                  // 16 bytes after the data
};

inline Entry stored(const std::string& name, const Bytes& content) {
  Entry e;
  e.name = name;
  e.payload = content;
  e.crc = crcOf(content);
  e.compressedSize = e.uncompressedSize = content.size();
  return e;
}
inline Entry stored(const std::string& name, const std::string& content) { return stored(name, bytesOf(content)); }

inline Entry deflated(const std::string& name, const Bytes& content) {
  Entry e;
  e.name = name;
  e.method = 8;
  e.payload = rawDeflate(content);
  // ZIP records the CRC of the uncompressed content, so it is taken from content and not from
  // payload.
  e.crc = crcOf(content);
  e.compressedSize = e.payload.size();
  e.uncompressedSize = content.size();
  return e;
}
inline Entry deflated(const std::string& name, const std::string& content) { return deflated(name, bytesOf(content)); }

// For a consistent entry, payload must be deflatedZeros(size). Passing it in lets several entries
// share one costly stream.
inline Entry zeroBomb(const std::string& name, std::uint64_t size, const Bytes& payload) {
  Entry e;
  e.name = name;
  e.method = 8;
  e.payload = payload;
  e.crc = crcOfZeros(size);
  e.compressedSize = payload.size();
  e.uncompressedSize = size;
  return e;
}

struct Archive {
  std::vector<Entry> entries;
  // Indices into entries, each of which must be in range. Leaving one out or repeating it changes
  // the directory and its count, while the local entries stay as they are.
  std::optional<std::vector<std::size_t>> centralOrder;
  Bytes comment;
  Bytes prefix;    // before the first local header
  Bytes trailing;  // after the end record
  std::optional<std::uint32_t> countOverride;
  std::optional<std::uint32_t> directorySizeOverride;
  std::optional<std::uint32_t> directoryOffsetOverride;
  std::uint16_t disk = 0;
  std::uint16_t directoryDisk = 0;
  bool zip64End = false;         // ZIP64 end record and locator, end record fields all ones
  // Zero means "use the real count", so a ZIP64 count of zero cannot be forced over existing
  // records.
  std::uint64_t zip64Count = 0;  // used when set and zip64End
  std::optional<std::uint64_t> zip64RecordOffsetOverride;
  std::uint32_t zip64Disk = 0;

  Bytes build() const {
    Bytes out = prefix;
    std::vector<std::uint64_t> offsets;
    for (const Entry& e : entries) {
      // The prefix is already in out, so it counts: after a 10-byte prefix the first offset is 10.
      offsets.push_back(out.size());
      const std::string localName = e.localName.value_or(e.name);
      Bytes extra = e.localExtra;
      le32(out, 0x04034B50);
      le16(out, e.method == 8 ? 20 : 10);
      le16(out, e.localFlags.value_or(e.flags));
      le16(out, e.localMethod.value_or(e.method));
      le16(out, e.dosTime);
      le16(out, e.dosDate);
      // With bit 3 set, the local CRC and sizes are written as 0 because they follow the data. The
      // local flags decide this when given, and an explicit override still wins over the zero.
      const bool zeroed = e.localFlags.value_or(e.flags) & 8;
      le32(out, e.localCRC.value_or(zeroed ? 0 : e.crc));
      le32(out, e.localCompressed.value_or(
                    zeroed ? 0 : (e.zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(e.compressedSize))));
      le32(out, e.localUncompressed.value_or(
                    zeroed ? 0 : (e.zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(e.uncompressedSize))));
      le16(out, static_cast<std::uint32_t>(localName.size()));
      le16(out, static_cast<std::uint32_t>(extra.size()));
      put(out, bytesOf(localName));
      put(out, extra);
      put(out, e.payload);
      if (e.dataDescriptor) {
        le32(out, 0x08074B50);
        le32(out, e.crc);
        le32(out, static_cast<std::uint32_t>(e.compressedSize));
        le32(out, static_cast<std::uint32_t>(e.uncompressedSize));
      }
    }
    const std::uint64_t directoryOffset = out.size();
    std::vector<std::size_t> order;
    if (centralOrder)
      order = *centralOrder;
    else
      for (std::size_t i = 0; i < entries.size(); ++i) order.push_back(i);
    for (const std::size_t i : order) {
      const Entry& e = entries[i];
      const std::uint64_t offset = e.offsetOverride.value_or(offsets[i]);
      Bytes extra = e.centralExtra;
      if (e.zip64) {
        // The 24 bytes are three 64-bit values in the order ZIP64 fixes: uncompressed size,
        // compressed size, offset. The matching 32-bit fields below hold all ones, which sends a
        // reader here.
        Bytes field;
        le16(field, 0x0001);
        le16(field, 24);
        le64(field, e.uncompressedSize);
        le64(field, e.compressedSize);
        le64(field, offset);
        extra.insert(extra.begin(), field.begin(), field.end());
      }
      le32(out, 0x02014B50);
      le16(out, 20);
      le16(out, e.method == 8 ? 20 : 10);
      le16(out, e.flags);
      le16(out, e.method);
      le16(out, e.dosTime);
      le16(out, e.dosDate);
      le32(out, e.crc);
      le32(out, e.zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(e.compressedSize));
      le32(out, e.zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(e.uncompressedSize));
      le16(out, static_cast<std::uint32_t>(e.name.size()));
      le16(out, static_cast<std::uint32_t>(extra.size()));
      le16(out, 0);
      le16(out, e.diskStart);
      le16(out, 0);
      le32(out, 0);
      le32(out, e.zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(offset));
      put(out, bytesOf(e.name));
      put(out, extra);
    }
    // Must be taken before the ZIP64 records are appended, or they would count as part of the
    // directory.
    const std::uint64_t directorySize = out.size() - directoryOffset;
    if (zip64End) {
      const std::uint64_t record = out.size();
      le32(out, 0x06064B50);
      // Size of the rest of the record, without the signature and this field: 2 + 2 + 4 + 4 + 4 *
      // 8 = 44.
      le64(out, 44);
      le16(out, 45);
      le16(out, 45);
      le32(out, zip64Disk);
      le32(out, 0);
      const std::uint64_t count = zip64Count ? zip64Count : order.size();
      le64(out, count);
      le64(out, count);
      le64(out, directorySize);
      le64(out, directoryOffset);
      le32(out, 0x07064B50);
      le32(out, 0);
      le64(out, zip64RecordOffsetOverride.value_or(record));
      le32(out, 1);
    }
    le32(out, 0x06054B50);
    // With zip64End the disk and directoryDisk settings are not written, as all ones take their
    // place.
    le16(out, zip64End ? 0xFFFF : disk);
    le16(out, zip64End ? 0xFFFF : directoryDisk);
    // An override comes before the ZIP64 marker, so the two can be mixed. le16 cuts the value to
    // 16 bits: 65536 is written as 0.
    const std::uint32_t count = countOverride.value_or(zip64End ? 0xFFFF : static_cast<std::uint32_t>(order.size()));
    le16(out, count);
    le16(out, count);
    le32(out, directorySizeOverride.value_or(zip64End ? 0xFFFFFFFFu : static_cast<std::uint32_t>(directorySize)));
    le32(out, directoryOffsetOverride.value_or(zip64End ? 0xFFFFFFFFu : static_cast<std::uint32_t>(directoryOffset)));
    // The length covers the comment alone, so trailing bytes lie beyond the end that the record
    // declares.
    le16(out, static_cast<std::uint32_t>(comment.size()));
    put(out, comment);
    put(out, trailing);
    return out;
  }
};

}  // namespace duzadezi::fixtures
