#pragma once
// The purposes an export can be made for, the documents an evidence package can hold, and the
// settings each purpose implies.
#include <calverin/kit/Evidence/EvidenceContext.h>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace calverin::kit {

enum class EvidenceFile {
  coverSheet,
  record,
  requesterSchedule,
  redactionIndex,
  redactionLog,
  redactionLogPDF,
  privilegeLog,
  loadFile,
  wooInventory,
};
std::string_view rawValue(EvidenceFile file) noexcept;
std::optional<EvidenceFile> evidenceFileFromRaw(std::string_view raw) noexcept;
std::span<const EvidenceFile> allEvidenceFiles() noexcept;

enum class EvidenceJob { litigationProduction, foiRelease, wooDecision, accessRequest, courtFiling, forTheFile };
std::string_view rawValue(EvidenceJob job) noexcept;
std::optional<EvidenceJob> evidenceJobFromRaw(std::string_view raw) noexcept;
std::span<const EvidenceJob> allEvidenceJobs() noexcept;

namespace Evidence {
std::string_view title(EvidenceJob job) noexcept;
// In EvidenceFile order.
std::vector<EvidenceFile> defaultFiles(EvidenceJob job);
// True or none, never false.
std::optional<bool> searchableText(EvidenceJob job) noexcept;
bool accessibleOutput(EvidenceJob job) noexcept;
bool archival(EvidenceJob job) noexcept;
std::optional<EvidenceLanguage> language(EvidenceJob job) noexcept;
bool reportGoesToRecipient(EvidenceJob job) noexcept;
// A release to the public (freedom of information, Woo).
bool isPublication(EvidenceJob job) noexcept;
// What a profile suggests: its id, its reason-code set and its country (region code), in the
// fixed order of tests.
std::optional<EvidenceJob> suggested(std::string_view profileID, std::optional<std::string_view> reasonCodeSetID,
                                     std::optional<std::string_view> country);
}  // namespace Evidence

}  // namespace calverin::kit
