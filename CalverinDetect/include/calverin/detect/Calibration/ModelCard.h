#pragma once
// The shipped statement of the engine's measured quality (resource "ModelCard.json").
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace calverin::detect {

struct ModelCard {
  struct CategoryStats {
    std::string category;
    double recall = 0;
    double precision = 0;
    int64_t sampleCount = 0;
    std::string testedAt;
    friend bool operator==(const CategoryStats&, const CategoryStats&) = default;
  };

  std::string engineVersion;
  std::string benchmarkDate;
  std::string methodology;
  std::vector<std::string> knownLimitations;
  std::vector<CategoryStats> stats;

  // Strict: every key required with its JSON type; other keys ignored. Nothing on any failure.
  static std::optional<ModelCard> fromJSON(std::string_view json) noexcept;
  std::string toJSON() const;
  // The card among the detection resources; nothing when missing or undecodable. Read afresh.
  static std::optional<ModelCard> loadBundled() noexcept;
  static std::optional<ModelCard> load(const std::filesystem::path& file) noexcept;
  friend bool operator==(const ModelCard&, const ModelCard&) = default;
};

}  // namespace calverin::detect
