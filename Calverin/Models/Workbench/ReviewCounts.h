#pragma once
// The counts the inspector column shows, taken from the review model in one pass over its pages.
#include <cstdint>
#include <utility>
#include <vector>

#include <QString>

namespace calverin::app {

class ReviewModel;

struct ReviewCounts {
  std::int64_t toReview = 0;            // undecided findings still needing a decision
  std::int64_t needsDecision = 0;       // of those, the ones of the needs-decision tier
  std::int64_t unreadLinesToLookAt = 0; // recognition's unread lines not yet settled
  std::int64_t notReadByTextModel = 0;  // lines the text model left unread
  std::int64_t decided = 0;             // approved or rejected findings, unread lines excepted
  std::int64_t unreadLineCount = 0;     // unread lines from the pages' coverage records
  std::int64_t pages = 0;

  std::int64_t total() const noexcept { return toReview + decided; }
  static ReviewCounts of(const ReviewModel& model);
  friend bool operator==(const ReviewCounts&, const ReviewCounts&) = default;
};

}  // namespace calverin::app
