#pragma once
// The counts the inspector column shows, taken from the review model in one pass over its pages.
#include <cstdint>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

namespace calverin::app {

class ReviewModel;
class ReviewUnit;

struct ReviewCounts {
  std::int64_t toReview = 0;             // undecided findings still needing a decision
  std::int64_t needsDecision = 0;        // of those, the ones of the needs-decision tier
  std::int64_t unreadLinesToLookAt = 0;  // recognition's unread lines not yet settled
  std::int64_t notReadByTextModel = 0;   // lines the text model left unread
  std::int64_t decided = 0;              // approved or rejected findings, unread lines excepted
  std::int64_t unreadLineCount = 0;      // unread lines from the pages' coverage records
  std::int64_t pages = 0;

  std::int64_t total() const noexcept { return toReview + decided; }
  static ReviewCounts of(const ReviewModel& model);
  // One page's share (its `pages` is 0); the document's counts are the sum of its pages'.
  static ReviewCounts ofPage(const ReviewUnit& page);
  ReviewCounts& operator+=(const ReviewCounts& page) noexcept;
  friend bool operator==(const ReviewCounts&, const ReviewCounts&) = default;
};

// The counts kept between changes: a page is counted again only after its findings or decisions
// changed, every page after the pages were replaced. One decision then costs one page's count.
class ReviewCountsCache : public QObject {
  Q_OBJECT
public:
  explicit ReviewCountsCache(const ReviewModel& model, QObject* parent = nullptr);
  ReviewCounts counts();

private:
  void watchPages();
  const ReviewModel& model_;
  std::vector<const ReviewUnit*> seen_;
  std::vector<ReviewCounts> pages_;
  std::vector<char> stale_;
  std::vector<QMetaObject::Connection> connections_;
};

}  // namespace calverin::app
