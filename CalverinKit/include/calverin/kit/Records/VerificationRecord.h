#pragma once
// What re-reading a written page showed, with the fixed statement of what such a check proves.
// These records sit inside the signed report, so their JSON form is a stored format.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace calverin::kit {

struct FailedRegionRef {
  FailedRegionRef() = default;
  FailedRegionRef(std::string regionID, std::string category, std::vector<double> bounds = {})
      : regionID(std::move(regionID)), category(std::move(category)), bounds(std::move(bounds)) {}
  std::string regionID;
  std::string category;
  // Where on the page text was read that should not be: [minX, minY, width, height] in unit
  // coordinates. Only for a value read outside every box (decided, or found by the detectors in
  // what the check read), whose regionID is empty.
  std::vector<double> bounds;
  friend bool operator==(const FailedRegionRef&, const FailedRegionRef&) = default;
};

struct VerificationOutcome {
  enum class Kind { failed, notRun, passed };
  Kind kind = Kind::passed;
  std::vector<FailedRegionRef> regions;  // failed
  std::string reason;                    // notRun
  static VerificationOutcome passed() { return {}; }
  static VerificationOutcome failed(std::vector<FailedRegionRef> regions) {
    return {Kind::failed, std::move(regions), {}};
  }
  static VerificationOutcome notRun(std::string reason) { return {Kind::notRun, {}, std::move(reason)}; }
  bool isPassed() const noexcept { return kind == Kind::passed; }
  friend bool operator==(const VerificationOutcome&, const VerificationOutcome&) = default;
};

struct VerificationScope {
  std::string certifies;
  std::string doesNotCertify;
  static VerificationScope standard();
  friend bool operator==(const VerificationScope&, const VerificationScope&) = default;
};

struct VerificationRecord {
  VerificationOutcome outcome;
  VerificationScope scope = VerificationScope::standard();
  std::vector<std::string> recognitionLanguages;
  std::int64_t checkedRegionCount = 0;

  VerificationRecord() = default;
  // Always the standard scope.
  VerificationRecord(VerificationOutcome outcome, std::vector<std::string> recognitionLanguages,
                     std::int64_t checkedRegionCount);
  VerificationRecord(VerificationOutcome outcome, VerificationScope scope,
                     std::vector<std::string> recognitionLanguages, std::int64_t checkedRegionCount);

  // One English sentence on the outcome; a passed record counts regionCount, else checkedRegionCount.
  std::string explanation(std::optional<std::int64_t> regionCount = std::nullopt) const;
  // One sentence for several pages, only when there are some and every one passed.
  static std::optional<std::string> summary(std::span<const VerificationRecord> records);

  friend bool operator==(const VerificationRecord&, const VerificationRecord&) = default;
};

// JSON forms. Reading throws ReportDecodingError naming the member at fault; unknown members are
// ignored and null counts as absent.
void to_json(nlohmann::json& json, const FailedRegionRef& ref);
void to_json(nlohmann::json& json, const VerificationOutcome& outcome);
void to_json(nlohmann::json& json, const VerificationScope& scope);
void to_json(nlohmann::json& json, const VerificationRecord& record);
VerificationOutcome verificationOutcomeFromJSON(const nlohmann::json& json);
VerificationRecord verificationRecordFromJSON(const nlohmann::json& json);

}  // namespace calverin::kit
