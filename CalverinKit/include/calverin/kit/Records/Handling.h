#pragma once
// How hidden values are hidden: covered (redact) or replaced by a placeholder (pseudonymise),
// document-wide or value by value.
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace calverin::kit {

enum class Handling { redact, pseudonymise };
enum class HandlingMode { redact, pseudonymise, hybrid };
enum class UndecidedPolicy { handle, leaveVisible };

inline constexpr std::array<HandlingMode, 3> allHandlingModes{HandlingMode::redact, HandlingMode::pseudonymise,
                                                              HandlingMode::hybrid};

std::string_view rawValue(Handling handling) noexcept;
std::string_view rawValue(HandlingMode mode) noexcept;
std::string_view rawValue(UndecidedPolicy policy) noexcept;
std::optional<Handling> handlingFromRaw(std::string_view raw) noexcept;
std::optional<HandlingMode> handlingModeFromRaw(std::string_view raw) noexcept;
std::optional<UndecidedPolicy> undecidedPolicyFromRaw(std::string_view raw) noexcept;

// As their raw strings; unknown strings throw DecodingError.
void to_json(nlohmann::json& json, Handling value);
void from_json(const nlohmann::json& json, Handling& value);
void to_json(nlohmann::json& json, HandlingMode value);
void from_json(const nlohmann::json& json, HandlingMode& value);
void to_json(nlohmann::json& json, UndecidedPolicy value);
void from_json(const nlohmann::json& json, UndecidedPolicy& value);

class HandlingState {
public:
  HandlingState() : HandlingState(HandlingMode::redact) {}
  explicit HandlingState(HandlingMode mode);
  HandlingState(HandlingMode mode, Handling hybridDefault, std::map<std::string, Handling> chosen);

  HandlingMode mode = HandlingMode::redact;
  Handling hybridDefault = Handling::redact;
  std::map<std::string, Handling> chosen;

  // A value without text can only be covered, whatever the mode.
  Handling handling(std::string_view valueID, bool hasText, std::optional<Handling> ruleHandling) const;
  void setMode(HandlingMode newMode);
  // True when this choice turned the document hybrid.
  bool choose(Handling handling, const std::string& valueID);
  // True when handlings imposed by rules turned the document hybrid.
  bool absorb(const std::vector<Handling>& handlings);
  void prune(const std::set<std::string>& valueIDs);

  friend bool operator==(const HandlingState&, const HandlingState&) = default;
};

void to_json(nlohmann::json& json, const HandlingState& state);
void from_json(const nlohmann::json& json, HandlingState& state);

}  // namespace calverin::kit
