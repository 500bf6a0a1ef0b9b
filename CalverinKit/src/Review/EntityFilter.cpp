/*
 * Tests one entity against a set of list criteria, which are combined with AND; a criterion left
 * unset lets everything through.
 */
#include "calverin/kit/Review/EntityFilter.h"

#include <algorithm>

#include "calverin/kit/Records/ValueFolding.h"

namespace calverin::kit {

std::string_view rawValue(EntityFilter::Decision decision) noexcept {
  switch (decision) {
    case EntityFilter::Decision::all:
      return "all";
    case EntityFilter::Decision::undecided:
      return "undecided";
    case EntityFilter::Decision::redacted:
      return "redacted";
    case EntityFilter::Decision::leftVisible:
      return "leftVisible";
  }
  return "all";
}

// Goes through rawValue so that each name is spelled in one place. Unknown text gives nullopt and
// does not fall back to all.
std::optional<EntityFilter::Decision> entityFilterDecisionFromRaw(std::string_view raw) noexcept {
  for (auto decision : EntityFilter::allDecisions)
    if (rawValue(decision) == raw) return decision;
  return std::nullopt;
}

bool EntityFilter::matches(const EntityIndex::Entity& entity) const {
  if (category && entity.category != *category) return false;
  switch (decision) {
    case Decision::all:
      break;
    case Decision::undecided:
      if (entity.approved) return false;
      break;
    // approved is an optional, so an undecided entity also compares unequal to true and is dropped
    // here, as it is for leftVisible below.
    case Decision::redacted:
      if (entity.approved != true) return false;
      break;
    case Decision::leftVisible:
      if (entity.approved != false) return false;
      break;
  }
  if (documentID && std::none_of(entity.occurrences.begin(), entity.occurrences.end(),
                                 [&](const auto& o) { return o.documentID == *documentID; }))
    return false;
  // Both sides are folded, and a match inside any one spelling is enough, not just inside the
  // label. An entity without text has no spellings, so a non-empty search rejects it.
  const std::string wanted = folding::foldedValue(text);
  if (wanted.empty()) return true;
  return std::any_of(entity.spellings.begin(), entity.spellings.end(), [&](const std::string& spelling) {
    return folding::foldedValue(spelling).find(wanted) != std::string::npos;
  });
}

bool EntityFilter::isActive() const noexcept {
  return !text.empty() || category.has_value() || decision != Decision::all || documentID.has_value();
}

}  // namespace calverin::kit
