#pragma once
// One label per value, the same for every spelling, numbered per kind of value in the order the
// values are handed in: (PERSON-1), (PERSON-2), (EMAIL-1). Keeps the true value and spellings
// per label for the sealed key file and for putting values back.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include <calverin/kit/Review/EntityIndex.h>

namespace calverin::kit {

class Pseudonyms {
public:
  struct Assignment {
    std::string label;
    std::string category;
    std::string value;
    std::vector<std::string> spellings;
    friend bool operator==(const Assignment&, const Assignment&) = default;
  };

  // Asked for the label of a value: its category and its variants (label first, then the other
  // spellings ascending); none means an automatic label.
  using Placeholder = std::function<std::optional<std::string>(detect::PIICategory, const std::vector<std::string>&)>;
  using Predicate = std::function<bool(const EntityIndex::Entity&)>;

  Pseudonyms() = default;
  // Approved values with at least one spelling, automatic labels only.
  explicit Pseudonyms(const std::vector<EntityIndex::Entity>& entities);
  Pseudonyms(const std::vector<EntityIndex::Entity>& entities, const Placeholder& placeholder);
  Pseudonyms(const std::vector<EntityIndex::Entity>& entities, const Predicate& where,
             const std::map<std::string, std::string>& names, const Placeholder& placeholder);

  std::vector<Assignment> assignments;
  std::map<std::string, std::string> labels;
  std::map<std::string, int> counters;
  std::set<std::string> reserved;

  void assign(const EntityIndex::Entity& entity);
  std::optional<std::string> label(std::string_view entityID) const;
  static bool labelsAreDrawable(const std::vector<Assignment>& assignments);
  // The automatic label's prefix for a category ("PERSON", "ITEM", ...).
  static std::string_view prefix(detect::PIICategory category) noexcept;

  friend bool operator==(const Pseudonyms&, const Pseudonyms&) = default;

private:
  void assign(const EntityIndex::Entity& entity, const std::optional<std::string>& name);
};

void to_json(nlohmann::json& json, const Pseudonyms::Assignment& assignment);
void from_json(const nlohmann::json& json, Pseudonyms::Assignment& assignment);

}  // namespace calverin::kit
