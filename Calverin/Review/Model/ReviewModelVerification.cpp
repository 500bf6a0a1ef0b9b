/*
 * Turns the check records of the written pages into the receipt's counts, a sentence about
 * refusals and a walk through the refused places. refusedPlaces is the base: it makes places from
 * the regions of failed checks, and the coverage test, the sentence and the walk all start from
 * its list. The functions read the model and compute their answer on each call;
 * showNextFoundInOutput alone changes it, moving the selection, the page and the remembered
 * position. That position is an index into a list built anew each time, so it is tested against
 * the current size before use.
 */
#include "Review/Model/ReviewModelVerification.h"

#include <algorithm>

#include <QCoreApplication>
#include <QStringList>

#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Review/DetectionCounts.h>

#include "Review/Model/ReviewModel.h"

namespace calverin::app::verification {

namespace {

// Unread-text notes, the lines the text model left unread among them, are never redacted by
// default and never counted as left visible: they are the "Not checked" count's.
bool isUnreadNote(const DetectionResult& d) {
  return d.category() == PIICategory::unreadText || detect::isNotReadByTextModel(d);
}

// Part of the key under which Qt looks up the receipt's labels, together with the text and the
// note passed beside it; changing it detaches the existing translations.
constexpr const char* receiptContext = "Receipt";

}  // namespace

// The result refers into unit, which has to outlive it. A missing text layer check is passed over
// and does not count as a failure.
const kit::VerificationRecord& shownCheck(const kit::UnitRecord& unit) {
  if (!unit.verification.outcome.isPassed()) return unit.verification;
  if (!unit.verificationAfterWrite.outcome.isPassed()) return unit.verificationAfterWrite;
  if (unit.textLayerVerification && !unit.textLayerVerification->outcome.isPassed()) return *unit.textLayerVerification;
  return unit.verification;
}

std::optional<std::pair<std::int64_t, kit::VerificationRecord>> firstFailedVerification(const ReviewModel& model) {
  for (const auto& [index, record] : model.verification())
    if (!record.outcome.isPassed()) return std::pair{index, record};
  return std::nullopt;
}

std::int64_t unreadLineCount(const ReviewModel& model) {
  std::int64_t n = 0;
  for (const auto& page : model.units()) n += page->coverage().unreadLineCount;
  return n;
}

std::int64_t redactedCount(const ReviewModel& model) {
  std::int64_t n = 0;
  for (const auto& page : model.units()) {
    for (const auto& d : page->detections()) {
      switch (page->decision(d.id())) {
        case Decision::approved:
          ++n;
          break;
        case Decision::rejected:
          break;
        case Decision::undecided:
          // What the export's default would redact with no choice made.
          if (!isUnreadNote(d) && kit::Confidence::tier(d) != kit::Confidence::Tier::belowFloor) ++n;
          break;
      }
    }
  }
  return n;
}

std::vector<ReceiptRow> receiptCounts(const ReviewModel& model) {
  std::int64_t leftVisible = 0;
  const auto regions = model.approvedRegions(UndecidedPolicy::handle, std::nullopt);
  static const std::vector<kit::ApprovedRegion> none;
  for (const auto& page : model.units()) {
    // A page without approved regions is counted against the empty list, so its findings are still
    // included.
    const auto found = regions.find(page->index());
    leftVisible +=
        kit::detectionCountsByCategory(page->detections(), found == regions.end() ? none : found->second).uncovered;
  }
  std::int64_t foundInOutput = 0;
  // Counts the regions as recorded, including repeated ones and those refusedPlaces drops, so this
  // number can be higher than the number of places shown. Checks that ended in any other way than
  // failed add nothing.
  for (const auto& [index, record] : model.verification())
    if (record.outcome.kind == kit::VerificationOutcome::Kind::failed)
      foundInOutput += static_cast<std::int64_t>(record.outcome.regions.size());
  const auto label = [](const char* text) {
    return QCoreApplication::translate(receiptContext, text, "A count on the receipt");
  };
  return {{label("Redacted"), redactedCount(model)},
          {label("Left visible"), leftVisible},
          {label("Found in output"), foundInOutput},
          {label("Not checked"), unreadLineCount(model)}};
}

std::vector<RefusedPlace> refusedPlaces(const ReviewModel& model) {
  const auto& units = model.units();
  std::vector<RefusedPlace> out;
  for (const auto& [index, record] : model.verification()) {
    if (record.outcome.kind != kit::VerificationOutcome::Kind::failed) continue;
    const ReviewUnit* page = index >= 0 && index < static_cast<std::int64_t>(units.size())
                                 ? units[static_cast<std::size_t>(index)].get()
                                 : nullptr;
    for (const auto& region : record.outcome.regions) {
      RefusedPlace where;
      where.page = index;
      where.category = detect::piiCategoryFromRaw(region.category);
      // The id is tried first, and only against the page whose check named it; a match also
      // replaces the recorded category with the finding's own. Otherwise the place needs exactly
      // four bounds values, and a region with neither is skipped. Every place returned therefore
      // has a finding or bounds.
      const auto id = platform::Uuid::parse(region.regionID);
      if (id && page && page->detection(*id)) {
        where.finding = *id;
        where.category = page->detection(*id)->category();
      } else if (region.bounds.size() == 4) {
        where.bounds = detect::Rect{region.bounds[0], region.bounds[1], region.bounds[2], region.bounds[3]};
      } else {
        continue;
      }
      if (std::find(out.begin(), out.end(), where) == out.end()) out.push_back(std::move(where));
    }
  }
  return out;
}

std::vector<RefusedPlace> placesNoFindingCovers(const ReviewModel& model) {
  const auto& units = model.units();
  std::vector<RefusedPlace> out;
  for (const auto& where : refusedPlaces(model)) {
    if (where.finding || !where.bounds) continue;
    if (where.page < 0 || where.page >= static_cast<std::int64_t>(units.size())) continue;
    const detect::Rect r = where.bounds->standardized();
    const double area = r.width * r.height;
    // An empty place would make the threshold below zero, and any box that meets it would then
    // seem to cover it.
    if (area <= 0) continue;
    const auto covered = [&](const detect::Rect& box) {
      const auto cut = box.standardized().intersection(r);
      // For a place of 10 by 4 the area is 40, so a box overlapping 5 by 4 of it covers it with
      // 20, while 4 by 4 gives 16 and does not. Boxes are judged one at a time: two that each hide
      // 40 percent do not add up.
      return cut && cut->width * cut->height >= 0.5 * area;
    };
    const auto& detections = units[static_cast<std::size_t>(where.page)]->detections();
    // Decisions play no part here: a finding left visible covers a place as well as an approved
    // one.
    if (std::any_of(detections.begin(), detections.end(), [&](const auto& d) { return covered(d.bounds()); })) continue;
    // A place at least half under one already kept on the same page is taken as the same, and the
    // first stays.
    if (std::any_of(out.begin(), out.end(),
                    [&](const RefusedPlace& p) { return p.page == where.page && covered(*p.bounds); }))
      continue;
    out.push_back(where);
  }
  return out;
}

QString place(const RefusedPlace& where) {
  // Pages are indexed from 0 and shown from 1.
  const auto page = static_cast<qlonglong>(where.page + 1);
  if (where.finding || !where.bounds) {
    if (!where.category) return ReviewModel::tr("page %1").arg(page);
    return ReviewModel::tr("page %1, %2").arg(page).arg(ReviewModel::categoryName(*where.category));
  }
  if (!where.category) return ReviewModel::tr("page %1, text outside every box").arg(page);
  return ReviewModel::tr("page %1, %2 outside every box").arg(page).arg(ReviewModel::categoryName(*where.category));
}

std::optional<QString> refusalSentence(const ReviewModel& model) {
  QStringList places;
  for (const auto& where : refusedPlaces(model)) {
    const QString text = place(where);
    // Compared by wording, not by place: two places on one page with the same category have
    // different bounds but read the same, and are named once.
    if (!places.contains(text)) places << text;
  }
  if (places.isEmpty()) return std::nullopt;
  // Each place holds a comma of its own, so places are set apart by semicolons.
  return ReviewModel::tr("Refused at %1.").arg(places.join(ReviewModel::tr("; ", "Between two refused places")));
}

namespace {

// Whether the model shows `where` now: its box selected, or its words selected on its page.
bool shows(const ReviewModel& model, const RefusedPlace& where) {
  // A place with a finding is judged by the selected box alone; the text selection matters only
  // for places given by bounds.
  if (where.finding) return model.selection() == where.finding;
  const auto& selected = model.textSelection();
  if (!selected || selected->page != where.page || !where.bounds) return false;
  const auto& units = model.units();
  if (where.page < 0 || where.page >= static_cast<std::int64_t>(units.size())) return false;
  const auto& words = units[static_cast<std::size_t>(where.page)]->markable();
  for (auto i = selected->first; i <= selected->last && i < static_cast<std::int64_t>(words.size()); ++i) {
    if (i >= 0 && words[static_cast<std::size_t>(i)].bounds.intersection(*where.bounds)) return true;
  }
  return false;
}

}  // namespace

void showNextFoundInOutput(ReviewModel& model) {
  const auto list = refusedPlaces(model);
  if (list.empty()) return;
  // On from the place shown last while nothing else was selected since (a place over a figure has
  // no words to select), else from the place the selection shows, else from the first.
  std::optional<std::size_t> current;
  const auto last = model.shownRefusedPlace();
  if (last && *last < list.size() && (shows(model, list[*last]) || !model.selection())) current = *last;
  for (std::size_t i = 0; !current && i < list.size(); ++i)
    if (shows(model, list[i])) current = i;
  // With three places, index 2 leads to (2 + 1) % 3 = 0, so the walk wraps; with no current place
  // it starts at 0.
  const std::size_t next = current ? (*current + 1) % list.size() : 0;
  model.setShownRefusedPlace(next);
  const RefusedPlace& target = list[next];
  if (target.finding) {
    model.setTextSelection(std::nullopt);
    model.selectAndReveal(*target.finding);
    return;
  }
  // The bounds are present here because refusedPlaces adds no place without either a finding or
  // bounds.
  const detect::Rect r = target.bounds->standardized();
  const Point middle{r.x + r.width / 2, r.y + r.height / 2};
  // Clearing the selected box also lets the next call go on from the remembered position when no
  // words could be selected here.
  model.setSelection(std::nullopt);
  model.setTextSelection(std::nullopt);
  model.goToPage(target.page, middle, true);
  // The words read there, from the first to the last, so they can be redacted at once; none when
  // the page has no word there (never the nearest word elsewhere).
  const auto& units = model.units();
  if (target.page < 0 || target.page >= static_cast<std::int64_t>(units.size())) return;
  const auto& words = units[static_cast<std::size_t>(target.page)]->markable();
  std::optional<std::int64_t> first, lastWord;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto cut = words[i].bounds.standardized().intersection(r);
    // Words that merely touch the edge of the place have no shared area and are not taken.
    if (!cut || cut->width * cut->height <= 0) continue;
    if (!first) first = static_cast<std::int64_t>(i);
    lastWord = static_cast<std::int64_t>(i);
  }
  // The selection is one run: if words 4 and 7 overlap the place, words 5 and 6 are selected with
  // them.
  if (first) model.setTextSelection(model.textSelection(target.page, *first, *lastWord));
}

}  // namespace calverin::app::verification
