// Snappy block decoding for iWork object archives.

#include "Formats/IWork/Snappy.h"

namespace duzadezi::Snappy {

// Rebuilds the block in `out` from two kinds of element, literal runs and copies of earlier
// output. `out.size()` stays at or below `declared` throughout, so `declared - out.size()` cannot
// wrap, and a block ending short of its declared size is refused.
std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> in, std::int64_t limit) {
  std::size_t p = 0;
  const std::uint64_t declared = Protobuf::varint(in, p);
  if (limit < 0) limit = 0;
  if (declared > static_cast<std::uint64_t>(limit)) throw Protobuf::Malformed();
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(declared));
  const std::size_t n = in.size();
  while (p < n) {
    const std::uint8_t tag = in[p];
    const unsigned type = tag & 3;
    const std::uint32_t v = tag >> 2;
    if (type == 0) {
      std::uint64_t length;
      ++p;
      if (v < 60) {
        length = v + 1;
      } else {
        // Values 60 to 63 announce 1 to 4 little-endian bytes holding the length minus one. Tag
        // 0xF0 gives v = 60, and a following byte 0x63 means 100 literal bytes.
        const std::size_t extra = v - 59;
        if (extra > n - p) throw Protobuf::Malformed();
        std::uint64_t l = 0;
        for (std::size_t k = 0; k < extra; ++k) l |= static_cast<std::uint64_t>(in[p + k]) << (8 * k);
        p += extra;
        length = l + 1;
      }
      if (length > n - p) throw Protobuf::Malformed();
      if (length > declared - out.size()) throw Protobuf::Malformed();
      out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(p),
                 in.begin() + static_cast<std::ptrdiff_t>(p + length));
      p += length;
    } else {
      std::size_t need = type == 1 ? 1 : type == 2 ? 2 : 4;
      if (need > n - p - 1) throw Protobuf::Malformed();
      std::uint64_t length, offset = 0;
      // The short copy packs its offset's high bits into the tag: 0x25 means length 5 and offset
      // 256 plus the next byte.
      if (type == 1) {
        length = ((tag >> 2) & 7) + 4;
        offset = (static_cast<std::uint64_t>(tag >> 5) << 8) | in[p + 1];
      } else {
        length = v + 1;
        for (std::size_t k = 0; k < need; ++k) offset |= static_cast<std::uint64_t>(in[p + 1 + k]) << (8 * k);
      }
      p += 1 + need;
      if (offset == 0 || offset > out.size()) throw Protobuf::Malformed();
      if (length > declared - out.size()) throw Protobuf::Malformed();
      std::size_t from = out.size() - static_cast<std::size_t>(offset);
      // Byte by byte, because the source may overlap what is being written: offset 1 with length 5
      // repeats the last byte five times.
      for (std::uint64_t k = 0; k < length; ++k) out.push_back(out[from + k]);
    }
    if (out.size() > declared) throw Protobuf::Malformed();
  }
  if (out.size() != declared) throw Protobuf::Malformed();
  return out;
}

}  // namespace duzadezi::Snappy
