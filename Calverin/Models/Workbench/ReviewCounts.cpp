/*
 * Walks the pages once and sorts each detection into the inspector's counters. Unread-text
 * detections go to their own two counters and the others to decided or toReview, so total() covers
 * findings alone. The result is a snapshot and has to be taken again after a change.
 */
#include "Models/Workbench/ReviewCounts.h"

#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Review/Confidence.h>

#include "Models/ReviewModel.h"

namespace calverin::app {

ReviewCounts ReviewCounts::of(const ReviewModel& model) {
  ReviewCounts c;
  c.pages = static_cast<std::int64_t>(model.units().size());
  for (const auto& page : model.units()) {
    c.unreadLineCount += page->coverage().unreadLineCount;
    for (const auto& d : page->detections()) {
      const Decision decision = page->decision(d.id());
      if (d.category() == PIICategory::unreadText) {
        if (detect::isNotReadByTextModel(d))
          ++c.notReadByTextModel;
        else if (!page->isSettled(d))
          ++c.unreadLinesToLookAt;
        // Leaves before the decision is looked at, so an approved unread line does not raise
        // decided.
        continue;
      }
      if (decision != Decision::undecided) {
        ++c.decided;
        continue;
      }
      // An undecided finding that needs no decision enters neither toReview nor decided, so
      // total() can be lower than the number of findings.
      if (!ReviewUnit::needsDecision(d, decision)) continue;
      ++c.toReview;
      if (kit::Confidence::tier(d) == kit::Confidence::Tier::needsDecision) ++c.needsDecision;
    }
  }
  return c;
}

}  // namespace calverin::app
