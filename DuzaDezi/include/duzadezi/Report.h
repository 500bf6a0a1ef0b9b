#pragma once
// The Office report: what was examined, removed and verified for one output,
// as JSON under "calverin-rezi-report/2". Names and contents of documents
// appear only as hashes. A report can carry an Ed25519 signature over its
// canonical form (sorted members, no white space, "/" unescaped).

#include "duzadezi/Model/CleanChoices.h"
#include "duzadezi/Model/Coverage.h"
#include "duzadezi/Model/DocumentFormat.h"
#include "duzadezi/Model/Inventory.h"
#include "duzadezi/Model/Risk.h"
#include "duzadezi/Model/Verification.h"
#include "duzadezi/Package/OfficePackage.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace duzadezi {

class ReportError : public std::runtime_error {
public:
  explicit ReportError(const std::string& what) : std::runtime_error(what) {}
};

struct Report {
  using Bytes = std::vector<std::uint8_t>;
  using ByteView = std::span<const std::uint8_t>;

  struct Tool {
    std::string name = "Calverin";
    std::string version;
    std::string build;
    std::string engineVersion;
    bool operator==(const Tool&) const = default;
  };
  struct Input {
    std::string nameHash;
    std::string sha256;
    std::string format;
    std::int64_t size = 0;
    bool operator==(const Input&) const = default;
  };
  struct Output {
    std::optional<std::string> folder;
    std::optional<std::string> nameHash;
    std::string sha256;
    std::string format;
    std::int64_t size = 0;
    bool operator==(const Output&) const = default;
  };
  struct FindingLine {
    std::string id;
    std::string category;
    Risk risk = Risk::info;
    std::int64_t found = 0;
    std::int64_t removed = 0;
    std::int64_t retained = 0;
    bool operator==(const FindingLine&) const = default;
  };
  struct VerificationSummary {
    Verification::Result result = Verification::Result::passed;
    std::vector<Verification::Check> checks;
    bool keptAnyway = false;
    std::string scope;
    bool operator==(const VerificationSummary&) const = default;
  };
  struct Pseudonymization {
    std::string method = "consistent-placeholders";
    std::string domain = "project";
    std::optional<std::string> projectHash;
    std::string keyProtection = keyProtectionText;
    std::map<std::string, std::int64_t> entitiesByType;
    std::int64_t replacements = 0;
    bool operator==(const Pseudonymization&) const = default;
  };
  // The text model record is kept as the JSON its own reader defines.
  struct Detection {
    nlohmann::json model;
    std::string textSource;
    bool modelCalibrated = false;
    // textSource "cleanTable" for workbooks; calibrated when the record's
    // "calibratedOn" list holds that source.
    static Detection make(nlohmann::json model, DocumentFormat format);
    bool operator==(const Detection&) const = default;
  };
  struct Signature {
    std::string algorithm;
    std::string publicKey;
    std::string signature;
    bool operator==(const Signature&) const = default;
  };

  static constexpr const char* schema = "calverin-rezi-report/2";
  static constexpr const char* statement =
      "This report records what Calverin examined, removed and verified. It does not certify that the "
      "document contains no sensitive information.";
  static constexpr const char* engineVersion = "duzadezi 0.1.0";
  static constexpr const char* appVersion = "1.1.4";
  static constexpr const char* keyProtectionText = "aes-256-gcm, key in this computer's keyring";

  std::string schemaVersion = schema;
  Tool tool;
  std::string operation = "clean";
  std::string generatedAt;
  Input input;
  Output output;
  CleanChoices decisions;
  std::vector<FindingLine> findings;
  std::vector<Coverage::Entry> notExamined;
  VerificationSummary verification;
  std::string statementText = statement;
  std::optional<Pseudonymization> pseudonymization;
  std::optional<std::string> organisation;
  std::optional<Signature> signature;
  std::optional<Detection> detection;
  std::optional<bool> unattended;

  bool operator==(const Report&) const = default;

  // Never fails: an output that cannot be read back or inspected gives
  // retained 0 on every line.
  static Report make(const std::filesystem::path& input, const Bytes& source, const OfficePackage& package,
                     const Inventory& inventory, const std::optional<std::filesystem::path>& output,
                     const Bytes& outputData, DocumentFormat format, const CleanChoices& choices,
                     const Verification& verification, bool keptAnyway,
                     const std::optional<Pseudonymization>& pseudonymization = std::nullopt,
                     const std::optional<nlohmann::json>& model = std::nullopt);
  // The same with the output's findings already made (by the verifier's
  // re-inspection); absent findings are read and inspected here.
  static Report make(const std::filesystem::path& input, const Bytes& source, const OfficePackage& package,
                     const Inventory& inventory, const std::optional<std::filesystem::path>& output,
                     const Bytes& outputData, DocumentFormat format, const CleanChoices& choices,
                     const Verification& verification, bool keptAnyway,
                     const std::optional<std::vector<Finding>>& outputFindings,
                     const std::optional<Pseudonymization>& pseudonymization,
                     const std::optional<nlohmann::json>& model);

  // "sha256:" and 64 lower-case hexadecimal digits.
  static std::string hash(ByteView bytes);
  static std::string hash(std::string_view text);

  nlohmann::json toJSON() const;
  // Pretty form, members sorted at every level. Throws ReportError.
  Bytes json() const;
  // The compact form that is signed. Throws ReportError.
  Bytes canonicalJSON() const;
  // Throws ReportError when the bytes are not a report.
  static Report decode(ByteView bytes);

  // --- signing and checking ---
  using PrivateKey = std::span<const std::uint8_t>;
  using PublicKey = std::array<std::uint8_t, 32>;

  // A signed copy; the organisation replaces the report's one when given.
  Report signedWith(PrivateKey key, const std::optional<std::string>& organisation = std::nullopt) const;
  // Absent when unsigned; whether the signature verifies over the re-encoded report.
  std::optional<bool> signatureIsValid() const;
  // Whether the signature verifies over the stored compact bytes.
  bool signatureIsValid(std::string_view storedJSON) const;

  // A valid signature says the report is unchanged since it was signed, not
  // who signed it: only a key the installation trusts makes it trusted.
  enum class Trust { trusted, unknownSigner, invalidOrUnsigned };
  Trust trust(const std::vector<PublicKey>& trustedKeys,
              const std::optional<std::string>& storedJSON = std::nullopt) const;

  struct Check {
    struct Returned {
      std::string category;
      std::int64_t kept = 0;
      std::int64_t found = 0;
      bool operator==(const Returned&) const = default;
    };
    bool fileMatches = false;
    std::optional<bool> signatureValid;
    bool reread = false;
    std::vector<Returned> returned;
  };
  // Never fails.
  Check check(const Bytes& data, const std::optional<std::string>& storedJSON = std::nullopt) const;
};

// The compact JSON object without its top-level member `name`; absent when
// the bytes are not such an object or lack the member.
std::optional<std::string> withoutMember(std::string_view name, std::string_view json);

}  // namespace duzadezi
