/*
 * Picks the origin recorded for a hidden value, trying the rule detector first, then a decision,
 * then a rule's approval, and last the default for the kind of export.
 */
#include <calverin/kit/Review/HidingRule.h>

#include <calverin/kit/Records/ReviewDetectorIDs.h>

namespace calverin::kit {

DecisionOrigin hidingOrigin(std::string_view detectorID, std::optional<DecisionOrigin> decided,
                            const std::optional<ReviewRules::Answer>& answer, ExportCoverage kind) {
  if (detectorID == ReviewDetectorIDs::rule) return DecisionOrigin::termRule;
  const bool ruled = answer && answer->approve;
  // A preapproved decision gives up its origin to a rule that also says yes; any other decision
  // keeps its own.
  if (decided) return *decided == DecisionOrigin::preapproved && ruled ? answer->origin : *decided;
  if (ruled) return answer->origin;
  return kind == ExportCoverage::unattended ? DecisionOrigin::preapproved : DecisionOrigin::undecidedDefault;
}

}  // namespace calverin::kit
