/*
 * Gives decision origins their stored text and turns that text back into an origin, with hooks
 * that let nlohmann's conversions use both. The switch in rawValue is the single table of texts,
 * and parsing searches it.
 */
#include "calverin/kit/Records/Decision.h"

#include <nlohmann/json.hpp>

#include "calverin/kit/Records/Coding.h"

namespace calverin::kit {

std::string_view rawValue(DecisionOrigin origin) noexcept {
  switch (origin) {
    case DecisionOrigin::preapproved:
      return "pre-approved";
    case DecisionOrigin::reviewer:
      return "reviewer";
    case DecisionOrigin::value:
      return "value";
    case DecisionOrigin::find:
      return "find";
    case DecisionOrigin::categoryRule:
      return "category-rule";
    case DecisionOrigin::termRule:
      return "term-rule";
    case DecisionOrigin::pageRange:
      return "page-range";
    case DecisionOrigin::undecidedDefault:
      return "undecided-default";
  }
  return "reviewer";
}

std::optional<DecisionOrigin> decisionOriginFromRaw(std::string_view raw) noexcept {
  // An origin that is missing from allDecisionOrigins could still be written but would not be read
  // back.
  for (DecisionOrigin origin : allDecisionOrigins)
    if (rawValue(origin) == raw) return origin;
  return std::nullopt;
}

void to_json(nlohmann::json& json, DecisionOrigin origin) { json = std::string(rawValue(origin)); }

void from_json(const nlohmann::json& json, DecisionOrigin& origin) {
  // Tested first because get_ref on a non-string would throw nlohmann's own error instead of a
  // DecodingError.
  if (!json.is_string()) throw DecodingError("decision origin is not a string");
  auto parsed = decisionOriginFromRaw(json.get_ref<const std::string&>());
  if (!parsed) throw DecodingError("unknown decision origin \"" + json.get<std::string>() + "\"");
  origin = *parsed;
}

}  // namespace calverin::kit
