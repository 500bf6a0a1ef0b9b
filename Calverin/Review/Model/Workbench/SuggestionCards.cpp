/*
 * Builds the cards for the first few name-link suggestions in the model's order, and passes the
 * answer to a card back to the model. Nothing is stored here, so the block has to be built again
 * after either answer.
 */
#include "Review/Model/Workbench/SuggestionCards.h"

#include "Common/Model/Plural.h"
#include <QCoreApplication>

namespace calverin::app::SuggestionCards {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("SuggestionCards", text); }

// Falls back to the id, so a card still names both sides when an entity is no longer found.
QString labelOf(const ReviewModel& model, const std::string& id) {
  const auto* entity = model.entities().entity(id);
  return QString::fromStdString(entity != nullptr ? entity->label : id);
}
}  // namespace

Block block(const ReviewModel& model) {
  Block out;
  const auto& all = model.valueSuggestions();
  for (std::size_t i = 0; i < all.size() && i < shownLimit; ++i)
    out.cards.push_back({all[i], labelOf(model, all[i].from), labelOf(model, all[i].into)});
  // With 5 suggestions, 3 become cards and the line counts the other 2; with exactly 3 there is no
  // line.
  if (all.size() > shownLimit)
    out.moreLine =
        Plural::format(tr("{0, plural, one {# more suggestion after these.} other {# more suggestions after these.}}"),
                       {static_cast<qlonglong>(all.size() - shownLimit)});
  if (!model.namesInOtherScripts().empty())
    out.otherScriptsNote =
        tr("Not linked: names in scripts other than Latin, where the surname cannot be told from the given name.");
  return out;
}

void keepSeparate(ReviewModel& model, const kit::NameLinking::Suggestion& suggestion) {
  model.dismissSuggestion(suggestion);
}

void merge(ReviewModel& model, const kit::NameLinking::Suggestion& suggestion) {
  model.merge(suggestion.from, suggestion.into);
}

}  // namespace calverin::app::SuggestionCards
