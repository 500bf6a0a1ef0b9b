// Text strings and dates of outside bytes: decoding in every encoding and the date parser.
#include <cstddef>
#include <cstdint>

#include "calverin/pdfsyntax/TextString.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calverin::pdf;
  (void)TextString::decode(ByteSpan(data, size));
  (void)PDFDate::parse(ByteSpan(data, size));
  return 0;
}
