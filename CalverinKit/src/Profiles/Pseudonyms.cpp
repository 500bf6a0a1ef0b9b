/*
 * Gives entities stable labels and keeps the list of which label replaced which text. The shorter
 * constructors pick the approved entities and delegate to the longest one, which filters the
 * entities in order and passes each to assign. There the map from entity id to label and the list
 * of assignments grow together, so label() and the list agree. The JSON functions carry that list
 * out and back in, and Reidentify works from the same records.
 */
#include "calverin/kit/Profiles/Pseudonyms.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include <calverin/detect/Models/CategoryGroup.h>
#include <calverin/platform/Text.h>

#include "calverin/kit/Review/Coding.h"

namespace calverin::kit {

using detect::PIICategory;

std::string_view Pseudonyms::prefix(PIICategory category) noexcept {
  // The review's groups, with the finer labels placeholders need: email and phone apart, a date of
  // birth is no ID, a long number is no account, and organisations have their own.
  switch (detect::categoryGroup(category)) {
    case detect::CategoryGroup::personalName:
      return "PERSON";
    case detect::CategoryGroup::contact:
      return category == PIICategory::emailAddress ? "EMAIL" : "PHONE";
    case detect::CategoryGroup::address:
      return "ADDRESS";
    case detect::CategoryGroup::identity:
      return category == PIICategory::dateOfBirth ? "DOB" : "ID";
    case detect::CategoryGroup::account:
      return category == PIICategory::longNumericID ? "ITEM" : "ACCOUNT";
    case detect::CategoryGroup::other:
      return category == PIICategory::organisationName ? "ORG" : "ITEM";
    case detect::CategoryGroup::manualRedaction:
      break;
  }
  // Manual redactions break out of the switch to here, as does any value outside the enumeration.
  return "ITEM";
}

Pseudonyms::Pseudonyms(const std::vector<EntityIndex::Entity>& entities)
    : Pseudonyms(
          entities, [](const EntityIndex::Entity& e) { return e.approved == true; }, {}, nullptr) {}

Pseudonyms::Pseudonyms(const std::vector<EntityIndex::Entity>& entities, const Placeholder& placeholder)
    : Pseudonyms(
          entities, [](const EntityIndex::Entity& e) { return e.approved == true; }, {}, placeholder) {}

Pseudonyms::Pseudonyms(const std::vector<EntityIndex::Entity>& entities, const Predicate& where,
                       const std::map<std::string, std::string>& names, const Placeholder& placeholder) {
  // The given names are gathered before any entity is numbered, so a counted label cannot take a
  // name that a later entity will receive.
  if (!placeholder)
    for (const auto& [id, name] : names) reserved.insert(name);
  for (const auto& entity : entities) {
    // An entity without spellings gets no label and uses up no number; label() then returns
    // nullopt for it.
    if (!where(entity) || entity.spellings.empty()) continue;
    if (placeholder) {
      // The entity's own label leads the variants and is skipped in the loop, so it appears only
      // once.
      std::vector<std::string> variants{entity.label};
      for (const auto& spelling : entity.spellings)  // a std::set walks in ascending order
        if (spelling != entity.label) variants.push_back(spelling);
      assign(entity, placeholder(entity.category, variants));
    } else {
      auto name = names.find(entity.id);
      assign(entity, name == names.end() ? std::nullopt : std::optional(name->second));
    }
  }
}

void Pseudonyms::assign(const EntityIndex::Entity& entity) { assign(entity, std::nullopt); }

void Pseudonyms::assign(const EntityIndex::Entity& entity, const std::optional<std::string>& name) {
  // The first label of an entity stays. The test stands before the counter, so a repeated id
  // leaves no hole in the numbering.
  if (labels.contains(entity.id)) return;
  std::string label;
  if (name) {
    label = *name;
  } else {
    const std::string p(prefix(entity.category));
    // Each prefix has its own counter, starting at 1. If "(PERSON-1)" is reserved, the first
    // unnamed person fails the test once and becomes "(PERSON-2)".
    do {
      label = "(" + p + "-" + std::to_string(++counters[p]) + ")";
    } while (reserved.contains(label));
  }
  labels[entity.id] = label;
  assignments.push_back(Assignment{label, std::string(detect::rawValue(entity.category)), entity.label,
                                   std::vector<std::string>(entity.spellings.begin(), entity.spellings.end())});
}

std::optional<std::string> Pseudonyms::label(std::string_view entityID) const {
  auto found = labels.find(std::string(entityID));
  if (found == labels.end()) return std::nullopt;
  return found->second;
}

// Holds for an empty list and for an empty label, since all_of finds nothing to refuse. The ranges
// are spelled out so that the locale has no say.
bool Pseudonyms::labelsAreDrawable(const std::vector<Assignment>& assignments) {
  auto drawable = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '(' || c == ')' ||
           c == '.' || c == '-' || c == '_' || c == ' ';
  };
  // Every allowed character is one ASCII byte, so any other byte means another character.
  return std::all_of(assignments.begin(), assignments.end(),
                     [&](const Assignment& a) { return std::all_of(a.label.begin(), a.label.end(), drawable); });
}

void to_json(nlohmann::json& json, const Pseudonyms::Assignment& a) {
  json = nlohmann::json{{"label", a.label}, {"category", a.category}, {"value", a.value}, {"spellings", a.spellings}};
}

void from_json(const nlohmann::json& json, Pseudonyms::Assignment& a) {
  try {
    // Filled aside and moved over only when all four keys have been read, so a failed read leaves
    // the target as it was.
    Pseudonyms::Assignment out;
    out.label = json.at("label").get<std::string>();
    out.category = json.at("category").get<std::string>();
    out.value = json.at("value").get<std::string>();
    out.spellings = json.at("spellings").get<std::vector<std::string>>();
    a = std::move(out);
  } catch (const nlohmann::json::exception& e) {
    // A missing key and a value of the wrong type both end up here, and callers see one error
    // type.
    throw DecodingError(std::string("pseudonym assignment: ") + e.what());
  }
}

}  // namespace calverin::kit
