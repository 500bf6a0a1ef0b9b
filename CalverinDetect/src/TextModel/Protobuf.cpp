/*
 * Splits a protobuf message into its fields without a schema. fields walks the bytes with one
 * position, which varint moves past each key, value and length it reads. Bytes that break the
 * format or end early throw Malformed.
 */
#include <calverin/detect/TextModel/Protobuf.h>

namespace calverin::detect::Protobuf {

uint64_t varint(std::span<const uint8_t> data, size_t& position) {
  uint64_t result = 0;
  for (int i = 0; i < 10; ++i) {
    if (position >= data.size()) throw Malformed();
    const uint8_t byte = data[position++];
    // Nine bytes of seven bits fill bits 0 to 62, so the tenth can add only bit 63 and must not
    // announce another byte.
    if (i == 9) {
      if (byte & 0x80) throw Malformed();
      result |= static_cast<uint64_t>(byte & 1) << 63;
      return result;
    }
    result |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80)) return result;
  }
  throw Malformed();
}

std::vector<Field> fields(std::span<const uint8_t> message) {
  std::vector<Field> out;
  size_t pos = 0;
  while (pos < message.size()) {
    const uint64_t key = varint(message, pos);
    Field f;
    // A key of 0x12 gives field number 2 and wire type 2.
    f.number = key >> 3;
    switch (key & 7) {
      case 0:
        f.value = varint(message, pos);
        out.push_back(f);
        break;
      // Eight-byte values are stepped over and not reported.
      case 1:
        if (message.size() - pos < 8) throw Malformed();
        pos += 8;
        break;
      case 2: {
        const uint64_t length = varint(message, pos);
        if (length > message.size() - pos) throw Malformed();
        // This is a view into the message, whose bytes must outlive the returned fields.
        f.bytes = message.subspan(pos, static_cast<size_t>(length));
        pos += static_cast<size_t>(length);
        out.push_back(f);
        break;
      }
      case 5:
        if (message.size() - pos < 4) throw Malformed();
        f.fixed32 = static_cast<uint32_t>(message[pos]) | static_cast<uint32_t>(message[pos + 1]) << 8 |
                    static_cast<uint32_t>(message[pos + 2]) << 16 | static_cast<uint32_t>(message[pos + 3]) << 24;
        pos += 4;
        out.push_back(f);
        break;
      default:
        throw Malformed();
    }
  }
  return out;
}

}  // namespace calverin::detect::Protobuf
