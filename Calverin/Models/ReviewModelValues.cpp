// Values: the entity index over the pages' findings and what is derived from it.
#include "Models/ReviewModel.h"

namespace calverin::app {

void ReviewModel::rebuildEntities() {
  kit::EntityIndex index;
  index.setRules(rules_);
  std::vector<kit::EntityIndex::UnitDetection> all;
  for (const auto& page : units_)
    for (const auto& d : page->detections()) all.emplace_back(static_cast<int>(page->index()), d);
  index.add(all, documentToken_.toString(), documentName_.toStdString());
  store(entities_, std::move(index), &ReviewModel::entitiesChanged);
}

void ReviewModel::rebuildDerivedData() {}

void ReviewModel::refreshMatchCoverage() {}

}  // namespace calverin::app
