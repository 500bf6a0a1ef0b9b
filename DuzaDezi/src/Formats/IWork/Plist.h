#pragma once
// A bounded reader of property lists (XML, binary and the older text form),
// for the metadata entries of iWork packages. It answers the strings a list
// holds; hostile lists (deep nesting, offsets out of range, huge object
// counts, reference cycles, shared objects that multiply) are refused.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace duzadezi::Plist {

inline constexpr int maxDepth = 64;
inline constexpr std::uint64_t maxObjects = 1000000;
// Values visited while collecting; shared references count each time.
inline constexpr std::uint64_t maxVisits = 200000;

// The strings of the list: arrays in order, dictionaries by ascending key
// (keys not collected); nothing when the bytes are not a property list or
// break a bound.
std::optional<std::vector<std::string>> strings(std::span<const std::uint8_t> bytes);

}  // namespace duzadezi::Plist
