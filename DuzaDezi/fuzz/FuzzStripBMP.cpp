// BMP pictures stripped of linked and embedded colour profiles.
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duzadezi;
  fuzz::stripAll(fuzz::withSignature({'B', 'M'}, data, size));
  return 0;
}
