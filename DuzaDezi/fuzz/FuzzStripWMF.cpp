// Windows metafiles (placeable or not) stripped record by record.
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duzadezi;
  fuzz::stripAll(fuzz::withSignature({0xD7, 0xCD, 0xC6, 0x9A}, data, size));
  return 0;
}
