#pragma once
// Small builders for findings used across the review tests.
#include <optional>
#include <string>

#include <calverin/detect/Models/DetectionResult.h>

namespace calverin::kit::testing {

inline detect::DetectionResult finding(detect::PIICategory category, std::optional<std::string> text,
                                       float confidence = 0.9f, detect::Rect bounds = {0.1, 0.1, 0.2, 0.05},
                                       std::optional<detect::DetectionTier> tierOverride = std::nullopt,
                                       std::string detectorID = "Test.Detector") {
  return detect::DetectionResult(detect::DetectionResult::freshID(), category, bounds, confidence, std::move(text),
                                 std::move(detectorID), tierOverride);
}

inline detect::DetectionResult name(const std::string& text) {
  return finding(detect::PIICategory::personalName, text);
}

}  // namespace calverin::kit::testing
