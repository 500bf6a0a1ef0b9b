// The image metadata check on arbitrary bytes, for the first and a later image of the file.
// Anything unreadable must give an empty list: no crash, sanitizer report, exception or hang.
#include <cstddef>
#include <cstdint>
#include <span>

#include <calverin/kit/Intake/ImageMetadata.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::span<const std::uint8_t> data(bytes, size);
  (void)calverin::kit::imageMetadataKinds(data, 0);
  (void)calverin::kit::imageMetadataKinds(data, 1);
  return 0;
}
