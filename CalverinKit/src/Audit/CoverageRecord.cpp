/*
 * Converts a CoverageRecord to JSON and back under the same four key names, so a key changed in
 * one direction must change in the other.
 */
#include <calverin/kit/Audit/CoverageRecord.h>

namespace calverin::kit {

// explanation() is defined with the redaction report's records.

nlohmann::ordered_json toJSON(const CoverageRecord& record) {
  // Ordered JSON keeps insertion order, so these assignments fix the order of the keys in the
  // output.
  nlohmann::ordered_json out;
  out["unreadLineCount"] = record.unreadLineCount;
  out["unreadLineBounds"] = record.unreadLineBounds;
  out["recognitionLanguages"] = record.recognitionLanguages;
  out["linesCarriedByTextLayer"] = record.linesCarriedByTextLayer;
  return out;
}

CoverageRecord coverageRecordFromJSON(const nlohmann::json& json) {
  CoverageRecord r;
  // at() throws on an absent key and get() on a wrong type.
  r.unreadLineCount = json.at("unreadLineCount").get<std::int64_t>();
  r.unreadLineBounds = json.at("unreadLineBounds").get<std::vector<std::vector<double>>>();
  r.recognitionLanguages = json.at("recognitionLanguages").get<std::vector<std::string>>();
  r.linesCarriedByTextLayer = json.at("linesCarriedByTextLayer").get<std::int64_t>();
  return r;
}

}  // namespace calverin::kit
