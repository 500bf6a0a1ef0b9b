// Review rules (category actions and term lists), the handling of values and the profile a
// document is read under.
#include <algorithm>
#include <set>

#include <calverin/detect/Models/CategoryGroup.h>
#include <calverin/detect/TextModel/TextModel.h>

#include <calverin/platform/ManagedSettings.h>

#include "Review/Model/ReviewModel.h"

namespace calverin::app {

namespace {

// Normalises each term, so spellings that normalise alike become one entry and do not count as a
// change between two lists.
std::set<std::string> folded(const std::vector<std::string>& terms) {
  std::set<std::string> out;
  for (const auto& t : terms) out.insert(kit::ReviewRules::normalised(t));
  return out;
}

// Terms in exactly one of the sets: {a, b} and {b, c} give {a, c}. The algorithm needs sorted
// input, which std::set provides.
std::set<std::string> symmetricDifference(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::set<std::string> out;
  std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
  return out;
}

QString nowHybrid() {
  return ReviewModel::tr("Now Hybrid: each value is redacted or pseudonymised by its own choice.");
}

}  // namespace

// Records the undo step before anything changes, then swaps the rules, lets them act on the
// findings and rebuilds what is derived from those. Rules equal to the present ones return early
// and leave no undo step.
void ReviewModel::applyRules(const kit::ReviewRules& rules) {
  if (!isReviewing() || rules == rules_) return;
  // Copied because setRules replaces rules_, while applyRuleChanges has to compare both sides.
  const kit::ReviewRules before = rules_;
  setRulesBeforeChange(before);
  std::vector<ReviewUnit*> pages;
  for (const auto& unit : units_) pages.push_back(unit.get());
  recordUndoStep(tr("Rules"), pages);
  setRules(rules);
  applyRuleChanges(before, rules_, false);
  rebuildEntities();
  rebuildDerivedData();
  refreshMatchCoverage();
  scheduleAutosave();
  // Category rules that prescribe the other handling turn the document hybrid, as a value commit.
  auto copy = handling_;
  // absorb works on a copy and is tried only when the document is not hybrid yet. The copy is
  // committed only if absorb reports a change.
  if (copy.mode != kit::HandlingMode::hybrid && copy.absorb(categoryRuleHandlings())) {
    commitValueChange(tr("Rules"), entityEdits_, std::move(copy), placeholderNames_);
    announce(nowHybrid());
  }
}

// Reconsiders the findings touched by the difference between two rule sets, or, when all is set,
// every finding the rules may decide. Stale term boxes go first, then decisions are revised, and
// boxes for added terms come last.
void ReviewModel::applyRuleChanges(const kit::ReviewRules& from, const kit::ReviewRules& to, bool all) {
  std::set<std::string> changedCategories;
  for (const auto& [category, action] : from.categories)
    if (to.action(category) != action) changedCategories.insert(category);
  // The second pass catches categories listed only in the new rules, which the first pass never
  // visits.
  for (const auto& [category, action] : to.categories)
    if (from.action(category) != action) changedCategories.insert(category);
  const auto oldAlways = folded(from.alwaysRedact), newAlways = folded(to.alwaysRedact);
  auto changedTerms = symmetricDifference(oldAlways, newAlways);
  for (auto& term : symmetricDifference(folded(from.neverRedact), folded(to.neverRedact))) changedTerms.insert(term);

  for (const auto& unit : units_) {
    // Boxes of always-redact terms that are no longer on the list go.
    std::vector<platform::Uuid> stale;
    // The ids are gathered first and removed afterwards, because removing a detection inside this
    // loop would change the list being walked.
    for (const auto& d : unit->detections())
      if (d.detectorID() == kit::ReviewDetectorIDs::rule &&
          !newAlways.contains(kit::ReviewRules::normalised(d.matchedText().value_or(""))))
        stale.push_back(d.id());
    for (const auto& id : stale) unit->remove(id);

    for (const auto& d : unit->detections()) {
      if (d.category() == PIICategory::unreadText || detect::isNotReadByTextModel(d)) continue;
      const std::string category(detect::rawValue(d.category()));
      // Without all, a finding is looked at only if its category's action changed or its text is a
      // term that joined or left either list. Decisions elsewhere stay untouched.
      const bool considered =
          all || changedCategories.contains(category) ||
          (d.matchedText() && changedTerms.contains(kit::ReviewRules::normalised(*d.matchedText())));
      if (!considered) continue;
      kit::ReviewRules::Finding finding;
      finding.category = category;
      finding.value = d.matchedText();
      finding.decision = kit::answer(unit->decision(d.id()));
      if (auto origin = unit->origins().find(d.id()); origin != unit->origins().end()) finding.origin = origin->second;
      const auto result = to.applied(finding);
      if (result == finding) continue;
      // The rule's answer has three states: none means undecided, true approved and false
      // rejected.
      const Decision decision =
          !result.decision ? Decision::undecided : (*result.decision ? Decision::approved : Decision::rejected);
      unit->setDecision(decision, d.id(), result.origin.value_or(DecisionOrigin::preapproved));
    }
  }

  // Only terms new to the always-redact list are searched for, or the whole list when all is set.
  // Terms are compared normalised, so respelling a listed term in an equivalent way starts no
  // search.
  std::vector<std::string> added;
  for (const auto& term : to.alwaysRedact)
    if (all || !oldAlways.contains(kit::ReviewRules::normalised(term))) added.push_back(term);
  if (added.empty()) return;
  for (const auto& unit : units_) {
    std::vector<kit::PhraseSearch::Word> recognised, layer;
    for (const auto& region : unit->words()) recognised.push_back({region.text, region.bounds});
    for (const auto& word : unit->textLayer()) layer.push_back({word.text, word.bounds});
    // A term found at one place in both word lists makes one box.
    for (const auto& [term, bounds] : kit::ReviewRules::termMatches(added, {recognised, layer})) {
      auto box = kit::ReviewRules::ruleDetection(term, bounds);
      if (const auto* same = kit::ReviewRules::matchingRuleDetection(box, unit->detections())) {
        // The id and the joined bounds are taken before setBounds, as same points into the unit's
        // own detections. A box from x 10 to 50 joined with one from 48 to 70 becomes 10 to 70, so
        // a match already boxed grows instead of doubling.
        const auto id = same->id();
        const Rect joined = same->bounds().standardized().united(box.bounds().standardized());
        unit->setBounds(joined, id);
      } else {
        unit->insert(std::move(box), true, DecisionOrigin::termRule);
      }
    }
  }
}

// A term stands on one list at most: its equivalents are dropped from both before it is added.
// Adding it to the other list therefore moves it, and adding it again replaces the old spelling.
void ReviewModel::addRuleTerm(const QString& term, bool neverRedact) {
  const std::string trimmed = term.trimmed().toStdString();
  // Measured after trimming: " a " leaves one character and is ignored.
  if (term.trimmed().size() < 2) return;
  const std::string key = kit::ReviewRules::normalised(trimmed);
  auto copy = rules_;
  auto drop = [&](std::vector<std::string>& list) {
    std::erase_if(list, [&](const std::string& t) { return kit::ReviewRules::normalised(t) == key; });
  };
  drop(copy.alwaysRedact);
  drop(copy.neverRedact);
  (neverRedact ? copy.neverRedact : copy.alwaysRedact).push_back(trimmed);
  applyRules(copy);
}

// One handling for each value that has spellings and whose category rule prescribes one, so the
// same handling may appear many times.
std::vector<kit::Handling> ReviewModel::categoryRuleHandlings() const {
  std::vector<kit::Handling> handlings;
  for (const auto& entity : entities_.entities) {
    if (entity.spellings.empty()) continue;
    if (auto handling = rules_.handling(detect::rawValue(entity.category))) handlings.push_back(*handling);
  }
  return handlings;
}

// Takes the rule handlings into the present state directly, without the value commit that
// applyRules makes.
void ReviewModel::absorbCategoryRuleHandlings() {
  auto copy = handling_;
  copy.absorb(categoryRuleHandlings());
  setHandling(std::move(copy));
}

// Does nothing for an unknown value or one already handled this way, so no empty commit is made.
// The parameter hides the method of the same name, hence the explicit this.
void ReviewModel::setHandling(kit::Handling handling, const std::string& forValue) {
  if (!isReviewing() || !entities_.entity(forValue) || this->handling(forValue) == handling) return;
  auto copy = handling_;
  const bool turnedHybrid = copy.choose(handling, forValue);
  commitValueChange(handling == kit::Handling::pseudonymise ? tr("Pseudonymise Instead") : tr("Redact Instead"),
                    entityEdits_, std::move(copy), placeholderNames_);
  if (turnedHybrid) announce(nowHybrid());
}

void ReviewModel::setHandlingMode(kit::HandlingMode mode) {
  if (!isReviewing() || handling_.mode == mode) return;
  auto copy = handling_;
  copy.setMode(mode);
  commitValueChange(tr("Change Handling"), entityEdits_, std::move(copy), placeholderNames_);
}

// Counts findings by category across all pages, then orders them by list group and, within a
// group, by the category's raw name, so the order does not depend on the counts.
std::vector<std::pair<PIICategory, std::int64_t>> ReviewModel::categoriesFound() const {
  std::map<PIICategory, std::int64_t> counts;
  for (const auto& unit : units_)
    for (const auto& d : unit->detections())
      if (d.category() != PIICategory::unreadText && d.category() != PIICategory::manualRedaction)
        ++counts[d.category()];
  std::vector<std::pair<PIICategory, std::int64_t>> out(counts.begin(), counts.end());
  // Manual boxes are left out above, so the value-list rank gives the groups 0 to 5 here.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    const int ga = detect::listRank(a.first), gb = detect::listRank(b.first);
    if (ga != gb) return ga < gb;
    return detect::rawValue(a.first) < detect::rawValue(b.first);
  });
  return out;
}

void ReviewModel::adoptProfile(const ReviewProfile& profile) {
  // Lowered just for the call below, so that adopting a profile is told apart from a change that
  // rereads the document. It is always raised again afterwards, whatever it was before.
  rereadsOnProfileChange_ = false;
  setChosenProfile(profile);  // as the organisation allows it
  rereadsOnProfileChange_ = true;
}

std::optional<kit::ManagedConfiguration> ReviewModel::managedConfiguration() const {
  // A given source has the final word: even an empty answer from it does not fall through to the
  // deployed settings.
  if (env_.managedConfiguration) return env_.managedConfiguration();
  // Without a given source, the organisation's settings as deployed on this computer.
  const platform::ManagedSettings settings;
  if (!settings.isLoaded()) return std::nullopt;
  return kit::ManagedConfiguration::read(settings);
}

}  // namespace calverin::app
