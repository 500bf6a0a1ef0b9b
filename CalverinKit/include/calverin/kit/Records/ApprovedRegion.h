#pragma once
// One box that an output must hide, as produced and later verified. Not a stored format.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/Rect.h>
#include <calverin/kit/Records/RegionSource.h>
#include <calverin/kit/Records/Decision.h>
#include <calverin/kit/Records/Handling.h>

namespace calverin::kit {

struct ApprovedRegion {
  // Handling redact, no placeholder; `value` is stored folded (none when that leaves nothing).
  ApprovedRegion(std::string id, std::string category, detect::Rect bounds, std::optional<std::string> reasonCode,
                 RegionSource source, std::optional<std::string> expectedLabel, std::optional<DecisionOrigin> decidedBy,
                 std::optional<std::string> value);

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

  // What a decision gives for one finding it hides, from which the review and the batch build the box.
  struct Decided {
    std::string id;
    std::string category;
    detect::Rect bounds;
    std::optional<std::string> reasonCode;
    RegionSource source = RegionSource::detector;
    std::optional<DecisionOrigin> decidedBy;
    std::optional<std::string> value;  // the matched text; the region keeps it folded
    // The value's pseudonym: drawn in the box and expected back when the page is read again.
    std::optional<std::string> pseudonym;
    // What a box without a pseudonym draws and expects back; none leaves its fill plain.
    std::optional<std::string> plainLabel;
  };
  // Pseudonymised with the pseudonym as placeholder and expected label when there is one;
  // otherwise redacted, expecting `plainLabel`.
  static ApprovedRegion decided(Decided finding);

  // How a decision hides one finding.
  struct Hiding {
    std::optional<DecisionOrigin> decidedBy;
    std::optional<std::string> reasonCode;
    std::optional<std::string> pseudonym;
    std::optional<std::string> plainLabel;
    friend bool operator==(const Hiding&, const Hiding&) = default;
  };
  // The box an output fills for a finding and the decision that hides it, as every export makes
  // it: the finding's id, category, bounds and text; a box a person drew or a term rule placed is
  // manual, else the source its detector names.
  static ApprovedRegion hiding(const detect::DetectionResult& finding, Hiding how);
  // The decision a region carries, to hide another occurrence of its value alike.
  Hiding hidingOf() const;

  // A copy that expects `label` back in the box; the value is dropped, handling and placeholder kept.
  ApprovedRegion expecting(std::optional<std::string> label) const;

  // The box grown to a whole number of width steps along its text line and padded a little above and
  // below, never shrunk and never past the unit. `words` are the unit's word boxes; `aspect` is the
  // unit's pixel height over its pixel width. A step of 0 or less leaves the region as it is.
  // `strayInk` are boxes of ink on the box's line that no word holds (a bullet, a mark): the box
  // stops short of them as of a word beside it, so that no fill half covers ink a reading then
  // takes for letters.
  ApprovedRegion fitted(std::span<const detect::Rect> words, double step, double aspect,
                        std::span<const detect::Rect> strayInk = {}) const;

  // The unit's regions with each always-redact term box folded into the region it lies on, or
  // absorbing the regions it overlaps.
  static std::vector<ApprovedRegion> mergingTermRuleBoxes(std::vector<ApprovedRegion> regions);

  friend bool operator==(const ApprovedRegion&, const ApprovedRegion&) = default;
};

}  // namespace calverin::kit
