// Property lists (binary, XML and the older text form) from arbitrary bytes: the strings they
// hold, or nothing. Any outcome is fine except a crash, a sanitizer report or a hang.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Formats/IWork/Plist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)duzadezi::Plist::strings(std::span<const std::uint8_t>(data, size));
  return 0;
}
