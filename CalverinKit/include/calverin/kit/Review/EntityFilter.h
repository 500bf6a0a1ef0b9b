/*
 * Holds the four criteria of a value list and tests one EntityIndex::Entity at a time against
 * them, leaving the index itself unchanged.
 */
#pragma once
// Narrows a list of values by search text, category, decision state and document.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <calverin/kit/Review/EntityIndex.h>

namespace calverin::kit {

struct EntityFilter {
  // Inside this struct the name hides the namespace's own Decision, which has different values.
  enum class Decision { all, undecided, redacted, leftVisible };
  // Written out by hand, so a new enumerator must be added here and the size raised.
  static constexpr std::array<Decision, 4> allDecisions{Decision::all, Decision::undecided, Decision::redacted,
                                                        Decision::leftVisible};

  std::string text;
  std::optional<detect::PIICategory> category;
  Decision decision = Decision::all;
  std::optional<std::string> documentID;

  bool matches(const EntityIndex::Entity& entity) const;
  bool isActive() const noexcept;

  friend bool operator==(const EntityFilter&, const EntityFilter&) = default;
};

std::string_view rawValue(EntityFilter::Decision decision) noexcept;
std::optional<EntityFilter::Decision> entityFilterDecisionFromRaw(std::string_view raw) noexcept;

}  // namespace calverin::kit
