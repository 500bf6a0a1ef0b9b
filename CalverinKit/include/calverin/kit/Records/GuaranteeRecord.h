#pragma once
// The guarantees the system states about an output, and what metadata a written image still carries.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace calverin::kit {

struct GuaranteeRecord {
  enum class Establishment { construction, runtimeReadBack, buildTimeAudit };
  std::string id;
  std::string claim;
  Establishment establishedBy = Establishment::construction;
  bool holds = true;

  // The catalogue, word for word.
  static GuaranteeRecord irreversibleFill();
  static GuaranteeRecord freshContainer();
  static GuaranteeRecord noNetworkMainProcess(bool holds);
  // accessible: the reviewer's title and the PDF/UA identifier are kept; archival: PDF/A conformance.
  static GuaranteeRecord metadataClean(bool holds, bool accessible, bool archival);

  // One record per id, in order of first appearance; holds only where every output that stated it held,
  // and a failing output's claim and establishment win.
  static std::vector<GuaranteeRecord> merged(std::span<const std::optional<std::vector<GuaranteeRecord>>> lists);

  friend bool operator==(const GuaranteeRecord&, const GuaranteeRecord&) = default;
};

std::string_view rawValue(GuaranteeRecord::Establishment establishment) noexcept;
std::optional<GuaranteeRecord::Establishment> establishmentFromRaw(std::string_view raw) noexcept;

struct MetadataCleanRecord {
  bool gpsPresent = false;
  bool exifPresent = false;
  bool iptcPresent = false;
  bool xmpPresent = false;
  bool isClean() const noexcept { return !gpsPresent && !exifPresent && !iptcPresent && !xmpPresent; }
  friend bool operator==(const MetadataCleanRecord&, const MetadataCleanRecord&) = default;
};

// JSON forms; reading throws ReportDecodingError naming the member at fault.
void to_json(nlohmann::json& json, const GuaranteeRecord& record);
GuaranteeRecord guaranteeRecordFromJSON(const nlohmann::json& json);
void to_json(nlohmann::json& json, const MetadataCleanRecord& record);
MetadataCleanRecord metadataCleanRecordFromJSON(const nlohmann::json& json);

}  // namespace calverin::kit
