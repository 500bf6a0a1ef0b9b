#pragma once
// One finding on a page or in a text. Every field is fixed at creation.
#include <calverin/detect/Models/DetectionTier.h>
#include <calverin/detect/Models/PIICategory.h>
#include <calverin/detect/Models/Rect.h>
#include <calverin/platform/Uuid.h>

#include <optional>
#include <string>

namespace calverin::detect {

class DetectionResult {
public:
  DetectionResult(platform::Uuid id, PIICategory category, Rect bounds, float confidence,
                  std::optional<std::string> matchedText, std::string detectorID,
                  std::optional<DetectionTier> tierOverride);

  // A new random identity for a finding.
  static platform::Uuid freshID();

  const platform::Uuid& id() const noexcept { return id_; }
  PIICategory category() const noexcept { return category_; }
  const Rect& bounds() const noexcept { return bounds_; }
  float confidence() const noexcept { return confidence_; }
  // Absent for findings taken from the picture itself. For credentials this is the secret.
  const std::optional<std::string>& matchedText() const noexcept { return matchedText_; }
  const std::string& detectorID() const noexcept { return detectorID_; }
  const std::optional<DetectionTier>& tierOverride() const noexcept { return tierOverride_; }

  // The override when present, otherwise the category's default tier.
  DetectionTier tier() const noexcept;

  // Equal only when all seven fields are equal.
  friend bool operator==(const DetectionResult&, const DetectionResult&) = default;

private:
  platform::Uuid id_;
  PIICategory category_;
  Rect bounds_;
  float confidence_;
  std::optional<std::string> matchedText_;
  std::string detectorID_;
  std::optional<DetectionTier> tierOverride_;
};

}  // namespace calverin::detect
