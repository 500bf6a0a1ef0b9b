/*
 * Packs merged cross-reference maps into one flat byte array of fixed-size records and answers
 * lookups by binary search over it. The constructor writes the records and puts numbers whose
 * values do not fit into bad_; the readers decode the same byte layout, so both sides must change
 * together. The search needs records in ascending object number, which is the order in which
 * merged is walked.
 */
#include "calverin/pdfreader/Xref/XrefStore.h"

#include <algorithm>

namespace calverin::pdfreader {

namespace {

void put(std::uint8_t* p, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Reverses put, low byte first: 258 in two bytes is stored as 2, 1 and read back as 1 * 256 + 2.
std::uint64_t get(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

XrefStore::XrefStore(const std::vector<const XrefMap*>& maps) {
  XrefMap merged;
  for (const XrefMap* map : maps) {
    for (const auto& [number, entry] : *map) merged.emplace(number, entry);  // first map wins
  }
  records_.reserve(merged.size() * recordSize);
  for (const auto& [number, entry] : merged) {
    // An empty entry in an earlier map has already blocked later maps in emplace, so skipping it
    // here hides the number altogether.
    if (!entry) continue;
    std::uint8_t record[recordSize] = {};
    put(record, number, 4);
    if (entry->isInUse()) {
      // Five bytes hold offsets below 2^40. A negative offset turns into a huge unsigned value and
      // is turned down by the same test.
      if (static_cast<std::uint64_t>(entry->offset) >= (std::uint64_t{1} << 40)) {
        bad_.push_back(number);
        continue;
      }
      record[4] = 1;
      put(record + 5, entry->generation, 2);
      put(record + 7, static_cast<std::uint64_t>(entry->offset), 5);
    } else {
      if (entry->index >= (1u << 24)) {
        bad_.push_back(number);
        continue;
      }
      record[4] = 2;
      put(record + 5, entry->container, 4);
      put(record + 9, entry->index, 3);
    }
    records_.insert(records_.end(), record, record + recordSize);
  }
}

// No bounds check: record must be below count().
std::uint32_t XrefStore::numberAt(std::size_t record) const noexcept {
  return static_cast<std::uint32_t>(get(records_.data() + record * recordSize, 4));
}

XrefEntry XrefStore::entryAt(std::size_t record) const noexcept {
  const std::uint8_t* p = records_.data() + record * recordSize;
  if (p[4] == 1) {
    return XrefEntry::inUse(static_cast<std::int64_t>(get(p + 7, 5)), static_cast<std::uint16_t>(get(p + 5, 2)));
  }
  return XrefEntry::compressed(static_cast<std::uint32_t>(get(p + 5, 4)), static_cast<std::uint32_t>(get(p + 9, 3)));
}

std::optional<XrefEntry> XrefStore::entry(std::uint32_t number) const noexcept {
  if (records_.size() < recordSize) return std::nullopt;
  std::size_t low = 0;
  std::size_t high = count();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const std::uint32_t n = numberAt(middle);
    if (n == number) return entryAt(middle);
    if (n < number) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return std::nullopt;
}

std::vector<std::uint32_t> XrefStore::numbers() const {
  std::vector<std::uint32_t> out;
  out.reserve(count());
  for (std::size_t i = 0; i < count(); ++i) out.push_back(numberAt(i));
  return out;
}

}  // namespace calverin::pdfreader
