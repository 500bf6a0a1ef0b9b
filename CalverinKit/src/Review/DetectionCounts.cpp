/*
 * Tallies detections and approved regions by category and counts the detections that no region
 * covers. Detections that isNotReadByTextModel picks out are dropped first and take no part in
 * either figure. Regions and detections are paired by identifier or by overlap, with a looser test
 * for the category tally than for the uncovered count.
 */
#include "calverin/kit/Review/DetectionCounts.h"

#include <algorithm>

#include "calverin/kit/Intake/DocumentAnalyser.h"
#include "calverin/kit/Records/Decision.h"

namespace calverin::kit {

namespace {

using detect::Rect;

bool hasArea(const Rect& r) noexcept { return r.width > 0 && r.height > 0; }

// The overlap's area when the two rectangles share some area, else none.
std::optional<double> overlapArea(const Rect& a, const Rect& b) {
  auto overlap = a.standardized().intersection(b.standardized());
  if (!overlap || !hasArea(*overlap)) return std::nullopt;
  return overlap->width * overlap->height;
}

// Nine tenths of the detection must lie inside the region: for a detection of area 1000, an
// overlap of 900 is enough.
bool coversDetection(const Rect& region, const Rect& detection) {
  const Rect d = detection.standardized();
  auto area = overlapArea(region, detection);
  return area && hasArea(d) && *area >= 0.9 * d.width * d.height;
}

// The reverse test, for a region lying mostly inside a larger detection.
bool coversRegion(const Rect& region, const Rect& detection) {
  const Rect r = region.standardized();
  auto area = overlapArea(region, detection);
  return area && hasArea(r) && *area >= 0.9 * r.width * r.height;
}

}  // namespace

DetectionCounts detectionCountsByCategory(const std::vector<detect::DetectionResult>& detections,
                                          const std::vector<ApprovedRegion>& regions) {
  std::vector<const detect::DetectionResult*> kept;
  std::vector<std::string> keptIDs;
  for (const auto& detection : detections) {
    if (isNotReadByTextModel(detection)) continue;
    kept.push_back(&detection);
    keptIDs.push_back(detection.id().toString());
  }
  DetectionCounts counts;
  for (const auto* detection : kept) ++counts.byCategory[std::string(detect::rawValue(detection->category()))];
  for (const auto& region : regions) {
    // A region that matches a detection is already represented in the tally; only unmatched ones
    // add to their category.
    bool matched = false;
    for (std::size_t i = 0; i < kept.size() && !matched; ++i)
      matched = region.id == keptIDs[i] || coversDetection(region.bounds, kept[i]->bounds()) ||
                coversRegion(region.bounds, kept[i]->bounds());
    if (!matched) ++counts.byCategory[region.category];
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // Unread text stays in the category tally but is never reported as uncovered.
    if (kept[i]->category() == detect::PIICategory::unreadText) continue;
    // A region inside a detection does not suffice here: one that covers half of it adds nothing
    // to the categories, yet the detection still counts as uncovered.
    const bool covered = std::any_of(regions.begin(), regions.end(), [&](const ApprovedRegion& region) {
      return region.id == keptIDs[i] || coversDetection(region.bounds, kept[i]->bounds());
    });
    if (!covered) ++counts.uncovered;
  }
  return counts;
}

}  // namespace calverin::kit
