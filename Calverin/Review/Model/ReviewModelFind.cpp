// Find: phrases, built-in patterns and a person's own patterns over every page's recognised and
// text-layer words, each hit listed once with its context, ticked, and boxed on request.
#include <algorithm>
#include <array>
#include <set>
#include <variant>

#include "Review/Model/ReviewModel.h"
#include "Review/Model/ReviewModelFolding.h"
#include "Review/Model/Workbench/FindCoverage.h"
#include "Review/Model/Workbench/FindTabText.h"

#include <calverin/kit/Intake/PhraseSearchRun.h>
#include <calverin/platform/Crypto.h>

namespace calverin::app {

namespace {

namespace PS = kit::PhraseSearch;

// Runs the review's find: folds each page's recognised and text-layer words, searches them with a
// phrase or an expression, and turns the hits into redactions on request. Setters for term, mode,
// custom pattern and whole words lead to runFind, which rebuilds matches_ from scratch with new
// ids. Showing, stepping, ticking and redacting then work on that list by position or id, and a
// match's unitIndex doubles as its page's position in units_. Coverage is a stored snapshot, so
// code that changes redactions must refresh it afterwards. The selection methods search the same
// folded words but leave matches_ unfilled.
bool intersects(const Rect& a, const Rect& b) {
  const auto overlap = a.standardized().intersection(b.standardized());
  // Boxes that share just an edge have an overlap of zero width or height and do not count, so
  // neighbouring words stay separate hits.
  return overlap && overlap->width > 0 && overlap->height > 0;
}

bool intersectsAny(const std::vector<Rect>& boxes, const std::vector<Rect>& others) {
  for (const auto& box : boxes)
    for (const auto& other : others)
      if (intersects(box, other)) return true;
  return false;
}

// Widens by the margin on both sides: x 0.300 and width 0.200 grown by 0.002 give x 0.298 and
// width 0.204.
Rect grown(const Rect& r, double by) {
  const Rect s = r.standardized();
  return {s.x - by, s.y - by, s.width + 2 * by, s.height + 2 * by};
}

// Phrases and custom patterns carry no category of their own, so their boxes are filed as manual
// redactions; built-in patterns map to the matching category.
PIICategory categoryFor(const FindMode& mode) {
  if (mode.kind != FindMode::Kind::pattern) return PIICategory::manualRedaction;
  switch (mode.pattern) {
    case PS::Pattern::numbers:
      return PIICategory::longNumericID;
    case PS::Pattern::dates:
      return PIICategory::dateTimestamp;
    case PS::Pattern::emailAddresses:
      return PIICategory::emailAddress;
  }
  return PIICategory::manualRedaction;
}

}  // namespace

void ReviewModel::setIsSearchPresented(bool on) {
  store(isSearchPresented_, on, &ReviewModel::isSearchPresentedChanged);
}

void ReviewModel::setMatches(std::vector<Match> matches) {
  store(matches_, std::move(matches), &ReviewModel::matchesChanged);
}

void ReviewModel::setMatchCursor(std::int64_t cursor) { store(matchCursor_, cursor, &ReviewModel::matchCursorChanged); }

void ReviewModel::setPatternProblem(std::optional<QString> problem) {
  store(patternProblem_, std::move(problem), &ReviewModel::patternProblemChanged);
}

void ReviewModel::setSearchTerm(const QString& term) {
  const QString old = searchTerm_;
  store(searchTerm_, term, &ReviewModel::searchTermChanged);
  if (old == searchTerm_) return;
  // Typing a term leaves pattern or custom mode. If the mode does change, setFindMode searches at
  // once and the delayed search below still follows. An empty term keeps the mode, so clearing the
  // field does not switch a pattern search off.
  if (!searchTerm_.isEmpty()) setFindMode(FindMode::text());
  searchDebounce_.cancel();
  if (searchTerm_.isEmpty()) {
    runFind();
    return;
  }
  QPointer<ReviewModel> self(this);
  // The delayed call holds a guarded pointer because the model may be destroyed before the delay
  // has passed.
  searchDebounce_.replace(searchDelay, [self] {
    if (self) self->runFind();
  });
}

void ReviewModel::setFindMode(FindMode mode) {
  if (store(findMode_, mode, &ReviewModel::findModeChanged)) runFind();
}

void ReviewModel::setCustomPattern(const QString& pattern) {
  // The pattern is stored in every mode but searched only in custom mode; otherwise it waits until
  // setFindMode switches over and runs the search.
  if (!store(customPattern_, pattern, &ReviewModel::customPatternChanged) || findMode_.kind != FindMode::Kind::custom)
    return;
  // Every change searches at once; each run has its own time limit, and a half-typed expression
  // that does not compile only says so.
  searchDebounce_.cancel();
  runFind();
}

void ReviewModel::setFindWholeWords(bool on) {
  if (store(findWholeWords_, on, &ReviewModel::findWholeWordsChanged)) runFind();
}

// Returns two entries in a fixed order, even when one reading is empty. The order decides which
// reading wins: callers keep the first hit at a place, so a recognised word is preferred to the
// same word in the text layer.
std::vector<PS::Folded> foldedPageWords(const std::vector<detect::OCRTextRegion>& recognised,
                                        const std::vector<kit::TextLayerWord>& layer) {
  std::vector<PS::Word> read;
  for (const auto& region : recognised)
    if (!region.text.empty()) read.push_back({region.text, region.bounds});
  std::vector<PS::Word> laid;
  laid.reserve(layer.size());
  for (const auto& word : layer) laid.push_back({word.text, word.bounds});
  std::vector<PS::Folded> out;  // moved in: a braced list would copy every folded page
  out.reserve(2);
  out.push_back(PS::fold(read));
  out.push_back(PS::fold(laid));
  return out;
}

// Folds a page on its first search and keeps the result under the page's index. A finished load
// replaces the whole cache with pages folded in the background; a page missing there is folded
// here. Callers loop over the returned reference, so the cache must not be replaced during a
// search.
const std::vector<PS::Folded>& ReviewModel::foldedWords(const ReviewUnit& unit) {
  auto it = foldedPages_.find(unit.index());
  if (it != foldedPages_.end()) return it->second;
  return foldedPages_[unit.index()] = foldedPageWords(unit.words(), unit.textLayer());
}

// ---- Containment: a match is covered only when redactions of its page hold every box.
namespace {
// Only approved detections count as redactions. The list is built anew on each call, so a caller
// that inserts boxes in a loop sees its earlier ones.
std::vector<Rect> redactedAreas(const ReviewUnit& unit) {
  std::vector<Rect> out;
  for (const auto& d : unit.approvedDetections()) out.push_back(d.bounds());
  return out;
}
}  // namespace

bool ReviewModel::isCovered(const std::vector<Rect>& boxes, const ReviewUnit& unit) {
  return FindCoverage::containsAll(redactedAreas(unit), boxes);
}
// ---- End of containment

// ---- Match ids: one draw from the random source for a whole search, not one per match.
namespace {
std::vector<platform::Uuid> randomIds(std::size_t count) {
  std::vector<std::array<std::uint8_t, 16>> bytes(count);
  // One call can fill every id because the arrays lie back to back, 16 bytes each. The count is
  // tested first since front() on an empty vector is undefined.
  if (count > 0) platform::crypto::fillRandom(bytes.front().data(), count * 16);
  std::vector<platform::Uuid> out;
  out.reserve(count);
  for (auto& b : bytes) {
    // Keeps the low four bits and sets the high four to 4, so 0xA7 becomes 0x47; the next line
    // likewise turns 0xFF into 0xBF.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    out.emplace_back(b);
  }
  return out;
}
}  // namespace
// ---- End of match ids

void ReviewModel::runFind() {
  // The previous run's stop note and problem go first, so the early returns below cannot leave a
  // stale message.
  FindTabText::noteStopped(*this, std::nullopt);
  setPatternProblem(std::nullopt);
  PS::Expression expression;
  std::string phrase;
  switch (findMode_.kind) {
    case FindMode::Kind::text:
      phrase = searchTerm_.toStdString();
      break;
    case FindMode::Kind::pattern:
      expression = PS::expression(findMode_.pattern);
      break;
    case FindMode::Kind::custom: {
      if (customPattern_.isEmpty()) return setMatches({});
      auto compiled = PS::expression(customPattern_.toStdString());
      if (auto* problem = std::get_if<PS::PatternProblem>(&compiled)) {
        setPatternProblem(QString::fromStdString(problem->description));
        return setMatches({});
      }
      expression = std::get<PS::Expression>(compiled);
      break;
    }
  }
  std::vector<Match> found;
  // Prepared once for all pages. An expression that is set takes over the search, and the needle
  // then stays empty.
  const PS::Needle needle = expression ? PS::Needle() : PS::needle(phrase);
  // ---- An expression stopped by its time or stack limit ends the search and says where, so the
  // pages after it never read as searched and clean. The matches before it stay listed.
  std::optional<std::int64_t> stoppedAt;
  for (const auto& unit : units_) {
    if (stoppedAt) break;
    // Shared by both readings of the page: a name found by recognition and again in the text layer
    // at the same place is listed once. Hits that overlap within one reading are reduced to the
    // first as well.
    std::vector<Rect> accepted;
    std::optional<std::vector<Rect>> redacted;  // the page's redactions, taken once when it has a hit
    for (const auto& text : foldedWords(*unit)) {
      if (stoppedAt) break;
      std::vector<PS::Match> raw;
      if (expression) {
        auto run = PS::run(expression, text.words);
        // The hits this run did return are still listed below; the checks at the top of both loops
        // then skip the page's other reading and all later pages.
        if (run.ranOut) stoppedAt = unit->index();
        raw = std::move(run.matches);
      } else {
        raw = PS::find(needle, text, findWholeWords_);
      }
      // ---- End of the stopped expression
      for (const auto& hit : raw) {
        if (intersectsAny(hit.boxes, accepted)) continue;
        accepted.insert(accepted.end(), hit.boxes.begin(), hit.boxes.end());
        auto context = PS::snippet(hit, text.words, 4);
        if (!redacted) redacted = redactedAreas(*unit);
        const bool covered = FindCoverage::containsAll(*redacted, hit.boxes);
        // The id is a placeholder, filled in after the loop once the number of matches is known.
        found.push_back(Match{platform::Uuid(), unit->index(), hit.boxes, std::move(context.before),
                              std::move(context.covered), std::move(context.after), covered, true});
      }
    }
  }
  const auto ids = randomIds(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) found[i].id = ids[i];
  if (stoppedAt) {
    FindTabText::noteStopped(*this, stoppedAt);
    setPatternProblem(FindTabText::stoppedProblem(*stoppedAt));
  }
  setMatches(std::move(found));
  // Reads matches_, so it must follow setMatches. A cursor of 7 with three matches left becomes 2,
  // and with none it becomes 0; the cast before subtracting keeps an empty list from wrapping
  // round.
  const auto last = std::max<std::int64_t>(0, static_cast<std::int64_t>(matches_.size()) - 1);
  if (matchCursor_ > last) setMatchCursor(last);
}

// Updates only the covered flags; ids, ticks and order stay, which a new search would not
// preserve.
void ReviewModel::refreshMatchCoverage() {
  if (matches_.empty()) return;
  auto updated = matches_;
  for (auto& match : updated)
    if (match.unitIndex >= 0 && match.unitIndex < static_cast<std::int64_t>(units_.size()))
      match.covered = isCovered(match.boxes, *units_[static_cast<std::size_t>(match.unitIndex)]);
  setMatches(std::move(updated));
}

void ReviewModel::refreshMatchCoverage(const std::set<std::int64_t>& pages) {
  // In place: copying every match (and its boxes) after each decision cost more than the decision.
  bool changed = false;
  for (auto& match : matches_) {
    if (!pages.contains(match.unitIndex) || match.unitIndex < 0 ||
        match.unitIndex >= static_cast<std::int64_t>(units_.size()))
      continue;
    const bool covered = isCovered(match.boxes, *units_[static_cast<std::size_t>(match.unitIndex)]);
    // Unchanged matches are passed over, so the signal goes out once at most, and not at all when
    // no flag moved.
    if (covered == match.covered) continue;
    match.covered = covered;
    changed = true;
  }
  if (changed) emit matchesChanged();
}

void ReviewModel::setMatch(const platform::Uuid& id, bool included) {
  auto updated = matches_;
  auto it = std::find_if(updated.begin(), updated.end(), [&](const Match& m) { return m.id == id; });
  // Ids are drawn afresh by each search, so an id from an earlier list finds nothing and is
  // ignored.
  if (it == updated.end()) return;
  it->included = included;
  setMatches(std::move(updated));
}

void ReviewModel::showMatch(std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(matches_.size())) return;
  setMatchCursor(index);
  // Held by value because the page index is read again after the selection has changed, whatever
  // has become of matches_ by then.
  const Match match = matches_[static_cast<std::size_t>(index)];
  if (match.unitIndex < 0 || match.unitIndex >= static_cast<std::int64_t>(units_.size())) return;
  const auto& unit = *units_[static_cast<std::size_t>(match.unitIndex)];
  const Rect bounds = match.bounds();
  // The first detection that overlaps the match is selected, approved or not. Without one the
  // empty value clears the earlier selection.
  std::optional<platform::Uuid> hit;
  for (const auto& d : unit.detections())
    if (intersects(d.bounds(), bounds)) {
      hit = d.id();
      break;
    }
  setSelection(hit);
  goToPage(match.unitIndex, Point{bounds.midX(), bounds.midY()}, true);
}

void ReviewModel::stepMatch(std::int64_t by) {
  const auto count = static_cast<std::int64_t>(matches_.size());
  if (count == 0) return;
  // The remainder of a negative number is negative in C++, hence the added count: from cursor 0 of
  // 5, a step of -1 gives -1, then 4, the last match.
  showMatch(((matchCursor_ + by) % count + count) % count);
}

// Uses the same test as redactTickedMatches, so the number shown agrees with what that method
// takes up.
std::int64_t ReviewModel::matchesToRedactCount() const {
  return std::count_if(matches_.begin(), matches_.end(), [](const Match& m) { return m.included && !m.covered; });
}

void ReviewModel::redactTickedMatches() {
  if (!isReviewing()) return;
  std::vector<Match> ticked;
  for (const auto& m : matches_)
    if (m.included && !m.covered) ticked.push_back(m);
  if (ticked.empty()) return;
  std::vector<ReviewUnit*> pages;
  for (const auto& unit : units_) pages.push_back(unit.get());
  // Recorded before the first insert, so that the step holds the pages as they were.
  recordUndoStep(tr("Redact Ticked Matches"), pages);
  const PIICategory category = categoryFor(findMode_);
  for (const auto& match : ticked) {
    if (match.unitIndex < 0 || match.unitIndex >= static_cast<std::int64_t>(units_.size())) continue;
    auto& unit = *units_[static_cast<std::size_t>(match.unitIndex)];
    for (const auto& box : match.boxes) {
      // Tested per box against the redactions as they stand now, including those just inserted. A
      // match over two lines with one line already hidden gets a single new box.
      if (FindCoverage::contains(redactedAreas(unit), box)) continue;  // containment, see above
      unit.insert(DetectionResult(platform::Uuid::random(), category, grown(box, 0.002), 1.0f, match.text,
                                  std::string(kit::ReviewDetectorIDs::manual), std::nullopt),
                  true, DecisionOrigin::find);
    }
  }
  rebuildEntities();
  rebuildDerivedData();
  refreshMatchCoverage();
  scheduleAutosave();
}

// Finds the other places where the selected text occurs, as whole words whatever the find setting
// says. Text of size below 2 yields nothing.
std::vector<SelectionMatch> ReviewModel::selectionMatches() {
  if (!textSelection_ || textSelection_->text.size() < 2) return {};
  const TextSelection selection = *textSelection_;
  std::vector<SelectionMatch> out;
  for (const auto& unit : units_) {
    std::vector<Rect> accepted;
    for (const auto& text : foldedWords(*unit)) {
      for (const auto& hit : PS::find(selection.text, text, true)) {
        if (intersectsAny(hit.boxes, accepted)) continue;
        // The selection's own place is left out, because boxSelectionMatches adds the selected
        // lines itself. The page is compared first, as equal boxes on another page are a different
        // place.
        if (unit->index() == selection.page && intersectsAny(hit.boxes, selection.lines)) continue;
        accepted.insert(accepted.end(), hit.boxes.begin(), hit.boxes.end());
        out.push_back({unit->index(), hit.boxes, PS::snippet(hit, text.words, 0).covered});
      }
    }
  }
  return out;
}

std::vector<platform::Uuid> ReviewModel::boxSelectionMatches(PIICategory category, const QString& undoName) {
  if (!isReviewing() || !textSelection_) return {};
  // Copied because the selection is cleared further down while its lines are still needed.
  const TextSelection selection = *textSelection_;
  const auto pageCount = static_cast<std::int64_t>(units_.size());
  if (selection.page < 0 || selection.page >= pageCount) return {};
  struct Entry {
    std::int64_t page;
    Rect rect;
    std::string text;
    bool own;
  };
  std::vector<Entry> entries;
  // Indexes units_ without a range check, so both callers must have checked the page first.
  auto note = [&](std::int64_t page, const Rect& rect, const std::string& text, bool own) {
    // Skipped only when already hidden whole: a redaction that merely touches the place (over
    // "John" of "John Smith") would leave the rest readable.
    if (FindCoverage::contains(redactedAreas(*units_[static_cast<std::size_t>(page)]), rect)) return;
    entries.push_back({page, rect, text, own});
  };
  for (std::size_t i = 0; i < selection.lines.size(); ++i)
    note(selection.page, selection.lines[i], i < selection.lineTexts.size() ? selection.lineTexts[i] : selection.text,
         true);
  for (const auto& occurrence : selectionMatches()) {
    if (occurrence.page < 0 || occurrence.page >= pageCount) continue;
    for (const auto& box : occurrence.boxes) note(occurrence.page, box, occurrence.text, false);
  }
  // Must come after selectionMatches, which reads the live selection. It is cleared even when
  // everything was already hidden and no box follows.
  setTextSelection(std::nullopt);
  if (entries.empty()) return {};
  // The set names each page once for the undo step, however many entries it has: pages 3, 1, 3
  // become 1, 3.
  std::set<std::int64_t> pageSet;
  for (const auto& e : entries) pageSet.insert(e.page);
  std::vector<ReviewUnit*> pages;
  for (auto p : pageSet) pages.push_back(units_[static_cast<std::size_t>(p)].get());
  recordUndoStep(undoName, pages);
  std::vector<platform::Uuid> ids;
  for (const auto& e : entries) {
    auto boxes = manualBoxes({e.rect}, {e.text}, category);
    // The id is read before the next statement moves the box away.
    ids.push_back(boxes.front().id());
    units_[static_cast<std::size_t>(e.page)]->insert(std::move(boxes.front()), true,
                                                     e.own ? DecisionOrigin::reviewer : DecisionOrigin::find);
  }
  rebuildEntities();
  rebuildDerivedData();
  refreshMatchCoverage();
  scheduleAutosave();
  return ids;
}

}  // namespace calverin::app
