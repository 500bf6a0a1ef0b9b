#pragma once
// Inspection of Pages, Numbers and Keynote packages. Such packages are never
// changed: only what they expose without their object graph is read (preview
// images, pictures, metadata lists, and the names of comment authors dug out
// of the compressed object archives); the rest is reported as not examined.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "duzadezi/Formats/IWork/IWorkProtobuf.h"
#include "duzadezi/Model/Inventory.h"

namespace duzadezi {
struct OfficePackage;
}

namespace duzadezi::IWork {

// The decompressed size one object archive may reach.
inline constexpr std::int64_t archiveBudget = 67108864;

struct Object {
  std::uint64_t type = 0;
  Protobuf::ByteView payload;  // a range of the stream given to objects(in:)
};

// Never fails; a damaged archive only loses its author names.
void inspect(const OfficePackage& package, Inventory& inventory);

// Each throws Protobuf::Malformed.
std::vector<std::string> authors(std::span<const std::uint8_t> archive);
std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> archive);
std::vector<Object> objects(std::span<const std::uint8_t> stream);

std::optional<std::vector<std::string>> plistStrings(std::span<const std::uint8_t> bytes);

}  // namespace duzadezi::IWork
