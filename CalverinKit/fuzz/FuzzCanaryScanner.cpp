// The canary scanner on arbitrary bytes: raw search in every encoding plus inflating each Flate
// stream it finds. Nothing may crash, trip a sanitizer or hang; the scanner never throws.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <calverin/kit/Audit/CanaryScanner.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  namespace C = calverin::kit::CanaryScanner;
  // A name, a number, one non-ASCII value and a one-letter value that matches almost everywhere.
  static const std::vector<std::string> canaries{"Jane Q. Doe", "4111 1111 1111 1111", "Ærøskøbing", "e"};
  const std::span<const std::uint8_t> data(bytes, size);
  for (const auto& finding : C::scan(canaries, data)) (void)finding.description();
  (void)C::hasZlibHeader(data);
  return 0;
}
