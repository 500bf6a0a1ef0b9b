#pragma once
// The work one operation on an Office package may spend (inspection,
// cleaning, pseudonymising, verification): a fixed part and a part for each
// byte of the package's parts. Every pass the engine makes is linear in the
// package, so a real document stays far inside it; a file built to make some
// pass take quadratic time is refused with UnsupportedFormat::tooComplex
// instead of holding the task for minutes.

#include <cstdint>
#include <exception>
#include <type_traits>
#include <utility>
#include <vector>

#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Package/UnsupportedFormat.h"
#include "duzadezi/XML/WorkBudget.h"

namespace duzadezi {

struct OperationBudget {
  static constexpr std::uint64_t base = std::uint64_t{64} << 20;
  static constexpr std::uint64_t perByte = 64;

  // The steps an operation over this many bytes of parts may take.
  static std::uint64_t steps(std::uint64_t bytes) noexcept;
  static std::uint64_t bytes(const OfficePackage& package) noexcept;
  // The bytes the parts of an archive inflate to, as its directory declares
  // them; the archive's own size when it does not open.
  static std::uint64_t archiveBytes(const std::vector<std::uint8_t>& data) noexcept;

  // Runs `body` under the budget of `bytes`. A budget that ran out, on the
  // way or at the end, whatever was thrown meanwhile, ends it with
  // UnsupportedFormat::tooComplex; under an outer budget it only runs the body.
  template <typename Body>
  static decltype(auto) run(std::uint64_t bytes, Body&& body) {
    return within(steps(bytes), std::forward<Body>(body));
  }
  template <typename Body>
  static decltype(auto) run(const OfficePackage& package, Body&& body) {
    return run(bytes(package), std::forward<Body>(body));
  }
  // The same under a budget of so many steps.
  template <typename Body>
  static decltype(auto) within(std::uint64_t limit, Body&& body) {
    WorkBudget budget(limit);
    try {
      if constexpr (std::is_void_v<decltype(body())>) {
        std::forward<Body>(body)();
        budget.check();
      } else {
        auto result = std::forward<Body>(body)();
        budget.check();
        return result;
      }
    } catch (...) {
      if (budget.exceeded()) throw UnsupportedFormat(UnsupportedFormat::Case::tooComplex);
      throw;
    }
  }
};

}  // namespace duzadezi
