/*
 * Counts a review's findings into the numbers and sentences an overview shows: category bars,
 * findings per page, and tallies of source and origin. Share is the common ground: add takes in
 * one finding, += joins two shares, and the rows are read off the result. SummaryCache builds one
 * share per page, keeps it while the page stays the same, and sums them on each call, while the
 * functions taking a list of findings count from scratch. Both ways end in the same row builders,
 * so their wording and order agree. The handling mode changes labels, not counts.
 */
#include "Review/Model/Workbench/OverviewSummaries.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QCoreApplication>
#include <QStringList>

#include <calverin/detect/Models/CategoryGroup.h>
#include <calverin/kit/Review/PageReviewState.h>

#include "Common/Model/Plural.h"
#include "Review/Model/ReviewModel.h"

namespace calverin::app::Overview {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("Overview", text); }
using C = detect::PIICategory;

// A page's findings as counted, unread-text boxes left out.
template <typename F>
void eachCounted(const ReviewUnit& page, F&& f) {
  // The callback gets a pointer into the page's own detections, so whoever keeps the finding
  // depends on the page leaving them in place.
  for (const auto& d : page.detections()) {
    if (d.category() == C::unreadText) continue;
    std::optional<kit::DecisionOrigin> origin;
    // A finding without a recorded origin is passed on with none; Share::add settles what that
    // means once it is approved.
    if (auto found = page.origins().find(d.id()); found != page.origins().end()) origin = found->second;
    f(CountedFinding{page.index(), &d, page.decision(d.id()), origin});
  }
}

}  // namespace

// Collects pointers rather than copies of the detections.
std::vector<CountedFinding> findings(const ReviewModel& model) {
  std::vector<CountedFinding> out;
  // This sum includes unread-text boxes, so it is an upper bound that spares the vector from
  // growing while it fills.
  std::size_t count = 0;
  for (const auto& page : model.units()) count += page->detections().size();
  out.reserve(count);
  for (const auto& page : model.units()) eachCounted(*page, [&](const CountedFinding& f) { out.push_back(f); });
  return out;
}

std::vector<CategoryRow> categoryRows(const std::vector<CountedFinding>& all) {
  return categoryRows(Share::of(all).categories);
}

// The map holds one row per category that was counted, so a category without findings gets no bar.
std::vector<CategoryRow> categoryRows(const std::map<C, CategoryRow>& counted) {
  std::vector<CategoryRow> out;
  for (const auto& [category, row] : counted) out.push_back(row);
  // Rank decides first, then the larger total. Rows equal in both keep the map's order, which
  // makes the result the same from run to run.
  std::stable_sort(out.begin(), out.end(), [](const CategoryRow& a, const CategoryRow& b) {
    if (detect::listRank(a.category) != detect::listRank(b.category))
      return detect::listRank(a.category) < detect::listRank(b.category);
    return a.total() > b.total();
  });
  return out;
}

// Gives the largest total, but at least 1, so a bar's length can be divided by it even without
// rows. Totals of 4 and 9 give 9; an empty list gives 1.
std::int64_t categoryScale(const std::vector<CategoryRow>& rows) {
  std::int64_t scale = 0;
  for (const auto& row : rows) scale = std::max(scale, row.total());
  return std::max<std::int64_t>(scale, 1);
}

std::pair<int, int> categoryColumnWidths(int step) noexcept {
  if (step < 0) return {102, 25};
  if (step == 0) return {116, 28};
  if (step == 1) return {145, 35};
  return {174, 42};
}

// The redact case breaks out of the switch to the last return, which therefore also serves as the
// fallback wording. The other functions that choose by mode are built the same way.
QString categoryAccessibilityValue(const CategoryRow& row, kit::HandlingMode mode) {
  switch (mode) {
    case kit::HandlingMode::redact:
      break;
    case kit::HandlingMode::pseudonymise:
      return tr("%1 pseudonymised, %2 to decide, %3 left visible").arg(row.redacted).arg(row.undecided).arg(row.left);
    case kit::HandlingMode::hybrid:
      return tr("%1 redacted or pseudonymised, %2 to decide, %3 left visible")
          .arg(row.redacted)
          .arg(row.undecided)
          .arg(row.left);
  }
  return tr("%1 redacted, %2 to decide, %3 left visible").arg(row.redacted).arg(row.undecided).arg(row.left);
}

QString decidedKey(kit::HandlingMode mode) {
  switch (mode) {
    case kit::HandlingMode::redact:
      break;
    case kit::HandlingMode::pseudonymise:
      return tr("Pseudonymised");
    case kit::HandlingMode::hybrid:
      return tr("Redacted or pseudonymised");
  }
  return tr("Redacted");
}

QString toDecideMark(kit::HandlingMode mode) {
  switch (mode) {
    case kit::HandlingMode::redact:
      break;
    case kit::HandlingMode::pseudonymise:
      return tr("To decide: found, not yet pseudonymised");
    case kit::HandlingMode::hybrid:
      return tr("To decide: found, not yet redacted or pseudonymised");
  }
  return tr("To decide: found, not yet redacted");
}

// The outlined flag picks between two ways of showing the same decision, so a new mode needs both
// texts.
QString decidedMark(kit::HandlingMode mode, bool outlined) {
  switch (mode) {
    case kit::HandlingMode::redact:
      break;
    case kit::HandlingMode::pseudonymise:
      return outlined ? tr("Pseudonymised, shown as an outline") : tr("Pseudonymised, as it will be exported");
    case kit::HandlingMode::hybrid:
      return outlined ? tr("Redacted or pseudonymised, shown as an outline")
                      : tr("Redacted or pseudonymised, as it will be exported");
  }
  return outlined ? tr("Redacted, shown as an outline") : tr("Redacted, as it will be exported");
}

QString originsTitle(kit::HandlingMode mode) {
  switch (mode) {
    case kit::HandlingMode::redact:
      break;
    case kit::HandlingMode::pseudonymise:
      return tr("How pseudonymisations were decided");
    case kit::HandlingMode::hybrid:
      return tr("How redactions and pseudonymisations were decided");
  }
  return tr("How redactions were decided");
}

// A negative page count is treated as zero, and findings whose page lies outside the range are
// dropped instead of written past the end of the vector.
Density Density::of(const std::vector<CountedFinding>& all, std::int64_t pageCount) {
  std::vector<std::int64_t> counts(static_cast<std::size_t>(std::max<std::int64_t>(pageCount, 0)), 0);
  for (const auto& f : all)
    if (f.page >= 0 && f.page < pageCount) ++counts[static_cast<std::size_t>(f.page)];
  return ofCounts(std::move(counts));
}

// Only a strictly larger count moves busiestPage, so the first of equal pages wins: counts 0, 3, 3
// give page index 1 and scale 3. With all zeros busiestPage stays unset and scale is 1, which
// keeps opacity free of a division by zero.
Density Density::ofCounts(std::vector<std::int64_t> perPage) {
  Density d;
  d.counts = std::move(perPage);
  std::int64_t most = 0;
  for (std::size_t i = 0; i < d.counts.size(); ++i)
    if (d.counts[i] > most) {
      most = d.counts[i];
      d.busiestPage = static_cast<std::int64_t>(i);
    }
  d.scale = std::max<std::int64_t>(most, 1);
  return d;
}

// A page with findings starts above 0.2, so even one finding stands out from the 0.06 of an empty
// page. With a scale of 4, 3 findings give 0.2 + 0.8 * 3 / 4 = 0.8. An index past the end counts
// as empty.
double Density::opacity(std::size_t page) const {
  const auto count = page < counts.size() ? counts[page] : 0;
  return count > 0 ? 0.2 + 0.8 * static_cast<double>(count) / static_cast<double>(scale) : 0.06;
}

// On a strip 100 wide with 4 pages a cell is 25 wide, so x = 60 gives floor(2.4), page index 2. At
// x = 100 the quotient is 4 and is held to the last index, 3.
std::optional<std::int64_t> Density::pageAt(double x, double width) const {
  const auto n = static_cast<std::int64_t>(counts.size());
  if (n == 0) return std::nullopt;
  const double w = n <= 1 ? width : width / static_cast<double>(n);
  // Clamped at both ends: a click left of the first cell is the first page, never page -1.
  const double cell = std::floor(std::max(x, 0.0) / std::max(w, 0.0001));
  // The upper limit is applied while the value is still a double, because converting one too large
  // for the integer would be undefined.
  return static_cast<std::int64_t>(std::min(static_cast<double>(n - 1), cell));
}

// Pages are spoken from 1 and empty ones are skipped: counts 2, 0, 1 read "page 1: 2, page 3: 1".
QString Density::accessibilityValue() const {
  QStringList parts;
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (counts[i] > 0) parts << tr("page %1: %2").arg(static_cast<qlonglong>(i + 1)).arg(counts[i]);
  return parts.join(QStringLiteral(", "));
}

// Relies on busiestPage being a valid index into counts, as ofCounts leaves it. The plural form
// follows argument 1, the count, while argument 0 is the page number starting from 1.
std::optional<QString> Density::note() const {
  if (!busiestPage) return std::nullopt;
  const auto most = static_cast<qlonglong>(counts[static_cast<std::size_t>(*busiestPage)]);
  return Plural::format(tr("{1, plural, one {Most on page {0}: # finding.} other {Most on page {0}: # findings.}}"),
                        {QString::number(*busiestPage + 1), static_cast<long long>(most)});
}

// The review-box test comes before the tier test, in the same order as in Share::add. Changing one
// alone would let a finding's label disagree with the tally it is counted in.
QString sourceLabel(const detect::DetectionResult& finding) {
  if (kit::ReviewDetectorIDs::isReviewBox(finding.detectorID())) return tr("Added by you or a rule");
  if (finding.tier() == detect::DetectionTier::deterministic) return tr("Found by a pattern or checksum");
  return tr("Suggested by the language model");
}

Tally sourceRows(const std::vector<CountedFinding>& all) { return Share::of(all).sourceRows(); }

Tally originRows(const std::vector<CountedFinding>& all, kit::HandlingMode mode) {
  return Share::of(all).originRows(mode);
}

// Expects f.finding to be set. Each call raises the finding total, one decision count and one
// source count by 1, so the three source counts add up to the total.
void Share::add(const CountedFinding& f) {
  ++findings;
  // try_emplace makes the row with its category filled in the first time and returns the existing
  // row afterwards, counts untouched.
  auto& row = categories.try_emplace(f.finding->category(), CategoryRow{f.finding->category()}).first->second;
  switch (f.decision) {
    case kit::Decision::approved:
      ++row.redacted;
      // An approval without an origin counts as the reviewer's own. Rejected and undecided
      // findings leave approvedBy alone, so the origin rows add up to the approved findings.
      ++approvedBy[f.origin.value_or(kit::DecisionOrigin::reviewer)];
      break;
    case kit::Decision::rejected:
      ++row.left;
      break;
    case kit::Decision::undecided:
      ++row.undecided;
      break;
  }
  if (kit::ReviewDetectorIDs::isReviewBox(f.finding->detectorID()))
    ++byReview;
  else if (f.finding->tier() == detect::DetectionTier::deterministic)
    ++byPattern;
  else
    ++byModel;
}

Share& Share::operator+=(const Share& other) {
  findings += other.findings;
  for (const auto& [category, row] : other.categories) {
    // A new row must be given its category here, since a default CategoryRow names a fixed one.
    auto& sum = categories.try_emplace(category, CategoryRow{category}).first->second;
    sum.redacted += row.redacted;
    sum.undecided += row.undecided;
    sum.left += row.left;
  }
  byPattern += other.byPattern;
  byModel += other.byModel;
  byReview += other.byReview;
  for (const auto& [origin, n] : other.approvedBy) approvedBy[origin] += n;
  return *this;
}

Share Share::of(const std::vector<CountedFinding>& all) {
  Share share;
  for (const auto& f : all) share.add(f);
  return share;
}

// Rows with a zero count stay in, so the tally keeps its shape on a document without findings.
Tally Share::sourceRows() const {
  return {{tr("Found by a pattern or checksum"), byPattern},
          {tr("Suggested by the language model"), byModel},
          {tr("Added by you or a rule"), byReview}};
}

Tally Share::originRows(kit::HandlingMode mode) const {
  Tally out;
  // The order comes from the fixed list of origins, not from the map or the counts, so rows do not
  // change places as decisions are made.
  for (const auto origin : kit::allDecisionOrigins) {
    const auto n = approvedBy.find(origin);
    if (n == approvedBy.end() || n->second < 1) continue;
    // The switch picks the untranslated text, and the one tr call below looks it up, so these
    // literals must match the translation keys.
    const char* label = "";
    switch (origin) {
      case kit::DecisionOrigin::preapproved:
        label = "Proposed by a detector, unchanged";
        break;
      case kit::DecisionOrigin::reviewer:
        label = "One at a time, by you";
        break;
      case kit::DecisionOrigin::value:
        label = "A value at a time, by you";
        break;
      case kit::DecisionOrigin::find:
        label = "With Find";
        break;
      case kit::DecisionOrigin::categoryRule:
        label = "By a category rule";
        break;
      case kit::DecisionOrigin::termRule:
        label = "By a term rule";
        break;
      case kit::DecisionOrigin::pageRange:
        label = "Whole pages";
        break;
      case kit::DecisionOrigin::undecidedDefault:
        label = mode == kit::HandlingMode::pseudonymise ? "Undecided, so pseudonymised"
                : mode == kit::HandlingMode::hybrid     ? "Undecided, so redacted or pseudonymised"
                                                        : "Undecided, so redacted";
        break;
    }
    out.emplace_back(tr(label), n->second);
  }
  return out;
}

// Changes kept_ on each call and is therefore not const. Counting is limited to changed pages, but
// the sum still runs over all of them.
Summary SummaryCache::summary(const ReviewModel& model) {
  const auto& pages = model.units();
  // New slots have a null page pointer and so fail the comparison below, which gets them counted;
  // slots beyond the current pages are discarded.
  kept_.resize(pages.size());
  Share all;
  std::vector<std::int64_t> perPage(pages.size(), 0);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const ReviewUnit& page = *pages[i];
    auto& kept = kept_[i];
    // A revision is never shared by two states of any pages, so a kept share still matching
    // the page's revision was counted from what the page holds now.
    if (kept.page != &page || kept.revision != page.stateRevision() || kept.index != page.index()) {
      kept.page = &page;
      kept.revision = page.stateRevision();
      kept.index = page.index();
      // The old share has to be emptied first, because add only ever increases counts.
      kept.share = {};
      eachCounted(page, [&](const CountedFinding& f) { kept.share.add(f); });
    }
    all += kept.share;
    // The slot is the page's own index, not its position in the loop, and an index outside the
    // vector adds to the totals but to no slot.
    if (kept.index >= 0 && kept.index < static_cast<std::int64_t>(perPage.size()))
      perPage[static_cast<std::size_t>(kept.index)] += kept.share.findings;
  }
  return {categoryRows(all.categories), std::move(perPage), all.sourceRows(), all.originRows(model.handling().mode)};
}

}  // namespace calverin::app::Overview
