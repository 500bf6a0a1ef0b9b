#pragma once
// The outcome of verifying one output. The verifier proper lives elsewhere;
// exports only receive this record from whatever verify operation the caller
// hands them, so the real verifier plugs in without changes here.

#include "duzadezi/Model/Coverage.h"
#include "duzadezi/Model/RawValue.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace duzadezi {

struct Verification {
  enum class Result { passed, passedWithLimits, failed };
  struct Check {
    std::string id;
    std::string result;  // "passed", "failed" or "limited"
    std::string detail;
    bool operator==(const Check&) const = default;
  };

  Result result = Result::passed;
  std::vector<Check> checks;
  std::vector<Coverage::Entry> notExamined;

  static const std::string scope;
  static const std::string nothingReplaced;

  static Verification failed(std::string id, std::string detail);
  // A copy with every check of `id` replaced by one failed check, checks
  // sorted again, and the result failed.
  Verification failing(const std::string& id, const std::string& detail) const;
  std::vector<Check> failures() const;

  nlohmann::json toJSON() const;
  // Throws ModelJSONError.
  static Verification fromJSON(const nlohmann::json& object);

  bool operator==(const Verification&) const = default;
};

std::string_view rawValue(Verification::Result result) noexcept;
template <>
std::optional<Verification::Result> fromRaw<Verification::Result>(std::string_view raw);

// Check ids in file-name order: letters without case, digit runs by value.
bool checkIdLess(std::string_view a, std::string_view b);

}  // namespace duzadezi
