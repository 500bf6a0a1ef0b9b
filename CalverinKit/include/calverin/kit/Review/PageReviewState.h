#pragma once
// The review state of one page as an undo step keeps it, and the detector identifiers of boxes
// made during review rather than by a detector.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/kit/Records/Decision.h>
#include <calverin/platform/Uuid.h>

namespace calverin::kit {

struct PageReviewState {
  std::vector<detect::DetectionResult> detections;
  std::map<platform::Uuid, Decision> decisions;
  std::map<platform::Uuid, std::string> reasonCodes;
  std::map<platform::Uuid, DecisionOrigin> origins;
  friend bool operator==(const PageReviewState&, const PageReviewState&) = default;
};

struct ReviewDetectorIDs {
  ReviewDetectorIDs() = delete;
  static constexpr std::string_view manual = "Calverin.Manual";
  static constexpr std::string_view rule = "Calverin.Rule";
  static constexpr std::string_view batch = "Calverin.Batch";
  // A box made in review (a "manual" entry of a saved review).
  static constexpr bool isReviewBox(std::string_view detectorID) noexcept {
    return detectorID == manual || detectorID == rule || detectorID == batch;
  }
};

}  // namespace calverin::kit
