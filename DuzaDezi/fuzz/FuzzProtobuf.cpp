// The protocol-buffer wire reader on arbitrary bytes: the fields of a message, and of every
// length-delimited field read as a nested message, a few levels down.
#include <cstddef>
#include <cstdint>

#include "duzadezi/Formats/IWork/IWorkProtobuf.h"

namespace {

void walk(duzadezi::Protobuf::ByteView message, int depth) {
  using namespace duzadezi;
  std::vector<Protobuf::Field> fields;
  try {
    fields = Protobuf::fields(message);
  } catch (const Protobuf::Malformed&) {
    return;
  }
  for (const auto& field : fields) {
    if (!field.bytes) continue;
    // A nested field lies inside its message.
    if (field.bytes->data() < message.data() ||
        field.bytes->data() + field.bytes->size() > message.data() + message.size())
      __builtin_trap();
    if (depth < 4) walk(*field.bytes, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duzadezi;
  const Protobuf::ByteView bytes(data, size);
  std::size_t position = 0;
  try {
    while (position < size) (void)Protobuf::varint(bytes, position);
  } catch (const Protobuf::Malformed&) {}
  walk(bytes, 0);
  return 0;
}
