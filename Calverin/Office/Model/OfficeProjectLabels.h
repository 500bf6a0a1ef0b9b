#pragma once
// Gives a PDF review's or batch's values the placeholders of an Office project, adding to the
// project the values it does not know yet, so both kinds of document share one set of labels.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calverin/kit/Review/Pseudonyms.h"
#include "calverin/kit/Review/EntityIndex.h"
#include "duzadezi/Pseudonymize.h"
#include "Review/Model/Finish/ExportServices.h"

namespace calverin::app {

class ReziModel;

namespace OfficeProjectLabels {

// Loads the project (its errors pass on, nothing changed), labels the entities in order through
// the project's mapping, saves it once, and has an Office model that shows the project reload it
// (on that model's thread; the call itself may come from any thread).
kit::Pseudonyms assignLabels(const std::vector<kit::EntityIndex::Entity>& entities, const std::string& project,
                             ReziModel* rezi, const duzadezi::MappingStore& store = duzadezi::MappingStore::standard());

// Asks the person whether `count` values may be added to `project`; runs on the model's thread.
using AskToAdd = std::function<bool(const std::string& project, std::size_t count)>;

// The Office model as an export's project host: its store (the standard one once the model is
// gone), an export's labelling run in order with the model's own saves of projects, the question
// before values are added (none asked without `ask`), and the reload of a project an export saved.
std::shared_ptr<ProjectHost> host(ReziModel& rezi, AskToAdd ask = {});

}  // namespace OfficeProjectLabels
}  // namespace calverin::app
