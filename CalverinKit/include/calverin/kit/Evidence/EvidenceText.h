#pragma once
// The wording of evidence documents in one language. English is built in; other languages come
// through two lookups the app fills from its catalogues, and every text falls back to English.
// Catalogue texts are filled by our own counting filler, never by printf.
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Evidence/EvidenceContext.h>

#include <calverin/detect/Models/PIICategory.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace calverin::kit {

enum class IdentifierKind { direct, other };
std::string_view rawValue(IdentifierKind kind) noexcept;
std::optional<IdentifierKind> identifierKindFromRaw(std::string_view raw) noexcept;
std::span<const IdentifierKind> allIdentifierKinds() noexcept;
IdentifierKind identifierKindOf(std::string_view categoryRaw);
bool isDirectIdentifier(detect::PIICategory category);
std::map<IdentifierKind, std::int64_t> identifierKindCounts(const RedactionReportV3& report);
// The display name with later ordinary words lower-cased ("Social security number").
std::string sentenceCaseName(detect::PIICategory category);

// One argument of a format: "%@" takes text, "%lld" a whole number.
using FormatArgument = std::variant<std::string, std::int64_t>;

struct EvidenceText {
  enum class Statement {
    howToRead,
    recordLede,
    coverLede,
    logLede,
    keyWritten,
    disclosureEntered,
    namesNotProof,
    notCopied,
    inputHashNotRecorded,
    templateGrounds,
    treatAsUnsafe,
    calibrated,
    notCalibrated,
    textLayerPages,
    keptCount,
    keptBy,
    nothingRedacted,
    nothingBeyondPages,
    othersNothingBeyond,
    howToCheckRecord,
    howToCheckCover,
    checksums,
    glossaryCalibrated,
    unattended,
    scheduleLede,
    nothingLeftOut,
    coveringLetter,
    deletionComplete,
    identifierKinds,
    deletionIncomplete,
  };
  static std::span<const Statement> allStatements() noexcept;
  static std::string_view rawValue(Statement statement) noexcept;  // the catalogue key
  static std::optional<Statement> statementFromRaw(std::string_view raw) noexcept;
  static std::string_view english(Statement statement) noexcept;

  // A claim about safety; translated only by a reviewed catalogue entry for exactly this claim.
  struct Safety {
    enum class Kind {
      doesNotCertify,
      headline,
      coverage,
      container,
      checkProblem,
      organisationProves,
      allPagesPassed,
      pagesFailed,
      pagesNotRun,
      linesUnread,
      searchable,
      guarantee,
      statement,
      signatureProves,
      coverageNotRecorded,
    };
    Kind kind = Kind::signatureProves;
    std::optional<VerificationScope> scope;
    std::optional<VerificationRecord> verification;
    std::optional<CoverageRecord> coverage;
    std::optional<ContainerRecord> container;
    std::optional<SearchableTextRecord> searchable;
    std::optional<GuaranteeRecord> guarantee;
    std::string text;         // checkProblem, organisationProves
    std::int64_t number = 0;  // allPagesPassed, pagesFailed, pagesNotRun, linesUnread
    Statement statement = Statement::howToRead;
    std::vector<std::string> arguments;

    static Safety doesNotCertify(VerificationScope scope);
    static Safety headline(VerificationRecord record);
    static Safety coverageOf(CoverageRecord record);
    static Safety containerOf(ContainerRecord record);
    static Safety checkProblem(std::string problem);
    static Safety organisationProves(std::string organisation);
    static Safety allPagesPassed(std::int64_t n);
    static Safety pagesFailed(std::int64_t n);
    static Safety pagesNotRun(std::int64_t n);
    static Safety linesUnread(std::int64_t n);
    static Safety searchableOf(SearchableTextRecord record);
    static Safety guaranteeOf(GuaranteeRecord record);
    static Safety statementOf(Statement statement, std::vector<std::string> arguments);
    static Safety signatureProves();
    static Safety coverageNotRecorded();

    std::string english() const;
  };

  using Lookup = std::function<std::optional<std::string>(std::string_view)>;
  using Reviewed = std::function<std::optional<std::string>(const Safety&)>;

  EvidenceLanguage language = EvidenceLanguage::en;
  Lookup lookup;
  Reviewed reviewed;

  EvidenceText(EvidenceLanguage language, Lookup lookup, Reviewed reviewed);
  static EvidenceText english();

  std::string text(std::string_view english) const;
  std::string safety(const Safety& claim) const;
  std::string statement(Statement statement, const std::vector<std::string>& arguments = {}) const;
  std::string format(std::string_view englishFormat, const std::vector<FormatArgument>& arguments) const;
  std::string count(std::int64_t n) const;
  // Long date, short time in the evidence locale, then " (UTC±hh:mm)". `timeZone` is an IANA id;
  // empty means this computer's zone.
  std::string dateTime(ReportTime time, std::string_view timeZone = {}) const;
  std::string category(std::string_view raw) const;
  std::string_view locale() const noexcept { return localeIdentifier(language); }
};

// Fills "%@" with text and "%lld" with whole numbers in order, "%%" with "%". Returns none when the
// format's placeholders do not match the arguments in number and kind, so a faulty translation
// can fall back to English instead of reading past its arguments.
std::optional<std::string> fillFormat(std::string_view format, const std::vector<FormatArgument>& arguments);

}  // namespace calverin::kit
