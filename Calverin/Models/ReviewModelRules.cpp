// Review rules: category actions and term lists re-deciding the findings they name.
#include <calverin/detect/TextModel/TextModel.h>

#include "Models/ReviewModel.h"

namespace calverin::app {

// Equal rules return early and so leave no empty undo step. The old rules are copied because
// setRules overwrites them, and the step is recorded before any decision changes.
void ReviewModel::applyRules(const kit::ReviewRules& rules) {
  if (!isReviewing() || rules == rules_) return;
  const kit::ReviewRules before = rules_;
  setRulesBeforeChange(before);
  std::vector<ReviewUnit*> pages;
  for (const auto& unit : units_) pages.push_back(unit.get());
  recordUndoStep(tr("Rules"), pages);
  setRules(rules);
  applyRuleChanges(before, rules_, false);
  rebuildEntities();
  // Has to follow rebuildEntities, because it looks up a handling for each entity in the new list.
  absorbCategoryRuleHandlings();
  rebuildDerivedData();
  refreshMatchCoverage();
  scheduleAutosave();
}

// With `all` set, findings that neither set of rules names are put through `to` as well.
void ReviewModel::applyRuleChanges(const kit::ReviewRules& from, const kit::ReviewRules& to, bool all) {
  for (const auto& unit : units_) {
    for (const auto& d : unit->detections()) {
      if (detect::isNotReadByTextModel(d) || d.category() == PIICategory::unreadText) continue;
      const std::string category(detect::rawValue(d.category()));
      if (!all && !from.decision(category, d.matchedText()) && !to.decision(category, d.matchedText())) {
        // Neither set of rules names it; a finding decided by a rule that is gone returns below.
        const auto origin = unit->origins().find(d.id());
        // A finding with no recorded origin, or one decided by something other than a rule, is
        // left as it is.
        if (origin == unit->origins().end() || !kit::isRuleOrigin(origin->second)) continue;
      }
      kit::ReviewRules::Finding finding;
      finding.category = category;
      finding.value = d.matchedText();
      finding.decision = kit::answer(unit->decision(d.id()));
      if (auto origin = unit->origins().find(d.id()); origin != unit->origins().end()) finding.origin = origin->second;
      const auto result = to.applied(finding);
      // Skipping unchanged findings leaves their decision and recorded origin alone.
      if (result == finding) continue;
      // No decision becomes undecided, true approved and false rejected.
      const Decision decision =
          !result.decision ? Decision::undecided : (*result.decision ? Decision::approved : Decision::rejected);
      unit->setDecision(decision, d.id(), result.origin.value_or(DecisionOrigin::preapproved));
    }
  }
}

std::vector<kit::Handling> ReviewModel::categoryRuleHandlings() const {
  std::vector<kit::Handling> handlings;
  for (const auto& entity : entities_.entities)
    if (auto handling = rules_.handling(detect::rawValue(entity.category))) handlings.push_back(*handling);
  return handlings;
}

void ReviewModel::absorbCategoryRuleHandlings() {
  handling_.absorb(categoryRuleHandlings());
  // absorb changes handling_ in place, not through setHandling, so the signal is sent by hand,
  // even when nothing was absorbed.
  emit handlingChanged();
}

}  // namespace calverin::app
