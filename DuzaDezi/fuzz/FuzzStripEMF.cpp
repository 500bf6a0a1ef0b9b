// Enhanced metafiles (and the EMF+ records inside their comments) stripped record by record.
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duzadezi;
  fuzz::stripAll(fuzz::withSignature({0x01, 0x00, 0x00, 0x00}, data, size));
  return 0;
}
