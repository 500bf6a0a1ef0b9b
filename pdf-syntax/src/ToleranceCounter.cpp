/*
 * Tallies tolerances by ID, keeping the order of first appearance and a separate duplicate-free
 * list of risks. Everything passes through record and markRisk, which keep counts_, order_ and
 * risks_ in step.
 */
#include "calverin/pdfsyntax/ToleranceCounter.h"

#include <algorithm>

namespace calverin::pdf {

void ToleranceCounter::record(ToleranceID id, std::int64_t count) {
  if (count < 1) return;
  auto [it, inserted] = counts_.try_emplace(id, 0);
  if (inserted) order_.push_back(id);
  // Saturate rather than overflow on absurd counts.
  if (__builtin_add_overflow(it->second, count, &it->second)) it->second = INT64_MAX;
  if (id.isRisky()) markRisk(id);
}

void ToleranceCounter::markRisk(ToleranceID id) {
  if (std::find(risks_.begin(), risks_.end(), id) == risks_.end()) risks_.push_back(id);
}

void ToleranceCounter::merge(const ToleranceCounter& other) {
  // Risks are copied separately because markRisk can be called without a count, and such an ID is
  // absent from order_.
  for (ToleranceID id : other.risks_) markRisk(id);
  for (ToleranceID id : other.order_) record(id, other.count(id));
}

std::int64_t ToleranceCounter::count(ToleranceID id) const noexcept {
  auto found = counts_.find(id);
  return found == counts_.end() ? 0 : found->second;
}

}  // namespace calverin::pdf
