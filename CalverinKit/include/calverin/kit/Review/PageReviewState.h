#pragma once
// The review state of one page as an undo step keeps it.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/kit/Records/Decision.h>
#include <calverin/kit/Records/ReviewDetectorIDs.h>
#include <calverin/platform/Uuid.h>

namespace calverin::kit {

struct PageReviewState {
  std::vector<detect::DetectionResult> detections;
  std::map<platform::Uuid, Decision> decisions;
  std::map<platform::Uuid, std::string> reasonCodes;
  std::map<platform::Uuid, DecisionOrigin> origins;
  friend bool operator==(const PageReviewState&, const PageReviewState&) = default;
};

}  // namespace calverin::kit
