/*
 * Flattens the pages' findings into one list and derives the category bars, the per-page strip and
 * the two tallies from it. findings() is the step that reads the model; categoryRows, Density::of,
 * sourceRows and originRows take its list, so they agree on which findings count. The list points
 * into the pages' own detections, so the summaries have to be computed before the pages change.
 * The results hold plain values and no such pointers.
 */
#include "Models/Workbench/OverviewSummaries.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QCoreApplication>
#include <QStringList>

#include <calverin/detect/Models/CategoryGroup.h>
#include <calverin/kit/Review/PageReviewState.h>

#include "Models/Plural.h"
#include "Models/ReviewModel.h"

namespace calverin::app::Overview {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("Overview", text); }
using C = detect::PIICategory;
}  // namespace

// The first loop only sums sizes for reserve; the sum is an upper bound, since unread-text boxes
// are skipped in the second.
std::vector<CountedFinding> findings(const ReviewModel& model) {
  std::vector<CountedFinding> out;
  std::size_t count = 0;
  for (const auto& page : model.units()) count += page->detections().size();
  out.reserve(count);
  for (const auto& page : model.units()) {
    for (const auto& d : page->detections()) {
      if (d.category() == C::unreadText) continue;
      std::optional<kit::DecisionOrigin> origin;
      // Stays empty when the page has no origin on record for the finding; originRows then counts
      // an approved one as the reviewer's.
      if (auto found = page->origins().find(d.id()); found != page->origins().end()) origin = found->second;
      out.push_back({page->index(), &d, page->decision(d.id()), origin});
    }
  }
  return out;
}

int displayOrder(C c) noexcept { return detect::listRank(c); }

std::vector<CategoryRow> categoryRows(const std::vector<CountedFinding>& all) {
  std::map<C, CategoryRow> rows;
  for (const auto& f : all) {
    // The row is created with its category on the first finding of that category and reused
    // afterwards. A default-built row would carry personalName whatever its key.
    auto& row = rows.try_emplace(f.finding->category(), CategoryRow{f.finding->category()}).first->second;
    switch (f.decision) {
      case kit::Decision::approved:
        ++row.redacted;
        break;
      case kit::Decision::rejected:
        ++row.left;
        break;
      case kit::Decision::undecided:
        ++row.undecided;
        break;
    }
  }
  std::vector<CategoryRow> out;
  for (auto& [category, row] : rows) out.push_back(row);
  // Sorts by list rank, then by larger total. Rows equal in both keep the map's category order, so
  // the result is the same on each run.
  std::stable_sort(out.begin(), out.end(), [](const CategoryRow& a, const CategoryRow& b) {
    if (displayOrder(a.category) != displayOrder(b.category))
      return displayOrder(a.category) < displayOrder(b.category);
    return a.total() > b.total();
  });
  return out;
}

std::int64_t categoryScale(const std::vector<CategoryRow>& rows) {
  std::int64_t scale = 0;
  for (const auto& row : rows) scale = std::max(scale, row.total());
  // At least 1, also without rows, so a bar length can be divided by it.
  return std::max<std::int64_t>(scale, 1);
}

std::pair<int, int> categoryColumnWidths(int step) noexcept {
  if (step < 0) return {102, 25};
  if (step == 0) return {116, 28};
  if (step == 1) return {145, 35};
  return {174, 42};
}

QString categoryAccessibilityValue(const CategoryRow& row) {
  return tr("%1 redacted, %2 to decide, %3 left visible").arg(row.redacted).arg(row.undecided).arg(row.left);
}

Density Density::of(const std::vector<CountedFinding>& all, std::int64_t pageCount) {
  Density d;
  // A negative page count gives no cells instead of a huge size after the cast.
  d.counts.assign(static_cast<std::size_t>(std::max<std::int64_t>(pageCount, 0)), 0);
  for (const auto& f : all)
    if (f.page >= 0 && f.page < pageCount) ++d.counts[static_cast<std::size_t>(f.page)];
  std::int64_t most = 0;
  // The strict comparison lets the earliest page win a tie: counts of 2, 5, 5 give busiestPage 1
  // and a scale of 5. With no findings busiestPage stays empty and scale is 1.
  for (std::size_t i = 0; i < d.counts.size(); ++i)
    if (d.counts[i] > most) {
      most = d.counts[i];
      d.busiestPage = static_cast<std::int64_t>(i);
    }
  d.scale = std::max<std::int64_t>(most, 1);
  return d;
}

// A page with findings starts above 0.2, so even a single one stands out from the 0.06 of an empty
// page. At scale 4, a count of 1 gives 0.4 and a count of 4 gives 1.0. An index past the end is
// drawn as empty.
double Density::opacity(std::size_t page) const {
  const auto count = page < counts.size() ? counts[page] : 0;
  return count > 0 ? 0.2 + 0.8 * static_cast<double>(count) / static_cast<double>(scale) : 0.06;
}

std::optional<std::int64_t> Density::pageAt(double x, double width) const {
  const auto n = static_cast<std::int64_t>(counts.size());
  if (n == 0) return std::nullopt;
  // With 4 pages on a width of 200 a cell is 50 wide, so x = 120 falls in cell 2, and x = 200 is
  // cell 4, held to the last index, 3.
  const double w = n <= 1 ? width : width / static_cast<double>(n);
  // Clamped at both ends: a click left of the first cell is the first page, never page -1.
  const double cell = std::floor(std::max(x, 0.0) / std::max(w, 0.0001));
  // The upper limit is applied while the value is still a double, so a very large x is cut down
  // before the conversion to an integer.
  return static_cast<std::int64_t>(std::min(static_cast<double>(n - 1), cell));
}

QString Density::accessibilityValue() const {
  QStringList parts;
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (counts[i] > 0) parts << tr("page %1: %2").arg(static_cast<qlonglong>(i + 1)).arg(counts[i]);
  // Pages without findings are left out, so the text is empty when no page has one.
  return parts.join(QStringLiteral(", "));
}

std::optional<QString> Density::note() const {
  if (!busiestPage) return std::nullopt;
  // The index is within counts, because Density::of sets busiestPage only from a cell it has just
  // read. The text shows it plus one, as people count pages.
  const auto most = static_cast<qlonglong>(counts[static_cast<std::size_t>(*busiestPage)]);
  return Plural::format(tr("{1, plural, one {Most on page {0}: # finding.} other {Most on page {0}: # findings.}}"),
                        {QString::number(*busiestPage + 1), static_cast<long long>(most)});
}

QString sourceLabel(const detect::DetectionResult& finding) {
  // Tested before the tier, so a review box is worded as added whatever tier it carries.
  // sourceRows tests in the same order, which keeps the panel and the tally in agreement.
  if (kit::ReviewDetectorIDs::isReviewBox(finding.detectorID())) return tr("Added by you or a rule");
  if (finding.tier() == detect::DetectionTier::deterministic) return tr("Found by a pattern or checksum");
  return tr("Suggested by the language model");
}

Tally sourceRows(const std::vector<CountedFinding>& all) {
  std::int64_t pattern = 0, model = 0, review = 0;
  for (const auto& f : all) {
    if (kit::ReviewDetectorIDs::isReviewBox(f.finding->detectorID()))
      ++review;
    else if (f.finding->tier() == detect::DetectionTier::deterministic)
      ++pattern;
    else
      ++model;
  }
  return {{tr("Found by a pattern or checksum"), pattern},
          {tr("Suggested by the language model"), model},
          {tr("Added by you or a rule"), review}};
}

Tally originRows(const std::vector<CountedFinding>& all) {
  std::map<kit::DecisionOrigin, std::int64_t> counts;
  // Only approved findings are counted, since the tally explains redactions; rejected and
  // undecided ones add nothing.
  for (const auto& f : all)
    if (f.decision == kit::Decision::approved) ++counts[f.origin.value_or(kit::DecisionOrigin::reviewer)];
  Tally out;
  // Walks the fixed list of origins instead of the map, so the row order does not depend on the
  // map's key order.
  for (const auto origin : kit::allDecisionOrigins) {
    const auto n = counts[origin];
    if (n < 1) continue;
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
        label = "Undecided, so redacted";
        break;
    }
    out.emplace_back(tr(label), n);
  }
  return out;
}

}  // namespace calverin::app::Overview
