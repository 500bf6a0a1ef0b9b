// Values: the entity index over the pages' findings, the reviewer's regrouping of it, and what is
// derived from it.
#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_set>

#include <calverin/kit/Evidence/EvidenceText.h>
#include <calverin/kit/Profiles/PlaceholderName.h>

#include "Review/Model/ReviewModel.h"

namespace calverin::app {

// Groups the findings on the pages into values that are decided, merged and labelled as one.
// rebuildEntities feeds the detections to a fresh index and replays the recorded edits over it;
// rebuildDerivedData then works out the labels and one ValueGroup for each entity, with valueRows_
// leading from an id to its row. The order is index, handling, labels, rows, because each step
// reads the one before; commitValueChange runs all of it. A plain decision takes the shorter way
// through refreshAfterDecisions, which relies on groups and entities standing at the same
// positions and falls back to a full rebuild when they do not.
void ReviewModel::setEntityEdits(std::vector<EntityEdit> edits) {
  store(entityEdits_, std::move(edits), &ReviewModel::entityEditsChanged);
}

void ReviewModel::setValuesFilter(ValuesFilter filter) {
  store(valuesFilter_, filter, &ReviewModel::valuesFilterChanged);
}

void ReviewModel::setValuesFilterText(const QString& text) {
  store(valuesFilterText_, text, &ReviewModel::valuesFilterTextChanged);
}

void ReviewModel::setPlaceholderNames(std::map<std::string, std::string> names) {
  store(placeholderNames_, std::move(names), &ReviewModel::placeholderNamesChanged);
}

// Drops the edits, names, suggestions, groups and project, but leaves entities_ alone: the index
// is replaced when rebuildEntities runs.
void ReviewModel::resetValueState() {
  setEntityEdits({});
  setPlaceholderNames({});
  setFocusedValue(std::nullopt);
  store(dismissedSuggestions_, std::set<std::string>(), &ReviewModel::dismissedSuggestionsChanged);
  valueRows_.clear();
  store(valueGroups_, std::vector<ValueGroup>(), &ReviewModel::valueGroupsChanged);
  store(valueSuggestions_, std::vector<kit::NameLinking::Suggestion>(), &ReviewModel::valueSuggestionsChanged);
  store(namesInOtherScripts_, std::vector<std::string>(), &ReviewModel::namesInOtherScriptsChanged);
  labelsNow_ = {};
  placeholderProject_.reset();
  projectMapping_.reset();
}

// Builds the index from nothing on each call, so an edit is undone by replaying a list without it,
// not by reversing it. Labels and rows still describe the old index afterwards; rebuildDerivedData
// has to follow, as it does in commitValueChange.
void ReviewModel::rebuildEntities() {
  kit::EntityIndex index;
  index.setRules(rules_);
  std::vector<kit::EntityIndex::UnitDetection> all;
  // Findings whose matched text is absent or empty are left out of what is added.
  for (const auto& page : units_)
    for (const auto& d : page->detections())
      if (d.matchedText() && !d.matchedText()->empty()) all.emplace_back(static_cast<int>(page->index()), d);
  index.add(all, documentName_.toStdString(), documentName_.toStdString());
  // Edits run in the order they were recorded, because a later one may name a value that an
  // earlier one changed: an attach followed by a detach of the same finding gives another result
  // than the reverse.
  for (const auto& edit : entityEdits_) {
    switch (edit.kind) {
      case EntityEdit::Kind::merge:
        index.merge(edit.from, edit.into);
        break;
      case EntityEdit::Kind::split:
        index.split(edit.from);
        break;
      case EntityEdit::Kind::attach:
        index.attach(edit.finding, edit.into);
        break;
      case EntityEdit::Kind::detach:
        index.detach(edit.finding);
        break;
    }
  }
  // The index is moved into entities_ here, so everything below has to read entities_ and not the
  // local variable.
  store(entities_, std::move(index), &ReviewModel::entitiesChanged);

  auto suggestions = kit::NameLinking::suggestions(entities_.entities);
  for (auto& fragment : kit::FragmentLinking::suggestions(entities_.entities))
    suggestions.push_back(std::move(fragment));
  // The edits just replayed may have merged away either end of a suggestion, so both ids are
  // looked up in the finished index before it is offered.
  std::erase_if(suggestions, [&](const kit::NameLinking::Suggestion& s) {
    return dismissedSuggestions_.contains(s.id) || !entities_.entity(s.from) || !entities_.entity(s.into);
  });
  store(valueSuggestions_, std::move(suggestions), &ReviewModel::valueSuggestionsChanged);

  std::vector<std::string> names;
  for (const auto& entity : entities_.entities)
    if (entity.category == PIICategory::personalName) names.push_back(entity.label);
  store(namesInOtherScripts_, kit::labelsBeyondLatin(names), &ReviewModel::namesInOtherScriptsChanged);
}

void ReviewModel::rebuildLabelsNow() {
  // The labels the workbench shows are exactly those an export handling undecided findings gives,
  // through the chosen project as that export takes them.
  labelsNow_ = exportPseudonyms(UndecidedPolicy::handle);
  // With no labels there is nothing to carry into the project, so the mapping is not consulted.
  if (projectMapping_ && !labelsNow_.labels.empty()) labelsNow_ = throughProject(labelsNow_, *projectMapping_);
}

// Uses own only to choose which entities go in: a value without a label there is dropped. The
// entities are copied, so the mark set on them does not reach entities_.
std::vector<kit::EntityIndex::Entity> ReviewModel::projectEntities(const kit::Pseudonyms& own) const {
  // Each value says whether someone decided it (a finding of it hidden by a decision or a rule):
  // only those join the project; what the review proposed and nobody decided is labelled for the
  // export alone.
  const auto decided = exportPseudonyms(UndecidedPolicy::leaveVisible).labels;
  std::vector<kit::EntityIndex::Entity> labelled;
  for (const auto& entity : entities_.entities) {
    if (!own.labels.contains(entity.id)) continue;
    labelled.push_back(entity);
    // The mark is either true or unset, never false: an undecided value is passed on as not
    // decided, not as refused.
    labelled.back().approved = decided.contains(entity.id) ? std::optional<bool>(true) : std::nullopt;
  }
  return labelled;
}

// The labels returned come from the mapping step; those in own serve only to select the values.
kit::Pseudonyms ReviewModel::throughProject(const kit::Pseudonyms& own, const duzadezi::Mapping& mapping) const {
  return labelOverMapping(projectEntities(own), mapping).labels;
}

// Choosing the project already set returns at once, without reading its mapping again. When the
// mapping cannot be loaded, projectMapping_ stays empty and rebuildLabelsNow keeps the labels the
// export gives by itself.
void ReviewModel::setPlaceholderProject(std::optional<std::string> project) {
  if (project == placeholderProject_) return;
  placeholderProject_ = std::move(project);
  projectMapping_.reset();
  if (placeholderProject_) {
    try {
      projectMapping_ = (exportServices_ ? exportServices_->mappingStore() : duzadezi::MappingStore::standard())
                            .loadOrCreate(*placeholderProject_);
    } catch (const std::exception&) {
      projectMapping_.reset();  // the export names the failure when it opens the project itself
    }
  }
  // Labels come before the loop, which reads them. Only placeholders are compared and replaced,
  // since a project changes neither the handling nor the counts of a group.
  rebuildLabelsNow();
  bool changed = false;
  for (auto& group : valueGroups_) {
    auto placeholder =
        group.handling == kit::Handling::pseudonymise ? labelsNow_.label(group.id) : std::optional<std::string>();
    if (placeholder == group.placeholder) continue;
    group.placeholder = std::move(placeholder);
    changed = true;
  }
  if (changed) emit valueGroupsChanged();
}

// Reads labelsNow_ for the placeholder, so the labels must be current before this is called.
ValueGroup ReviewModel::makeValueGroup(const kit::EntityIndex::Entity& entity) const {
  ValueGroup group;
  group.id = entity.id;
  group.category = entity.category;
  group.label = entity.label;
  group.spellings = static_cast<std::int64_t>(entity.spellings.size());
  group.occurrences.reserve(entity.occurrences.size());
  // Holds each pair of document and page once: three findings on one page and one on another page
  // of the same document give a page count of 2, not 4.
  std::set<std::pair<std::string_view, int>> pages;  // views into the entity, which outlives the call
  for (const auto& occurrence : entity.occurrences) {
    pages.insert({occurrence.documentID, occurrence.unitIndex});
    if (occurrence.attached) ++group.attached;
    // An occurrence whose page index lies outside units_ has already counted towards pages and
    // attached, but gets no entry in group.occurrences and no decision count. Code that indexes
    // units_ by occurrence.page relies on this filter.
    if (occurrence.unitIndex < 0 || occurrence.unitIndex >= static_cast<int>(units_.size())) continue;
    const auto& unit = *units_[static_cast<std::size_t>(occurrence.unitIndex)];
    group.occurrences.push_back({occurrence.unitIndex, occurrence.detectionID});
    switch (unit.decision(occurrence.detectionID)) {
      case Decision::approved:
        ++group.redacted;
        break;
      case Decision::rejected:
        ++group.left;
        break;
      // An undecided finding is counted only when its confidence is in the possible tier, so the
      // three counts need not add up to the occurrences. With two approved, one rejected and two
      // undecided of which one is possible, they are 2, 1 and 1 for five occurrences.
      case Decision::undecided:
        if (const auto* d = unit.detection(occurrence.detectionID);
            d && kit::Confidence::tier(*d) == kit::Confidence::Tier::possible)
          ++group.lowConfidence;
        break;
    }
  }
  // Sorting by page and then by id makes the same findings give the same list, whatever order the
  // index holds them in.
  std::sort(group.occurrences.begin(), group.occurrences.end(), [](const auto& a, const auto& b) {
    if (a.page != b.page) return a.page < b.page;
    // Byte order, which is the order of the fixed-width upper-case text form.
    return a.detectionID < b.detectionID;
  });
  group.pages = static_cast<std::int64_t>(pages.size());
  group.handling = valueHandling(entity);
  if (group.handling == kit::Handling::pseudonymise) group.placeholder = labelsNow_.label(entity.id);
  return group;
}

kit::Handling ReviewModel::valueHandling(const kit::EntityIndex::Entity& entity) const {
  // As handling(entity.id), with the entity in hand: looking each one up again by id made every
  // decision quadratic in the number of values (seconds a key with 25,000 of them).
  std::optional<kit::Handling> rule = rules_.handling(detect::rawValue(entity.category));
  return handling_.handling(entity.id, !entity.spellings.empty(), rule);
}

bool ReviewModel::takesLabelNow(const kit::EntityIndex::Entity& entity) const {
  // As exportPseudonyms(handle) decides for one value: pseudonymised, spelt, and with at least
  // one finding an export handling undecided findings acts on.
  if (handling_.mode == kit::HandlingMode::redact || entity.spellings.empty()) return false;
  if (valueHandling(entity) != kit::Handling::pseudonymise) return false;
  return std::any_of(entity.occurrences.begin(), entity.occurrences.end(), [&](const auto& o) {
    const ReviewUnit* page = o.unitIndex >= 0 && o.unitIndex < static_cast<int>(units_.size())
                                 ? units_[static_cast<std::size_t>(o.unitIndex)].get()
                                 : nullptr;
    const DetectionResult* d = page ? page->detection(o.detectionID) : nullptr;
    // When the page named by the occurrence does not hold the finding, it is looked up by id
    // instead. The page is replaced along with it, because the decision has to be read from the
    // page that holds the finding.
    if (!d) {
      page = unit(o.detectionID);
      d = page ? page->detection(o.detectionID) : nullptr;
    }
    return d && ReviewUnit::isActedOn(*d, page->decision(o.detectionID), UndecidedPolicy::handle);
  });
}

// Labels are rebuilt before the groups because makeValueGroup copies its placeholder from them.
// Group i is made from entity i, and refreshAfterDecisions depends on that shared position.
void ReviewModel::rebuildDerivedData() {
  refreshSecondLookForms(true);
  rebuildLabelsNow();
  std::vector<ValueGroup> groups;
  groups.reserve(entities_.entities.size());
  for (const auto& entity : entities_.entities) groups.push_back(makeValueGroup(entity));
  // The rows first: whoever hears of the new groups may look one up.
  valueRows_.clear();
  // For a moment these rows describe the new groups while valueGroups_ still holds the old ones,
  // which is one reason findValueGroup checks both the bounds and the id of a row.
  for (std::size_t i = 0; i < groups.size(); ++i) valueRows_.emplace(groups[i].id, i);
  store(valueGroups_, std::move(groups), &ReviewModel::valueGroupsChanged);
}

void ReviewModel::refreshAfterDecision(const platform::Uuid& finding) { refreshAfterDecisions({finding}); }

void ReviewModel::refreshAfterDecisions(const std::vector<platform::Uuid>& findings) {
  // A decision changes neither the index nor any value's handling: only the rows of the values
  // decided, and the labels when a value starts or stops taking one (labels are numbered in
  // index order over the values that take one, so then every placeholder may move).
  updateSecondLook();
  std::vector<std::size_t> rows;
  const auto& entities = entities_.entities;
  for (const auto& finding : findings) {
    const auto value = entities_.entityID(finding);
    // A finding that belongs to no value has no row to refresh.
    if (!value) continue;
    const auto row = valueRows_.find(*value);
    // The rows follow the index's order; when they do not (not yet rebuilt), all are rebuilt.
    if (row == valueRows_.end() || valueGroups_.size() != entities.size() || row->second >= entities.size() ||
        entities[row->second].id != *value || valueGroups_[row->second].id != *value) {
      // The full rebuild covers the remaining findings too, so the loop need not go on.
      rebuildDerivedData();
      return;
    }
    rows.push_back(row->second);
  }
  // Several findings of one value give the same row several times. Rows 4, 1, 4 become 1, 4, so
  // each group is rebuilt once.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.empty()) return;

  bool changed = false;
  // Compares what each touched value should have now with what labelsNow_ still says. A value that
  // no longer takes a label but is still listed there calls for new labels, and so does the
  // opposite case.
  const bool relabel = std::any_of(rows.begin(), rows.end(), [&](std::size_t row) {
    return takesLabelNow(entities[row]) != labelsNow_.labels.contains(entities[row].id);
  });
  if (relabel) {
    rebuildLabelsNow();
    // All groups are visited, not just the decided rows, because a new numbering can move the
    // placeholder of a value nobody touched. This has to precede the loop over rows, whose
    // makeValueGroup calls read the new labels.
    for (auto& group : valueGroups_) {
      if (group.handling != kit::Handling::pseudonymise) continue;
      auto placeholder = labelsNow_.label(group.id);
      if (placeholder == group.placeholder) continue;
      group.placeholder = std::move(placeholder);
      changed = true;
    }
  }
  for (const std::size_t row : rows) {
    ValueGroup group = makeValueGroup(entities[row]);
    // Unchanged groups are left in place, and the signal goes out at most once, after the last row
    // is written.
    if (group == valueGroups_[row]) continue;
    valueGroups_[row] = std::move(group);
    changed = true;
  }
  if (changed) emit valueGroupsChanged();
}

// Returns a copy, which stays usable when a later refresh replaces the groups that findValueGroup
// points into.
std::optional<ValueGroup> ReviewModel::valueGroup(const std::string& withID) const {
  if (const ValueGroup* group = findValueGroup(withID)) return *group;
  return std::nullopt;
}

const ValueGroup* ReviewModel::findValueGroup(const std::string& withID) const {
  // The row kept for the id, when it still holds that value; else the groups are searched.
  if (const auto row = valueRows_.find(withID);
      row != valueRows_.end() && row->second < valueGroups_.size() && valueGroups_[row->second].id == withID)
    return &valueGroups_[row->second];
  for (const auto& group : valueGroups_)
    if (group.id == withID) return &group;
  return nullptr;
}

// An id the index does not hold is still passed on, as a value without text and without a rule for
// its category.
kit::Handling ReviewModel::handling(const std::string& ofValue) const {
  const auto* entity = entities_.entity(ofValue);
  const bool hasText = entity && !entity->spellings.empty();
  std::optional<kit::Handling> rule;
  if (entity) rule = rules_.handling(detect::rawValue(entity->category));
  return handling_.handling(ofValue, hasText, rule);
}

// Values without any spelling are left out. The sort is stable, so groups that sortsBefore does
// not tell apart keep their order in valueGroups_.
std::vector<ValueGroup> ReviewModel::pickableValues() const {
  std::vector<ValueGroup> out;
  for (const auto& group : valueGroups_) {
    const auto* entity = entities_.entity(group.id);
    if (entity && !entity->spellings.empty()) out.push_back(group);
  }
  std::stable_sort(out.begin(), out.end(), ValueGroup::sortsBefore);
  return out;
}

// Decides the findings of one value as a single undo step. The group is a copy, since
// refreshAfterDecisions may overwrite the stored one while its occurrences are still needed.
void ReviewModel::decideEveryOccurrence(const std::string& ofValue, Decision decision) {
  if (!isReviewing()) return;
  const auto group = valueGroup(ofValue);
  if (!group) return;
  // A set, so a page with several occurrences enters the undo step and the coverage refresh once.
  std::set<std::int64_t> indices;
  for (const auto& occurrence : group->occurrences) indices.insert(occurrence.page);
  std::vector<ReviewUnit*> pages;
  for (auto index : indices) pages.push_back(units_[static_cast<std::size_t>(index)].get());
  const auto treatment = handling(ofValue);
  const QString name = decision == Decision::rejected       ? tr("Leave Every Occurrence Visible")
                       : treatment == kit::Handling::redact ? tr("Redact Every Occurrence")
                                                            : tr("Pseudonymise Every Occurrence");
  // Recorded while the pages still hold their old decisions; after the loop below there would be
  // nothing earlier to return to.
  recordUndoStep(name, pages);
  std::vector<platform::Uuid> decided;
  for (const auto& occurrence : group->occurrences) {
    auto& page = *units_[static_cast<std::size_t>(occurrence.page)];
    // A locked finding keeps its decision and is not reported as decided.
    if (page.isLocked(occurrence.detectionID)) continue;
    page.setDecision(decision, occurrence.detectionID, DecisionOrigin::value);
    decided.push_back(occurrence.detectionID);
  }
  refreshAfterDecisions(decided);
  refreshMatchCoverage(indices);
  scheduleAutosave();
  const QString outcome = decision != Decision::approved       ? tr("Left visible")
                          : treatment == kit::Handling::redact ? tr("Will be redacted")
                                                               : tr("Will be pseudonymised");
  announce(outcome + ". " + progressText());
}

void ReviewModel::decideEveryOccurrenceOfFinding(const platform::Uuid& finding, Decision decision) {
  const auto value = entities_.entityID(finding);
  if (!value) return;
  decideEveryOccurrence(*value, decision);
  advanceAfterDecision();
  announceForVoiceOver(finding);
}

void ReviewModel::advanceAfterDecision() {
  if (advancesAfterDecision() && toReviewCount() > 0) selectNextToReview(1, std::nullopt, false);
}

// Approving acts on selected text first, and a selected finding is then left alone. Any other
// decision passes over the text selection and goes to the finding.
void ReviewModel::decideSelection(Decision decision) {
  if (decision == Decision::approved && textSelection_) {
    redactSelectedText();
    return;
  }
  if (!selection_) return;
  // Copied because advancing may move the selection, and the announcement is for the finding just
  // decided.
  const auto finding = *selection_;
  decide(finding, decision);
  advanceAfterDecision();
  announceForVoiceOver(finding);
}

void ReviewModel::toggleSelectedDecision() {
  if (!selection_) return;
  const auto finding = *selection_;
  toggleDecision(finding);
  advanceAfterDecision();
  announceForVoiceOver(finding);
}

void ReviewModel::decideFocusedValue(Decision decision) {
  if (!focusedValue_) return;
  const std::string value = *focusedValue_;
  // The following undecided value is worked out from the list as shown before the decision, since
  // deciding can change the groups that the list is made from.
  std::vector<ValueGroup> flat;
  for (const auto& section : shownValueGroups()) flat.insert(flat.end(), section.groups.begin(), section.groups.end());
  std::optional<std::string> next;
  const auto at = std::find_if(flat.begin(), flat.end(), [&](const ValueGroup& g) { return g.id == value; });
  if (at != flat.end()) next = nextUndecidedValue(static_cast<std::size_t>(at - flat.begin()), flat);
  decideEveryOccurrence(value, decision);
  if (advancesAfterDecision() && next) setFocusedValue(next);
}

// Takes the complete new state, not a difference, so undo can call it again with the old one; that
// call in turn registers a step for the state it replaced.
void ReviewModel::commitValueChange(const QString& undoName, std::vector<EntityEdit> edits, kit::HandlingState handling,
                                    std::map<std::string, std::string> names) {
  // Kept before anything is pruned. When a merge removes a value, its handling choice and name go
  // too, and undo brings them back from these copies.
  auto oldEdits = entityEdits_;
  auto oldHandling = handling_;
  auto oldNames = placeholderNames_;
  entityEdits_ = std::move(edits);
  emit entityEditsChanged();
  rebuildEntities();
  // Choices and names of values the new index no longer holds go with them.
  std::set<std::string> ids;
  for (const auto& entity : entities_.entities) ids.insert(entity.id);
  handling.prune(ids);
  // Handling is set before rebuildDerivedData, which reads it for labels and groups.
  setHandling(std::move(handling));
  std::erase_if(names, [&](const auto& entry) { return !ids.contains(entry.first); });
  setPlaceholderNames(std::move(names));
  rebuildDerivedData();
  // A focused value that no longer exists gives way to the value of the selected finding, or to
  // none.
  if (focusedValue_ && !valueGroup(*focusedValue_)) {
    std::optional<std::string> value;
    if (selection_) value = entities_.entityID(*selection_);
    setFocusedValue(std::move(value));
  }
  scheduleAutosave();
  registerUndo(undoName, [undoName, oldEdits, oldHandling, oldNames](ReviewModel& model) {
    model.commitValueChange(undoName, oldEdits, oldHandling, oldNames);
  });
}

void ReviewModel::attach(const platform::Uuid& finding, const std::string& toValue) {
  if (!isReviewing() || !entities_.entity(toValue)) return;
  // Nothing is recorded when the finding already belongs to that value, so no empty undo step
  // arises. A finding without a value compares unequal and goes on.
  if (entities_.entityID(finding) == toValue) return;
  auto edits = entityEdits_;
  edits.push_back(EntityEdit::attach(finding, toValue));
  commitValueChange(tr("Same As"), std::move(edits), handling_, placeholderNames_);
}

void ReviewModel::removeFromValue(const platform::Uuid& finding) {
  if (!isReviewing() || !entities_.isAttached(finding)) return;
  auto edits = entityEdits_;
  // The earlier attach stays in the list; the detach is added after it and takes effect when the
  // edits are replayed.
  edits.push_back(EntityEdit::detach(finding));
  commitValueChange(tr("Remove from Value"), std::move(edits), handling_, placeholderNames_);
}

std::int64_t ReviewModel::toReviewCount() const {
  std::int64_t count = 0;
  for (const auto& unit : units_) count += unit->toReviewCount();  // each page keeps its own count
  return count;
}

QString ReviewModel::progressText() const {
  const auto count = toReviewCount();
  return count == 0 ? tr("Every finding decided") : tr("%1 to review").arg(static_cast<qlonglong>(count));
}

}  // namespace calverin::app
