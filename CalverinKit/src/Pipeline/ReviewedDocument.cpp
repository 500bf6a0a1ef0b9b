#include <calverin/kit/Pipeline/ReviewedDocument.h>

namespace calverin::kit {

ReviewedDocument ReviewedDocument::withUnits(std::int64_t count) {
  ReviewedDocument out;
  for (std::int64_t i = 0; i < count; ++i) {
    out.units.emplace_back();
    out.units.back().index = i;
  }
  return out;
}

ReviewedDocument ReviewedDocument::fromAnalyses(std::int64_t count, const std::vector<UnitAnalysis>& analyses,
                                                std::map<int, std::vector<ApprovedRegion>> regions) {
  ReviewedDocument out = withUnits(count);
  for (auto& [index, list] : regions) {
    if (index >= 0 && index < count) out.units[static_cast<std::size_t>(index)].approvals = std::move(list);
  }
  for (const auto& analysis : analyses) {
    if (analysis.index < 0 || analysis.index >= count) continue;
    auto& unit = out.units[static_cast<std::size_t>(analysis.index)];
    unit.detections = analysis.detections;
    unit.coverage = analysis.coverage;
    unit.words = analysis.readRegions();
    unit.textTurns = analysis.textTurns();
    unit.textAngles = analysis.textAngles();
  }
  return out;
}

}  // namespace calverin::kit
