// The XMP scanner on an arbitrary packet: its properties and its identification claims, under
// the standard limits and a budget like an open's.
#include <cstddef>
#include <cstdint>

#include "calverin/pdfreader/Inventory/XMPScanner.h"
#include "calverin/pdfsyntax/PDFFailure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calverin;
  const pdf::Limits& limits = pdf::Limits::standard();
  const pdf::ByteSpan packet(data, size);
  try {
    pdf::Fuel fuel(limits.openBudget(size));
    (void)pdfreader::XMPScanner::properties(packet, limits, fuel);
    pdf::Fuel again(limits.openBudget(size));
    (void)pdfreader::XMPScanner::claims(packet, limits, again);
  } catch (const pdf::PDFFailure&) {}
  return 0;
}
