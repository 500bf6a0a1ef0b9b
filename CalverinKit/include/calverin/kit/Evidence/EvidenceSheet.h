#pragma once
// One evidence table independent of its encodings (CSV, workbook sheet, drawn table), and the
// blocks the cover sheet and the report PDF draw: documents, grounds, identifier kinds and checks.
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Evidence/EvidenceContext.h>
#include <calverin/kit/Evidence/EvidenceText.h>

#include <map>
#include <string>
#include <vector>

namespace calverin::kit {

class Sheet;

struct EvidenceSheet {
  struct Column {
    std::string title;
    bool isNumber = false;
    double width = 10;
    friend bool operator==(const Column&, const Column&) = default;
  };

  std::string name;
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;

  // Throws std::invalid_argument when a row has not one cell per column.
  EvidenceSheet(std::string name, std::vector<Column> columns, std::vector<std::vector<std::string>> rows);
  friend bool operator==(const EvidenceSheet&, const EvidenceSheet&) = default;

  static void drawDocuments(const std::vector<DocumentEntry>& entries, Sheet& sheet, EvidenceLanguage language,
                            const EvidenceText& text);
  static void drawGrounds(const std::vector<GroundCount>& grounds, const std::map<std::string, std::string>& labels,
                          Sheet& sheet, const EvidenceText& text, bool templateSet);
  static void drawChecks(const RedactionReportV3& report, Sheet& sheet, const EvidenceText& text);
  // Passages by kind of identifier; nothing when the report names none.
  static void drawIdentifierKinds(const RedactionReportV3& report, Sheet& sheet, const EvidenceText& text);

  static std::vector<EvidenceSheet> redactionIndex(const RedactionReportV3& report, const EvidenceContext& context,
                                                   const EvidenceText& text);
  static EvidenceSheet byGround(const RedactionReportV3& report, const EvidenceContext& context,
                                const EvidenceText& text);
  static EvidenceSheet redactionLog(const RedactionReportV3& report, const EvidenceContext& context,
                                    const EvidenceText& text, std::string_view otherDecider);
  static EvidenceSheet wooInventory(const RedactionReportV3& report, const EvidenceContext& context);
};

}  // namespace calverin::kit
