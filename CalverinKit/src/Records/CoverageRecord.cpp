/*
 * Words one page's coverage counts as a sentence for people, and writes and reads the same record
 * as JSON. The member patternsSkipped is the only optional one: the writer leaves it out unless it
 * is above zero, and the reader then keeps the field's default.
 */
#include <calverin/kit/Records/CoverageRecord.h>

namespace calverin::kit {

std::string CoverageRecord::explanation() const {
  const std::int64_t u = unreadLineCount;
  const std::string skipped = patternsSkipped < 1
                                  ? std::string()
                                  : " " + std::to_string(patternsSkipped) + " user pattern" +
                                        (patternsSkipped == 1 ? "" : "s") + " ran out of time and " +
                                        (patternsSkipped == 1 ? "was" : "were") + " not searched for on this page.";
  // Claims only that the text was read, since some user patterns were not searched for. With 0
  // unread lines and 2 skipped patterns the result ends "was read. 2 user patterns ran out of time
  // and were not searched for on this page."
  if (u < 1 && patternsSkipped >= 1) return "Every line of text found on this page was read." + skipped;
  if (u < 1) return "Every line of text found on this page was read and checked by the detectors.";
  std::string text = std::to_string(u) + " line" + (u == 1 ? "" : "s") + " could not be read and " +
                     (u == 1 ? "was" : "were") + " not checked by any detector.";
  if (linesCarriedByTextLayer >= 1) {
    text += " The file's own text covers " + std::to_string(linesCarriedByTextLayer) +
            " more, which the detectors read in place of the pixels.";
  }
  return text + skipped;
}

nlohmann::ordered_json toJSON(const CoverageRecord& record) {
  nlohmann::ordered_json out;
  out["unreadLineCount"] = record.unreadLineCount;
  out["unreadLineBounds"] = record.unreadLineBounds;
  out["recognitionLanguages"] = record.recognitionLanguages;
  out["linesCarriedByTextLayer"] = record.linesCarriedByTextLayer;
  if (record.patternsSkipped > 0) out["patternsSkipped"] = record.patternsSkipped;
  return out;
}

CoverageRecord coverageRecordFromJSON(const nlohmann::json& json) {
  CoverageRecord r;
  // at() throws a nlohmann exception for a missing member, so a record without its counts is
  // refused instead of being read as zero.
  r.unreadLineCount = json.at("unreadLineCount").get<std::int64_t>();
  r.unreadLineBounds = json.at("unreadLineBounds").get<std::vector<std::vector<double>>>();
  r.recognitionLanguages = json.at("recognitionLanguages").get<std::vector<std::string>>();
  r.linesCarriedByTextLayer = json.at("linesCarriedByTextLayer").get<std::int64_t>();
  if (json.contains("patternsSkipped")) r.patternsSkipped = json.at("patternsSkipped").get<std::int64_t>();
  return r;
}

}  // namespace calverin::kit
