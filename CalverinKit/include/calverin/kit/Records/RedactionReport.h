#pragma once
// The signed redaction report of one export and the records it embeds, as values with their
// JSON form; assembling, canonical encoding, signing and checking the signature.
#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Records/ApprovedRegion.h>
#include <calverin/kit/Records/CoverageRecord.h>
#include <calverin/kit/Records/GuaranteeRecord.h>
#include <calverin/kit/Records/RegionSource.h>
#include <calverin/kit/Records/ReportDecodingError.h>
#include <calverin/kit/Records/SignatureRecord.h>
#include <calverin/kit/Records/VerificationRecord.h>
#include <calverin/kit/Records/InventoryRecord.h>
#include <calverin/kit/Records/RedactableUnit.h>
#include <calverin/kit/Records/Decision.h>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace calverin::kit {

using ReportTime = std::chrono::system_clock::time_point;

// The on-device text model that took part on a unit, as its manifest record encodes itself.
using TextModelRecord = detect::TextModel::Record;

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

struct SearchableTextRecord {
  std::int64_t wordsRead = 0;
  std::int64_t wordsWritten = 0;
  std::int64_t wordsDropped = 0;
  std::optional<std::int64_t> placeholdersWritten;
  // wordsDropped = read - written, never below 0; placeholders kept only when above 0.
  static SearchableTextRecord make(std::int64_t wordsRead, std::int64_t wordsWritten, std::int64_t placeholders);
  std::string explanation() const;
  std::string explanationWithPlaceholders() const;
  friend bool operator==(const SearchableTextRecord&, const SearchableTextRecord&) = default;
};

struct ApprovedRegionRecord {
  std::string id;
  std::string category;
  std::vector<double> bounds;  // x, y, width, height as fractions of the page
  std::optional<std::string> reasonCode;
  RegionSource source = RegionSource::detector;
  std::optional<DecisionOrigin> decidedBy;
  std::optional<std::string> label;
  std::optional<std::string> handling;
  // The report form of a produced region: its value and placeholder stay out of the report.
  static ApprovedRegionRecord from(const ApprovedRegion& region);
  friend bool operator==(const ApprovedRegionRecord&, const ApprovedRegionRecord&) = default;
};

struct DetectionRecord {
  std::map<std::string, std::int64_t> countsByCategory;
  std::int64_t approvedCount = 0;
  std::int64_t rejectedCount = 0;
  std::vector<ApprovedRegionRecord> approvedRegions;
  std::optional<TextModelRecord> model;
  std::optional<std::string> textSource;
  std::optional<bool> modelCalibrated;
  std::optional<std::int64_t> undecidedLeftVisible;
  // textSource is kept only with a model; modelCalibrated is whether the model is calibrated on it.
  static DetectionRecord make(std::map<std::string, std::int64_t> countsByCategory, std::int64_t approvedCount,
                              std::int64_t rejectedCount, std::vector<ApprovedRegionRecord> approvedRegions,
                              std::optional<TextModelRecord> model, std::optional<std::string> textSource,
                              std::optional<std::int64_t> undecidedLeftVisible);
  friend bool operator==(const DetectionRecord&, const DetectionRecord&) = default;
};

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
  // The reason code of every approved region, units and regions in order; none for a region without one.
  std::vector<std::optional<std::string>> reasonCodes() const;
  // Every unit's checks passed, and there was at least one unit to check.
  bool allChecksPassed() const;
  // The first problem of the output as a sentence fragment, or none when it passed. A document
  // without pages has proved nothing and so has a problem.
  std::optional<std::string> problems() const;
  // What was not read or not searched on the pages, as a sentence fragment ("2 lines on pages 1 and
  // 3 could not be read"), or none. No reviewer looked at such a page in an unattended run, so
  // there it holds the output back like a failed check.
  std::optional<std::string> coverageProblems() const;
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
  std::variant<Interactive, Unattended> mode = Interactive{};
  // Pages over all documents, and those a reviewer looked at.
  static ReviewRecord interactive(std::span<const DocumentRecord> documents);
  // "Pages viewed by the reviewer: 3 of 5." or "Applied without review, by profile P."
  std::string summary() const;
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
  // With key-file bytes: how the file is sealed and the digest of its bytes.
  static PseudonymisationRecord make(Domain domain, std::optional<std::span<const std::uint8_t>> keyFile);
  friend bool operator==(const PseudonymisationRecord&, const PseudonymisationRecord&) = default;
};

struct SignOffRecord {
  std::optional<std::string> reviewer;
  std::optional<std::string> approver;
  // Both texts trimmed; none when both are blank.
  static std::optional<SignOffRecord> make(std::string_view reviewer, std::string_view approver);
  friend bool operator==(const SignOffRecord&, const SignOffRecord&) = default;
};

struct DisclosureRecord {
  std::optional<std::string> disclosedTo;
  std::optional<std::string> reference;
  // Invisible characters become spaces, then both texts are trimmed; none when both are blank.
  static std::optional<DisclosureRecord> make(std::string_view disclosedTo, std::string_view reference);
  friend bool operator==(const DisclosureRecord&, const DisclosureRecord&) = default;
};

// What a report's signature shows and does not show, and what an organisation key means.
std::string signatureMeaning();
std::string organisationStatement(std::string_view organisation);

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
  std::optional<std::vector<KeptAnywayRecord>> keptAnyway;
  std::optional<bool> pseudonymKeyWritten;
  std::optional<PseudonymisationRecord> pseudonymisation;
  std::optional<SignOffRecord> signOff;
  std::optional<DisclosureRecord> disclosure;
  std::optional<std::string> job;
  std::optional<SignatureRecord> signature;

  // The report with its schema version set by what it carries.
  static RedactionReportV3 assembled(RedactionReportV3 report);
  std::string requiredSchemaVersion() const;

  // Every unit of every document passed all its checks, and there was at least one unit.
  bool allChecksPassed() const;

  // The canonical form as it stands, and without the signature: the bytes that are signed.
  // Throw nlohmann::json::exception for text that is not UTF-8.
  std::string canonicalJSON() const;
  std::string signingBytes() const;

  // A signed copy (the organisation, when given, is set before signing). Throws on failure; this
  // report is never changed.
  RedactionReportV3 signedWith(std::span<const std::uint8_t> privateKey,
                               std::optional<std::string> organisation = std::nullopt) const;
  // The signature verifies over the re-encoded report. Never throws.
  bool hasValidSignature() const noexcept;
  // The signature verifies over the stored bytes without their top-level "signature" member.
  bool hasValidSignature(std::span<const std::uint8_t> stored) const noexcept;

  // How far a signature can be trusted: made with a key this installation trusts (its own producer
  // key or the managed organisation key), valid under a key it does not know, or not valid at all
  // (also when unsigned). `stored` are the report's bytes as read, when at hand.
  enum class SignatureTrust { trusted, unknownSigner, invalid };
  SignatureTrust signatureTrust(std::span<const std::array<std::uint8_t, 32>> trustedKeys,
                                std::optional<std::span<const std::uint8_t>> stored = std::nullopt) const noexcept;

  // Reads a report from its JSON text; throws ReportDecodingError naming the member at fault.
  static RedactionReportV3 fromJSON(std::string_view text);
  friend bool operator==(const RedactionReportV3&, const RedactionReportV3&) = default;
};

// Unicode control, format, line and paragraph separator scalars.
bool isInvisibleScalar(char32_t scalar) noexcept;
std::string replacingInvisibleCharacters(std::string_view text);
// Each invisible scalar written as \u{HEX} (upper case, no leading zeros), so it can be seen.
std::string escapingInvisibleCharacters(std::string_view text);

// Compact, members sorted by name at every level, "/" not escaped, UTF-8: the form signed records
// are signed over and stored in.
namespace CanonicalRecordJSON {
std::string encode(const nlohmann::json& value);
}

// JSON forms of the records (optional members left out).
void to_json(nlohmann::json& json, const ContainerRecord& record);
void to_json(nlohmann::json& json, const SearchableTextRecord& record);
void to_json(nlohmann::json& json, const ApprovedRegionRecord& record);
void to_json(nlohmann::json& json, const DetectionRecord& record);
void to_json(nlohmann::json& json, const UnitRecord& record);
void to_json(nlohmann::json& json, const DocumentRecord& record);
void to_json(nlohmann::json& json, const ToolRecord& record);
void to_json(nlohmann::json& json, const ProfileRecord& record);
void to_json(nlohmann::json& json, const ReviewRecord& record);
void to_json(nlohmann::json& json, const ReasonCodeSetRecord& record);
void to_json(nlohmann::json& json, const KeptAnywayRecord& record);
void to_json(nlohmann::json& json, const PseudonymisationRecord& record);
void to_json(nlohmann::json& json, const SignOffRecord& record);
void to_json(nlohmann::json& json, const DisclosureRecord& record);
void to_json(nlohmann::json& json, const RedactionReportV3& report);
ContainerRecord containerRecordFromJSON(const nlohmann::json& json);
UnitRecord reportUnitRecordFromJSON(const nlohmann::json& json);
DocumentRecord documentRecordFromJSON(const nlohmann::json& json);

std::string_view rawValue(PseudonymisationRecord::Domain domain) noexcept;
std::optional<PseudonymisationRecord::Domain> pseudonymisationDomainFromRaw(std::string_view raw) noexcept;

}  // namespace calverin::kit
