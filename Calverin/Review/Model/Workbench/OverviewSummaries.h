#pragma once
// The Overview tab's summaries as data: the counted findings, the category bars, findings per page
// and the two tallies.
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/kit/Records/Decision.h>
#include <calverin/kit/Records/Handling.h>

namespace calverin::app {

class ReviewModel;
class ReviewUnit;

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
// The rows of the categories counted, in display order.
std::vector<CategoryRow> categoryRows(const std::map<detect::PIICategory, CategoryRow>& counted);
std::int64_t categoryScale(const std::vector<CategoryRow>& rows);
// The widths of the category-name and count columns at a text-size step.
std::pair<int, int> categoryColumnWidths(int textSizeStep) noexcept;
QString categoryAccessibilityValue(const CategoryRow& row, kit::HandlingMode mode = kit::HandlingMode::redact);

// What the overview calls a decided finding under the review's handling mode: redacted,
// pseudonymised, or either in a hybrid review.
QString decidedKey(kit::HandlingMode mode);
QString toDecideMark(kit::HandlingMode mode);
QString decidedMark(kit::HandlingMode mode, bool outlined);
QString originsTitle(kit::HandlingMode mode);

struct Density {
  std::vector<std::int64_t> counts;  // per page, in document order
  std::int64_t scale = 1;
  std::optional<std::int64_t> busiestPage;  // index; only when it holds a finding
  static Density of(const std::vector<CountedFinding>& findings, std::int64_t pageCount);
  static Density ofCounts(std::vector<std::int64_t> perPage);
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
Tally originRows(const std::vector<CountedFinding>& findings, kit::HandlingMode mode = kit::HandlingMode::redact);
// How a finding was found, as the selection panel and the tally word it.
QString sourceLabel(const detect::DetectionResult& finding);

// What counted findings add to the summaries: a page's share, or a whole document's.
struct Share {
  std::int64_t findings = 0;
  std::map<detect::PIICategory, CategoryRow> categories;
  std::int64_t byPattern = 0;
  std::int64_t byModel = 0;
  std::int64_t byReview = 0;
  std::map<kit::DecisionOrigin, std::int64_t> approvedBy;
  void add(const CountedFinding& finding);
  Share& operator+=(const Share& other);
  static Share of(const std::vector<CountedFinding>& findings);
  Tally sourceRows() const;
  Tally originRows(kit::HandlingMode mode = kit::HandlingMode::redact) const;
};

// The summaries of every page, with findings per page.
struct Summary {
  std::vector<CategoryRow> categories;
  std::vector<std::int64_t> perPage;  // by page index
  Tally sources;
  Tally origins;
  friend bool operator==(const Summary&, const Summary&) = default;
};

// Keeps each page's share under the page's state revision, so that after a decision only the
// pages it changed are counted again; the rest is a sum over pages.
class SummaryCache {
public:
  Summary summary(const ReviewModel& model);

private:
  struct Kept {
    const ReviewUnit* page = nullptr;
    std::uint64_t revision = 0;
    std::int64_t index = 0;
    Share share;
  };
  std::vector<Kept> kept_;
};

}  // namespace Overview

}  // namespace calverin::app
