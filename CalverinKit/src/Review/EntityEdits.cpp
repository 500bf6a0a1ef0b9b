// The four corrections a person makes to the automatic grouping: merge, split, attach, detach.
#include <algorithm>

#include <calverin/platform/Text.h>

#include "calverin/kit/Review/EntityIndex.h"
#include "calverin/kit/Records/ValueFolding.h"

namespace calverin::kit {

namespace {

// Counts what a reader sees as characters, not bytes: "é" is 1 whether stored as one code point or
// as a letter with a combining accent. The label comparisons rest on this length.
std::size_t characters(std::string_view text) { return platform::text::graphemeCount(text); }

// The longest spelling of the non-attached occurrences; the earliest of equally long ones.
std::string longestSpelling(const std::vector<EntityIndex::Occurrence>& occurrences) {
  std::string best;
  std::size_t bestLength = 0;
  bool found = false;
  for (const auto& o : occurrences) {
    if (o.attached) continue;
    const std::size_t length = characters(o.spelling);
    if (!found || length > bestLength) {
      best = o.spelling;
      bestLength = length;
      found = true;
    }
  }
  return best;
}

}  // namespace

// Either both values have spellings or neither does; a value without any cannot be mixed with one
// that has them.
bool EntityIndex::canMerge(const Entity& a, const Entity& b) {
  return a.id != b.id && a.spellings.empty() == b.spellings.empty();
}

// The target keeps its identifier and takes over the source's occurrences and spellings. Unknown
// identifiers, equal ones and pairs that canMerge refuses change nothing.
void EntityIndex::merge(std::string_view sourceID, std::string_view targetID) {
  if (sourceID == targetID) return;
  auto sourceAt = position(sourceID);
  auto targetAt = position(targetID);
  if (!sourceAt || !targetAt) return;
  if (!canMerge(entities[*sourceAt], entities[*targetAt])) return;
  Entity source = std::move(entities[*sourceAt]);
  entities.erase(entities.begin() + static_cast<std::ptrdiff_t>(*sourceAt));
  // The erase moves later elements down, so the earlier position may be stale: with the source at
  // 2 and the target at 5, the target is now at 4.
  const std::size_t at = *position(targetID);
  Entity& target = entities[at];
  for (auto& occurrence : source.occurrences) {
    // Each finding is pointed at the target while its occurrence is still intact, before the move
    // on the next line.
    byDetection.insert_or_assign(occurrence.detectionID, target.id);
    target.occurrences.push_back(std::move(occurrence));
  }
  target.spellings.insert(source.spellings.begin(), source.spellings.end());
  // Only a strictly longer label replaces the target's; on a tie the target keeps its own.
  if (characters(target.label) < characters(source.label)) target.label = source.label;
  // Has to come before sorting, because the position stops being valid once the entities are
  // reordered.
  applyRules(at);
  sortEntities();
}

// Regroups a value's occurrences by folded spelling. Spellings that fold alike stay together: "Ana
// Li", "ANA LI" and "Bo" give two values, not three.
void EntityIndex::split(std::string_view entityID) {
  auto at = position(entityID);
  if (!at || entities[*at].spellings.size() < 2) return;
  Entity old = std::move(entities[*at]);
  entities.erase(entities.begin() + static_cast<std::ptrdiff_t>(*at));
  // Attached occurrences are held back, since their spelling says nothing about which group they
  // belong to.
  std::vector<Occurrence> attached;
  std::vector<std::pair<std::string, std::vector<Occurrence>>> groups;
  for (auto& occurrence : old.occurrences) {
    if (occurrence.attached) {
      attached.push_back(std::move(occurrence));
      continue;
    }
    const std::string key = folding::foldedValue(occurrence.spelling);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
    if (group == groups.end()) {
      groups.emplace_back(key, std::vector<Occurrence>{});
      group = groups.end() - 1;
    }
    group->second.push_back(std::move(occurrence));
  }
  // Identifies the group that carries on the old label; that group receives the attached
  // occurrences.
  const std::string labelKey = folding::foldedValue(old.label);
  const std::string categoryText(detect::rawValue(old.category));
  for (auto& [key, occurrences] : groups) {
    std::string label = longestSpelling(occurrences);
    std::set<std::string> spellings;
    for (const auto& o : occurrences) spellings.insert(o.spelling);
    // Comes after the label and spellings are gathered, so an attached occurrence adds its place
    // to the value but not its spelling.
    if (key == labelKey) std::move(attached.begin(), attached.end(), std::back_inserter(occurrences));
    // The same "category|folded spelling" form that detach passes to join, so both lead to the
    // same value for the same text.
    const std::string id = categoryText + "|" + folding::foldedValue(label);
    // Identifiers stay unique: a group whose identifier already names a value joins that value.
    if (auto existing = position(id)) {
      Entity& entity = entities[*existing];
      for (auto& o : occurrences) {
        byDetection.insert_or_assign(o.detectionID, id);
        entity.occurrences.push_back(std::move(o));
      }
      entity.spellings.insert(spellings.begin(), spellings.end());
      if (characters(entity.label) < characters(label)) entity.label = label;
      applyRules(*existing);
      continue;
    }
    Entity entity;
    entity.id = id;
    entity.category = old.category;
    entity.label = std::move(label);
    entity.spellings = std::move(spellings);
    entity.occurrences = std::move(occurrences);
    for (const auto& o : entity.occurrences) byDetection.insert_or_assign(o.detectionID, id);
    entities.push_back(std::move(entity));
    applyRules(entities.size() - 1);
  }
  sortEntities();
}

// Leaves byDetection as it is, so a caller has to point the finding at its new value afterwards,
// as attach and detach do. When the last occurrence goes, the whole value is erased and later
// positions shift.
void EntityIndex::removeOccurrence(const platform::Uuid& finding, std::size_t at) {
  if (at >= entities.size()) return;
  Entity& entity = entities[at];
  auto found = std::find_if(entity.occurrences.begin(), entity.occurrences.end(),
                            [&](const Occurrence& o) { return o.detectionID == finding; });
  if (found == entity.occurrences.end()) return;
  // A copy, because the erase below invalidates the iterator while the spelling is still needed.
  const Occurrence removed = *found;
  std::erase_if(entity.occurrences, [&](const Occurrence& o) { return o.detectionID == finding; });
  if (entity.occurrences.empty()) {
    entities.erase(entities.begin() + static_cast<std::ptrdiff_t>(at));
    return;
  }
  if (!removed.attached) {
    // A spelling is dropped only when no other unattached occurrence uses it. If it was also the
    // label, the longest remaining one takes over: removing "Ana Li" from a value that also holds
    // "Ana" leaves the label "Ana".
    const bool stillSpelled = std::any_of(entity.occurrences.begin(), entity.occurrences.end(),
                                          [&](const auto& o) { return !o.attached && o.spelling == removed.spelling; });
    if (!stillSpelled) {
      entity.spellings.erase(removed.spelling);
      if (entity.label == removed.spelling) entity.label = longestSpelling(entity.occurrences);
    }
  }
  applyRules(at);
}

// Moves one finding to another value by hand. The target must have spellings and the finding must
// have one; otherwise nothing changes.
void EntityIndex::attach(const platform::Uuid& finding, std::string_view targetID) {
  auto currentID = entityID(finding);
  if (!currentID || *currentID == targetID) return;
  auto currentAt = position(*currentID);
  auto targetAt = position(targetID);
  if (!currentAt || !targetAt || entities[*targetAt].spellings.empty()) return;
  const auto& occurrences = entities[*currentAt].occurrences;
  auto found = std::find_if(occurrences.begin(), occurrences.end(),
                            [&](const Occurrence& o) { return o.detectionID == finding; });
  if (found == occurrences.end() || found->spelling.empty()) return;
  Occurrence occurrence = *found;
  // An owned copy, because the view passed in may point into an entity's identifier, which
  // removeOccurrence can move or destroy.
  const std::string target(targetID);
  removeOccurrence(finding, *currentAt);
  occurrence.attached = true;
  // Looked up afresh, since removing the occurrence may have erased its old value and shifted the
  // target.
  const std::size_t at = *position(target);
  entities[at].occurrences.push_back(std::move(occurrence));
  byDetection.insert_or_assign(finding, target);
  applyRules(at);
  sortEntities();
}

bool EntityIndex::isAttached(const platform::Uuid& finding) const {
  auto id = entityID(finding);
  if (!id) return false;
  const Entity* e = entity(*id);
  if (!e) return false;
  return std::any_of(e->occurrences.begin(), e->occurrences.end(),
                     [&](const Occurrence& o) { return o.detectionID == finding && o.attached; });
}

// Returns an attached finding to the value its own category and spelling lead to, creating that
// value if none exists. Findings that are not attached are left alone.
void EntityIndex::detach(const platform::Uuid& finding) {
  if (!isAttached(finding)) return;
  auto findingAt = findings.find(finding);
  if (findingAt == findings.end()) return;
  const std::string currentID = *entityID(finding);
  auto currentAt = position(currentID);
  if (!currentAt) return;
  const auto& occurrences = entities[*currentAt].occurrences;
  auto found = std::find_if(occurrences.begin(), occurrences.end(),
                            [&](const Occurrence& o) { return o.detectionID == finding; });
  // Copied before the removal, which invalidates both the iterator and the list it points into;
  // isAttached has already established that the occurrence exists.
  Occurrence occurrence = *found;
  removeOccurrence(finding, *currentAt);
  occurrence.attached = false;
  // Taken from the finding itself, because the value it was attached to may have another category.
  const detect::PIICategory category = findingAt->second.category();
  const std::string key = std::string(detect::rawValue(category)) + "|" + folding::foldedValue(occurrence.spelling);
  const std::size_t at = join(key, category, std::move(occurrence), true);
  applyRules(at);
  byDetection.insert_or_assign(finding, key);
  sortEntities();
}

// Adds the occurrence to the value named by key, or creates that value, and returns its position.
// Applying the rules, updating byDetection and sorting are left to the caller, and the position
// holds only until the entities are next reordered or erased.
std::size_t EntityIndex::join(const std::string& key, detect::PIICategory category, Occurrence occurrence,
                              bool addSpelling) {
  if (auto existing = position(key)) {
    Entity& entity = entities[*existing];
    // Affects existing values only; a new value always takes the occurrence's spelling as its
    // label and its first spelling.
    if (addSpelling) {
      entity.spellings.insert(occurrence.spelling);
      if (characters(entity.label) < characters(occurrence.spelling)) entity.label = occurrence.spelling;
    }
    entity.occurrences.push_back(std::move(occurrence));
    return *existing;
  }
  Entity entity;
  entity.id = key;
  entity.category = category;
  entity.label = occurrence.spelling;
  entity.spellings = {occurrence.spelling};
  // Moved last, because the label and spellings above still read from the occurrence.
  entity.occurrences = {std::move(occurrence)};
  entities.push_back(std::move(entity));
  return entities.size() - 1;
}

}  // namespace calverin::kit
