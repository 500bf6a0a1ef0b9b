// Snappy blocks from arbitrary bytes, under a small and a generous output limit.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Formats/IWork/Snappy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duzadezi;
  const std::span<const std::uint8_t> block(data, size);
  for (std::int64_t limit : {std::int64_t{64}, std::int64_t{1} << 24}) {
    try {
      auto out = Snappy::decompress(block, limit);
      if (static_cast<std::int64_t>(out.size()) > limit) __builtin_trap();
    } catch (const Protobuf::Malformed&) {}
  }
  return 0;
}
