// WebP pictures stripped of their metadata chunks.
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duzadezi;
  fuzz::stripAll(fuzz::withSignature({'R', 'I', 'F', 'F'}, data, size));
  return 0;
}
