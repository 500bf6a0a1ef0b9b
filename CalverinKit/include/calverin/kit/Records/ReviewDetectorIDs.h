#pragma once
// The detector identifiers of boxes made during review rather than by a detector.
#include <string_view>

namespace calverin::kit {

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
