#pragma once
// One cross-reference entry: an object stored directly in the file, or inside an object stream.
#include <cstdint>
#include <map>
#include <optional>

namespace calverin::pdfreader {

struct XrefEntry {
  enum class Type : std::uint8_t { inUse, compressed };

  Type type = Type::inUse;
  std::int64_t offset = 0;       // inUse: absolute position in the file's bytes
  std::uint16_t generation = 0;  // inUse
  std::uint32_t container = 0;   // compressed: object number of the object stream
  std::uint32_t index = 0;       // compressed: position within that stream

  static XrefEntry inUse(std::int64_t offset, std::uint16_t generation) {
    return XrefEntry{Type::inUse, offset, generation, 0, 0};
  }
  static XrefEntry compressed(std::uint32_t container, std::uint32_t index) {
    return XrefEntry{Type::compressed, 0, 0, container, index};
  }
  // A damaged in-use entry: kept so that the chain can list it as bad.
  static XrefEntry damaged() { return inUse(-1, 0); }

  bool isInUse() const noexcept { return type == Type::inUse; }
  bool isCompressed() const noexcept { return type == Type::compressed; }
  // The generation a reference must carry: compressed objects always have generation 0.
  std::uint16_t referenceGeneration() const noexcept { return isInUse() ? generation : 0; }

  friend bool operator==(const XrefEntry& a, const XrefEntry& b) noexcept {
    if (a.type != b.type) return false;
    return a.isInUse() ? (a.offset == b.offset && a.generation == b.generation)
                       : (a.container == b.container && a.index == b.index);
  }
};

// Object number to entry; an empty optional means the object is free.
using XrefMap = std::map<std::uint32_t, std::optional<XrefEntry>>;

}  // namespace calverin::pdfreader
