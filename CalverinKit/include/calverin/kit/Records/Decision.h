#pragma once
// What was decided about a finding, who decided it, and what kind of export asks.
#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace calverin::kit {

enum class Decision { undecided, approved, rejected };

// The decision as a yes-or-no answer: none while undecided.
constexpr std::optional<bool> answer(Decision decision) noexcept {
  switch (decision) {
    case Decision::approved:
      return true;
    case Decision::rejected:
      return false;
    case Decision::undecided:
      break;
  }
  return std::nullopt;
}

enum class ExportCoverage { review, batch, unattended };

enum class DecisionOrigin {
  preapproved,
  reviewer,
  value,
  find,
  categoryRule,
  termRule,
  pageRange,
  undecidedDefault,
};

inline constexpr std::array<DecisionOrigin, 8> allDecisionOrigins{
    DecisionOrigin::preapproved, DecisionOrigin::reviewer,        DecisionOrigin::value,
    DecisionOrigin::find,        DecisionOrigin::categoryRule,    DecisionOrigin::termRule,
    DecisionOrigin::pageRange,   DecisionOrigin::undecidedDefault};

std::string_view rawValue(DecisionOrigin origin) noexcept;
// Exact text only ("Pre-approved" is no origin).
std::optional<DecisionOrigin> decisionOriginFromRaw(std::string_view raw) noexcept;

// A person decided a box, a value, a find or a page range: rules never override these.
constexpr bool isPersonOrigin(DecisionOrigin origin) noexcept {
  return origin == DecisionOrigin::reviewer || origin == DecisionOrigin::value || origin == DecisionOrigin::find ||
         origin == DecisionOrigin::pageRange;
}
constexpr bool isRuleOrigin(DecisionOrigin origin) noexcept {
  return origin == DecisionOrigin::categoryRule || origin == DecisionOrigin::termRule;
}

// A single JSON string; any other text throws DecodingError.
void to_json(nlohmann::json& json, DecisionOrigin origin);
void from_json(const nlohmann::json& json, DecisionOrigin& origin);

}  // namespace calverin::kit
