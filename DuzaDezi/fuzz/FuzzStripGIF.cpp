// GIF pictures stripped of their comments and application blocks, block by block.
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duzadezi;
  fuzz::stripAll(fuzz::withSignature({'G', 'I', 'F', '8'}, data, size));
  return 0;
}
