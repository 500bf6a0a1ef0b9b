// The second look before an export: words of redacted names that still stand unredacted
// elsewhere, pages where nothing was found and pages in scripts the recognition does not cover.
#include <algorithm>
#include <set>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <calverin/kit/Intake/TextLayer.h>

#include "Models/ReviewModel.h"
#include "Models/ReviewModelScripts.h"
#include "Models/Workbench/FindCoverage.h"

namespace calverin::app {

namespace {

namespace PS = kit::PhraseSearch;

// At least three characters, letters only (white space is the only separator, so a hyphen, an
// apostrophe or a digit rules a piece out).
bool isCandidate(const std::string& piece) {
  const auto text = icu::UnicodeString::fromUTF8(piece);
  if (text.countChar32() < 3) return false;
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

void ReviewModel::updateSecondLook() {
  // The boxes each page redacts, gathered once: this runs after every decision, so nothing here
  // copies a page's findings.
  std::set<std::string> forms;
  std::vector<std::vector<Rect>> approvedBoxes(units_.size());
  for (std::size_t p = 0; p < units_.size(); ++p) {
    const auto& unit = *units_[p];
    for (const auto& d : unit.detections()) {
      if (unit.decision(d.id()) != Decision::approved) continue;
      approvedBoxes[p].push_back(d.bounds());
      if (d.category() == PIICategory::personalName)
        for (auto& piece : pieces(d.matchedText().value_or("")))
          if (isCandidate(piece)) forms.insert(std::move(piece));
    }
  }

  SecondLook look;
  const auto pageCount = static_cast<std::int64_t>(units_.size());
  for (const auto& form : forms) {
    const auto cached = shortFormMatches_.find(form);
    const auto& places = cached != shortFormMatches_.end() ? cached->second : matchesOfShortForm(form);
    std::int64_t total = 0;
    for (const auto& [index, lists] : places) {
      if (index < 0 || index >= pageCount) continue;
      const auto& approved = approvedBoxes[static_cast<std::size_t>(index)];
      std::int64_t best = 0;
      for (const auto& matches : lists) {
        std::int64_t count = 0;
        for (const auto& match : matches) {
          if (match.boxes.empty()) continue;
          // Containment: a place is open while any of its boxes is not wholly redacted.
          const bool open = !FindCoverage::containsAll(approved, match.boxes);
          if (open) ++count;
        }
        best = std::max(best, count);  // a place read twice counts once
      }
      total += best;
    }
    if (total >= 1) look.shortForms.push_back({form, total});
  }
  for (const auto& unit : units_) {
    const auto& found = unit->detections();
    if (std::all_of(found.begin(), found.end(),
                    [](const DetectionResult& d) { return d.category() == PIICategory::unreadText; }))
      look.emptyPages.push_back(unit->index());
  }
  look.otherScriptPages = otherScriptPages_ ? *otherScriptPages_ : pagesInOtherScripts();
  store(secondLook_, std::move(look), &ReviewModel::secondLookChanged);
}

}  // namespace calverin::app
