// The ASCIIHexDecode filter (with a predictor when the first byte asks for one) on arbitrary bytes.
#include "FilterFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return calverin::pdf::fuzz::decodeThrough("ASCIIHexDecode", data, size);
}
