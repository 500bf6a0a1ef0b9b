/*
 * Caps the tree work of a thread through its one meter: a budget made while no limit is set puts
 * one there and lifts it again when destroyed, and one made meanwhile leaves that limit as it
 * stands.
 */
#include "duzadezi/XML/WorkBudget.h"

#include "TreeInternals.h"

namespace duzadezi {

namespace tree {

thread_local constinit Meter meter;

void overBudget() { throw WorkBudgetExceeded(); }

}  // namespace tree

WorkBudgetExceeded::WorkBudgetExceeded()
    : std::runtime_error("the work this file takes is out of all proportion to its size") {}

WorkBudget::WorkBudget(std::uint64_t steps) noexcept {
  tree::Meter& m = tree::meter;
  if (m.limit != ~std::uint64_t{0}) return;
  governs_ = true;
  start_ = m.steps;
  // At 1000 steps with 500 more allowed, the limit is 1500. A sum too large stops one below the
  // maximum, since the maximum itself means no limit.
  limit_ = steps > ~std::uint64_t{0} - start_ - 1 ? ~std::uint64_t{0} - 1 : start_ + steps;
  m.limit = limit_;
}

WorkBudget::~WorkBudget() {
  if (governs_) tree::meter.limit = ~std::uint64_t{0};
}

std::uint64_t WorkBudget::spent() const noexcept { return tree::meter.steps - start_; }

bool WorkBudget::exceeded() const noexcept { return governs_ && tree::meter.steps > limit_; }

void WorkBudget::check() const {
  if (exceeded()) throw WorkBudgetExceeded();
}

void WorkBudget::spend(std::uint64_t steps) { tree::charge(steps); }

void WorkBudget::count(std::uint64_t steps) noexcept { tree::count(steps); }

std::uint64_t WorkBudget::steps() noexcept { return tree::meter.steps; }

}  // namespace duzadezi
