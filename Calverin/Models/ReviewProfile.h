#pragma once
// What the review reads of a redaction profile: its identity, the resolution pages are read at,
// the recognition floor, the default handling, the reason-code set and the review rules.
#include <cstdint>
#include <optional>
#include <string>

#include <calverin/detect/Models/EngineConfiguration.h>
#include <calverin/kit/Review/ReviewRules.h>

namespace calverin::app {

struct ReviewProfile {
  std::string id = "standard";
  std::string name = "Standard";
  std::int64_t version = 1;
  double dpi = 300;
  float minimumOCRConfidence = 0.3f;
  std::optional<std::string> reasonCodeSetID;
  bool pseudonymise = false;
  kit::ReviewRules reviewRules;

  // Two profiles are the same profile when id and version agree.
  bool sameAs(const ReviewProfile& other) const noexcept { return id == other.id && version == other.version; }
  // Equal but for identity and review rules: a change of rules alone does not re-read pages.
  bool sameDetectionSettings(const ReviewProfile& other) const noexcept {
    return dpi == other.dpi && minimumOCRConfidence == other.minimumOCRConfidence &&
           reasonCodeSetID == other.reasonCodeSetID && pseudonymise == other.pseudonymise;
  }
  friend bool operator==(const ReviewProfile&, const ReviewProfile&) = default;
};

}  // namespace calverin::app
