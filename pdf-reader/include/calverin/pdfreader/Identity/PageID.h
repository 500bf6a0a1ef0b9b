#pragma once
// Identities the review model and the page viewer key their pages and rasters by.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace calverin::pdfreader {

// One page of the document under review; `raw` is the page's zero-based index.
struct PageID {
  std::uint64_t raw = 0;

  friend bool operator==(const PageID&, const PageID&) = default;
};

void to_json(nlohmann::json& json, const PageID& id);
void from_json(const nlohmann::json& json, PageID& id);

// The content a page raster was made from.
struct ContentKey {
  std::vector<std::uint8_t> digest;

  friend bool operator==(const ContentKey&, const ContentKey&) = default;
};

// Encodable only: nothing reads a content key back.
void to_json(nlohmann::json& json, const ContentKey& key);

struct EngineInfo {
  EngineInfo() = delete;
  static constexpr int format = 1;
};

}  // namespace calverin::pdfreader

template <>
struct std::hash<calverin::pdfreader::PageID> {
  std::size_t operator()(const calverin::pdfreader::PageID& id) const noexcept {
    return std::hash<std::uint64_t>{}(id.raw);
  }
};

template <>
struct std::hash<calverin::pdfreader::ContentKey> {
  std::size_t operator()(const calverin::pdfreader::ContentKey& key) const noexcept;
};
