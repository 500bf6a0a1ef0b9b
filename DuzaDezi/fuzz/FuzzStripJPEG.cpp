// JPEG pictures stripped of their metadata, segment by segment.
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duzadezi;
  fuzz::stripAll(fuzz::withSignature({0xFF, 0xD8, 0xFF}, data, size));
  return 0;
}
