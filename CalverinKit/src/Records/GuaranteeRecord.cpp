/*
 * Builds the guarantees a report states, merges lists of them, and converts them and the metadata
 * findings to and from JSON. Factory methods fix each guarantee's id and wording, and those that
 * depend on a run take the result as an argument. merged() joins lists by id so that a failure in
 * any list survives.
 */
#include <calverin/kit/Records/GuaranteeRecord.h>

#include <algorithm>

#include "Records/ReportJSON.h"

namespace calverin::kit {

using nlohmann::json;
using namespace reportjson;

GuaranteeRecord GuaranteeRecord::irreversibleFill() {
  return {"irreversible-fill", "Redactions are opaque fills composited into a new raster.", Establishment::construction,
          true};
}

GuaranteeRecord GuaranteeRecord::freshContainer() {
  return {"fresh-container", "The output container is newly written; nothing is copied from the input.",
          Establishment::construction, true};
}

GuaranteeRecord GuaranteeRecord::noNetworkMainProcess(bool holds) {
  return {"no-network-main-process", "The process that handled the document had no network entitlement.",
          Establishment::construction, holds};
}

// The wording depends on what the output was asked to carry. With accessible true and archival
// false, it names the title and the PDF/UA identifier but not the PDF/A conformance. The holds
// flag does not change the claim.
GuaranteeRecord GuaranteeRecord::metadataClean(bool holds, bool accessible, bool archival) {
  std::string claim;
  if (!accessible && !archival)
    claim = "The output carries no document or image metadata.";
  else if (!accessible)
    claim = "The output carries no metadata from the original: only the PDF/A conformance.";
  else if (!archival)
    claim =
        "The output carries no metadata from the original: only the title the reviewer set and the PDF/UA "
        "identifier.";
  else
    claim =
        "The output carries no metadata from the original: only the title the reviewer set, the PDF/UA "
        "identifier and the PDF/A conformance.";
  return {"metadata-clean", std::move(claim), Establishment::runtimeReadBack, holds};
}

// Keeps one record per id, in the order ids are first seen. Given [a holds], an unset list and [a
// fails, b holds], the result is [a fails, b holds].
std::vector<GuaranteeRecord> GuaranteeRecord::merged(
    std::span<const std::optional<std::vector<GuaranteeRecord>>> lists) {
  std::vector<GuaranteeRecord> result;
  for (const auto& list : lists) {
    if (!list) continue;
    for (const GuaranteeRecord& record : *list) {
      auto it = std::find_if(result.begin(), result.end(), [&](const GuaranteeRecord& r) { return r.id == record.id; });
      // A later record that holds never replaces an earlier one, so a failure cannot be
      // overwritten by a success with the same id.
      if (it == result.end()) {
        result.push_back(record);
      } else if (!record.holds) {
        *it = record;
        it->holds = false;
      }
    }
  }
  return result;
}

std::string_view rawValue(GuaranteeRecord::Establishment establishment) noexcept {
  switch (establishment) {
    case GuaranteeRecord::Establishment::construction:
      return "construction";
    case GuaranteeRecord::Establishment::runtimeReadBack:
      return "runtime-read-back";
    case GuaranteeRecord::Establishment::buildTimeAudit:
      return "build-time-audit";
  }
  return "construction";
}

std::optional<GuaranteeRecord::Establishment> establishmentFromRaw(std::string_view raw) noexcept {
  using E = GuaranteeRecord::Establishment;
  // Listed by hand, so a new way of establishing a guarantee must be added here as well as in
  // rawValue.
  for (E e : {E::construction, E::runtimeReadBack, E::buildTimeAudit})
    if (rawValue(e) == raw) return e;
  return std::nullopt;
}

void to_json(json& out, const GuaranteeRecord& record) {
  out = json::object();
  out["id"] = record.id;
  out["claim"] = record.claim;
  out["establishedBy"] = std::string(rawValue(record.establishedBy));
  out["holds"] = record.holds;
}

GuaranteeRecord guaranteeRecordFromJSON(const json& o) {
  GuaranteeRecord g;
  g.id = textMember(o, "id");
  g.claim = textMember(o, "claim");
  const std::string by = textMember(o, "establishedBy");
  auto establishment = establishmentFromRaw(by);
  // fail must not return, because the next line dereferences the optional.
  if (!establishment) fail("establishedBy", "holds unknown establishment " + by);
  g.establishedBy = *establishment;
  g.holds = booleanMember(o, "holds");
  return g;
}

void to_json(json& out, const MetadataCleanRecord& record) {
  out = json::object();
  out["gpsPresent"] = record.gpsPresent;
  out["exifPresent"] = record.exifPresent;
  out["iptcPresent"] = record.iptcPresent;
  out["xmpPresent"] = record.xmpPresent;
}

MetadataCleanRecord metadataCleanRecordFromJSON(const json& o) {
  // Four booleans are matched to fields by position. Reordering either side would still compile
  // and would swap the findings silently.
  return {booleanMember(o, "gpsPresent"), booleanMember(o, "exifPresent"), booleanMember(o, "iptcPresent"),
          booleanMember(o, "xmpPresent")};
}

}  // namespace calverin::kit
