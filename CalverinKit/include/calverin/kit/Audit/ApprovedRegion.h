#pragma once
// One box that an output must hide, as produced and later verified. Not a stored format.
#include <optional>
#include <string>

#include <calverin/detect/Models/Rect.h>
#include <calverin/kit/Audit/RegionSource.h>
#include <calverin/kit/Review/Decision.h>
#include <calverin/kit/Review/Handling.h>

namespace calverin::kit {

struct ApprovedRegion {
  // Handling redact, no placeholder; `value` is stored folded (none when that leaves nothing).
  ApprovedRegion(std::string id, std::string category, detect::Rect bounds, std::optional<std::string> reasonCode,
                 RegionSource source, std::optional<std::string> expectedLabel,
                 std::optional<DecisionOrigin> decidedBy, std::optional<std::string> value);

  std::string id;
  std::string category;
  detect::Rect bounds;
  std::optional<std::string> reasonCode;
  RegionSource source = RegionSource::detector;
  std::optional<std::string> expectedLabel;
  std::optional<DecisionOrigin> decidedBy;
  std::optional<std::string> value;
  Handling handling = Handling::redact;
  std::optional<std::string> placeholder;

  // A copy that expects `label` back in the box; the value is dropped, handling and placeholder kept.
  ApprovedRegion expecting(std::optional<std::string> label) const;

  friend bool operator==(const ApprovedRegion&, const ApprovedRegion&) = default;
};

}  // namespace calverin::kit
