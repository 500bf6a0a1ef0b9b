#include <calverin/detect/Models/DetectionResult.h>

#include <utility>

namespace calverin::detect {

DetectionResult::DetectionResult(platform::Uuid id, PIICategory category, Rect bounds, float confidence,
                                 std::optional<std::string> matchedText, std::string detectorID,
                                 std::optional<DetectionTier> tierOverride)
    : id_(id),
      category_(category),
      bounds_(bounds),
      confidence_(confidence),
      matchedText_(std::move(matchedText)),
      detectorID_(std::move(detectorID)),
      tierOverride_(tierOverride) {}

platform::Uuid DetectionResult::freshID() { return platform::Uuid::random(); }

DetectionTier DetectionResult::tier() const noexcept {
  return tierOverride_ ? *tierOverride_ : detect::tier(category_);
}

}  // namespace calverin::detect
