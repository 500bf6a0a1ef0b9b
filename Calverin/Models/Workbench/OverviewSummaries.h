#pragma once
// The Overview tab's summaries as data: the counted findings, the category bars, findings per page
// and the two tallies.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/kit/Records/Decision.h>

namespace calverin::app {

class ReviewModel;

namespace Overview {

struct CountedFinding {
  std::int64_t page = 0;
  const detect::DetectionResult* finding = nullptr;  // the page's own, not a copy
  kit::Decision decision = kit::Decision::undecided;
  std::optional<kit::DecisionOrigin> origin;
};

// Every finding of every page in document order, unread-text boxes left out; valid while the
// model's pages are unchanged.
std::vector<CountedFinding> findings(const ReviewModel& model);

struct CategoryRow {
  detect::PIICategory category = detect::PIICategory::personalName;
  std::int64_t redacted = 0;
  std::int64_t undecided = 0;
  std::int64_t left = 0;
  std::int64_t total() const noexcept { return redacted + undecided + left; }
  friend bool operator==(const CategoryRow&, const CategoryRow&) = default;
};
std::vector<CategoryRow> categoryRows(const std::vector<CountedFinding>& findings);
std::int64_t categoryScale(const std::vector<CategoryRow>& rows);
// The widths of the category-name and count columns at a text-size step.
std::pair<int, int> categoryColumnWidths(int textSizeStep) noexcept;
QString categoryAccessibilityValue(const CategoryRow& row);

struct Density {
  std::vector<std::int64_t> counts;  // per page, in document order
  std::int64_t scale = 1;
  std::optional<std::int64_t> busiestPage;  // index; only when it holds a finding
  static Density of(const std::vector<CountedFinding>& findings, std::int64_t pageCount);
  // The cell's opacity for the ink fill.
  double opacity(std::size_t page) const;
  // The page a click at x on a strip of `width` goes to; none without pages.
  std::optional<std::int64_t> pageAt(double x, double width) const;
  QString accessibilityValue() const;
  std::optional<QString> note() const;
  friend bool operator==(const Density&, const Density&) = default;
};

using Tally = std::vector<std::pair<QString, std::int64_t>>;
// "How they were found": always three rows.
Tally sourceRows(const std::vector<CountedFinding>& findings);
// "How redactions were decided": origins with a count, in their fixed order.
Tally originRows(const std::vector<CountedFinding>& findings);
// How a finding was found, as the selection panel and the tally word it.
QString sourceLabel(const detect::DetectionResult& finding);

}  // namespace Overview

}  // namespace calverin::app
