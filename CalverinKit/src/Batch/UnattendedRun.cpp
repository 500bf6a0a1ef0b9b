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
  const std::string outputID = platform::Uuid::random().toString();
  if (!index || !pseudonyms || !profile.pseudonymise) {
    return pipeline.produceUnattended(document, outputID, analyses, nullptr, profile.reviewRules, reasonCode,
                                      std::nullopt, {}, stop);
  }
  auto regions =
      index->approvedRegions(documentID, reasonCode.value_or(std::string()), {}, pseudonyms, UndecidedPolicy::handle);
  // Each page is checked in the directions its text was read in, as without pseudonyms.
  const auto reviewed = ReviewedDocument::fromAnalyses(document.pageCount, analyses, std::move(regions));
  ProductionPlan plan;
  plan.documentID = outputID;
  plan.stop = stop;
  auto outputs = produceReviewed(pipeline, document, reviewed, plan);
  return std::move(outputs.front());
}

}  // namespace calverin::kit::UnattendedRun
