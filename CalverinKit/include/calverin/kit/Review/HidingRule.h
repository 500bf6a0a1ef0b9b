#pragma once
// What every export (a review's, a batch's, an unattended run's) reads from a decision that hides a
// finding: whose decision its box reports, and whether it hides the value wherever else it is read.
#include <optional>
#include <string_view>

#include <calverin/kit/Records/Decision.h>
#include <calverin/kit/Review/ReviewRules.h>

namespace calverin::kit {

// A box decided alone (by a person, or marked with a range of pages) says nothing of its value
// elsewhere; every other decision hides the value wherever it is read.
constexpr bool decidesEveryOccurrence(std::optional<DecisionOrigin> origin) noexcept {
  return origin != DecisionOrigin::reviewer && origin != DecisionOrigin::pageRange;
}

// Whose decision the box of a hidden finding reports: a box a rule made for a term is that rule's;
// a decision in effect (`decided`) is its own, and a pre-approval a rule's yes confirms is that
// rule's; else the rule whose yes hides it; else nobody's, the default for an undecided finding,
// which an unattended run reports as pre-approved.
DecisionOrigin hidingOrigin(std::string_view detectorID, std::optional<DecisionOrigin> decided,
                            const std::optional<ReviewRules::Answer>& answer, ExportCoverage kind);

}  // namespace calverin::kit
