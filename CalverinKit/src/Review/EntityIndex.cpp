/*
 * Groups detections from documents into entities, one per category and folded text, and keeps a
 * yes, no or undecided answer for each. Adding detections fills the sorted entities, the findings
 * by detection ID and the map from detection ID back to entity ID. Rules and direct decisions
 * write to the same answer fields, and origin tells a rule's answer, which later rules may
 * replace, from one that stands. Positions change with each sort, so lookups from outside go by
 * entity ID.
 */
#include "calverin/kit/Review/EntityIndex.h"

#include <algorithm>

#include <calverin/platform/Text.h>

#include "calverin/kit/Records/ValueFolding.h"

namespace calverin::kit {

namespace {

std::size_t graphemesIn(std::string_view text) { return platform::text::graphemeCount(text); }

// The | marks keys made from text. Where a detection has none, add joins the category and
// detection ID with # instead, which keeps the two kinds of key apart.
std::string valueKey(detect::PIICategory category, std::string_view text) {
  return std::string(detect::rawValue(category)) + "|" + folding::foldedValue(text);
}

}  // namespace

std::set<std::string> EntityIndex::Entity::documentIDs() const {
  std::set<std::string> ids;
  for (const auto& o : occurrences) ids.insert(o.documentID);
  return ids;
}

// Counts distinct pairs of document and unit: two findings on unit 0 and one on unit 1 of the same
// document give 2. The document ID is part of the key because unit numbers can repeat between
// documents.
int EntityIndex::Entity::unitCount() const {
  std::set<std::string> units;
  for (const auto& o : occurrences) units.insert(o.documentID + "#" + std::to_string(o.unitIndex));
  return static_cast<int>(units.size());
}

std::string EntityIndex::foldedValue(std::string_view text) { return folding::foldedValue(text); }

std::optional<std::size_t> EntityIndex::position(std::string_view id) const {
  for (std::size_t i = 0; i < entities.size(); ++i)
    if (entities[i].id == id) return i;
  return std::nullopt;
}

// The pointer goes into the entities vector, so it holds only until the next add or sort.
const EntityIndex::Entity* EntityIndex::entity(std::string_view id) const {
  auto at = position(id);
  return at ? &entities[*at] : nullptr;
}

void EntityIndex::add(const std::vector<UnitDetection>& detections, const std::string& documentID,
                      const std::string& documentName) {
  // These positions stay valid through the loop because entities are only appended; the sort,
  // which moves them, waits until the end.
  std::unordered_map<std::string, std::size_t> positions;
  for (std::size_t i = 0; i < entities.size(); ++i) positions.emplace(entities[i].id, i);
  for (const auto& [unitIndex, detection] : detections) {
    // Skipped before the finding is stored, so this call creates no entity and no lookup entry for
    // it.
    if (detection.category() == detect::PIICategory::unreadText) continue;
    findings.insert_or_assign(detection.id(), detection);
    const auto& text = detection.matchedText();
    Occurrence occurrence{documentID, documentName, unitIndex, detection.id(), detection.bounds(), "", false};
    std::string key;
    if (text && !text->empty()) {
      key = valueKey(detection.category(), *text);
      occurrence.spelling = *text;
      if (auto found = positions.find(key); found != positions.end()) {
        Entity& entity = entities[found->second];
        entity.occurrences.push_back(std::move(occurrence));
        entity.spellings.insert(*text);
        // The label is the longest spelling seen, counted in graphemes, and a tie keeps the
        // earlier one.
        if (graphemesIn(entity.label) < graphemesIn(*text)) entity.label = *text;
      } else {
        Entity entity;
        entity.id = key;
        entity.category = detection.category();
        entity.label = *text;
        entity.spellings = {*text};
        entity.occurrences = {std::move(occurrence)};
        positions.emplace(key, entities.size());
        entities.push_back(std::move(entity));
      }
    } else {
      // Without text there is nothing to group by, so the finding becomes an entity of its own
      // with an empty label and no spellings.
      key = std::string(detect::rawValue(detection.category())) + "#" + detection.id().toString();
      Entity entity;
      entity.id = key;
      entity.category = detection.category();
      entity.occurrences = {std::move(occurrence)};
      positions.emplace(key, entities.size());
      entities.push_back(std::move(entity));
    }
    byDetection.insert_or_assign(detection.id(), key);
  }
  sortEntities();
}

void EntityIndex::add(const std::vector<UnitAnalysis>& analyses, const std::string& documentID,
                      const std::string& documentName) {
  std::vector<UnitDetection> pairs;
  for (const auto& unit : analyses)
    for (const auto& detection : unit.detections) pairs.emplace_back(static_cast<int>(unit.index), detection);
  add(pairs, documentID, documentName);
}

EntityIndex::EntityIndex(const std::vector<DocumentAnalyses>& documents, const ReviewRules& givenRules) {
  std::vector<DocumentDetections> converted;
  for (const auto& document : documents) {
    DocumentDetections d{document.id, document.name, {}};
    for (const auto& unit : document.units)
      for (const auto& detection : unit.detections) d.detections.emplace_back(static_cast<int>(unit.index), detection);
    converted.push_back(std::move(d));
  }
  *this = EntityIndex(converted, givenRules);
}

void EntityIndex::sortEntities() {
  std::vector<std::pair<std::string, Entity>> keyed;
  keyed.reserve(entities.size());
  for (auto& entity : entities) keyed.emplace_back(folding::sortKey(entity.label), std::move(entity));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.occurrences.size() != b.second.occurrences.size())
      return a.second.occurrences.size() > b.second.occurrences.size();
    return a.first < b.first;
  });
  entities.clear();
  for (auto& [key, entity] : keyed) entities.push_back(std::move(entity));
}

void EntityIndex::setRules(const ReviewRules& newRules) {
  rules = newRules;
  for (std::size_t i = 0; i < entities.size(); ++i) applyRules(i);
}

void EntityIndex::applyRules(std::size_t at) {
  if (at >= entities.size()) return;
  Entity& entity = entities[at];
  // An answer with no origin, or with one that is not a rule's, stands. Only an undecided entity
  // or one answered by a rule is worked out afresh.
  if (entity.approved && (!entity.origin || !isRuleOrigin(*entity.origin))) return;
  entity.approved.reset();
  entity.origin.reset();
  // The entity takes an answer only when the rules answer for every occurrence and all the answers
  // agree. With three occurrences answered yes, yes and not at all, ruleDecided becomes 2 and
  // approved stays empty.
  int answered = 0;
  std::optional<bool> agreed;
  bool agree = true;
  bool anyTerm = false;
  for (const auto& occurrence : entity.occurrences) {
    auto finding = findings.find(occurrence.detectionID);
    if (finding == findings.end()) {
      agree = false;
      continue;
    }
    auto answer = rules.decision(detect::rawValue(finding->second.category()), finding->second.matchedText());
    if (!answer) {
      agree = false;
      continue;
    }
    ++answered;
    anyTerm = anyTerm || answer->origin == DecisionOrigin::termRule;
    if (agreed && *agreed != answer->approve) agree = false;
    agreed = answer->approve;
  }
  entity.ruleDecided = answered;
  if (!entity.occurrences.empty() && agree && agreed) {
    entity.approved = *agreed;
    entity.origin = anyTerm ? DecisionOrigin::termRule : DecisionOrigin::categoryRule;
  }
}

void EntityIndex::setApproved(bool approved, std::string_view entityID) {
  auto at = position(entityID);
  if (!at) return;
  entities[*at].approved = approved;
  // An empty origin is what carries this answer through later setRules calls, since applyRules
  // returns early for it.
  entities[*at].origin.reset();
  entities[*at].inBulk = false;
}

void EntityIndex::setDecision(std::optional<bool> approved, std::string_view entityID, DecisionOrigin origin,
                              bool inBulk) {
  auto at = position(entityID);
  if (!at) return;
  Entity& entity = entities[*at];
  entity.approved = approved;
  // An undecided entity carries neither an origin nor a bulk mark, so withdrawing an answer lets
  // the next setRules call decide it again.
  entity.origin = approved ? std::optional(origin) : std::nullopt;
  entity.inBulk = approved ? inBulk : false;
}

void EntityIndex::decideRemaining(bool approved, const std::map<std::string, int>& expecting) {
  for (auto& entity : entities) {
    if (entity.approved) continue;
    // The map holds the occurrence count the caller expects for each entity. One that has grown
    // from 3 to 4 since, or is missing from the map, stays undecided, so the bulk answer does not
    // reach occurrences the caller did not count.
    auto shown = expecting.find(entity.id);
    if (shown == expecting.end() || shown->second != entity.occurrenceCount()) continue;
    entity.approved = approved;
    entity.origin.reset();
    // approvedRegions lets a rule's answer for an occurrence override a bulk decision, so this
    // mark affects what gets hidden.
    entity.inBulk = true;
  }
}

std::optional<std::string> EntityIndex::entityID(const platform::Uuid& finding) const {
  auto found = byDetection.find(finding);
  if (found == byDetection.end()) return std::nullopt;
  return found->second;
}

std::optional<bool> EntityIndex::approval(const platform::Uuid& finding) const {
  auto id = entityID(finding);
  if (!id) return std::nullopt;
  const Entity* e = entity(*id);
  return e ? e->approved : std::nullopt;
}

int EntityIndex::redactedOccurrenceCount() const {
  int count = 0;
  for (const auto& e : entities)
    if (e.approved == true) count += e.occurrenceCount();
  return count;
}

int EntityIndex::undecidedOccurrenceCount() const {
  int count = 0;
  // Occurrences that a rule already answers are taken off: an undecided entity with 5 occurrences,
  // 2 of them answered, adds 3.
  for (const auto& e : entities)
    if (!e.approved) count += e.occurrenceCount() - e.ruleDecided;
  return count;
}

// Keeps just the detections that startsApproved accepts for an unattended export, then approves
// every entity made from them. The rules are stored without being applied, so the preapproved
// origin set here remains.
EntityIndex::EntityIndex(const std::vector<DocumentDetections>& documents, const ReviewRules& givenRules) {
  for (const auto& document : documents) {
    std::vector<UnitDetection> kept;
    for (const auto& pair : document.detections)
      if (startsApproved(pair.second, Decision::undecided, givenRules, UndecidedPolicy::handle,
                         ExportCoverage::unattended))
        kept.push_back(pair);
    add(kept, document.id, document.name);
  }
  for (auto& entity : entities) {
    entity.approved = true;
    entity.origin = DecisionOrigin::preapproved;
    entity.inBulk = false;
  }
  rules = givenRules;
}

}  // namespace calverin::kit
