/*
 * Tests whether an input's inventory shows hidden content, and writes and reads that inventory as
 * JSON. Two counts are optional: they are left out of the JSON when unset, so an unknown count
 * stays distinct from a count of zero.
 */
#include <calverin/kit/Records/InventoryRecord.h>

namespace calverin::kit {

// An unset count adds nothing, so it does not make the answer true. A visible text layer is not
// consulted, nor is formFieldsWithValues, as formFields above zero already decides.
bool InventoryRecord::hasHiddenContent() const noexcept {
  return (invisibleTextRuns && *invisibleTextRuns > 0) || (estimatedRevisions && *estimatedRevisions > 0) ||
         !infoKeys.empty() || hasXMP || attachments > 0 || !annotationsBySubtype.empty() || formFields > 0 ||
         hiddenLayers > 0 || hasJavaScript || pagesWithContentOutsideCropBox > 0 || !imageMetadataKinds.empty();
}

nlohmann::ordered_json toJSON(const InventoryRecord& r) {
  nlohmann::ordered_json out;
  out["hasTextLayer"] = r.hasTextLayer;
  if (r.invisibleTextRuns) out["invisibleTextRuns"] = *r.invisibleTextRuns;
  if (r.estimatedRevisions) out["estimatedRevisions"] = *r.estimatedRevisions;
  out["infoKeys"] = r.infoKeys;
  out["hasXMP"] = r.hasXMP;
  out["attachments"] = r.attachments;
  // Created before the loop so that an empty map is written as {}. Without this line the member
  // would be absent and the reader's at() would throw.
  out["annotationsBySubtype"] = nlohmann::ordered_json::object();
  for (const auto& [k, v] : r.annotationsBySubtype) out["annotationsBySubtype"][k] = v;
  out["formFields"] = r.formFields;
  out["formFieldsWithValues"] = r.formFieldsWithValues;
  out["hiddenLayers"] = r.hiddenLayers;
  out["hasJavaScript"] = r.hasJavaScript;
  out["pagesWithContentOutsideCropBox"] = r.pagesWithContentOutsideCropBox;
  out["imageMetadataKinds"] = r.imageMetadataKinds;
  return out;
}

InventoryRecord inventoryRecordFromJSON(const nlohmann::json& json) {
  InventoryRecord r;
  r.hasTextLayer = json.at("hasTextLayer").get<bool>();
  auto optionalInt = [&](const char* key) -> std::optional<std::int64_t> {
    auto it = json.find(key);
    // A missing member and an explicit null both mean unknown. A member of the wrong type still
    // throws from get().
    if (it == json.end() || it->is_null()) return std::nullopt;
    return it->get<std::int64_t>();
  };
  r.invisibleTextRuns = optionalInt("invisibleTextRuns");
  r.estimatedRevisions = optionalInt("estimatedRevisions");
  r.infoKeys = json.at("infoKeys").get<std::vector<std::string>>();
  r.hasXMP = json.at("hasXMP").get<bool>();
  r.attachments = json.at("attachments").get<std::int64_t>();
  r.annotationsBySubtype = json.at("annotationsBySubtype").get<std::map<std::string, std::int64_t>>();
  r.formFields = json.at("formFields").get<std::int64_t>();
  r.formFieldsWithValues = json.at("formFieldsWithValues").get<std::int64_t>();
  r.hiddenLayers = json.at("hiddenLayers").get<std::int64_t>();
  r.hasJavaScript = json.at("hasJavaScript").get<bool>();
  r.pagesWithContentOutsideCropBox = json.at("pagesWithContentOutsideCropBox").get<std::int64_t>();
  r.imageMetadataKinds = json.at("imageMetadataKinds").get<std::vector<std::string>>();
  return r;
}

}  // namespace calverin::kit
