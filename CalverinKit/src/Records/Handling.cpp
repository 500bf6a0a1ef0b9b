/*
 * Decides whether a value is redacted or pseudonymised, and stores that state as JSON. A
 * HandlingState has a mode, a default for hybrid mode and choices for single values. choose() and
 * absorb() move it into hybrid mode when one single handling no longer fits, and setMode carries
 * the former handling over as the hybrid default. The text conversions above it serve the JSON
 * hooks, which report bad input as DecodingError.
 */
#include "calverin/kit/Records/Handling.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "calverin/kit/Records/Coding.h"

namespace calverin::kit {

std::string_view rawValue(Handling handling) noexcept {
  return handling == Handling::redact ? "redact" : "pseudonymise";
}

std::string_view rawValue(HandlingMode mode) noexcept {
  switch (mode) {
    case HandlingMode::redact:
      return "redact";
    case HandlingMode::pseudonymise:
      return "pseudonymise";
    case HandlingMode::hybrid:
      return "hybrid";
  }
  return "redact";
}

std::string_view rawValue(UndecidedPolicy policy) noexcept {
  return policy == UndecidedPolicy::handle ? "handle" : "leaveVisible";
}

std::optional<Handling> handlingFromRaw(std::string_view raw) noexcept {
  if (raw == "redact") return Handling::redact;
  if (raw == "pseudonymise") return Handling::pseudonymise;
  return std::nullopt;
}

std::optional<HandlingMode> handlingModeFromRaw(std::string_view raw) noexcept {
  for (HandlingMode mode : allHandlingModes)
    if (rawValue(mode) == raw) return mode;
  return std::nullopt;
}

std::optional<UndecidedPolicy> undecidedPolicyFromRaw(std::string_view raw) noexcept {
  if (raw == "handle") return UndecidedPolicy::handle;
  if (raw == "leaveVisible") return UndecidedPolicy::leaveVisible;
  return std::nullopt;
}

namespace {

template <typename T, typename Parse>
T decodeRaw(const nlohmann::json& json, Parse parse, const char* what) {
  // get_ref below needs a string, so the type is tested first and the error can name what was
  // being read.
  if (!json.is_string()) throw DecodingError(std::string(what) + " is not a string");
  auto value = parse(json.get_ref<const std::string&>());
  if (!value) throw DecodingError(std::string("unknown ") + what + " \"" + json.get<std::string>() + "\"");
  return *value;
}

// Hybrid has no single handling and falls to redact here. Callers that need a real answer for
// hybrid test for that mode before calling.
Handling singleHandling(HandlingMode mode) noexcept {
  return mode == HandlingMode::pseudonymise ? Handling::pseudonymise : Handling::redact;
}

}  // namespace

void to_json(nlohmann::json& json, Handling value) { json = std::string(rawValue(value)); }
void from_json(const nlohmann::json& json, Handling& value) {
  value = decodeRaw<Handling>(json, handlingFromRaw, "handling");
}
void to_json(nlohmann::json& json, HandlingMode value) { json = std::string(rawValue(value)); }
void from_json(const nlohmann::json& json, HandlingMode& value) {
  value = decodeRaw<HandlingMode>(json, handlingModeFromRaw, "handling mode");
}
void to_json(nlohmann::json& json, UndecidedPolicy value) { json = std::string(rawValue(value)); }
void from_json(const nlohmann::json& json, UndecidedPolicy& value) {
  value = decodeRaw<UndecidedPolicy>(json, undecidedPolicyFromRaw, "undecided policy");
}

HandlingState::HandlingState(HandlingMode mode)
    : mode(mode), hybridDefault(mode == HandlingMode::pseudonymise ? Handling::pseudonymise : Handling::redact) {}

HandlingState::HandlingState(HandlingMode mode, Handling hybridDefault, std::map<std::string, Handling> chosen)
    : mode(mode), hybridDefault(hybridDefault), chosen(std::move(chosen)) {}

// The order of the tests is the precedence: no text, a single mode, a choice for this value, the
// rule's handling, then the hybrid default. In hybrid mode a value chosen as redact stays redact
// even if a rule says pseudonymise.
Handling HandlingState::handling(std::string_view valueID, bool hasText, std::optional<Handling> ruleHandling) const {
  // A value without text is redacted in each mode, even if an earlier choice says otherwise.
  if (!hasText) return Handling::redact;
  if (mode != HandlingMode::hybrid) return singleHandling(mode);
  if (auto found = chosen.find(std::string(valueID)); found != chosen.end()) return found->second;
  if (ruleHandling) return *ruleHandling;
  return hybridDefault;
}

void HandlingState::setMode(HandlingMode newMode) {
  // Reads the old mode, so it must run before the assignment below. Going from pseudonymise to
  // hybrid makes pseudonymise the default, so values without a choice or rule keep their handling.
  if (newMode == HandlingMode::hybrid && mode != HandlingMode::hybrid) hybridDefault = singleHandling(mode);
  mode = newMode;
}

// Returns true only when this choice switched the state to hybrid mode.
bool HandlingState::choose(Handling handling, const std::string& valueID) {
  // Stored in each mode, even when it agrees with the current one, so the choice takes effect if
  // the state becomes hybrid later.
  chosen[valueID] = handling;
  if (mode == HandlingMode::hybrid) return false;
  if (handling == singleHandling(mode)) return false;
  setMode(HandlingMode::hybrid);
  return true;
}

// Switches to hybrid when at least one handling differs from the current single one, and returns
// whether it did. In redact mode, {redact, pseudonymise} switches and {redact, redact} does not.
bool HandlingState::absorb(const std::vector<Handling>& handlings) {
  if (mode == HandlingMode::hybrid || handlings.empty()) return false;
  const Handling current = singleHandling(mode);
  if (std::all_of(handlings.begin(), handlings.end(), [&](Handling h) { return h == current; })) return false;
  setMode(HandlingMode::hybrid);
  return true;
}

// Drops choices whose value is no longer in the given set. Mode and default stay as they are, so a
// hybrid state remains hybrid even with no choices left.
void HandlingState::prune(const std::set<std::string>& valueIDs) {
  std::erase_if(chosen, [&](const auto& entry) { return !valueIDs.contains(entry.first); });
}

void to_json(nlohmann::json& json, const HandlingState& state) {
  nlohmann::json chosen = nlohmann::json::object();
  for (const auto& [id, handling] : state.chosen) chosen[id] = std::string(rawValue(handling));
  json = nlohmann::json{{"mode", state.mode}, {"hybridDefault", state.hybridDefault}, {"chosen", std::move(chosen)}};
}

void from_json(const nlohmann::json& json, HandlingState& state) {
  if (!json.is_object()) throw DecodingError("handling state is not an object");
  for (const char* key : {"mode", "hybridDefault", "chosen"})
    if (!json.contains(key)) throw DecodingError(std::string("handling state lacks \"") + key + "\"");
  if (!json.at("chosen").is_object()) throw DecodingError("\"chosen\" is not an object");
  // Filled in a separate object and moved at the end, so a bad entry that throws leaves the
  // caller's state unchanged.
  HandlingState result(json.at("mode").get<HandlingMode>());
  result.hybridDefault = json.at("hybridDefault").get<Handling>();
  for (const auto& [id, handling] : json.at("chosen").items()) result.chosen[id] = handling.get<Handling>();
  state = std::move(result);
}

}  // namespace calverin::kit
