#pragma once
// What the detectors could read on one page, carried unchanged into the report.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace calverin::kit {

struct CoverageRecord {
  std::int64_t unreadLineCount = 0;
  std::vector<std::vector<double>> unreadLineBounds;
  std::vector<std::string> recognitionLanguages;
  std::int64_t linesCarriedByTextLayer = 0;
  // User patterns not matched on the page because their time ran out: the page was not fully
  // searched. Written only when there are any.
  std::int64_t patternsSkipped = 0;

  // Whether everything found on the page was read and searched.
  bool complete() const { return unreadLineCount == 0 && patternsSkipped == 0; }

  // The sentence the report shows for the page.
  std::string explanation() const;

  friend bool operator==(const CoverageRecord&, const CoverageRecord&) = default;
};

nlohmann::ordered_json toJSON(const CoverageRecord& record);
CoverageRecord coverageRecordFromJSON(const nlohmann::json& json);

}  // namespace calverin::kit
