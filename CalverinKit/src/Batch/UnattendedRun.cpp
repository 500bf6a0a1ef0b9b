#include "calverin/kit/Batch/UnattendedRun.h"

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
  const auto pageCount = static_cast<std::size_t>(std::max<std::int64_t>(document.pageCount, 0));
  std::vector<std::vector<ApprovedRegion>> approvals(pageCount);
  for (auto& [page, list] : regions) {
    if (page < 0 || static_cast<std::size_t>(page) >= pageCount) continue;
    // The index takes the code as plain text; without one, no box carries an empty code.
    if (!reasonCode) {
      for (auto& region : list) {
        region.reasonCode.reset();
        if (!region.placeholder) region.expectedLabel.reset();
      }
    }
    approvals[static_cast<std::size_t>(page)] = std::move(list);
  }
  std::map<std::int64_t, CoverageRecord> coverage;
  std::map<std::int64_t, std::vector<detect::Rect>> words;
  std::vector<std::vector<detect::DetectionResult>> detections(pageCount);
  for (const auto& unit : analyses) {
    coverage[unit.index] = unit.coverage;
    words[unit.index] = unit.readRegions();
    if (unit.index >= 0 && static_cast<std::size_t>(unit.index) < pageCount)
      detections[static_cast<std::size_t>(unit.index)] = unit.detections;
  }
  if (document.pageCount < 1) throw LoaderError::unreadable();
  auto units = DocumentPipeline::units(
      document.pageCount,
      [document](std::int64_t i) {
        auto [image, dpi] = document.image(i);
        return RasterPage{std::move(image), dpi};
      },
      approvals, coverage, words, detections);
  // Each page is checked in the directions its text was read in, as without pseudonyms: text
  // turned or slanted reads as nothing upright, so a value left on it would pass unseen.
  for (auto& unit : units) {
    const auto analysis =
        std::find_if(analyses.begin(), analyses.end(), [&](const UnitAnalysis& a) { return a.index == unit.index; });
    if (analysis == analyses.end()) continue;
    unit.textTurns = analysis->textTurns();
    unit.textAngles = analysis->textAngles();
  }
  return pipeline.produce(std::move(units), document.data, document.inventory, document.kind, document.outputFormat,
                          outputID, {}, std::nullopt, 0, nullptr, stop);
}

}  // namespace calverin::kit::UnattendedRun
