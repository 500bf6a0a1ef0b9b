/*
 * Turns a document's size into a number of work steps, a fixed base plus a share per byte, and
 * measures that size from a loaded package or from raw archive data.
 */
#include "duzadezi/Package/OperationBudget.h"

#include <algorithm>

#include "duzadezi/Zip/ZipArchive.h"

namespace duzadezi {

std::uint64_t OperationBudget::steps(std::uint64_t bytes) noexcept {
  // Dividing instead of multiplying keeps the test itself from overflowing; a result too large
  // becomes the highest value.
  if (bytes > (~std::uint64_t{0} - base) / perByte) return ~std::uint64_t{0};
  return base + bytes * perByte;
}

std::uint64_t OperationBudget::bytes(const OfficePackage& package) noexcept {
  std::uint64_t total = 0;
  for (const auto& [name, bytes] : package.parts) total += bytes.size();
  return total;
}

std::uint64_t OperationBudget::archiveBytes(const std::vector<std::uint8_t>& data) noexcept {
  try {
    const ZipArchive archive(data);
    std::uint64_t total = 0;
    for (const ZipArchive::Entry& entry : archive.entries())
      if (entry.uncompressedSize > 0) total += static_cast<std::uint64_t>(entry.uncompressedSize);
    // Takes the larger of unpacked and packed size; data that cannot be opened counts at its
    // packed size.
    return std::max<std::uint64_t>(total, data.size());
  } catch (...) {
    return data.size();
  }
}

}  // namespace duzadezi
