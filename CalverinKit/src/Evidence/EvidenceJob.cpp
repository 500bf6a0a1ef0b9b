/*
 * Ties evidence files and export jobs to their raw names, and gives each job its title, default
 * files and output settings. Reading a raw name back compares it with rawValue of each entry in a
 * fixed array, so an enumerator has to be in both its switch and its array to survive a round
 * trip. The functions in Evidence are plain lookups on the job and share no mutable state;
 * suggested works the other way and picks a job from a profile, a reason code set and a country.
 */
#include <calverin/kit/Evidence/EvidenceJob.h>

#include <array>

namespace calverin::kit {

namespace {
using F = EvidenceFile;
using J = EvidenceJob;
// Static storage, so the span from allEvidenceFiles stays valid for the whole run. The order here
// is the order callers iterate in.
constexpr std::array<F, 9> kFiles{F::coverSheet,     F::record,       F::requesterSchedule,
                                  F::redactionIndex, F::redactionLog, F::redactionLogPDF,
                                  F::privilegeLog,   F::loadFile,     F::wooInventory};
constexpr std::array<J, 6> kJobs{J::litigationProduction, J::foiRelease,  J::wooDecision,
                                 J::accessRequest,        J::courtFiling, J::forTheFile};
}  // namespace

std::string_view rawValue(EvidenceFile file) noexcept {
  switch (file) {
    case F::coverSheet:
      return "coverSheet";
    case F::record:
      return "record";
    case F::requesterSchedule:
      return "requesterSchedule";
    case F::redactionIndex:
      return "redactionIndex";
    case F::redactionLog:
      return "redactionLog";
    case F::redactionLogPDF:
      return "redactionLogPDF";
    case F::privilegeLog:
      return "privilegeLog";
    case F::loadFile:
      return "loadFile";
    case F::wooInventory:
      return "wooInventory";
  }
  // Reached only by a value that none of the cases names. The result then reads back as F::record,
  // not as the value that went in.
  return "record";
}

std::optional<EvidenceFile> evidenceFileFromRaw(std::string_view raw) noexcept {
  for (auto f : kFiles) {
    if (rawValue(f) == raw) return f;
  }
  return std::nullopt;
}

std::span<const EvidenceFile> allEvidenceFiles() noexcept { return kFiles; }

std::string_view rawValue(EvidenceJob job) noexcept {
  switch (job) {
    case J::litigationProduction:
      return "litigation-production";
    case J::foiRelease:
      return "foi-release";
    case J::wooDecision:
      return "woo-decision";
    case J::accessRequest:
      return "access-request";
    case J::courtFiling:
      return "court-filing";
    case J::forTheFile:
      return "for-the-file";
  }
  return "for-the-file";
}

std::optional<EvidenceJob> evidenceJobFromRaw(std::string_view raw) noexcept {
  for (auto j : kJobs) {
    if (rawValue(j) == raw) return j;
  }
  return std::nullopt;
}

std::span<const EvidenceJob> allEvidenceJobs() noexcept { return kJobs; }

namespace Evidence {

std::string_view title(EvidenceJob job) noexcept {
  switch (job) {
    case J::litigationProduction:
      return "Litigation production";
    case J::foiRelease:
      return "Freedom of information release";
    case J::wooDecision:
      return "Woo decision";
    case J::accessRequest:
      return "Access request";
    case J::courtFiling:
      return "Court filing";
    case J::forTheFile:
      return "For the file";
  }
  return "For the file";
}

// The record is in every list. redactionLog and redactionLogPDF are in none, so no job brings them
// in by default.
std::vector<EvidenceFile> defaultFiles(EvidenceJob job) {
  switch (job) {
    case J::litigationProduction:
      return {F::coverSheet, F::record, F::redactionIndex, F::privilegeLog, F::loadFile};
    case J::foiRelease:
      return {F::coverSheet, F::record, F::redactionIndex};
    case J::wooDecision:
      return {F::coverSheet, F::record, F::redactionIndex, F::wooInventory};
    case J::accessRequest:
      return {F::record, F::requesterSchedule};
    case J::courtFiling:
      return {F::coverSheet, F::record};
    case J::forTheFile:
      return {F::record};
  }
  return {};
}

// An empty optional says the job has no opinion, which is not the same as false.
std::optional<bool> searchableText(EvidenceJob job) noexcept {
  if (job == J::litigationProduction || job == J::courtFiling) return true;
  return std::nullopt;
}

bool accessibleOutput(EvidenceJob job) noexcept { return job == J::foiRelease || job == J::wooDecision; }
bool archival(EvidenceJob job) noexcept { return job == J::courtFiling; }

std::optional<EvidenceLanguage> language(EvidenceJob job) noexcept {
  if (job == J::wooDecision) return EvidenceLanguage::nl;
  return std::nullopt;
}

// Written as exclusions, so a job added to the enum counts as going to the recipient until it is
// named here.
bool reportGoesToRecipient(EvidenceJob job) noexcept { return job != J::accessRequest && job != J::forTheFile; }
bool isPublication(EvidenceJob job) noexcept { return job == J::foiRelease || job == J::wooDecision; }

// The first matching rule wins, so the order matters. Profile "preset.litigation" with reason set
// "gdpr-access" gives accessRequest, because the reason set is tested first; "preset.foi" with
// country "NL" gives foiRelease, not wooDecision.
std::optional<EvidenceJob> suggested(std::string_view profileID, std::optional<std::string_view> reasonCodeSetID,
                                     std::optional<std::string_view> country) {
  if (profileID == "preset.sar") return J::accessRequest;
  if (reasonCodeSetID == "gdpr-access") return J::accessRequest;
  if (profileID == "preset.litigation") return J::litigationProduction;
  if (profileID == "preset.foi") return J::foiRelease;
  // An absent optional never equals a literal, so no has_value test is needed. The match is exact:
  // "nl" falls through.
  if (country == "NL") return J::wooDecision;
  if (reasonCodeSetID == "nl-woo") return J::wooDecision;
  return std::nullopt;
}

}  // namespace Evidence

}  // namespace calverin::kit
