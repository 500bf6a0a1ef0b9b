// The reviewer's own value edits (merge, split, placeholder names, dismissed suggestions) and the
// reads of the value list: sections, order, labels, occurrences, drawn areas, context.
#include <algorithm>
#include <cmath>
#include <set>

#include <calverin/detect/Models/CategoryGroup.h>
#include <calverin/kit/Evidence/EvidenceText.h>
#include <calverin/kit/Profiles/PlaceholderName.h>

#include "Review/Model/ReviewModel.h"

namespace calverin::app {

namespace {

// Edits the list of values and answers questions about it. Merge, split and the placeholder name
// edits change a copy of the current edits or names and pass it with the handling to
// commitValueChange, so they alter no stored field themselves; dismissSuggestion stores its result
// directly. The reads work from valueGroups_, the current labels and the pages' detections.
// showOccurrence and focusedValueDidChange share selection_ and occurrenceCursor_, which remembers
// the last place shown for a value.
bool isReviewBoxDetection(const DetectionResult& d) { return kit::ReviewDetectorIDs::isReviewBox(d.detectorID()); }

// With 5 occurrences, 2 redacted and 1 left, 2 are still open.
std::int64_t undecidedCount(const ValueGroup& group) {
  return static_cast<std::int64_t>(group.occurrences.size()) - group.redacted - group.left;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

}  // namespace

void ReviewModel::merge(const std::string& value, const std::string& into) {
  if (!isReviewing() || value == into) return;
  auto edits = entityEdits_;
  // Edits are appended, so the list keeps the order in which they were made.
  edits.push_back(EntityEdit::merge(value, into));
  commitValueChange(tr("Merge"), std::move(edits), handling_, placeholderNames_);
}

void ReviewModel::split(const std::string& value) {
  if (!isReviewing()) return;
  auto edits = entityEdits_;
  edits.push_back(EntityEdit::split(value));
  commitValueChange(tr("Split by Spelling"), std::move(edits), handling_, placeholderNames_);
}

void ReviewModel::useAutomaticName(const std::string& forValue) {
  // A value without a chosen name already uses the automatic one, so no change is committed.
  if (!isReviewing() || !placeholderNames_.contains(forValue)) return;
  auto names = placeholderNames_;
  names.erase(forValue);
  commitValueChange(tr("Use the Automatic Name"), entityEdits_, handling_, std::move(names));
}

void ReviewModel::renamePlaceholder(const std::string& ofValue, const std::string& to) {
  if (!isReviewing() || !entities_.entity(ofValue)) return;
  // Names in use come from two sources: the labels that other pseudonymised values carry now, and
  // names chosen for other values whatever their handling. The second keeps a chosen name reserved
  // while its value is not pseudonymised. The value's own name is left out, so keeping it is no
  // clash.
  std::set<std::string> taken;
  for (const auto& group : valueGroups_) {
    if (group.id == ofValue || handling(group.id) != kit::Handling::pseudonymise) continue;
    if (auto label = labelsNow_.label(group.id)) taken.insert(*label);
  }
  for (const auto& group : valueGroups_) {
    if (group.id == ofValue) continue;
    if (auto it = placeholderNames_.find(group.id); it != placeholderNames_.end()) taken.insert(it->second);
  }
  // A throw leaves here before anything is copied or committed, so the old name stands.
  const std::string name = kit::PlaceholderName::normalised(to, taken);  // throws its problem
  // Compared after normalising, so an entry that normalises to the present name commits nothing.
  if (auto it = placeholderNames_.find(ofValue); it != placeholderNames_.end() && it->second == name) return;
  auto names = placeholderNames_;
  names[ofValue] = name;
  commitValueChange(tr("Rename Placeholder"), entityEdits_, handling_, std::move(names));
}

// Works in any phase. The id is remembered in the dismissed set, and the suggestion also leaves
// the shown list at once, without waiting for a rebuild.
void ReviewModel::dismissSuggestion(const kit::NameLinking::Suggestion& suggestion) {
  auto dismissed = dismissedSuggestions_;
  dismissed.insert(suggestion.id);
  store(dismissedSuggestions_, std::move(dismissed), &ReviewModel::dismissedSuggestionsChanged);
  auto shown = valueSuggestions_;
  std::erase_if(shown, [&](const auto& s) { return s.id == suggestion.id; });
  store(valueSuggestions_, std::move(shown), &ReviewModel::valueSuggestionsChanged);
}

QString ReviewModel::categoryName(PIICategory category) {
  return QString::fromStdString(kit::sentenceCaseName(category));
}

std::vector<ReviewModel::ValueSection> ReviewModel::shownValueGroups() const {
  const std::string filter = kit::ReviewRules::normalised(valuesFilterText_.toStdString());
  std::map<PIICategory, std::vector<ValueGroup>> byCategory;
  for (const auto& group : valueGroups_) {
    // The text may match the value's label or its category name, both normalised like the filter.
    // An empty filter lets every group through to the next test.
    if (!filter.empty() && kit::ReviewRules::normalised(group.label).find(filter) == std::string::npos &&
        kit::ReviewRules::normalised(categoryName(group.category).toStdString()).find(filter) == std::string::npos)
      continue;
    bool shown = true;
    // The choices overlap: a value with 3 occurrences, 1 redacted and 1 left, appears under
    // toReview, redacted and left.
    switch (valuesFilter_) {
      case ValuesFilter::all:
        break;
      case ValuesFilter::toReview:
        shown = undecidedCount(group) > 0;
        break;
      case ValuesFilter::lowConfidence:
        shown = group.lowConfidence > 0;
        break;
      case ValuesFilter::redacted:
        shown = group.redacted > 0;
        break;
      case ValuesFilter::left:
        shown = group.left > 0;
        break;
    }
    // A category gets its entry only here, so one with no shown group yields no empty section.
    if (shown) byCategory[group.category].push_back(group);
  }
  std::vector<ValueSection> sections;
  for (auto& [category, groups] : byCategory) {
    std::stable_sort(groups.begin(), groups.end(), ValueGroup::sortsBefore);
    sections.push_back({category, std::move(groups)});
  }
  // Sections follow the list rank, and equal ranks are ordered by the displayed category name.
  std::stable_sort(sections.begin(), sections.end(), [](const ValueSection& a, const ValueSection& b) {
    const int ra = detect::listRank(a.category), rb = detect::listRank(b.category);
    if (ra != rb) return ra < rb;
    return categoryName(a.category).toStdString() < categoryName(b.category).toStdString();
  });
  return sections;
}

// Searches forward from the given position, wraps round and stops short of the start: with 4
// groups and after = 2 it looks at 3, 0 and 1. An empty list returns at the range check, before
// any modulo by zero.
std::optional<std::string> ReviewModel::nextUndecidedValue(std::size_t after, const std::vector<ValueGroup>& in) {
  const std::size_t n = in.size();
  if (after >= n) return std::nullopt;
  for (std::size_t k = 1; k < n; ++k) {
    const auto& group = in[(after + k) % n];
    if (undecidedCount(group) >= 1) return group.id;
  }
  return std::nullopt;
}

std::string ReviewModel::displayLabel(const ValueGroup& group) const {
  if (handling(group.id) == kit::Handling::pseudonymise)
    if (auto label = labelsNow_.label(group.id)) return *label + " " + group.label;
  return group.label;
}

// A manual redaction may be merged into a value of any category, other values only within their
// own. The offer is one-way: a name is not offered a manual redaction as its target.
std::vector<ValueGroup> ReviewModel::mergeTargets(const ValueGroup& group) const {
  std::vector<ValueGroup> out;
  for (const auto& other : valueGroups_)
    if (other.id != group.id && (group.category == PIICategory::manualRedaction || other.category == group.category))
      out.push_back(other);
  return out;
}

void ReviewModel::focusedValueDidChange(const std::optional<std::string>& old) {
  if (!focusedValue_ || focusedValue_ == old) return;
  const auto group = valueGroup(*focusedValue_);
  if (!group || group->occurrences.empty()) return;
  const auto& occurrences = group->occurrences;
  // If the selection already lies in this value, it stays, and so does the page; otherwise
  // focusing the value would pull the reader away from the place just picked.
  if (selection_ &&
      std::any_of(occurrences.begin(), occurrences.end(), [&](const auto& o) { return o.detectionID == *selection_; }))
    return;
  const auto n = static_cast<std::int64_t>(occurrences.size());
  const auto cursor = occurrenceCursor_.find(*focusedValue_);
  // The remembered place may lie past the end once the value has fewer occurrences: 6 with 4 left
  // becomes 2.
  const auto position = cursor == occurrenceCursor_.end() ? 0 : ((cursor->second % n) + n) % n;
  const auto& occurrence = occurrences[static_cast<std::size_t>(position)];
  setSelection(occurrence.detectionID);
  if (const auto d = detection(occurrence.detectionID)) {
    const Rect b = d->bounds().standardized();
    goToPage(occurrence.page, Point{b.x + b.width / 2, b.y + b.height / 2}, true);
  }
}

// Steps from the selected occurrence if it belongs to the value, otherwise from the remembered
// place. With neither, it shows the first occurrence and ignores the step.
void ReviewModel::showOccurrence(const std::string& ofValue, std::int64_t step) {
  const auto group = valueGroup(ofValue);
  if (!group || group->occurrences.empty()) return;
  const auto& occurrences = group->occurrences;
  const auto n = static_cast<std::int64_t>(occurrences.size());
  std::int64_t position = 0;
  const auto selected = selection_ ? std::find_if(occurrences.begin(), occurrences.end(),
                                                  [&](const auto& o) { return o.detectionID == *selection_; })
                                   : occurrences.end();
  // Adding n after the first modulo is needed because % keeps the sign in C++: from 0 with step -1
  // and n = 4, -1 becomes 3, the last occurrence.
  if (selected != occurrences.end())
    position = ((static_cast<std::int64_t>(selected - occurrences.begin()) + step) % n + n) % n;
  else if (auto cursor = occurrenceCursor_.find(ofValue); cursor != occurrenceCursor_.end())
    position = ((cursor->second + step) % n + n) % n;
  occurrenceCursor_[ofValue] = position;
  selectAndReveal(occurrences[static_cast<std::size_t>(position)].detectionID);
}

std::vector<std::pair<std::int64_t, platform::Uuid>> ReviewModel::drawnAreas() const {
  std::vector<std::pair<std::int64_t, platform::Uuid>> out;
  for (const auto& page : units_)
    for (const auto& d : page->detections())
      if (!d.matchedText() && isReviewBoxDetection(d)) out.emplace_back(page->index(), d.id());
  return out;
}

ReviewModel::FindingContext ReviewModel::context(const platform::Uuid& ofFinding) const {
  auto* page = unit(ofFinding);
  const auto* finding = page ? page->detection(ofFinding) : nullptr;
  if (!finding) return {};
  std::vector<kit::PhraseSearch::Word> words;
  for (const auto& region : page->words()) words.push_back({region.text, region.bounds});
  const Rect bounds = finding->bounds().standardized();
  if (auto around = kit::PhraseSearch::words(bounds, words, 6)) return {around->before, around->covered, around->after};
  // A box over no word (a signature, a stamp): the words of its line.
  const double mid = bounds.y + bounds.height / 2;
  std::vector<const kit::PhraseSearch::Word*> line;
  for (const auto& word : words) {
    const Rect w = word.bounds.standardized();
    // A word is on the line when its centre is within half the taller height of the box's centre,
    // so a tall box can gather words from several text lines.
    if (std::abs((w.y + w.height / 2) - mid) <= std::max(w.height, bounds.height) / 2) line.push_back(&word);
  }
  std::stable_sort(line.begin(), line.end(), [](const auto* a, const auto* b) {
    return a->bounds.standardized().x < b->bounds.standardized().x;
  });
  std::vector<std::string> texts;
  for (const auto* word : line) texts.push_back(word->text);
  // The whole line is returned as the text before the finding; the covered and following parts
  // stay empty.
  return {joined(texts), {}, {}};
}

}  // namespace calverin::app
