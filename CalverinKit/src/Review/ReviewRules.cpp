/*
 * Decides how findings are handled from rules set by category and by term. One lookup, `decision`,
 * tries the always-redact terms, then the never-redact terms, then the category's action, where
 * `ask` means there is no answer. Both `applied`, which rewrites a finding's decision and origin,
 * and startsApproved, which chooses the starting state of a detection, go through it. `apply` uses
 * the always-redact terms differently: it searches a unit's words for them and adds a detection
 * for what it finds. The JSON functions store actions by their text names.
 */
#include "calverin/kit/Review/ReviewRules.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "calverin/kit/Intake/DocumentAnalyser.h"
#include "calverin/kit/Records/Coding.h"
#include "calverin/kit/Review/Confidence.h"
#include "calverin/kit/Records/ValueFolding.h"

namespace calverin::kit {

std::string_view rawValue(ReviewRules::Action action) noexcept {
  switch (action) {
    case ReviewRules::Action::ask:
      return "ask";
    case ReviewRules::Action::redact:
      return "redact";
    case ReviewRules::Action::leave:
      return "leave";
    case ReviewRules::Action::pseudonymise:
      return "pseudonymise";
  }
  // Reached only for a value that matches none of the cases; it falls back to the action that
  // settles nothing.
  return "ask";
}

// Reads a name back by comparing it with rawValue for the members of allActions, so the spellings
// live in one place. The match is exact, including case, and an action left out of allActions
// could not be read back.
std::optional<ReviewRules::Action> reviewRulesActionFromRaw(std::string_view raw) noexcept {
  for (auto action : ReviewRules::allActions)
    if (rawValue(action) == raw) return action;
  return std::nullopt;
}

ReviewRules::ReviewRules(std::map<std::string, Action> categories, std::vector<std::string> alwaysRedact,
                         std::vector<std::string> neverRedact)
    : categories(std::move(categories)), alwaysRedact(std::move(alwaysRedact)), neverRedact(std::move(neverRedact)) {
  // An absent category already means `ask`, so such entries are dropped. `this->` matters here:
  // the plain name is the parameter, which has just been moved from.
  std::erase_if(this->categories, [](const auto& entry) { return entry.second == Action::ask; });
}

const ReviewRules& ReviewRules::none() {
  static const ReviewRules empty;
  return empty;
}

std::string ReviewRules::normalised(std::string_view text) { return folding::normalisedTerm(text); }

bool ReviewRules::isEmpty() const noexcept {
  // The actions are checked as well as the map's size, because from_json keeps `ask` entries and
  // those change nothing.
  return alwaysRedact.empty() && neverRedact.empty() &&
         std::all_of(categories.begin(), categories.end(), [](const auto& e) { return e.second == Action::ask; });
}

ReviewRules::Action ReviewRules::action(std::string_view category) const {
  auto found = categories.find(std::string(category));
  return found == categories.end() ? Action::ask : found->second;
}

void ReviewRules::setAction(Action action, const std::string& category) {
  // Storing `ask` by erasing lets merging clear an existing action: an incoming `ask` entry
  // removes the category's rule.
  if (action == Action::ask)
    categories.erase(category);
  else
    categories[category] = action;
}

std::optional<Handling> ReviewRules::handling(std::string_view category) const {
  switch (action(category)) {
    case Action::redact:
      return Handling::redact;
    case Action::pseudonymise:
      return Handling::pseudonymise;
    // `leave` and `ask` both end here, since neither names a way to handle the finding; use
    // `action` or `decision` to tell them apart.
    default:
      return std::nullopt;
  }
}

bool ReviewRules::pseudonymisesSomeCategory() const noexcept {
  return std::any_of(categories.begin(), categories.end(),
                     [](const auto& e) { return e.second == Action::pseudonymise; });
}

// A term rule outranks a category rule: with the category set to `leave`, a value on alwaysRedact
// still gives true with origin termRule. A term on both lists is redacted, because alwaysRedact is
// searched first. Without a value only the category can answer.
std::optional<ReviewRules::Answer> ReviewRules::decision(std::string_view category,
                                                         const std::optional<std::string>& value) const {
  if (value) {
    // Both sides are normalised at comparison time, so the lists can keep the terms as they were
    // entered.
    const std::string wanted = normalised(*value);
    for (const auto& term : alwaysRedact)
      if (normalised(term) == wanted) return Answer{true, DecisionOrigin::termRule};
    for (const auto& term : neverRedact)
      if (normalised(term) == wanted) return Answer{false, DecisionOrigin::termRule};
  }
  switch (action(category)) {
    case Action::redact:
    case Action::pseudonymise:
      return Answer{true, DecisionOrigin::categoryRule};
    case Action::leave:
      return Answer{false, DecisionOrigin::categoryRule};
    case Action::ask:
      break;
  }
  return std::nullopt;
}

ReviewRules::Finding ReviewRules::applied(Finding finding) const {
  // A person's own decision stands above every rule, so this test must come before the lookup.
  if (finding.origin && isPersonOrigin(*finding.origin)) return finding;
  if (auto answer = decision(finding.category, finding.value)) {
    finding.decision = answer->approve;
    finding.origin = answer->origin;
    return finding;
  }
  // No rule answers now, yet the current decision came from one, so that rule has since gone and
  // its effect is undone. A proposed finding returns to approved with origin preapproved; one that
  // was not proposed becomes undecided. Findings with any other origin pass through unchanged.
  if (finding.origin && isRuleOrigin(*finding.origin)) {
    if (finding.proposed) {
      finding.decision = true;
      finding.origin = DecisionOrigin::preapproved;
    } else {
      finding.decision.reset();
      finding.origin.reset();
    }
  }
  return finding;
}

// The incoming rules win over the present ones, by category and by term; whatever they do not
// mention is kept.
ReviewRules ReviewRules::merging(const ReviewRules& incoming) const {
  ReviewRules result = *this;
  for (const auto& [category, action] : incoming.categories) result.setAction(action, category);
  // Clears the term from both lists before adding it, so it ends up once and on one side. `target`
  // is one of those two lists, which is why the push has to come last.
  auto place = [&](const std::string& term, std::vector<std::string>& target) {
    const std::string key = normalised(term);
    auto same = [&](const std::string& existing) { return normalised(existing) == key; };
    std::erase_if(result.alwaysRedact, same);
    std::erase_if(result.neverRedact, same);
    target.push_back(term);
  };
  // The always-redact terms are placed second, so a term that the incoming rules hold on both
  // lists ends on alwaysRedact. That agrees with the search order in `decision`.
  for (const auto& term : incoming.neverRedact) place(term, result.neverRedact);
  for (const auto& term : incoming.alwaysRedact) place(term, result.alwaysRedact);
  return result;
}

detect::DetectionResult ReviewRules::ruleDetection(const std::string& term, const detect::Rect& bounds) {
  const detect::Rect r = bounds.standardized();
  // Moving the origin by 0.002 and adding 0.004 to the size leaves the same margin on all four
  // sides: x 0.100 with width 0.050 becomes a span from 0.098 to 0.152.
  const detect::Rect grown{r.x - 0.002, r.y - 0.002, r.width + 0.004, r.height + 0.004};
  return detect::DetectionResult(detect::DetectionResult::freshID(), detect::PIICategory::manualRedaction, grown, 1.0f,
                                 term, std::string(ReviewDetectorIDs::rule), std::nullopt);
}

// Finds an earlier rule box for the same term that covers largely the same place. The result
// points into `detections`, so it holds only until that vector changes, and is null when nothing
// matches.
const detect::DetectionResult* ReviewRules::matchingRuleDetection(
    const detect::DetectionResult& ruleBox, const std::vector<detect::DetectionResult>& detections) {
  const std::string term = normalised(ruleBox.matchedText().value_or(""));
  const detect::Rect a = ruleBox.bounds().standardized();
  for (const auto& candidate : detections) {
    if (candidate.detectorID() != ReviewDetectorIDs::rule) continue;
    if (normalised(candidate.matchedText().value_or("")) != term) continue;
    const detect::Rect b = candidate.bounds().standardized();
    // Overlap is measured against the smaller box, so a small box inside a large one counts as the
    // same. With areas 0.02 and 0.01, an overlap of 0.006 passes the limit of 0.005.
    const double smaller = std::min(a.width * a.height, b.width * b.height);
    // Written as a negated test so that NaN is skipped along with empty boxes.
    if (!(smaller > 0)) continue;
    auto overlap = a.intersection(b);
    if (!overlap) continue;
    if (overlap->width * overlap->height >= 0.5 * smaller) return &candidate;
  }
  return nullptr;
}

std::vector<std::pair<std::string, detect::Rect>> ReviewRules::termMatches(
    const std::vector<std::string>& terms, const std::vector<std::vector<PhraseSearch::Word>>& wordLists) {
  std::vector<std::pair<std::string, detect::Rect>> out;
  for (const auto& term : terms)
    for (const auto& words : wordLists)
      for (const auto& match : PhraseSearch::find(term, words, true))
        for (const auto& box : match.boxes) out.emplace_back(term, box);
  return out;
}

UnitAnalysis ReviewRules::apply(const UnitAnalysis& analysis) const {
  if (alwaysRedact.empty()) return analysis;
  // The recognised words and the text layer stay separate lists, so a phrase has to be found
  // within one of them and cannot be pieced together from both.
  std::vector<PhraseSearch::Word> recognised, layer;
  for (const auto& region : analysis.textRegions)
    recognised.push_back({region.text, region.bounds, region.quarterTurns});
  for (const auto& word : analysis.textLayer) layer.push_back({word.text, word.bounds, word.quarterTurns});
  std::vector<detect::DetectionResult> made;
  for (const auto& [term, box] : termMatches(alwaysRedact, {recognised, layer})) {
    detect::DetectionResult candidate = ruleDetection(term, box);
    // The match comes back as a const pointer into `made`, so its distance from data() gives the
    // writable slot. It is used at once, before `made` can grow.
    if (const auto* existing = matchingRuleDetection(candidate, made)) {
      // The same word found twice (recognised and in the text layer) gives one box.
      auto& slot = made[static_cast<std::size_t>(existing - made.data())];
      // Only the bounds change, to the union of both boxes; the id and the other values are
      // carried over from the first hit.
      slot = detect::DetectionResult(slot.id(), slot.category(), slot.bounds().united(candidate.bounds()),
                                     slot.confidence(), slot.matchedText(), slot.detectorID(), std::nullopt);
    } else {
      made.push_back(std::move(candidate));
    }
  }
  if (made.empty()) return analysis;
  UnitAnalysis out = analysis;
  // Appended at the end, so the detections already there keep their positions.
  out.detections.insert(out.detections.end(), made.begin(), made.end());
  return out;
}

// The tests run from strongest to weakest: a line the text model did not read is never approved,
// then a decision already given counts, then unread text is refused, then the rules speak. Only a
// detection that none of these settle is left to the coverage.
bool startsApproved(const detect::DetectionResult& detection, Decision decision, const ReviewRules& rules,
                    UndecidedPolicy undecided, ExportCoverage coverage) {
  if (isNotReadByTextModel(detection)) return false;
  if (auto given = answer(decision)) return *given;
  if (detection.category() == detect::PIICategory::unreadText) return false;
  if (auto ruled = rules.decision(detect::rawValue(detection.category()), detection.matchedText()))
    return ruled->approve;
  // `review` needs the `handle` policy and a confidence tier other than belowFloor; `batch` needs
  // the policy alone. `unattended` ignores the policy and approves only deterministic detections.
  switch (coverage) {
    case ExportCoverage::review:
      return undecided == UndecidedPolicy::handle && Confidence::tier(detection) != Confidence::Tier::belowFloor;
    case ExportCoverage::batch:
      return undecided == UndecidedPolicy::handle;
    case ExportCoverage::unattended:
      return detection.tier() == detect::DetectionTier::deterministic;
  }
  return false;
}

void to_json(nlohmann::json& json, const ReviewRules& rules) {
  nlohmann::json categories = nlohmann::json::object();
  for (const auto& [category, action] : rules.categories) categories[category] = std::string(rawValue(action));
  json = nlohmann::json{
      {"categories", std::move(categories)}, {"alwaysRedact", rules.alwaysRedact}, {"neverRedact", rules.neverRedact}};
}

void from_json(const nlohmann::json& json, ReviewRules& rules) {
  if (!json.is_object()) throw DecodingError("review rules are not an object");
  // Everything is read into a local object and moved over at the end, so input that fails to
  // decode leaves the caller's rules as they were.
  ReviewRules result;
  try {
    const auto& categories = json.at("categories");
    if (!categories.is_object()) throw DecodingError("\"categories\" is not an object");
    for (const auto& [category, action] : categories.items()) {
      if (!action.is_string()) throw DecodingError("a category action is not a string");
      auto parsed = reviewRulesActionFromRaw(action.get_ref<const std::string&>());
      if (!parsed) throw DecodingError("unknown category action \"" + action.get<std::string>() + "\"");
      result.categories[category] = *parsed;  // kept even when `ask`, as read
    }
    result.alwaysRedact = json.at("alwaysRedact").get<std::vector<std::string>>();
    result.neverRedact = json.at("neverRedact").get<std::vector<std::string>>();
  } catch (const nlohmann::json::exception& e) {
    // A missing member or a wrongly typed list surfaces as an exception of the JSON library; it is
    // turned into DecodingError so callers have one type to catch.
    throw DecodingError(std::string("review rules: ") + e.what());
  }
  rules = std::move(result);
}

}  // namespace calverin::kit
