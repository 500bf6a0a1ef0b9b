// The values an export hides and the regions it burns in, read from the index's decisions.
#include <algorithm>

#include "calverin/kit/Intake/DocumentAnalyser.h"
#include "calverin/kit/Review/Pseudonyms.h"
#include "calverin/kit/Review/EntityIndex.h"
#include "calverin/kit/Review/HidingRule.h"

namespace calverin::kit {

namespace {

std::optional<ReviewRules::Answer> ruleAnswer(const EntityIndex& index, const EntityIndex::Occurrence& occurrence) {
  auto finding = index.findings.find(occurrence.detectionID);
  if (finding == index.findings.end()) return std::nullopt;
  return index.rules.decision(detect::rawValue(finding->second.category()), finding->second.matchedText());
}

}  // namespace

std::vector<EntityIndex::Entity> EntityIndex::pseudonymInputs() const {
  std::vector<Entity> out;
  for (const auto& entity : entities) {
    if (entity.approved == true) {
      out.push_back(entity);
      continue;
    }
    if (entity.approved == false && !entity.inBulk) continue;
    // Undecided, or left visible in bulk: a rule that says yes still hides it.
    const bool ruled = std::any_of(entity.occurrences.begin(), entity.occurrences.end(), [&](const Occurrence& o) {
      auto answer = ruleAnswer(*this, o);
      return answer && answer->approve;
    });
    if (!ruled) continue;
    Entity copy = entity;
    copy.approved = true;
    out.push_back(std::move(copy));
  }
  return out;
}

std::map<int, std::vector<ApprovedRegion>> EntityIndex::approvedRegions(
    const std::string& documentID, const std::string& reasonCode, const std::map<std::string, std::string>& reasonCodes,
    const Pseudonyms* pseudonyms, UndecidedPolicy undecided) const {
  std::map<int, std::vector<ApprovedRegion>> result;
  for (const auto& entity : entities) {
    const auto ownCode = reasonCodes.find(entity.id);
    const std::string code = ownCode == reasonCodes.end() ? reasonCode : ownCode->second;
    const std::optional<std::string> label = pseudonyms ? pseudonyms->label(entity.id) : std::nullopt;
    const bool ruleDecidedValue = entity.origin && isRuleOrigin(*entity.origin);
    for (const auto& occurrence : entity.occurrences) {
      if (occurrence.documentID != documentID) continue;
      auto findingAt = findings.find(occurrence.detectionID);
      const detect::DetectionResult* finding = findingAt == findings.end() ? nullptr : &findingAt->second;
      const auto answer = ruleAnswer(*this, occurrence);

      // The decision in effect: rules decide occurrence by occurrence where a rule decided the
      // value, and a bulk decision yields wherever a rule answers.
      const bool decisionHolds = entity.approved.has_value() && !(ruleDecidedValue || (entity.inBulk && answer));
      const bool decision = decisionHolds && *entity.approved;

      bool hidden = false;
      enum class By { decision, rules } by = By::rules;
      if (finding && isNotReadByTextModel(*finding)) {
        hidden = false;
      } else if (decisionHolds) {
        hidden = decision;
        by = By::decision;
      } else if (finding && finding->category() == detect::PIICategory::unreadText) {
        hidden = false;
      } else if (answer) {
        hidden = answer->approve;
      } else {
        hidden = undecided == UndecidedPolicy::handle;
      }
      if (!hidden) continue;

      const std::optional<DecisionOrigin> decidedBy = hidingOrigin(
          finding ? std::string_view(finding->detectorID()) : std::string_view(),
          by == By::decision ? entity.origin.value_or(DecisionOrigin::value) : std::optional<DecisionOrigin>(), answer,
          ExportCoverage::batch);
      // A batch draws the reason code in a box that carries no pseudonym. A code given as empty
      // text is none: the box carries no code and expects none drawn back.
      const std::optional<std::string> given = code.empty() ? std::nullopt : std::optional<std::string>(code);
      const ApprovedRegion::Hiding how{decidedBy, given, label, given};
      if (finding) {
        // The box every export makes for a finding, of the kind and at the place the value has.
        ApprovedRegion region = ApprovedRegion::hiding(*finding, how);
        region.category = std::string(detect::rawValue(entity.category));
        region.bounds = occurrence.bounds;
        if (entity.category == detect::PIICategory::manualRedaction) region.source = RegionSource::manual;
        result[occurrence.unitIndex].push_back(std::move(region));
        continue;
      }
      result[occurrence.unitIndex].push_back(ApprovedRegion::decided(
          {.id = occurrence.detectionID.toString(),
           .category = std::string(detect::rawValue(entity.category)),
           .bounds = occurrence.bounds,
           .reasonCode = how.reasonCode,
           .source =
               entity.category == detect::PIICategory::manualRedaction ? RegionSource::manual : RegionSource::detector,
           .decidedBy = how.decidedBy,
           .value = std::nullopt,
           .pseudonym = how.pseudonym,
           .plainLabel = how.plainLabel}));
    }
  }
  return result;
}

}  // namespace calverin::kit
