#pragma once
// The work an operation may spend walking XML trees.
//
// Every walk over a tree counts the nodes it passes on its thread. An
// operation opens a budget for itself; when its walks pass it, the next step
// throws WorkBudgetExceeded, and every later one throws again, so a refusal
// caught on the way cannot be forgotten. A budget opened while another is
// open on the same thread adds nothing: the outer one governs.

#include <cstdint>
#include <stdexcept>

namespace duzadezi {

class WorkBudgetExceeded : public std::runtime_error {
public:
  WorkBudgetExceeded();
};

class WorkBudget {
public:
  explicit WorkBudget(std::uint64_t steps) noexcept;
  ~WorkBudget();
  WorkBudget(const WorkBudget&) = delete;
  WorkBudget& operator=(const WorkBudget&) = delete;

  // Whether this budget governs (no outer one was open).
  bool governs() const noexcept { return governs_; }
  std::uint64_t spent() const noexcept;
  // Whether the walks passed the budget at any time while it was open.
  bool exceeded() const noexcept;
  // Throws WorkBudgetExceeded when it was exceeded.
  void check() const;

  // Counts work other than a walk (text gathered for several owners at once)
  // as so many steps; throws WorkBudgetExceeded past the open budget.
  static void spend(std::uint64_t steps);
  // The same for work that cannot stop midway (closing up a list): never
  // throws; a budget it passes refuses at the next step or at the end.
  static void count(std::uint64_t steps) noexcept;

  // The steps taken over trees on this thread so far, under a budget or not:
  // tests compare them between inputs of different sizes.
  static std::uint64_t steps() noexcept;

private:
  std::uint64_t start_ = 0;
  std::uint64_t limit_ = 0;
  bool governs_ = false;
};

}  // namespace duzadezi
