#include "calverin/kit/Review/Confidence.h"

namespace calverin::kit {

Confidence::Tier Confidence::tier(const detect::DetectionResult& detection) noexcept {
  // The override replaces the category's tier entirely.
  const detect::DetectionTier detectionTier =
      detection.tierOverride() ? *detection.tierOverride() : detect::tier(detection.category());
  if (detectionTier == detect::DetectionTier::deterministic) return Tier::needsDecision;
  const float confidence = detection.confidence();
  // Comparisons with NaN are false, so a NaN confidence falls through to the floor.
  if (confidence >= needsDecisionThreshold) return Tier::needsDecision;
  if (confidence >= possibleThreshold) return Tier::possible;
  return Tier::belowFloor;
}

}  // namespace calverin::kit
