/*
 * Builds, amends and serialises the outcome of checking a cleaned file: an overall result, a list
 * of checks, and the parts that were not examined. failed starts a fresh outcome from one failed
 * check, while failing derives a failed outcome from an existing one and keeps its checks in id
 * order. toJSON and fromJSON use the same member names and must change together.
 */
#include "duzadezi/Model/Verification.h"

#include "duzadezi/Model/ModelJSON.h"

#include <algorithm>
#include <cctype>

namespace duzadezi {

const std::string Verification::scope =
    "Verification checks that what you chose to remove is gone and that the file is structurally sound. It does "
    "not prove every sensitive item was found, and it does not guarantee how every app version will render the "
    "file.";
const std::string Verification::nothingReplaced =
    "no value was replaced, though the file holds values from the mapping";

std::string_view rawValue(Verification::Result r) noexcept {
  switch (r) {
    case Verification::Result::passed:
      return "passed";
    case Verification::Result::passedWithLimits:
      return "passed_with_limits";
    case Verification::Result::failed:
      return "failed";
  }
  // A value outside the enumerators reads as a failure, so it can never pass for a success.
  return "failed";
}

template <>
std::optional<Verification::Result> fromRaw<Verification::Result>(std::string_view raw) {
  using R = Verification::Result;
  for (R r : {R::passed, R::passedWithLimits, R::failed})
    if (rawValue(r) == raw) return r;
  return std::nullopt;
}

// Orders ids as a person would: runs of digits compare by value and other characters without
// regard to case. "W-2" comes before "W-10", where a plain comparison would put "W-10" first.
bool checkIdLess(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    auto da = std::isdigit(static_cast<unsigned char>(a[i])), db = std::isdigit(static_cast<unsigned char>(b[j]));
    if (da && db) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
      while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
      // The digits are compared as text and never converted, so a long run cannot overflow. Once
      // leading zeros are gone, the longer run is the larger number, 2 against 10 being one digit
      // against two; runs of equal length compare correctly as strings. At least one digit is
      // kept, so "00" becomes "0".
      auto na = a.substr(i, ie - i), nb = b.substr(j, je - j);
      while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
      while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      // Equal numbers may differ in written length, as "02" and "2" do, so the two positions
      // advance separately.
      i = ie;
      j = je;
      continue;
    }
    int ca = std::tolower(static_cast<unsigned char>(a[i])), cb = std::tolower(static_cast<unsigned char>(b[j]));
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  // One id has run out, and the one with less left comes first: "W" before "W-1". Equal remainders
  // give false, as a strict ordering requires.
  return a.size() - i < b.size() - j;
}

Verification Verification::failed(std::string id, std::string detail) {
  Verification v;
  v.result = Result::failed;
  v.checks.push_back({std::move(id), "failed", std::move(detail)});
  return v;
}

// Works on a copy, so the original outcome is unchanged. Earlier checks with the same id are
// dropped first, so an earlier pass cannot stand beside the new failure.
Verification Verification::failing(const std::string& id, const std::string& detail) const {
  Verification v = *this;
  std::erase_if(v.checks, [&](const Check& c) { return c.id == id; });
  v.checks.push_back({id, "failed", detail});
  // Sorts the whole list, not just the new check; being stable, it keeps checks with equivalent
  // ids in their existing order.
  std::stable_sort(v.checks.begin(), v.checks.end(),
                   [](const Check& a, const Check& b) { return checkIdLess(a.id, b.id); });
  v.result = Result::failed;
  return v;
}

// Relies on the literal "failed" that failed and failing write. Returns copies, in the order of
// checks.
std::vector<Verification::Check> Verification::failures() const {
  std::vector<Check> out;
  for (const auto& c : checks)
    if (c.result == "failed") out.push_back(c);
  return out;
}

nlohmann::json Verification::toJSON() const {
  nlohmann::json checksJSON = nlohmann::json::array();
  for (const auto& c : checks) checksJSON.push_back({{"id", c.id}, {"result", c.result}, {"detail", c.detail}});
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& e : notExamined) entries.push_back(ModelJSON::encode(e));
  return {{"result", std::string(rawValue(result))}, {"checks", checksJSON}, {"notExamined", entries}};
}

// Throws ModelJSONError on a missing member, a wrong type or an unknown overall result. The result
// of a single check is kept as plain text and is not matched against the known names.
Verification Verification::fromJSON(const nlohmann::json& object) {
  Verification v;
  auto r = fromRaw<Result>(ModelJSON::text(object, "result"));
  if (!r) throw ModelJSONError("unknown verification result");
  v.result = *r;
  const auto& checks = ModelJSON::member(object, "checks");
  if (!checks.is_array()) throw ModelJSONError("checks is not a list");
  for (const auto& c : checks)
    v.checks.push_back({ModelJSON::text(c, "id"), ModelJSON::text(c, "result"), ModelJSON::text(c, "detail")});
  const auto& entries = ModelJSON::member(object, "notExamined");
  if (!entries.is_array()) throw ModelJSONError("notExamined is not a list");
  for (const auto& e : entries) v.notExamined.push_back(ModelJSON::decodeEntry(e));
  return v;
}

}  // namespace duzadezi
