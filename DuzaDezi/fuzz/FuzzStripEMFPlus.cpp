// EMF+ records on their own: the input is the data of one EMF comment record, read as the run
// of EMF+ records that fills it.
#include <cstddef>
#include <cstdint>

#include "duzadezi/Formats/Images/Images.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duzadezi;
  const Images::Bytes bytes(data, data + size);
  auto ranges = Images::emfPlus(bytes, Images::Range{0, size});
  if (ranges) {
    for (const auto& r : *ranges) {
      if (r.start > r.end || r.end > size) __builtin_trap();
    }
  }
  if (size >= 4) (void)Images::emfPlusObjectReadable(bytes, bytes[0] | bytes[1] << 8, Images::Range{4, size});
  return 0;
}
