#pragma once
// The values that carry an export from the finish sheet to the code that writes it: the plan,
// the evidence files a plan can choose, the sheet's state kept between two openings, what the
// sheet starts from, and what exporting now would leave visible or change. Plain values.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include <calverin/detect/Models/PIICategory.h>
#include <calverin/kit/Audit/CertificateSignature.h>
#include <calverin/kit/Evidence/DeliveryTarget.h>
#include <calverin/kit/Evidence/EvidenceContext.h>
#include <calverin/kit/Evidence/EvidenceJob.h>
#include <calverin/kit/Evidence/LoadFile.h>
#include <calverin/kit/Evidence/ProductionExport.h>
#include <calverin/kit/Profiles/RedactionProfile.h>
#include <calverin/kit/Records/Handling.h>
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Writers/ProductionStamp.h>
#include <calverin/platform/Crypto.h>

namespace calverin::app {

// The evidence files a plan can choose, in the order a package writes them.
enum class PackageItem {
  coverSheet,
  report,
  requesterSchedule,
  redactionIndex,
  redactionLogCSV,
  redactionLogPDF,
  privilegeLog,
  loadFile,
  wooInventory,
};
std::string_view rawValue(PackageItem item) noexcept;
std::optional<PackageItem> packageItemFromRaw(std::string_view raw) noexcept;
std::span<const PackageItem> allPackageItems() noexcept;
// The English title is the localisation key.
QString title(PackageItem item);
QString title(kit::ProductionExport::PrivilegeLogColumn column);

struct FinishPlan {
  std::optional<std::filesystem::path> folder;
  std::optional<kit::ProductionStamp> stamp;
  std::set<PackageItem> items;
  bool reportToRecipient = true;
  // Held wiped-on-release; empty writes no key.
  platform::SecureBytes passphrase;
  platform::SecureBytes confirmation;
  std::optional<std::string> pseudonymProject;
  std::optional<kit::UndecidedPolicy> undecided;
  kit::DeliveryTarget target = kit::DeliveryTarget::none();
  std::optional<kit::PDFImageCompression> compression;
  std::optional<bool> searchable;
  std::optional<std::string> accessibleTitle;
  bool archival = false;
  bool keepAllowedDigits = false;
  std::string reviewer;
  std::string approver;
  std::string disclosedTo;
  std::string reference;
  std::optional<kit::CertificateSignature::SigningIdentity> signWith;
  kit::ProductionExport::PrivilegeLogStyle privilegeLogStyle = kit::ProductionExport::PrivilegeLogStyle::itemised;
  std::set<kit::ProductionExport::PrivilegeLogColumn> privilegeLogColumns = defaultPrivilegeLogColumns();
  std::optional<kit::EvidenceJob> job;
  std::optional<kit::EvidenceLanguage> language;
  std::optional<kit::PaperSize> paper;
  bool privilegeLogIncludesRedacted = false;
  kit::LoadFile::Dialect loadFileDialect = kit::LoadFile::Dialect::sec;
  // Keyed by the document's position in the context's output names.
  std::map<std::int64_t, kit::WooAssessment> wooAssessments;

  // Every column except `withheld`.
  static std::set<kit::ProductionExport::PrivilegeLogColumn> defaultPrivilegeLogColumns();
  // The chosen columns in their declared order.
  std::vector<kit::ProductionExport::PrivilegeLogColumn> orderedPrivilegeLogColumns() const;
};

// What a signed report records of the key and the plan, for a review's report and a batch's
// report inputs alike (they name these fields the same). `pseudonymised`: in what domain, or
// none when nothing was pseudonymised.
template <class Report>
void recordKeyAndPlan(Report& report, std::optional<kit::PseudonymisationRecord::Domain> pseudonymised, bool keyWritten,
                      const std::optional<std::vector<std::uint8_t>>& keyFile, const std::optional<FinishPlan>& plan) {
  if (pseudonymised) {
    report.pseudonymKeyWritten = keyWritten;
    report.pseudonymisation = kit::PseudonymisationRecord::make(
        *pseudonymised, keyFile ? std::optional<std::span<const std::uint8_t>>(*keyFile) : std::nullopt);
  }
  if (plan) {
    report.signOff = kit::SignOffRecord::make(plan->reviewer, plan->approver);
    report.disclosure = kit::DisclosureRecord::make(plan->disclosedTo, plan->reference);
    if (plan->job) report.job = std::string(kit::rawValue(*plan->job));
  }
}

// The sheet's state kept by the review between two openings; never holds a passphrase.
struct FinishDraft {
  FinishPlan plan;
  std::string prefix;
  std::int64_t start = 1;
  std::string targetID;
  std::string designation;
  // The draft the sheet leaves behind: passphrase and confirmation emptied, the undecided choice
  // unmade, so both are asked again.
  static FinishDraft kept(const FinishPlan& plan, std::string prefix, std::int64_t start, std::string targetID,
                          std::string designation);
};

// One category's count in a consequences list.
struct CategoryCount {
  detect::PIICategory category = detect::PIICategory::personalName;
  QString label;
  std::int64_t count = 0;
  friend bool operator==(const CategoryCount&, const CategoryCount&) = default;
};

struct ExportConsequences {
  std::int64_t undecided = 0;
  std::vector<CategoryCount> undecidedHighSeverity;
  // What the export fills and pseudonymises when the undecided findings are handled...
  std::int64_t redacted = 0;
  std::int64_t pseudonymised = 0;
  std::int64_t placeholders = 0;
  // ...and when they stay visible.
  std::int64_t redactedWhenLeft = 0;
  std::int64_t pseudonymisedWhenLeft = 0;
  std::int64_t placeholdersWhenLeft = 0;
  kit::HandlingMode mode = kit::HandlingMode::redact;
  std::int64_t belowFloorVisible = 0;
  std::vector<CategoryCount> leftVisibleByRule;
  std::int64_t changedToLeave = 0;
  std::vector<CategoryCount> highSeverityVisible;
  std::int64_t unreadLinesToLookAt = 0;
  std::int64_t notReadByTextModel = 0;
  std::int64_t pagesWithoutText = 0;
  std::optional<bool> secondLookDone;
  bool requesterNameMissing = false;
  friend bool operator==(const ExportConsequences&, const ExportConsequences&) = default;
};

// The category's display name in the reviewer's language.
QString categoryLabel(detect::PIICategory category);

struct FinishContext {
  QString title;
  std::vector<std::string> outputNames;
  std::int64_t pageCount = 0;
  std::vector<std::filesystem::path> inputs;
  std::optional<std::filesystem::path> suggestedFolder;
  std::optional<kit::ProductionStamp> stamp;
  bool pseudonymise = false;
  bool inputHashRecorded = false;
  kit::RedactionProfile profile;
  bool reasonCodes = false;
  bool batch = false;
  double dpi = 300;
  kit::PDFImageCompression compression = kit::PDFImageCompression::lossless;
  bool searchable = false;
  ExportConsequences consequences;

  // The profile, and what of it the finish sheet shows: stamp, input hash, resolution,
  // compression and searchable text.
  void useProfile(const kit::RedactionProfile& chosen);
};

}  // namespace calverin::app
