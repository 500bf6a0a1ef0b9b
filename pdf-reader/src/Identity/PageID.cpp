/*
 * Converts page identifiers to and from JSON, writes content keys as JSON, and hashes content keys
 * for unordered containers.
 */
#include "calverin/pdfreader/Identity/PageID.h"

#include <nlohmann/json.hpp>

namespace calverin::pdfreader {

void to_json(nlohmann::json& json, const PageID& id) { json = nlohmann::json{{"raw", id.raw}}; }

// `at` throws on a missing `raw`, leaving `id` unchanged.
void from_json(const nlohmann::json& json, PageID& id) { id.raw = json.at("raw").get<std::uint64_t>(); }

void to_json(nlohmann::json& json, const ContentKey& key) { json = nlohmann::json{{"digest", key.digest}}; }

}  // namespace calverin::pdfreader

std::size_t std::hash<calverin::pdfreader::ContentKey>::operator()(
    const calverin::pdfreader::ContentKey& key) const noexcept {
  // Length first, then every byte, so prefixes hash apart.
  std::size_t h = std::hash<std::size_t>{}(key.digest.size());
  // Multiplies first, then xors; unsigned overflow simply wraps.
  for (std::uint8_t b : key.digest) h = h * 1099511628211ULL ^ b;
  return h;
}
