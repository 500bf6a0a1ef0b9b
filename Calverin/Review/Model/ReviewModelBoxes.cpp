// Boxes a reviewer makes and edits: areas, text boxes, page marks, moves, categories, deletions,
// reason codes and area names.
#include <algorithm>
#include <set>

#include "Review/Model/ReviewModel.h"
#include "Review/Model/ReviewModelVerification.h"

namespace calverin::app {

namespace {

// Each call draws a fresh random ID, so two boxes with the same bounds stay separate. The manual
// detector ID is what changeCategory looks for, so page marks made here can change category too,
// while boxes laid on from a batch carry another detector ID and are passed over.
DetectionResult newBox(const Rect& bounds, PIICategory category = PIICategory::manualRedaction) {
  return DetectionResult(platform::Uuid::random(), category, bounds, 1.0f, std::nullopt,
                         std::string(kit::ReviewDetectorIDs::manual), std::nullopt);
}

// Boxes must be more than 0.002 of the page wide and high. Sides made by arithmetic on the
// page's fractions carry rounding (0.006 made shorter by 0.004 is 0.0020000000000000005), so the
// test allows for it: such a box is at the minimum, not above it.
bool isAboveMinimumSide(double side) {
  constexpr double minimumSide = 0.002;
  constexpr double rounding = 1e-9;
  // With these constants a side must exceed 0.002000001, so 0.0020000000000000005 fails and 0.0021
  // passes.
  return side > minimumSide + rounding;
}

}  // namespace

// The box methods call this after their last change to the pages. Callers that go on to look up a
// box's value in entities_ depend on it having run, since a new box has no entry there before the
// rebuild.
void ReviewModel::refreshAfterBoxChange() {
  rebuildEntities();
  rebuildDerivedData();
  refreshMatchCoverage();
  scheduleAutosave();
}

void ReviewModel::setReasonCodeSet(std::optional<kit::ReasonCodeSet> set) {
  reasonCodeSet_ = std::move(set);
  emit reasonCodeSetChanged();
}

void ReviewModel::markArea(std::int64_t page, const Rect& rect) {
  if (!isReviewing() || page < 0 || page >= static_cast<std::int64_t>(units_.size())) return;
  // A drag up or to the left gives negative sides; standardizing first lets the size test work for
  // any drag direction.
  const Rect box = rect.standardized();
  if (!isAboveMinimumSide(box.width) || !isAboveMinimumSide(box.height)) return;
  auto& unit = *units_[static_cast<std::size_t>(page)];
  // The size and page tests come before this, so a refused box leaves no undo step, and the step
  // is recorded while the page is still unchanged.
  recordUndoStep(tr("Mark Area"), {&unit});
  auto made = newBox(box);
  // Read before the insert, because the box is moved from there.
  const auto id = made.id();
  unit.insert(std::move(made), true, DecisionOrigin::reviewer);
  setSelection(id);
  refreshAfterBoxChange();
}

void ReviewModel::addDefaultBox() {
  markArea(currentIndex_, defaultBox);
  // markArea returns nothing; the new box's ID gets here through the selection it sets.
  if (selection_) selectAndReveal(*selection_);
}

void ReviewModel::setNamingArea(std::optional<platform::Uuid> box) {
  store(namingArea_, std::move(box), &ReviewModel::namingAreaChanged);
}

void ReviewModel::moveBox(const platform::Uuid& box, const Rect& to) {
  if (!isReviewing()) return;
  auto* page = unit(box);
  if (!page) return;
  const auto* found = page->detection(box);
  if (!found) return;
  // A move that would change nothing is not a step.
  const auto part = to.standardized().intersection(Rect{0, 0, 1, 1});
  // The tests look at the part that lies on the page. A box asked for at x 0.9 with width 0.2 is
  // measured as 0.1 wide, and one dragged wholly off the page has no part and is refused.
  if (!part || !isAboveMinimumSide(part->width) || !isAboveMinimumSide(part->height) || *part == found->bounds())
    return;
  recordUndoStep(tr("Move Box"), {page});
  page->setBounds(to, box);
  refreshAfterBoxChange();
}

void ReviewModel::changeCategory(const std::vector<platform::Uuid>& boxes, PIICategory to) {
  if (!isReviewing()) return;
  std::vector<std::pair<platform::Uuid, ReviewUnit*>> kept;
  // A set, so two boxes on one page list that page once in the undo step.
  std::set<std::int64_t> indices;
  for (const auto& id : boxes) {
    auto* page = unit(id);
    const auto* found = page ? page->detection(id) : nullptr;
    // Unknown IDs and findings of other detectors are dropped one by one; the rest of the list
    // still changes.
    if (!found || found->detectorID() != kit::ReviewDetectorIDs::manual) continue;
    kept.emplace_back(id, page);
    indices.insert(page->index());
  }
  if (kept.empty()) return;
  std::vector<ReviewUnit*> pages;
  // Relies on a unit's index() being its position in units_.
  for (auto index : indices) pages.push_back(units_[static_cast<std::size_t>(index)].get());
  recordUndoStep(tr("Change Category"), pages);
  for (auto& [id, page] : kept) page->setCategory(to, id);
  refreshAfterBoxChange();
  std::optional<std::string> value;
  // A new category can put the selected box under another value, so the focus is looked up again
  // after the rebuild. With nothing selected the focus is cleared.
  if (selection_) value = entities_.entityID(*selection_);
  setFocusedValue(value);
}

void ReviewModel::deleteBox(const platform::Uuid& box) {
  if (!isReviewing()) return;
  auto* page = unit(box);
  const auto* found = page ? page->detection(box) : nullptr;
  // Only review boxes can be deleted; for any other finding the call does nothing.
  if (!found || !kit::ReviewDetectorIDs::isReviewBox(found->detectorID())) return;
  recordUndoStep(tr("Delete Box"), {page});
  page->remove(box);
  if (selection_ == box) setSelection(std::nullopt);
  refreshAfterBoxChange();
}

void ReviewModel::applyReasonCode(const std::optional<std::string>& code,
                                  const std::optional<kit::ReasonCodeSet>& from) {
  if (!isReviewing()) return;
  // Codes in use must all come from one set. A code from another set brings that set along only
  // while no default and no page holds a code; otherwise the call ends without a change. Clearing
  // a code, with code empty, skips this test.
  if (code && from && (!reasonCodeSet_ || reasonCodeSet_->id != from->id)) {
    const bool inUse =
        defaultReasonCode_.has_value() ||
        std::any_of(units_.begin(), units_.end(), [](const UnitPtr& u) { return !u->reasonCodes().empty(); });
    if (inUse) return;
    setReasonCodeSet(from);
  }
  // With a box selected the code goes to that box as an undo step. Without one, or if no page
  // holds the selected ID, it becomes the default, and no undo step is recorded.
  if (selection_) {
    if (auto* page = unit(*selection_)) {
      recordUndoStep(tr("Reason Code"), {page});
      page->setReasonCode(code, *selection_);
      scheduleAutosave();
      return;
    }
  }
  store(defaultReasonCode_, code, &ReviewModel::defaultReasonCodeChanged);
  scheduleAutosave();
}

void ReviewModel::nameArea(const platform::Uuid& box, const QString& name) {
  if (!isReviewing()) return;
  const QString trimmed = name.trimmed();
  const auto it = areaNames_.find(box);
  const QString old = it == areaNames_.end() ? QString() : it->second;
  // An unnamed area counts as having an empty name, so clearing it again registers no undo.
  if (trimmed == old) return;
  auto names = areaNames_;
  if (trimmed.isEmpty())
    names.erase(box);
  else
    names[box] = trimmed;
  store(areaNames_, std::move(names), &ReviewModel::areaNamesChanged);
  // Undo runs this same method with the former name, which in turn registers the way back. After
  // "Hall" becomes "Lobby", undo calls it with "Hall"; for a first name it passes an empty string,
  // which erases the entry.
  registerUndo(tr("Name Area"), [box, old](ReviewModel& model) { model.nameArea(box, old); });
}

void ReviewModel::markPages(const std::vector<std::int64_t>& indices) {
  if (!isReviewing()) return;
  std::vector<ReviewUnit*> pages;
  for (auto index : indices) {
    if (index < 0 || index >= static_cast<std::int64_t>(units_.size())) continue;
    auto* page = units_[static_cast<std::size_t>(index)].get();
    // Repeated pages and those already covered by a whole-page box are left out. In a document of
    // five pages, {2, 2, 9} marks index 2 once.
    if (!page->hasWholePageBox() && std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
  }
  if (pages.empty()) return;
  recordUndoStep(tr("Mark Pages"), pages);
  // The pageRange origin is the only thing that later tells these boxes from drawn ones.
  for (auto* page : pages) page->insert(newBox(pageMark), true, DecisionOrigin::pageRange);
  refreshAfterBoxChange();
}

// Goes by origin, not by size: a box drawn by hand over the whole page has the reviewer origin and
// does not count.
bool ReviewModel::isMarkedPage(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(units_.size())) return false;
  const auto& origins = units_[static_cast<std::size_t>(index)]->origins();
  return std::any_of(origins.begin(), origins.end(),
                     [](const auto& entry) { return entry.second == DecisionOrigin::pageRange; });
}

void ReviewModel::removePageMarks(const std::vector<std::int64_t>& indices) {
  if (!isReviewing()) return;
  std::vector<ReviewUnit*> pages;
  for (auto index : indices) {
    // Also drops indices out of range, so the lookup below needs no test of its own.
    if (!isMarkedPage(index)) continue;
    auto* page = units_[static_cast<std::size_t>(index)].get();
    if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
  }
  if (pages.empty()) return;
  recordUndoStep(tr("Remove Page Redaction"), pages);
  for (auto* page : pages) {
    // IDs are gathered first so that nothing is removed while the origins are being walked.
    std::vector<platform::Uuid> marks;
    for (const auto& [id, origin] : page->origins())
      if (origin == DecisionOrigin::pageRange) marks.push_back(id);
    for (const auto& id : marks) page->remove(id);
  }
  refreshAfterBoxChange();
}

// Boxes the selected text as one undo step, clears the text selection and returns the new IDs in
// the order manualBoxes gave them. The index is already rebuilt on return, so callers can look up
// the values at once. An empty result means nothing was boxed.
std::vector<platform::Uuid> ReviewModel::boxTextSelection(PIICategory category, const QString& undoName) {
  if (!isReviewing() || !textSelection_) return {};
  const TextSelection selection = *textSelection_;
  if (selection.page < 0 || selection.page >= static_cast<std::int64_t>(units_.size())) return {};
  auto& page = *units_[static_cast<std::size_t>(selection.page)];
  recordUndoStep(undoName, {&page});
  std::vector<platform::Uuid> ids;
  for (auto& box : manualBoxes(selection.lines, selection.lineTexts, category)) {
    ids.push_back(box.id());
    page.insert(std::move(box), true, DecisionOrigin::reviewer);
  }
  setTextSelection(std::nullopt);
  refreshAfterBoxChange();
  return ids;
}

namespace {

// The distinct values of the given boxes, in box order; boxes in no value are skipped.
std::vector<std::string> valuesOf(const kit::EntityIndex& index, const std::vector<platform::Uuid>& boxes) {
  std::vector<std::string> out;
  for (const auto& id : boxes)
    if (auto value = index.entityID(id); value && std::find(out.begin(), out.end(), *value) == out.end())
      out.push_back(*value);
  return out;
}

}  // namespace

void ReviewModel::redactSelectedText() {
  const auto ids = boxTextSelection(PIICategory::manualRedaction, tr("Redact"));
  // Handling belongs to the value, not the box: two lines that share a value lead to one call.
  for (const auto& value : valuesOf(entities_, ids)) setHandling(kit::Handling::redact, value);
}

void ReviewModel::pseudonymiseSelectedText(PIICategory as) {
  const auto ids = boxTextSelection(as, tr("Pseudonymise"));
  if (ids.empty()) return;
  // Taken before any attach, so the first line decides the value. With three lines, the second and
  // third are attached to it and the handling is set once.
  const auto value = entities_.entityID(ids.front());
  if (!value) return;
  // Every further line joins the first line's value, so the selection is one value.
  for (std::size_t i = 1; i < ids.size(); ++i) attach(ids[i], *value);
  setHandling(kit::Handling::pseudonymise, *value);
}

void ReviewModel::redactAllMatchesOfSelection() {
  const auto ids = boxSelectionMatches(PIICategory::manualRedaction, tr("Redact All Matches"));
  for (const auto& value : valuesOf(entities_, ids)) setHandling(kit::Handling::redact, value);
}

// Boxes the selection in the category of an existing value, then attaches each box to it. sameAs
// is read again after the rebuild, so it must not refer to a string held inside the index.
void ReviewModel::redactSelection(const std::string& sameAs) {
  const auto* entity = entities_.entity(sameAs);
  if (!entity || entity->spellings.empty()) return;
  const auto category = entity->category;  // the index is rebuilt by the boxes
  auto ids = boxTextSelection(category, tr("Same As"));
  std::sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) { return a.toString() < b.toString(); });
  for (const auto& id : ids) attach(id, sameAs);
}

std::vector<platform::Uuid> ReviewModel::decideRefusedPlaces() {
  if (!isReviewing()) return {};
  std::vector<std::pair<ReviewUnit*, DetectionResult>> made;
  for (const auto& where : verification::placesNoFindingCovers(*this)) {
    ReviewUnit* page = units_[static_cast<std::size_t>(where.page)].get();
    const Rect r = where.bounds->standardized();
    // The words the review reads there are the value's text, so leaving it visible tells the
    // check which value was meant.
    std::string text;
    for (const auto& word : page->markable()) {
      // A word counts as soon as it overlaps the place by some area; one that merely touches its
      // edge does not. Overlapping words "north" and "gate" give "north gate".
      const auto cut = word.bounds.standardized().intersection(r);
      if (!cut || cut->width * cut->height <= 0 || word.text.empty()) continue;
      text += (text.empty() ? "" : " ") + word.text;
    }
    // The box reaches 0.002 beyond the place on the left and right: x 0.300 with width 0.100
    // becomes x 0.298 with width 0.104. Height is unchanged.
    made.emplace_back(page,
                      DetectionResult(platform::Uuid::random(), where.category.value_or(PIICategory::manualRedaction),
                                      Rect{r.x - 0.002, r.y, r.width + 0.004, r.height}, 1.0f,
                                      text.empty() ? std::nullopt : std::optional<std::string>(text),
                                      std::string(kit::ReviewDetectorIDs::manual), std::nullopt));
  }
  if (made.empty()) return {};
  std::vector<ReviewUnit*> pages;
  for (const auto& m : made)
    if (std::find(pages.begin(), pages.end(), m.first) == pages.end()) pages.push_back(m.first);
  recordUndoStep(tr("Decide Places Found in Output"), pages);
  std::vector<platform::Uuid> ids;
  for (auto& [page, finding] : made) {
    ids.push_back(finding.id());
    // Passes false where the methods that mark boxes for redaction pass true.
    page->insert(std::move(finding), false, DecisionOrigin::reviewer);
  }
  setTextSelection(std::nullopt);
  refreshAfterBoxChange();
  // Done after the refresh; ids cannot be empty here because made was not.
  selectAndReveal(ids.front());
  return ids;
}

void ReviewModel::redactAllMatches(const std::string& sameAs) {
  const auto* entity = entities_.entity(sameAs);
  if (!entity || entity->spellings.empty()) return;
  // Copied out, since entity points into the index and must not be used once boxes have been
  // added.
  const auto category = entity->category;
  auto ids = boxSelectionMatches(category, tr("Same As"));
  std::sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) { return a.toString() < b.toString(); });
  for (const auto& id : ids) attach(id, sameAs);
}

}  // namespace calverin::app
