// PNG pictures stripped of their metadata, chunk by chunk.
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duzadezi;
  fuzz::stripAll(fuzz::withSignature({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, data, size));
  return 0;
}
