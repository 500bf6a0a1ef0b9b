#pragma once
// Identities: indirect references and byte sources.
#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

namespace calverin::pdf {

struct ObjRef {
  std::uint32_t num = 0;
  std::uint16_t gen = 0;
  friend constexpr bool operator==(ObjRef, ObjRef) = default;
  friend constexpr auto operator<=>(ObjRef, ObjRef) = default;
};

// Which input file a piece of data belongs to. Serialised as {"raw": n}.
struct SourceID {
  std::uint16_t raw = 0;
  friend constexpr bool operator==(SourceID, SourceID) = default;
};

template <typename Json>
void to_json(Json& j, const SourceID& v) {
  j = Json::object();
  j["raw"] = v.raw;
}
template <typename Json>
void from_json(const Json& j, SourceID& v) {
  j.at("raw").get_to(v.raw);
}

}  // namespace calverin::pdf

template <>
struct std::hash<calverin::pdf::ObjRef> {
  std::size_t operator()(calverin::pdf::ObjRef r) const noexcept {
    return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(r.num) << 16) | r.gen);
  }
};
template <>
struct std::hash<calverin::pdf::SourceID> {
  std::size_t operator()(calverin::pdf::SourceID s) const noexcept { return std::hash<std::uint16_t>{}(s.raw); }
};
