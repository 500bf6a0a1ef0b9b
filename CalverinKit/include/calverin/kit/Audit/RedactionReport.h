/*
 * Models a report as a tree of plain values: RedactionReportV3 holds documents, a document holds
 * its units, and a unit holds its detection and verification results. Control enters through
 * fromJSON, which either yields a whole tree or throws, while the explanation functions turn
 * verification, container and searchable-text records into sentences. Equality is memberwise from
 * the leaves up, so a new field joins the comparison by itself and the order of list entries
 * counts. Optional members keep "not stated" apart from zero, false or an empty list.
 */
#pragma once
// The signed redaction report of one export and the records it embeds, as values with their
// JSON form. Only reading lives here so far (the evidence documents read reports); assembling,
// encoding and signing belong with the audit code that writes them.
#include <calverin/kit/Audit/CoverageRecord.h>
#include <calverin/kit/Audit/RegionSource.h>
#include <calverin/kit/Audit/SignatureRecord.h>
#include <calverin/kit/Intake/InventoryRecord.h>
#include <calverin/kit/Intake/RedactableUnit.h>
#include <calverin/kit/Review/Decision.h>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace calverin::kit {

using ReportTime = std::chrono::system_clock::time_point;

// A report that cannot be read: the member named and what was wrong with it.
class ReportDecodingError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct FailedRegionRef {
  std::string regionID;
  std::string category;
  friend bool operator==(const FailedRegionRef&, const FailedRegionRef&) = default;
};

// The kind decides which other member carries meaning, but equality compares all three. Going
// through the factories leaves the unused members empty, so that two passed outcomes compare
// equal; a leftover reason on one of them would make them differ.
struct VerificationOutcome {
  enum class Kind { failed, notRun, passed };
  Kind kind = Kind::passed;
  std::vector<FailedRegionRef> regions;  // failed
  std::string reason;                    // notRun
  // Empty braces give a passed outcome only because that is the default of `kind`; changing that
  // default would change this factory too.
  static VerificationOutcome passed() { return {}; }
  // The braces fill kind, regions and reason by position, here and in notRun, so reordering the
  // members means changing both factories.
  static VerificationOutcome failed(std::vector<FailedRegionRef> regions) { return {Kind::failed, std::move(regions), {}}; }
  static VerificationOutcome notRun(std::string reason) { return {Kind::notRun, {}, std::move(reason)}; }
  friend bool operator==(const VerificationOutcome&, const VerificationOutcome&) = default;
};

struct VerificationScope {
  std::string certifies;
  std::string doesNotCertify;
  static VerificationScope standard();
  friend bool operator==(const VerificationScope&, const VerificationScope&) = default;
};

// Starts out as passed with zero regions checked, so code that fills a record for a check that
// failed or did not run has to set the outcome itself.
struct VerificationRecord {
  VerificationOutcome outcome;
  VerificationScope scope = VerificationScope::standard();
  std::vector<std::string> recognitionLanguages;
  std::int64_t checkedRegionCount = 0;
  // One English sentence on the outcome; a passed record counts regionCount, else checkedRegionCount.
  std::string explanation(std::optional<std::int64_t> regionCount = std::nullopt) const;
  friend bool operator==(const VerificationRecord&, const VerificationRecord&) = default;
};

struct GuaranteeRecord {
  enum class Establishment { construction, runtimeReadBack, buildTimeAudit };
  std::string id;
  std::string claim;
  Establishment establishedBy = Establishment::construction;
  bool holds = true;
  friend bool operator==(const GuaranteeRecord&, const GuaranteeRecord&) = default;
};

// The three optional flags have three states each. Testing one directly, as in `if
// (record.tagged)`, asks whether it was stated, not whether it is true; a stated false passes that
// test, so the value must be read separately.
struct ContainerRecord {
  std::string format;
  bool allowlistPassed = true;
  std::vector<std::string> unexpected;
  std::optional<bool> extractedTextEmpty;
  std::optional<bool> tagged;
  std::optional<bool> archival;
  std::string explanation() const;
  friend bool operator==(const ContainerRecord&, const ContainerRecord&) = default;
};

// The three word counts are independent numbers; nothing in the type ties read to written plus
// dropped. An absent placeholder count is not equal to a count of 0.
struct SearchableTextRecord {
  std::int64_t wordsRead = 0;
  std::int64_t wordsWritten = 0;
  std::int64_t wordsDropped = 0;
  std::optional<std::int64_t> placeholdersWritten;
  std::string explanation() const;
  std::string explanationWithPlaceholders() const;
  friend bool operator==(const SearchableTextRecord&, const SearchableTextRecord&) = default;
};

// The on-device text model that took part on a unit, as far as reports show it.
struct TextModelRecord {
  std::string id;
  std::string sha256;
  std::string calibrationVersion;
  double operatingPoint = 0;
  friend bool operator==(const TextModelRecord&, const TextModelRecord&) = default;
};

// Unlike ApprovedRegion, this has no member for the region's folded value, so that text cannot
// reach a report through this record.
struct ApprovedRegionRecord {
  std::string id;
  std::string category;
  // For example, x 0.25 with width 0.5 covers the page from 0.25 to 0.75 of its width. The vector
  // type does not fix the length at four, so check the size before indexing.
  std::vector<double> bounds;  // x, y, width, height as fractions of the page
  std::optional<std::string> reasonCode;
  RegionSource source = RegionSource::detector;
  std::optional<DecisionOrigin> decidedBy;
  std::optional<std::string> label;
  std::optional<std::string> handling;
  friend bool operator==(const ApprovedRegionRecord&, const ApprovedRegionRecord&) = default;
};

struct DetectionRecord {
  // A list of pairs, not a map: it keeps the order it was given, can hold a category twice, and
  // the same counts in another order compare unequal.
  std::vector<std::pair<std::string, std::int64_t>> countsByCategory;
  std::int64_t approvedCount = 0;
  std::int64_t rejectedCount = 0;
  std::vector<ApprovedRegionRecord> approvedRegions;
  std::optional<TextModelRecord> model;
  std::optional<std::string> textSource;
  std::optional<bool> modelCalibrated;
  std::optional<std::int64_t> undecidedLeftVisible;
  friend bool operator==(const DetectionRecord&, const DetectionRecord&) = default;
};

// The first two verifications are always present, so one that was not carried out can only be
// expressed as a notRun outcome with its reason. The text-layer verification can be left out
// altogether.
struct UnitRecord {
  RedactableUnitRecord unit;
  DetectionRecord detection;
  VerificationRecord verification;
  VerificationRecord verificationAfterWrite;
  std::optional<CoverageRecord> coverage;
  bool viewedByReviewer = false;
  std::optional<SearchableTextRecord> searchableText;
  std::optional<VerificationRecord> textLayerVerification;
  friend bool operator==(const UnitRecord&, const UnitRecord&) = default;
};

struct DocumentRecord {
  std::string documentID;
  std::optional<std::string> inputSHA256;
  std::string outputSHA256;
  InventoryRecord inputInventory;
  ContainerRecord outputContainer;
  std::vector<UnitRecord> units;
  friend bool operator==(const DocumentRecord&, const DocumentRecord&) = default;
};

struct ToolRecord {
  std::string name;
  std::string version;
  std::string build;
  std::string engineVersion;
  friend bool operator==(const ToolRecord&, const ToolRecord&) = default;
};

struct ProfileRecord {
  std::string id;
  std::string name;
  std::int64_t version = 0;
  bool allowUnattended = false;
  friend bool operator==(const ProfileRecord&, const ProfileRecord&) = default;
};

struct ReviewRecord {
  struct Interactive {
    std::int64_t pagesViewed = 0;
    std::int64_t pageCount = 0;
    friend bool operator==(const Interactive&, const Interactive&) = default;
  };
  struct Unattended {
    std::string profileID;
    friend bool operator==(const Unattended&, const Unattended&) = default;
  };
  // Exactly one mode is held, and a default record is interactive with 0 of 0 pages viewed.
  // Records of different modes are never equal; read the mode with std::visit or std::get_if,
  // since std::get throws on the other one.
  std::variant<Interactive, Unattended> mode = Interactive{};
  friend bool operator==(const ReviewRecord&, const ReviewRecord&) = default;
};

struct ReasonCodeSetRecord {
  std::string id;
  std::string name;
  std::string version;
  std::optional<std::string> sha256;
  std::optional<bool> isTemplate;
  friend bool operator==(const ReasonCodeSetRecord&, const ReasonCodeSetRecord&) = default;
};

struct KeptAnywayRecord {
  std::string documentID;
  ReportTime keptAt;
  std::string problem;
  friend bool operator==(const KeptAnywayRecord&, const KeptAnywayRecord&) = default;
};

struct PseudonymisationRecord {
  enum class Domain { document, batch, run };
  std::string method = "consistent-labels";
  Domain domain = Domain::document;
  std::optional<std::string> keyProtection;
  std::optional<std::string> keyFileSHA256;
  friend bool operator==(const PseudonymisationRecord&, const PseudonymisationRecord&) = default;
};

struct SignOffRecord {
  std::optional<std::string> reviewer;
  std::optional<std::string> approver;
  friend bool operator==(const SignOffRecord&, const SignOffRecord&) = default;
};

struct DisclosureRecord {
  std::optional<std::string> disclosedTo;
  std::optional<std::string> reference;
  friend bool operator==(const DisclosureRecord&, const DisclosureRecord&) = default;
};

// What a report's signature shows and does not show, and what an organisation key means.
std::string signatureMeaning();
std::string organisationStatement(std::string_view organisation);

// A default report carries the schema version but a generation time at the clock's epoch, so
// whoever builds one must set the time.
struct RedactionReportV3 {
  std::string schemaVersion = "3.0";
  ReportTime generatedAt;
  ToolRecord tool;
  std::optional<ProfileRecord> profile;
  ReviewRecord review;
  std::vector<DocumentRecord> documents;
  std::optional<ReasonCodeSetRecord> reasonCodeSet;
  std::vector<GuaranteeRecord> guarantees;
  std::optional<std::string> organisation;
  // Absent and present-but-empty are different states here and compare unequal.
  std::optional<std::vector<KeptAnywayRecord>> keptAnyway;
  std::optional<bool> pseudonymKeyWritten;
  std::optional<PseudonymisationRecord> pseudonymisation;
  std::optional<SignOffRecord> signOff;
  std::optional<DisclosureRecord> disclosure;
  std::optional<std::string> job;
  // Takes part in equality, so a signed report and its otherwise identical unsigned copy are not
  // equal; to compare content alone, clear this in copies of both first.
  std::optional<SignatureRecord> signature;

  // Reads a report from its JSON text; throws ReportDecodingError naming the member at fault.
  static RedactionReportV3 fromJSON(std::string_view text);
  friend bool operator==(const RedactionReportV3&, const RedactionReportV3&) = default;
};

// JSON form of the reason-code set record (required id, name, version; optional sha256, isTemplate).
void to_json(nlohmann::json& json, const ReasonCodeSetRecord& record);

}  // namespace calverin::kit
