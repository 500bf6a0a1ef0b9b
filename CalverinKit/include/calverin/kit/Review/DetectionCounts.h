#pragma once
// Per-category counts of one page as the signed report records them.
#include <map>
#include <string>
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/kit/Records/ApprovedRegion.h>

namespace calverin::kit {

struct DetectionCounts {
  std::map<std::string, int> byCategory;
  // Findings (other than unread-text markers) that no approved region covers.
  int uncovered = 0;
  friend bool operator==(const DetectionCounts&, const DetectionCounts&) = default;
};

DetectionCounts detectionCountsByCategory(const std::vector<detect::DetectionResult>& detections,
                                          const std::vector<ApprovedRegion>& regions);

}  // namespace calverin::kit
