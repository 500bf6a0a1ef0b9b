/*
 * Counts findings and unread lines page by page and adds the pages up. ReviewCounts does the
 * counting; ReviewCountsCache keeps one result per page with a stale mark that the page's change
 * signals set. Asking for the counts recounts the marked pages and sums them all.
 */
#include "Review/Model/Workbench/ReviewCounts.h"

#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Review/Confidence.h>

#include "Review/Model/ReviewModel.h"

namespace calverin::app {

ReviewCounts ReviewCounts::ofPage(const ReviewUnit& page) {
  ReviewCounts c;
  c.unreadLineCount = page.coverage().unreadLineCount;
  for (const auto& d : page.detections()) {
    const Decision decision = page.decision(d.id());
    // Unread-text boxes are split off before any decision is looked at, so they never enter
    // toReview or decided. One the text model skipped counts as such whether settled or not.
    if (d.category() == PIICategory::unreadText) {
      if (detect::isNotReadByTextModel(d))
        ++c.notReadByTextModel;
      else if (!page.isSettled(d))
        ++c.unreadLinesToLookAt;
      continue;
    }
    if (decision != Decision::undecided) {
      ++c.decided;
      continue;
    }
    // An undecided finding that needs no decision enters no count, so total() can be smaller than
    // the number of findings.
    if (!ReviewUnit::needsDecision(d, decision)) continue;
    ++c.toReview;
    if (kit::Confidence::tier(d) == kit::Confidence::Tier::needsDecision) ++c.needsDecision;
  }
  return c;
}

ReviewCounts& ReviewCounts::operator+=(const ReviewCounts& page) noexcept {
  toReview += page.toReview;
  needsDecision += page.needsDecision;
  unreadLinesToLookAt += page.unreadLinesToLookAt;
  notReadByTextModel += page.notReadByTextModel;
  decided += page.decided;
  unreadLineCount += page.unreadLineCount;
  pages += page.pages;
  return *this;
}

ReviewCounts ReviewCounts::of(const ReviewModel& model) {
  ReviewCounts c;
  // Set here because ofPage leaves pages at 0, so adding the shares does not change it.
  c.pages = static_cast<std::int64_t>(model.units().size());
  for (const auto& page : model.units()) c += ofPage(*page);
  return c;
}

ReviewCountsCache::ReviewCountsCache(const ReviewModel& model, QObject* parent) : QObject(parent), model_(model) {
  connect(&model_, &ReviewModel::unitsChanged, this, &ReviewCountsCache::watchPages);
  watchPages();
}

// Old connections go first, since their handlers carry positions in the previous page list. Every
// page starts stale, so the next counts call fills the empty entries.
void ReviewCountsCache::watchPages() {
  for (auto& c : connections_) disconnect(c);
  connections_.clear();
  const auto& units = model_.units();
  seen_.clear();
  for (const auto& unit : units) seen_.push_back(unit.get());
  pages_.assign(units.size(), {});
  stale_.assign(units.size(), 1);
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto mark = [this, i] {
      if (i < stale_.size()) stale_[i] = 1;
    };
    connections_.push_back(connect(units[i].get(), &ReviewUnit::detectionsChanged, this, mark));
    connections_.push_back(connect(units[i].get(), &ReviewUnit::decisionsChanged, this, mark));
  }
}

// Compares page pointers with those last watched, and must do so before indexing: stale_ and
// pages_ are sized for the watched list.
ReviewCounts ReviewCountsCache::counts() {
  const auto& units = model_.units();
  // Pages replaced without a signal: start over.
  bool same = units.size() == seen_.size();
  for (std::size_t i = 0; same && i < units.size(); ++i) same = units[i].get() == seen_[i];
  if (!same) watchPages();
  ReviewCounts total;
  total.pages = static_cast<std::int64_t>(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (stale_[i]) {
      pages_[i] = ReviewCounts::ofPage(*units[i]);
      stale_[i] = 0;
    }
    total += pages_[i];
  }
  return total;
}

}  // namespace calverin::app
