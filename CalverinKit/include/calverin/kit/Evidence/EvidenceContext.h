#pragma once
// What evidence documents need beyond the signed report (file names, stamp, language, paper,
// ground labels, Woo assessments), and the per-document and per-ground rows derived from both.
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Writers/ProductionStamp.h>

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::kit {

enum class EvidenceLanguage { en, nl, fr };
std::string_view rawValue(EvidenceLanguage language) noexcept;
std::optional<EvidenceLanguage> evidenceLanguageFromRaw(std::string_view raw) noexcept;
std::span<const EvidenceLanguage> allEvidenceLanguages() noexcept;
// "en_GB", "nl_NL", "fr_FR".
std::string_view localeIdentifier(EvidenceLanguage language) noexcept;
// Country by its two-letter region code ("NL", "BE", "FR", "CA", "GB", "IE"), or none.
EvidenceLanguage suggestedEvidenceLanguage(std::optional<std::string_view> country, std::string_view languageCode);

struct PageBox {
  double width = 0;
  double height = 0;
  friend bool operator==(const PageBox&, const PageBox&) = default;
};

enum class PaperSize { a4, letter };
std::string_view rawValue(PaperSize paper) noexcept;
std::optional<PaperSize> paperSizeFromRaw(std::string_view raw) noexcept;
std::span<const PaperSize> allPaperSizes() noexcept;
PageBox box(PaperSize paper) noexcept;
PageBox landscapeBox(PaperSize paper) noexcept;
// With a country: letter for Canada, else a4. Without: letter for the locale regions US, CA, MX,
// PH, CL, CO, VE, GT, PR; else a4. `localeRegion` is the locale's region code, empty when none.
PaperSize suggestedPaperSize(std::optional<std::string_view> country, std::string_view localeRegion);

enum class WooAssessment { openbaar, deelsOpenbaar, nietOpenbaar, reedsOpenbaar, buitenReikwijdte };
std::string_view rawValue(WooAssessment assessment) noexcept;
std::optional<WooAssessment> wooAssessmentFromRaw(std::string_view raw) noexcept;
std::array<WooAssessment, 2> wooAssessmentsSetByHand() noexcept;
WooAssessment derivedWooAssessment(std::int64_t pagesRedacted, std::int64_t pages, std::int64_t pagesWithheld) noexcept;

struct EvidenceContext {
  std::map<std::string, std::string> fileNames;
  std::optional<ProductionStamp> stamp;
  EvidenceLanguage language = EvidenceLanguage::en;
  PaperSize paper = PaperSize::a4;
  std::map<std::string, std::string> groundLabels;
  std::map<std::string, std::string> groundExplanations;
  std::map<std::string, WooAssessment> wooAssessments;

  static EvidenceContext empty() { return {}; }
};

struct GroundCount {
  std::optional<std::string> code;
  std::int64_t boxes = 0;
  std::int64_t pagesWithheld = 0;
  std::int64_t documents = 0;
  friend bool operator==(const GroundCount&, const GroundCount&) = default;
};

struct DocumentEntry {
  std::int64_t number = 0;
  std::string documentID;
  std::optional<std::string> fileName;
  std::optional<std::string> firstBates;
  std::optional<std::string> lastBates;
  std::int64_t pages = 0;
  std::int64_t pagesRedacted = 0;
  std::int64_t pagesWithheld = 0;
  std::int64_t boxes = 0;
  std::vector<GroundCount> grounds;
  std::string sha256;

  const std::string& name() const { return fileName ? *fileName : documentID; }
  // first–last with an en dash, or the single label; none without a first label.
  std::optional<std::string> batesRange() const;
  // As batesRange, with the repeated leading part left out of the last label.
  std::optional<std::string> compactBatesRange() const;
  friend bool operator==(const DocumentEntry&, const DocumentEntry&) = default;
};

// A page redacted as a whole: an approved region covering more than 98 % of it both ways.
struct WithheldPage {
  std::string documentID;
  std::int64_t page = 1;
  std::optional<std::string> bates;
  std::optional<std::string> reasonCode;
  std::string category;
  friend bool operator==(const WithheldPage&, const WithheldPage&) = default;
};

namespace ProductionExport {
using WithheldPage = calverin::kit::WithheldPage;
std::vector<WithheldPage> withheldPages(const RedactionReportV3& report, const ProductionStamp* stamp);
}  // namespace ProductionExport

namespace EvidenceTable {
std::vector<DocumentEntry> documents(const RedactionReportV3& report, const EvidenceContext& context);
std::vector<GroundCount> grounds(const RedactionReportV3& report);
std::vector<GroundCount> grounds(std::span<const DocumentRecord> documents, std::span<const WithheldPage> withheld);
// The order of ground codes: ICU root collation with digits compared by value.
bool groundCodeLess(const std::string& a, const std::string& b);
}  // namespace EvidenceTable

// The page number evidence documents print for a unit: its page index + 1, else its position + 1.
std::int64_t unitPageNumber(const UnitRecord& unit, std::size_t position) noexcept;

}  // namespace calverin::kit
