#pragma once
// The confidence class of a category or a finding. Stored in files as its integer raw value.
#include <array>
#include <optional>

namespace calverin::detect {

enum class DetectionTier : int {
  deterministic = 1,
  fuzzy = 2,
  optIn = 3,
  informational = 4,
};

// Every tier, in ascending order.
inline constexpr std::array<DetectionTier, 4> allDetectionTiers{DetectionTier::deterministic, DetectionTier::fuzzy,
                                                                DetectionTier::optIn, DetectionTier::informational};

constexpr int rawValue(DetectionTier tier) noexcept { return static_cast<int>(tier); }

// Accepts 1 to 4; any other integer gives nullopt.
constexpr std::optional<DetectionTier> detectionTierFromRaw(int raw) noexcept {
  if (raw < 1 || raw > 4) return std::nullopt;
  return static_cast<DetectionTier>(raw);
}

// Ordering follows the raw value; the enum's own comparison operators already do that.

}  // namespace calverin::detect
