// The second look before an export: words of redacted names that still stand unredacted
// elsewhere, pages where nothing was found and pages in scripts the recognition does not cover.
#include <algorithm>
#include <set>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <calverin/detect/TextModel/NameWidening.h>
#include <calverin/kit/Intake/TextLayer.h>

#include "Review/Model/ReviewModel.h"
#include "Review/Model/ReviewModelScripts.h"
#include "Review/Model/Workbench/FindCoverage.h"

namespace calverin::app {

namespace {

namespace PS = kit::PhraseSearch;

// At least three characters, letters only (white space is the only separator, so a hyphen, an
// apostrophe or a digit rules a piece out), and no particle of a surname: "van" of "Anna van der
// Berg" standing elsewhere is nobody's name.
bool isCandidate(const std::string& piece) {
  const auto text = icu::UnicodeString::fromUTF8(piece);
  if (text.countChar32() < 3) return false;
  std::string lower;
  icu::UnicodeString(text).toLower().toUTF8String(lower);
  if (calverin::detect::NameWidening::isNameParticle(lower)) return false;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
    if (!u_isalpha(text.char32At(i))) return false;
  return true;
}

std::vector<std::string> pieces(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  const auto unicode = icu::UnicodeString::fromUTF8(text);
  for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
    const UChar32 c = unicode.char32At(i);
    if (u_isUWhiteSpace(c)) {
      if (!current.empty()) out.push_back(std::exchange(current, {}));
      continue;
    }
    icu::UnicodeString(c).toUTF8String(current);
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

}  // namespace

const ReviewModel::ShortFormPlaces& ReviewModel::matchesOfShortForm(const std::string& form) {
  ShortFormPlaces places;
  for (const auto& unit : units_) {
    const auto& folded = foldedWords(*unit);
    std::array<std::vector<PS::Match>, 2> found;
    for (std::size_t list = 0; list < 2 && list < folded.size(); ++list)
      found[list] = PS::find(form, folded[list], true);
    places.emplace_back(unit->index(), std::move(found));
  }
  return shortFormMatches_[form] = std::move(places);
}

std::vector<std::int64_t> pagesInOtherScripts(const std::vector<std::shared_ptr<ReviewUnit>>& units,
                                              const std::vector<std::string>& languages) {
  std::vector<std::int64_t> pages;
  for (const auto& unit : units) {
    std::vector<std::string> texts;
    for (const auto& word : unit->words()) texts.push_back(word.text);
    if (kit::ScriptCoverage::uncoveredCount(texts, languages) >= 2) pages.push_back(unit->index());
  }
  return pages;
}

const std::vector<std::int64_t>& ReviewModel::pagesInOtherScripts() {
  const auto languages = analyser_ ? analyser_->recognitionLanguages() : std::vector<std::string>{};
  otherScriptPages_ = app::pagesInOtherScripts(units_, languages);
  return *otherScriptPages_;
}

void ReviewModel::updateSecondLook() { refreshSecondLookForms(false); }

namespace {

// The boxes a page redacts and the name pieces its redacted names give.
void redactedParts(const ReviewUnit& unit, std::vector<Rect>& boxes, std::vector<std::string>& forms) {
  boxes.clear();
  forms.clear();
  for (const auto& d : unit.detections()) {
    if (unit.decision(d.id()) != Decision::approved) continue;
    boxes.push_back(d.bounds());
    if (d.category() == PIICategory::personalName)
      for (auto& piece : pieces(d.matchedText().value_or("")))
        if (isCandidate(piece)) forms.push_back(std::move(piece));
  }
}

// The places of a form on one page that are not wholly redacted; a place read twice counts once.
std::int64_t openPlacesOn(const std::array<std::vector<PS::Match>, 2>& lists, const std::vector<Rect>& approved) {
  std::int64_t best = 0;
  for (const auto& matches : lists) {
    std::int64_t count = 0;
    for (const auto& match : matches) {
      if (match.boxes.empty()) continue;
      // Containment: a place is open while any of its boxes is not wholly redacted.
      if (!FindCoverage::containsAll(approved, match.boxes)) ++count;
    }
    best = std::max(best, count);
  }
  return best;
}

}  // namespace

void ReviewModel::refreshSecondLookForms(bool everything) {
  // This runs after every decision: only pages whose decisions changed since the last time are
  // looked at again, and nothing here copies a page's findings.
  auto& parts = secondLookParts_;
  const std::size_t n = units_.size();
  const auto pageCount = static_cast<std::int64_t>(n);
  bool whole = everything || parts.units.size() != n;
  for (std::size_t p = 0; !whole && p < n; ++p)
    whole = parts.units[p] != units_[p].get() || parts.detectionsSeen[p] != units_[p]->detectionsRevision();

  std::set<std::string> added;  // forms whose places are counted on every page
  std::vector<std::size_t> changed;
  if (whole) {
    parts = {};
    parts.approvedBoxes.resize(n);
    parts.forms.resize(n);
    for (std::size_t p = 0; p < n; ++p) {
      const auto& unit = *units_[p];
      parts.units.push_back(&unit);
      parts.detectionsSeen.push_back(unit.detectionsRevision());
      parts.decisionsSeen.push_back(unit.decisionsRevision());
      redactedParts(unit, parts.approvedBoxes[p], parts.forms[p]);
      for (const auto& form : parts.forms[p])
        if (++parts.formUses[form] == 1) added.insert(form);
      const auto& found = unit.detections();
      if (std::all_of(found.begin(), found.end(),
                      [](const DetectionResult& d) { return d.category() == PIICategory::unreadText; }))
        parts.emptyPages.push_back(unit.index());
    }
  } else {
    for (std::size_t p = 0; p < n; ++p) {
      const auto& unit = *units_[p];
      if (parts.decisionsSeen[p] == unit.decisionsRevision()) continue;
      changed.push_back(p);
      for (const auto& form : parts.forms[p]) {
        const auto uses = parts.formUses.find(form);
        if (uses != parts.formUses.end() && --uses->second <= 0) {
          parts.formUses.erase(uses);
          parts.openPlaces.erase(form);
          added.erase(form);
        }
      }
      redactedParts(unit, parts.approvedBoxes[p], parts.forms[p]);
      parts.decisionsSeen[p] = unit.decisionsRevision();
      for (const auto& form : parts.forms[p])
        if (++parts.formUses[form] == 1) added.insert(form);
    }
  }

  const auto placesOf = [&](const std::string& form) -> const ShortFormPlaces& {
    const auto cached = shortFormMatches_.find(form);
    return cached != shortFormMatches_.end() ? cached->second : matchesOfShortForm(form);
  };
  if (!changed.empty()) {
    for (auto& [form, open] : parts.openPlaces) {
      if (added.contains(form)) continue;
      const auto& places = placesOf(form);
      for (const std::size_t p : changed) {
        const auto index = static_cast<std::int64_t>(p);
        // Places are kept in page order, one entry a page.
        auto entry = p < places.size() && places[p].first == index
                         ? places.begin() + static_cast<std::ptrdiff_t>(p)
                         : std::find_if(places.begin(), places.end(), [&](const auto& e) { return e.first == index; });
        const std::int64_t count = entry == places.end() ? 0 : openPlacesOn(entry->second, parts.approvedBoxes[p]);
        const auto before = open.byPage.find(index);
        open.total += count - (before == open.byPage.end() ? 0 : before->second);
        if (count > 0)
          open.byPage[index] = count;
        else if (before != open.byPage.end())
          open.byPage.erase(before);
      }
    }
  }
  for (const auto& form : added) {
    auto& open = parts.openPlaces[form];
    open = {};
    for (const auto& [index, lists] : placesOf(form)) {
      if (index < 0 || index >= pageCount) continue;
      const std::int64_t count = openPlacesOn(lists, parts.approvedBoxes[static_cast<std::size_t>(index)]);
      if (count <= 0) continue;
      open.byPage[index] += count;
      open.total += count;
    }
  }

  SecondLook look;
  for (const auto& [form, uses] : parts.formUses) {
    const auto open = parts.openPlaces.find(form);
    if (open != parts.openPlaces.end() && open->second.total >= 1)
      look.shortForms.push_back({form, open->second.total});
  }
  look.emptyPages = parts.emptyPages;
  look.otherScriptPages = otherScriptPages_ ? *otherScriptPages_ : pagesInOtherScripts();
  store(secondLook_, std::move(look), &ReviewModel::secondLookChanged);
}

}  // namespace calverin::app
