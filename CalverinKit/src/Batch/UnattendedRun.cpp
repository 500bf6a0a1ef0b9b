/*
 * Takes a loaded document from analysis to one output, with the profile's review rules standing in
 * for a reviewer. analyse() returns analyses with the rules already applied, index() builds an
 * entity index over several documents, and produce() turns analyses into reviewed regions and runs
 * the pipeline on them. With pseudonyms, the index has to exist before produce() is called.
 */
#include "calverin/kit/Batch/UnattendedRun.h"

#include <calverin/kit/Pipeline/ReviewedDocument.h>

#include <calverin/platform/Uuid.h>

#include <algorithm>

namespace calverin::kit::UnattendedRun {

std::vector<UnitAnalysis> analyse(const LoadedDocument& document, const RedactionProfile& profile,
                                  const DocumentAnalyser& analyser, std::stop_token stop) {
  auto analyses = analyser.analyse(document, stop);
  for (auto& analysis : analyses) analysis = profile.reviewRules.apply(analysis);
  return analyses;
}

EntityIndex index(const std::vector<EntityIndex::DocumentAnalyses>& documents, const RedactionProfile& profile) {
  return EntityIndex(documents, profile.reviewRules);
}

DocumentPipeline::Output produce(const LoadedDocument& document, const std::string& documentID,
                                 const std::vector<UnitAnalysis>& analyses, const RedactionProfile& profile,
                                 const DocumentPipeline& pipeline, const EntityIndex* index,
                                 const Pseudonyms* pseudonyms, const std::optional<std::string>& reasonCode,
                                 std::stop_token stop) {
  ProductionPlan plan;
  plan.documentID = platform::Uuid::random().toString();
  plan.stop = stop;
  // Pseudonyms need all three: an index, a Pseudonyms object and the profile's switch. If one is
  // absent, regions come from the analyses and rules alone, and the caller's documentID goes
  // unused, since the plan carries a random id of its own.
  if (!index || !pseudonyms || !profile.pseudonymise) {
    auto outputs = produceReviewed(
        pipeline, document,
        ReviewedDocument::unattended(analyses, nullptr, profile.reviewRules, reasonCode, std::nullopt), plan);
    return std::move(outputs.front());
  }
  auto regions =
      index->approvedRegions(documentID, reasonCode.value_or(std::string()), {}, pseudonyms, UndecidedPolicy::handle);
  // Each page is checked in the directions its text was read in, as without pseudonyms.
  const auto reviewed = ReviewedDocument::fromAnalyses(document.pageCount, analyses, std::move(regions));
  auto outputs = produceReviewed(pipeline, document, reviewed, plan);
  return std::move(outputs.front());
}

}  // namespace calverin::kit::UnattendedRun
