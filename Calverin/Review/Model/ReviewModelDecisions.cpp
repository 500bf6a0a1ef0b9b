// Decisions on single findings and the lookups that find a finding's page.
#include "Review/Model/ReviewModel.h"

namespace calverin::app {

// The current page is tried before the scan, so a finding in view costs one lookup. The pointer
// belongs to units_ and is null when no page has an entry for the id.
ReviewUnit* ReviewModel::unit(const platform::Uuid& containing) const {
  if (auto* current = currentUnit(); current && current->decisions().contains(containing)) return current;
  for (const auto& page : units_)
    if (page->decisions().contains(containing)) return page.get();
  return nullptr;
}

// Hands out a copy, so the result stays usable after the page changes.
std::optional<DetectionResult> ReviewModel::detection(const platform::Uuid& withID) const {
  auto* page = unit(withID);
  if (!page) return std::nullopt;
  if (const auto* found = page->detection(withID)) return *found;
  return std::nullopt;
}

// A locked or unknown finding returns before the undo step, so no empty step is left behind.
void ReviewModel::decide(const platform::Uuid& finding, Decision decision) {
  if (!isReviewing()) return;
  auto* page = unit(finding);
  if (!page || page->isLocked(finding)) return;
  recordUndoStep(decision == Decision::approved ? tr("Redact") : tr("Leave Visible"), {page});
  page->setDecision(decision, finding, DecisionOrigin::reviewer);
  refreshAfterDecision(finding);
  refreshMatchCoverage({page->index()});
  scheduleAutosave();
}

void ReviewModel::toggleDecision(const platform::Uuid& finding) {
  if (!isReviewing()) return;
  auto* page = unit(finding);
  if (!page || page->isLocked(finding)) return;
  // Undecided and rejected both turn to approved, and only approved turns to rejected, so toggling
  // never brings a finding back to undecided.
  const Decision next = page->decision(finding) == Decision::approved ? Decision::rejected : Decision::approved;
  recordUndoStep(tr("Change Decision"), {page});
  page->setDecision(next, finding, DecisionOrigin::reviewer);
  refreshAfterDecision(finding);
  refreshMatchCoverage({page->index()});
  scheduleAutosave();
}

}  // namespace calverin::app
