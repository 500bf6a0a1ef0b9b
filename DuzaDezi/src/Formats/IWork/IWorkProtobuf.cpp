// Protocol-buffer wire reading with every length checked.

#include "duzadezi/Formats/IWork/IWorkProtobuf.h"

namespace duzadezi::Protobuf {

// Reads seven bits per byte, lowest group first, until a byte has its top bit clear: AC 02 gives
// 44 + (2 << 7) = 300. Leaves position just past the number for the next read.
std::uint64_t varint(ByteView bytes, std::size_t& position) {
  if (position >= bytes.size()) throw Malformed();
  std::uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (position >= bytes.size()) throw Malformed();
    const std::uint8_t b = bytes[position++];
    // Nine bytes have filled 63 bits, so the tenth can add only bit 63 and must be the last.
    if (i == 9) {
      if (b & 0x80) throw Malformed();
      value |= static_cast<std::uint64_t>(b & 1) << 63;
      return value;
    }
    value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) return value;
  }
  throw Malformed();
}

// Splits a message into fields without interpreting them. The tag 0x12 means field 2 with wire
// type 2. Field bytes are views into message and must not outlive it.
std::vector<Field> fields(ByteView message) {
  std::vector<Field> out;
  std::size_t p = 0;
  while (p < message.size()) {
    const std::uint64_t tag = varint(message, p);
    Field f;
    f.number = tag >> 3;
    switch (tag & 7) {
      case 0:
        f.value = varint(message, p);
        break;
      case 2: {
        const std::uint64_t length = varint(message, p);
        if (length > message.size() - p) throw Malformed();
        f.bytes = message.subspan(p, static_cast<std::size_t>(length));
        p += static_cast<std::size_t>(length);
        break;
      }
      case 5: {
        if (message.size() - p < 4) throw Malformed();
        f.fixed32 = static_cast<std::uint32_t>(message[p]) | (static_cast<std::uint32_t>(message[p + 1]) << 8) |
                    (static_cast<std::uint32_t>(message[p + 2]) << 16) |
                    (static_cast<std::uint32_t>(message[p + 3]) << 24);
        p += 4;
        break;
      }
      case 1:
        if (message.size() - p < 8) throw Malformed();
        // Eight-byte values are checked and skipped; continue keeps them out of the result.
        p += 8;
        continue;
      default:
        throw Malformed();
    }
    out.push_back(f);
  }
  return out;
}

}  // namespace duzadezi::Protobuf
