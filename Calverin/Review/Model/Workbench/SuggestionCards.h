#pragma once
// The name-link proposals of the Values tab as cards: at most three, the number left over, and
// whether names in other scripts were left out of the linking.
#include "Review/Model/ReviewModel.h"

#include <QString>

#include <optional>
#include <vector>

namespace calverin::app::SuggestionCards {

inline constexpr std::size_t shownLimit = 3;

struct Card {
  kit::NameLinking::Suggestion suggestion;
  QString fromLabel;  // the value's current label, or its id when the value is gone
  QString intoLabel;
  friend bool operator==(const Card&, const Card&) = default;
};

struct Block {
  std::vector<Card> cards;
  std::optional<QString> moreLine;  // "2 more suggestions after these."
  std::optional<QString> otherScriptsNote;
  friend bool operator==(const Block&, const Block&) = default;
};

Block block(const ReviewModel& model);
// "Keep Separate" and "Merge" (the proposal's `from` into its `into`, never the other way round).
void keepSeparate(ReviewModel& model, const kit::NameLinking::Suggestion& suggestion);
void merge(ReviewModel& model, const kit::NameLinking::Suggestion& suggestion);

}  // namespace calverin::app::SuggestionCards
