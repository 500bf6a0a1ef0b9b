#pragma once
// The merged cross-reference table, packed into 12-byte records sorted by object number.
#include <cstdint>
#include <optional>
#include <vector>

#include "calverin/pdfreader/Xref/XrefEntry.h"

namespace calverin::pdfreader {

class XrefStore {
public:
  static constexpr std::size_t recordSize = 12;

  XrefStore() = default;
  // For each number the first map that holds it decides; free values are dropped.
  explicit XrefStore(const std::vector<const XrefMap*>& maps);
  explicit XrefStore(const XrefMap& map) : XrefStore(std::vector<const XrefMap*>{&map}) {}

  std::optional<XrefEntry> entry(std::uint32_t number) const noexcept;
  std::size_t count() const noexcept { return records_.size() / recordSize; }
  std::uint32_t numberAt(std::size_t record) const noexcept;
  XrefEntry entryAt(std::size_t record) const noexcept;
  std::vector<std::uint32_t> numbers() const;

  const std::vector<std::uint8_t>& records() const noexcept { return records_; }
  // Numbers whose entry could not be packed (offset of 2^40 or more, index of 2^24 or more).
  const std::vector<std::uint32_t>& bad() const noexcept { return bad_; }

private:
  std::vector<std::uint8_t> records_;
  std::vector<std::uint32_t> bad_;
};

}  // namespace calverin::pdfreader
