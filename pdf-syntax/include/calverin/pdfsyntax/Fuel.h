#pragma once
// The work budget of one PDF operation, and the point where cancellation is noticed.
#include <cstdint>
#include <limits>
#include <map>
#include <stop_token>
#include <string>

#include "calverin/pdfsyntax/PDFFailure.h"

namespace calverin::pdf {

class Fuel {
public:
  static constexpr std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();
  // Cancellation is polled once per block of this many units.
  static constexpr std::uint64_t pollBlock = 1u << 20;

  // stop: the cancellation flag of the task running the operation (none: never cancelled).
  explicit Fuel(std::uint64_t budget, std::stop_token stop = {}) : budget_(budget), stop_(std::move(stop)) {}

  std::uint64_t budget() const noexcept { return budget_; }
  std::uint64_t spent() const noexcept { return spent_; }
  std::uint64_t remaining() const noexcept { return budget_ - spent_; }
  const std::map<std::string, std::int64_t>& probes() const noexcept { return probes_; }
  const std::stop_token& stopToken() const noexcept { return stop_; }

  // Charges units; throws PDFFailure budgetExceeded (negative, overflow or past the budget)
  // or cancelled (noticed when the total crosses a block boundary). A failed spend changes nothing.
  void spend(std::int64_t units) {
    if (units < 0) throw PDFFailure::budgetExceeded();
    charge(static_cast<std::uint64_t>(units));
  }
  // The same for an unsigned count of units.
  void charge(std::uint64_t units) {
    std::uint64_t next = 0;
    if (__builtin_add_overflow(spent_, units, &next) || next > budget_) throw PDFFailure::budgetExceeded();
    if (((spent_ ^ next) >> 20) != 0 && stop_.stop_requested()) throw PDFFailure::cancelled();
    spent_ = next;
  }
  // One unit, the per-byte charge of the hot loops.
  void chargeOne() {
    if (spent_ >= budget_) throw PDFFailure::budgetExceeded();
    std::uint64_t next = spent_ + 1;
    if ((next & (pollBlock - 1)) == 0 && stop_.stop_requested()) throw PDFFailure::cancelled();
    spent_ = next;
  }
  // Diagnostics only: counts passes of a named point; costs nothing.
  void probe(const std::string& name) { ++probes_[name]; }

private:
  std::uint64_t budget_;
  std::uint64_t spent_ = 0;
  std::map<std::string, std::int64_t> probes_;
  std::stop_token stop_;
};

}  // namespace calverin::pdf
