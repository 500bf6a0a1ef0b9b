/*
 * Words the result of a verification for a person and converts it to and from JSON. The to_json
 * overloads nest: a record writes its outcome and scope through their own overloads, and a failed
 * outcome writes its regions the same way. Reading goes through the strict readers of reportjson,
 * so a stored record either decodes whole or throws. The outcome's kind decides which other fields
 * are written, read back and put into words.
 */
#include <calverin/kit/Records/VerificationRecord.h>

#include <algorithm>

#include "Records/ReportJSON.h"

namespace calverin::kit {

using nlohmann::json;
using namespace reportjson;

VerificationScope VerificationScope::standard() {
  return {"No recoverable text remains within the regions approved for redaction.",
          "That all sensitive content was detected. Detection is best-effort and may miss content, particularly "
          "names, addresses, and non-Latin text. Absence of a flag is not proof of completeness."};
}

VerificationRecord::VerificationRecord(VerificationOutcome outcome, std::vector<std::string> recognitionLanguages,
                                       std::int64_t checkedRegionCount)
    : outcome(std::move(outcome)),
      recognitionLanguages(std::move(recognitionLanguages)),
      checkedRegionCount(checkedRegionCount) {}

VerificationRecord::VerificationRecord(VerificationOutcome outcome, VerificationScope scope,
                                       std::vector<std::string> recognitionLanguages, std::int64_t checkedRegionCount)
    : outcome(std::move(outcome)),
      scope(std::move(scope)),
      recognitionLanguages(std::move(recognitionLanguages)),
      checkedRegionCount(checkedRegionCount) {}

// The count passed in matters only for a passed outcome, where it replaces the record's own; the
// failed wording counts the listed regions instead.
std::string VerificationRecord::explanation(std::optional<std::int64_t> regionCount) const {
  switch (outcome.kind) {
    case VerificationOutcome::Kind::failed: {
      // Text read inside a box and text read where no box stands are told apart: a place no box
      // covers was never redacted, and calling it so would send the person to the wrong fault.
      const auto outside = static_cast<std::int64_t>(
          std::count_if(outcome.regions.begin(), outcome.regions.end(),
                        [](const FailedRegionRef& r) { return r.regionID.empty() && !r.bounds.empty(); }));
      // Everything not counted as outside is inside, so an entry with neither an identifier nor
      // bounds counts as a redacted region.
      const auto inside = static_cast<std::int64_t>(outcome.regions.size()) - outside;
      const auto places = [](std::int64_t n) {
        return std::to_string(n) + (n == 1 ? " place outside every box" : " places outside every box");
      };
      // With three entries of which one is outside, this gives "2 redacted regions and in 1 place
      // outside every box". An empty list also lands here and reads "0 redacted regions"; the last
      // return serves only failures that lie wholly outside.
      if (outside == 0 || inside > 0) {
        std::string text =
            "Readable text found in " + std::to_string(inside) + " redacted region" + (inside == 1 ? "" : "s");
        if (outside > 0) text += " and in " + places(outside);
        return text + ". Do not share this file.";
      }
      return "Readable text found in " + places(outside) + ". Do not share this file.";
    }
    case VerificationOutcome::Kind::notRun:
      return "The check could not run: " + outcome.reason + ".";
    case VerificationOutcome::Kind::passed: {
      const std::int64_t n = regionCount.value_or(checkedRegionCount);
      return "No readable text remains in the " + std::to_string(n) + " region" + (n == 1 ? "" : "s") + " that " +
             (n == 1 ? "was" : "were") + " redacted.";
    }
  }
  // Reached only if kind holds a value that is none of the three enumerators.
  return {};
}

// There is a summary only when at least one record exists and all of them passed; a single failed
// or unrun record gives none, so its own explanation has to be shown instead.
std::optional<std::string> VerificationRecord::summary(std::span<const VerificationRecord> records) {
  if (records.empty()) return std::nullopt;
  std::int64_t total = 0;
  for (const auto& r : records) {
    if (!r.outcome.isPassed()) return std::nullopt;
    total += r.checkedRegionCount;
  }
  // Passed wording depends on nothing but the count, so any record could supply it. Records of 3
  // and 4 regions read as "the 7 regions that were redacted".
  return records.front().explanation(total);
}

void to_json(json& out, const FailedRegionRef& ref) {
  out = json::object();
  out["regionID"] = ref.regionID;
  out["category"] = ref.category;
  // Left out when empty, which the reader turns back into an empty vector; an empty array would be
  // refused there, since it does not hold four numbers.
  if (!ref.bounds.empty()) out["bounds"] = ref.bounds;
}

void to_json(json& out, const VerificationOutcome& outcome) {
  out = json::object();
  switch (outcome.kind) {
    case VerificationOutcome::Kind::failed:
      out["outcome"] = "failed";
      out["regions"] = outcome.regions;
      break;
    case VerificationOutcome::Kind::notRun:
      out["outcome"] = "notRun";
      out["reason"] = outcome.reason;
      break;
    case VerificationOutcome::Kind::passed:
      out["outcome"] = "passed";
      break;
  }
}

void to_json(json& out, const VerificationScope& scope) {
  out = json::object();
  out["certifies"] = scope.certifies;
  out["doesNotCertify"] = scope.doesNotCertify;
}

void to_json(json& out, const VerificationRecord& record) {
  out = json::object();
  out["outcome"] = record.outcome;
  out["scope"] = record.scope;
  out["recognitionLanguages"] = record.recognitionLanguages;
  out["checkedRegionCount"] = record.checkedRegionCount;
}

// Only the members that belong to the kind are looked at: a passed outcome carrying a reason is
// accepted and the reason dropped. A failed outcome must have a regions array, though it may be
// empty.
VerificationOutcome verificationOutcomeFromJSON(const json& o) {
  const std::string kind = textMember(o, "outcome");
  if (kind == "passed") return VerificationOutcome::passed();
  if (kind == "failed") {
    std::vector<FailedRegionRef> regions;
    for (const auto& f : arrayMember(o, "regions")) {
      FailedRegionRef ref{textMember(f, "regionID"), textMember(f, "category"), {}};
      // Absent and null bounds both leave the vector empty. Bounds that are present must be an
      // array of exactly four numbers.
      if (optionalMember(f, "bounds")) {
        for (const auto& n : arrayMember(f, "bounds")) ref.bounds.push_back(number(n, "bounds"));
        if (ref.bounds.size() != 4) fail("bounds", "does not hold four numbers");
      }
      regions.push_back(std::move(ref));
    }
    return VerificationOutcome::failed(std::move(regions));
  }
  if (kind == "notRun") return VerificationOutcome::notRun(textMember(o, "reason"));
  // No return follows because fail is marked noreturn.
  fail("outcome", "unknown outcome " + kind);
}

VerificationRecord verificationRecordFromJSON(const json& o) {
  VerificationRecord r;
  // The name occurs at two levels: the record's "outcome" is an object, and the "outcome" inside
  // it is the string naming the kind.
  r.outcome = verificationOutcomeFromJSON(objectMember(o, "outcome"));
  const json& scope = objectMember(o, "scope");
  r.scope = {textMember(scope, "certifies"), textMember(scope, "doesNotCertify")};
  r.recognitionLanguages = texts(o, "recognitionLanguages");
  r.checkedRegionCount = integerMember(o, "checkedRegionCount");
  return r;
}

}  // namespace calverin::kit
