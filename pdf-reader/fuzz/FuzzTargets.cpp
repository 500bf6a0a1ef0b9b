// Every named entry point for hostile input on arbitrary bytes: the first byte picks the target,
// the rest is its input. Any outcome is fine except a crash, a sanitizer report or a hang.
#include <cstddef>
#include <cstdint>

#include "calverin/pdfreader/testing/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calverin::pdfreader;
  if (size == 0) return 0;
  const auto& names = FuzzTargets::names();
  const std::string& name = names[data[0] % names.size()];
  (void)FuzzTargets::run(name, calverin::pdf::Bytes(data + 1, data + size));
  return 0;
}
