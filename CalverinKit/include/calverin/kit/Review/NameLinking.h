#pragma once
// Suggestions to link values that belong together without being spelled alike: a fragment read
// on its own beside the longer value it belongs to, and one person written in two ways. Nothing
// here links anything; a person accepts a suggestion.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <calverin/kit/Review/EntityIndex.h>

namespace calverin::kit {

struct NameLinking {
  NameLinking() = delete;

  struct Suggestion {
    enum class Ground { initialAndSurname, surnameOnly, sameNameWrittenDifferently, partOfLongerValue };

    std::string id;
    std::string from;
    std::string into;
    Ground ground = Ground::surnameOnly;
    int othersWithSameSurname = 0;

    std::string explanation(std::string_view fromLabel, std::string_view intoLabel) const;
    friend bool operator==(const Suggestion&, const Suggestion&) = default;
  };

  struct Named {
    std::string id;
    std::string label;
  };

  struct Parts {
    std::vector<std::string> given;
    std::string surname;
    friend bool operator==(const Parts&, const Parts&) = default;
  };

  static const std::array<std::string_view, 21> titles;
  static const std::array<std::string_view, 19> particles;
  static int groundRank(Suggestion::Ground ground) noexcept;

  static std::vector<Suggestion> suggestions(const std::vector<EntityIndex::Entity>& values);
  static std::vector<Suggestion> suggestions(const std::vector<Named>& names);
  static std::optional<Parts> parts(std::string_view name);
  static std::string cleaned(std::string_view name);
  static bool isLatinName(std::string_view text);
  static bool containsLetterBeyondLatin(std::string_view text);
};

struct FragmentLinking {
  FragmentLinking() = delete;
  // Fragment suggestions among values other than personal names, sorted by id.
  static std::vector<NameLinking::Suggestion> suggestions(const std::vector<EntityIndex::Entity>& values);
};

std::string_view rawValue(NameLinking::Suggestion::Ground ground) noexcept;
std::optional<NameLinking::Suggestion::Ground> suggestionGroundFromRaw(std::string_view raw) noexcept;

// The labels that cannot be split as Latin names, in order.
std::vector<std::string> labelsBeyondLatin(const std::vector<std::string>& labels);

}  // namespace calverin::kit
