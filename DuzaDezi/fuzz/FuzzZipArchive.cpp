// libFuzzer entry for the ZIP reader and the Office package reader: any bytes
// must be refused with a typed error or opened; an opened package written
// back must read again with the same parts.

#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/XML/SafeXML.h"
#include "duzadezi/Zip/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duzadezi;
  const std::vector<std::uint8_t> bytes(data, data + size);
  // Smaller caps than the defaults keep one run within the fuzzer's memory.
  ZipArchive::Limits limits;
  limits.maxEntrySize = 32 << 20;
  limits.maxTotalSize = 64 << 20;
  limits.maxXMLPartSize = 16 << 20;
  limits.maxTotalXMLSize = 32 << 20;

  try {
    const ZipArchive archive(bytes, limits);
    for (const auto& entry : archive.entries()) {
      try {
        const auto contents = archive.contents(entry);
        if (static_cast<std::int64_t>(contents.size()) != entry.uncompressedSize) std::abort();
      } catch (const ZipError&) {}
    }
  } catch (const ZipError&) {}

  try {
    OfficePackage package = OfficePackage::read(bytes, limits);
    Workspace workspace(package);
    workspace.stripStrays();
    const OfficePackage finished = workspace.finish();
    const auto written = finished.write();
    const ZipArchive again(written, limits);
    if (again.entries().size() != finished.partNames.size()) std::abort();
    for (const auto& entry : again.entries())
      if (again.contents(entry) != finished.parts.at(entry.name)) std::abort();
  } catch (const UnsupportedFormat&) {
  } catch (const SafeXML::Failure&) {
  } catch (const ZipError&) {
    // Only the writer can throw this here: a part name the reader took but
    // the writer refuses would be a fault.
    std::abort();
  }
  return 0;
}
