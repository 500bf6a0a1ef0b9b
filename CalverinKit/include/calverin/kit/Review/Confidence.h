#pragma once
// How sure a finding is, in three tiers. Thresholds are single precision, as confidences are.
#include <calverin/detect/Models/DetectionResult.h>

namespace calverin::kit {

struct Confidence {
  Confidence() = delete;

  enum class Tier { needsDecision, possible, belowFloor };

  static constexpr float needsDecisionThreshold = 0.5f;
  static constexpr float possibleThreshold = 0.3f;

  // Deterministic findings always need a decision; the rest are tiered by confidence alone.
  static Tier tier(const detect::DetectionResult& detection) noexcept;
};

}  // namespace calverin::kit
