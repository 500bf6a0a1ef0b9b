#pragma once
// The redaction index (one row per document) and the redaction log (one row per box), as CSV,
// workbook sheets and a landscape PDF. They record what was covered, never what was under it.
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Evidence/EvidenceContext.h>
#include <calverin/kit/Evidence/EvidenceText.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::kit {

class Sheet;

namespace RedactionLog {

// The header rows of the two CSV forms.
const std::vector<std::string>& indexHeader();
const std::vector<std::string>& csvHeader();
std::string indexCSV(const RedactionReportV3& report, const EvidenceContext& context);
std::vector<std::vector<std::string>> indexRows(const RedactionReportV3& report, const EvidenceContext& context);
std::vector<std::string> indexRow(const DocumentEntry& entry);
// "X (3); no ground (1)".
std::string groundsText(const std::vector<GroundCount>& grounds, std::string_view noGround);

struct Entry {
  const DocumentRecord* document = nullptr;
  std::string page;
  std::optional<std::string> bates;
  const ApprovedRegionRecord* region = nullptr;
};
// In report order; the pointers point into `report`.
std::vector<Entry> entries(const RedactionReportV3& report, const EvidenceContext& context);
std::string csv(const RedactionReportV3& report, const EvidenceContext& context, std::string_view otherDecider);
std::vector<std::vector<std::string>> csvRows(const RedactionReportV3& report, const EvidenceContext& context,
                                              std::string_view otherDecider);
std::string pdf(const RedactionReportV3& report, const EvidenceContext& context, const EvidenceText& text,
                std::string_view otherDecider);
void draw(const RedactionReportV3& report, const EvidenceContext& context, Sheet& sheet, const EvidenceText& text,
          std::string_view otherDecider);

// The words a reader sees for a region's source and decider (English; callers translate).
std::string_view sourceWord(std::string_view raw);
std::string_view deciderWord(std::string_view raw);

}  // namespace RedactionLog

}  // namespace calverin::kit
