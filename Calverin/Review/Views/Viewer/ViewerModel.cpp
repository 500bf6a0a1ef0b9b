/*
 * Tracks the current and viewed pages and answers counts and lookups from the findings a subclass
 * supplies. Visible-page notes and page jumps both end in setCurrentPage, which signals the
 * change. Counts and lookups walk the findings afresh on each call, so they need no updating after
 * an edit.
 */
#include "Review/Views/Viewer/ViewerModel.h"

#include "calverin/detect/TextModel/TextModel.h"
#include "calverin/kit/Review/Confidence.h"

namespace calverin::app {

void ViewerModel::setCurrentPage(int page) {
  if (page < 0 || page >= pageCount()) return;
  const bool firstView = viewed_.insert(page).second;
  // Page 0 is current from the start but not yet viewed, so its first visit must still be
  // signalled.
  if (page == currentPage_ && !firstView) return;
  currentPage_ = page;
  emit currentPageChanged(page);
}

void ViewerModel::noteVisiblePages(const std::map<int, double>& /*fractions*/, std::optional<int> current) {
  if (current) setCurrentPage(*current);
}

void ViewerModel::goToPage(int page, bool /*remember*/) {
  if (page < 0 || page >= pageCount()) return;
  setCurrentPage(page);
  // Sent even when the page is already current, so the view can return to it after scrolling.
  emit goToPageRequested(page);
}

int ViewerModel::undecidedCount(int page) const {
  int count = 0;
  for (const ViewerFinding& f : findings(page)) {
    if (f.decision != kit::Decision::undecided) continue;
    const auto& d = f.detection;
    // These stay undecided without counting as work left to do, as do findings below the
    // confidence floor.
    if (d.category() == detect::PIICategory::unreadText || detect::isNotReadByTextModel(d)) continue;
    if (kit::Confidence::tier(d) == kit::Confidence::Tier::belowFloor) continue;
    ++count;
  }
  return count;
}

int ViewerModel::approvedCount(int page) const {
  int count = 0;
  for (const ViewerFinding& f : findings(page)) count += f.decision == kit::Decision::approved ? 1 : 0;
  return count;
}

int ViewerModel::pseudonymisedCount(int page) const {
  int count = 0;
  // A placeholder counts only while the finding is approved.
  for (const ViewerFinding& f : findings(page)) count += f.decision == kit::Decision::approved && f.placeholder ? 1 : 0;
  return count;
}

std::optional<int> ViewerModel::pageOf(const platform::Uuid& id) const {
  for (int page = 0; page < pageCount(); ++page) {
    for (const ViewerFinding& f : findings(page)) {
      if (f.detection.id() == id) return page;
    }
  }
  return std::nullopt;
}

// The pointer leads into the page's own list, so do not keep it across edits.
const ViewerFinding* ViewerModel::finding(const platform::Uuid& id) const {
  if (const auto page = pageOf(id)) {
    for (const ViewerFinding& f : findings(*page)) {
      if (f.detection.id() == id) return &f;
    }
  }
  return nullptr;
}

}  // namespace calverin::app
