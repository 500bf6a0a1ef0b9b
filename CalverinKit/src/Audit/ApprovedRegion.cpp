/*
 * Builds an approved region and makes relabelled copies of one; a value given to the constructor
 * is kept only in its folded form.
 */
#include "calverin/kit/Audit/ApprovedRegion.h"

#include "calverin/kit/Review/ValueFolding.h"

namespace calverin::kit {

ApprovedRegion::ApprovedRegion(std::string id, std::string category, detect::Rect bounds,
                               std::optional<std::string> reasonCode, RegionSource source,
                               std::optional<std::string> expectedLabel, std::optional<DecisionOrigin> decidedBy,
                               std::optional<std::string> value)
    : id(std::move(id)),
      category(std::move(category)),
      bounds(bounds),
      reasonCode(std::move(reasonCode)),
      source(source),
      expectedLabel(std::move(expectedLabel)),
      decidedBy(decidedBy) {
  if (value) {
    std::string folded = folding::foldedValue(*value);
    // A value that folds to nothing leaves the member unset, so absent and empty count alike.
    if (!folded.empty()) this->value = std::move(folded);
  }
}

ApprovedRegion ApprovedRegion::expecting(std::optional<std::string> label) const {
  ApprovedRegion copy = *this;
  copy.expectedLabel = std::move(label);
  // The relabelled copy drops the value; the original keeps its own.
  copy.value.reset();
  return copy;
}

}  // namespace calverin::kit
