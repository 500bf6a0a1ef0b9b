// Moving through the document: page history, walking findings and unread lines, viewed pages and
// what a screen reader hears after each move.
#include <algorithm>
#include <cmath>
#include <map>

#include "Review/Model/ReviewModel.h"

namespace calverin::app {

namespace {

// The target of a wrapping walk: the next after the selection, or the first (last) without it.
std::optional<platform::Uuid> wrappingTarget(const std::vector<platform::Uuid>& list,
                                             const std::optional<platform::Uuid>& selection, std::int64_t step) {
  if (list.empty()) return std::nullopt;
  const auto n = static_cast<std::int64_t>(list.size());
  if (selection) {
    const auto it = std::find(list.begin(), list.end(), *selection);
    if (it != list.end()) {
      const auto i = static_cast<std::int64_t>(it - list.begin());
      return list[static_cast<std::size_t>((((i + step) % n) + n) % n)];
    }
  }
  return step > 0 ? list.front() : list.back();
}

Point centre(const Rect& r) {
  const Rect s = r.standardized();
  return {s.x + s.width / 2, s.y + s.height / 2};
}

// Whether a finding on a page is still to review (of one tier when given); copies nothing.
bool isToReview(const ReviewUnit& page, const DetectionResult& d,
                std::optional<kit::Confidence::Tier> tier = std::nullopt) {
  return ReviewUnit::needsDecision(d, page.decision(d.id())) && (!tier || kit::Confidence::tier(d) == *tier);
}

// The order a reader meets a page's findings (kept sorted by their tops): lines from the top, each
// from the left. A finding joins the line before it when their vertical centres lie no further
// apart than half the taller of the two.
std::vector<std::size_t> readingOrder(const std::vector<DetectionResult>& all) {
  std::vector<std::size_t> order(all.size());
  const auto left = [&](std::size_t a, std::size_t b) {
    return all[a].bounds().standardized().x < all[b].bounds().standardized().x;
  };
  std::size_t lineStart = 0;
  Rect line;
  for (std::size_t i = 0; i < all.size(); ++i) {
    order[i] = i;
    const Rect b = all[i].bounds().standardized();
    const double apart = std::abs((b.y + b.height / 2) - (line.y + line.height / 2));
    if (i > 0 && apart <= std::max(b.height, line.height) / 2) {
      const double bottom = std::max(line.y + line.height, b.y + b.height);
      line.y = std::min(line.y, b.y);
      line.height = bottom - line.y;
      continue;
    }
    // A new line: the one before it is put in order from the left; equal lefts keep theirs.
    std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(lineStart),
                     order.begin() + static_cast<std::ptrdiff_t>(i), left);
    lineStart = i;
    line = b;
  }
  std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(lineStart), order.end(), left);
  return order;
}

// The finding to review one place before or after the selection, in reading order and wrapping.
// A selection that is no longer to review (just decided) is a place to go on from; without a
// selection in the document the walk starts at the first (last) finding to review.
std::optional<platform::Uuid> nextToReview(const ReviewModel& model, std::int64_t step,
                                           std::optional<kit::Confidence::Tier> tier) {
  const auto& units = model.units();
  const auto& selection = model.selection();
  const auto current = model.currentIndex();
  const auto pageCount = static_cast<std::int64_t>(units.size());
  if (pageCount == 0) return std::nullopt;
  const std::int64_t dir = step > 0 ? 1 : -1;
  // One page's findings in reading order, worked out only for the pages the walk looks at.
  std::map<std::int64_t, std::vector<std::size_t>> orders;
  const auto order = [&](std::int64_t p) -> const std::vector<std::size_t>& {
    auto it = orders.find(p);
    if (it == orders.end())
      it = orders.emplace(p, readingOrder(units[static_cast<std::size_t>(p)]->detections())).first;
    return it->second;
  };
  const auto scan = [&](std::int64_t p, std::int64_t from) -> std::optional<platform::Uuid> {
    const auto& page = *units[static_cast<std::size_t>(p)];
    const auto& all = page.detections();
    const auto& sequence = order(p);
    for (auto i = from; i >= 0 && i < static_cast<std::int64_t>(sequence.size()); i += dir) {
      const auto& d = all[sequence[static_cast<std::size_t>(i)]];
      if (isToReview(page, d, tier)) return d.id();
    }
    return std::nullopt;
  };
  const auto edge = [&](std::int64_t p) -> std::int64_t {
    return dir > 0 ? 0 : static_cast<std::int64_t>(units[static_cast<std::size_t>(p)]->detections().size()) - 1;
  };

  if (selection) {
    // The selection's place; the current page is looked at first.
    std::int64_t position = -1;
    std::int64_t at = -1;
    bool candidate = false;
    const auto find = [&](std::int64_t p) {
      const auto& page = *units[static_cast<std::size_t>(p)];
      if (!page.decisions().contains(*selection)) return false;
      const auto& all = page.detections();
      const auto& sequence = order(p);
      for (std::size_t i = 0; i < sequence.size(); ++i) {
        if (all[sequence[i]].id() != *selection) continue;
        at = static_cast<std::int64_t>(i);
        candidate = isToReview(page, all[sequence[i]], tier);
        return true;
      }
      return false;
    };
    if (current >= 0 && current < pageCount && find(current)) position = current;
    for (std::int64_t p = 0; position < 0 && p < pageCount; ++p)
      if (find(p)) position = p;
    if (position >= 0) {
      // A longer step from a selection among the findings to review counts them in a list.
      if (candidate && step != dir) return wrappingTarget(model.findingsToReview(tier), selection, step);
      // The rest of the selection's page, the other pages wrapping round, then the part of its
      // page before it; the selection itself when it is the only one left.
      if (auto found = scan(position, at + dir)) return found;
      for (std::int64_t k = 1; k <= pageCount; ++k) {
        const auto p = (((position + k * dir) % pageCount) + pageCount) % pageCount;
        if (auto found = scan(p, edge(p))) return found;
      }
      return std::nullopt;
    }
  }
  // Without a selection in the document: the first (or last) finding to review.
  for (std::int64_t k = 0; k < pageCount; ++k) {
    const auto p = dir > 0 ? k : pageCount - 1 - k;
    if (auto found = scan(p, edge(p))) return found;
  }
  return std::nullopt;
}

}  // namespace

void ReviewModel::goToPageOffsetBy(std::int64_t offset) {
  if (units_.empty()) return;
  const auto last = static_cast<std::int64_t>(units_.size()) - 1;
  goToPage(std::clamp(currentIndex_ + offset, std::int64_t{0}, last), std::nullopt, false);
}

void ReviewModel::goBack() {
  // History entries are page identities; pages that have gone are skipped.
  while (!backStack_.empty()) {
    const PageID id = backStack_.back();
    backStack_.pop_back();
    emit backStackChanged();
    const auto it = unitsByID_.find(id);
    if (it == unitsByID_.end()) continue;
    if (auto* current = currentUnit()) {
      forwardStack_.push_back(current->id());
      emit forwardStackChanged();
    }
    goToPage(it->second->index(), std::nullopt, false);
    return;
  }
}

void ReviewModel::goForward() {
  while (!forwardStack_.empty()) {
    const PageID id = forwardStack_.back();
    forwardStack_.pop_back();
    emit forwardStackChanged();
    const auto it = unitsByID_.find(id);
    if (it == unitsByID_.end()) continue;
    if (auto* current = currentUnit()) {
      backStack_.push_back(current->id());
      emit backStackChanged();
    }
    goToPage(it->second->index(), std::nullopt, false);
    return;
  }
}

void ReviewModel::finishScrollRequest(const ScrollRequest& request) {
  if (scrollRequest_ == request) setScrollRequest(std::nullopt);
}

void ReviewModel::noteVisiblePage(const std::map<std::int64_t, double>& fractions, std::int64_t page,
                                  bool holdCurrent) {
  store(visibleFractions_, fractions, &ReviewModel::visibleFractionsChanged);
  if (!holdCurrent && page != currentIndex_ && page >= 0 && page < static_cast<std::int64_t>(units_.size()))
    setCurrentIndex(page);
  updateViewedPages();
  // A page the reviewer stops on counts as viewed without any further scrolling.
  QPointer<ReviewModel> self(this);
  viewedRecheck_.replace(viewedRecheckDelay, [self] {
    if (self) self->updateViewedPages();
  });
}

void ReviewModel::updateViewedPages() {
  std::map<int, double> visible;
  for (const auto& [page, fraction] : visibleFractions_) visible[static_cast<int>(page)] = fraction;
  const auto fresh = viewedPages_.update(visible, scheduler().now());
  bool any = false;
  for (int page : fresh) {
    if (page < 0 || page >= static_cast<int>(units_.size())) continue;
    units_[static_cast<std::size_t>(page)]->setViewed(true);
    any = true;
  }
  if (any) scheduleAutosave();
}

void ReviewModel::escape() {
  if (textSelection_) {
    setTextSelection(std::nullopt);
    return;
  }
  if (tool_ != Tool::select) {
    setTool(Tool::select);
    return;
  }
  setSelection(std::nullopt);
}

void ReviewModel::selectAndReveal(const platform::Uuid& finding) {
  requestPageFocus();
  setSelection(finding);
  auto* page = unit(finding);
  if (!page) return;
  std::optional<Point> point;
  if (const auto* d = page->detection(finding)) point = centre(d->bounds());
  goToPage(page->index(), point, true);
}

std::vector<platform::Uuid> ReviewModel::findingsToReview(std::optional<kit::Confidence::Tier> tier) const {
  std::vector<platform::Uuid> out;
  for (const auto& page : units_) {
    const auto& all = page->detections();
    for (const std::size_t i : readingOrder(all))
      if (isToReview(*page, all[i], tier)) out.push_back(all[i].id());
  }
  return out;
}

void ReviewModel::selectNextToReview(std::int64_t step, std::optional<kit::Confidence::Tier> tier, bool announce) {
  const auto target = nextToReview(*this, step, tier);
  if (!target) return;
  selectAndReveal(*target);
  if (announce) announceForVoiceOver(std::nullopt);
}

void ReviewModel::selectAdjacentFinding(std::int64_t step) {
  std::vector<std::pair<std::int64_t, platform::Uuid>> all;
  for (const auto& page : units_) {
    const auto& found = page->detections();
    for (const std::size_t i : readingOrder(found)) all.emplace_back(page->index(), found[i].id());
  }
  if (all.empty()) return;
  std::size_t target = 0;
  const auto at = selection_
                      ? std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.second == *selection_; })
                      : all.end();
  if (at != all.end()) {
    const auto i = static_cast<std::int64_t>(at - all.begin());
    target = static_cast<std::size_t>(std::clamp(i + step, std::int64_t{0}, static_cast<std::int64_t>(all.size()) - 1));
  } else {
    const auto onOrAfter =
        std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.first >= currentIndex_; });
    target = onOrAfter == all.end() ? 0 : static_cast<std::size_t>(onOrAfter - all.begin());
  }
  selectAndReveal(all[target].second);
  announceForVoiceOver(std::nullopt);
}

void ReviewModel::revealNextUnreadLine(std::int64_t step, bool notReadByTextModel) {
  std::vector<platform::Uuid> list;
  for (const auto& page : units_)
    for (const auto& d : notReadByTextModel ? page->textModelUnreadBoxes() : page->unsettledFindings())
      list.push_back(d.id());
  const auto target = wrappingTarget(list, selection_, step);
  if (!target) return;
  selectAndReveal(*target);
  announceForVoiceOver(std::nullopt);
}

void ReviewModel::announceForVoiceOver(const std::optional<platform::Uuid>& decided) {
  if (!env_.screenReaderRunning || !env_.screenReaderRunning()) return;
  QStringList sentences;
  if (decided) {
    if (auto* page = unit(*decided)) {
      if (const auto* d = page->detection(*decided)) {
        switch (page->decision(*decided)) {
          case Decision::approved: {
            const auto value = entities_.entityID(*decided);
            const bool pseudonymised = value && handling(*value) == kit::Handling::pseudonymise;
            sentences << (pseudonymised ? tr("Will be pseudonymised") : tr("Will be redacted"));
            break;
          }
          case Decision::rejected:
            sentences << tr("Left visible");
            break;
          case Decision::undecided:
            if (d->category() == PIICategory::unreadText)
              sentences << tr("To look at");
            else if (kit::Confidence::tier(*d) == kit::Confidence::Tier::needsDecision)
              sentences << tr("Needs a decision");
            else
              sentences << tr("Possible, low confidence");
            break;
        }
      }
    }
  }
  if (selection_ && selection_ != decided) {
    if (auto* page = unit(*selection_)) {
      if (const auto* d = page->detection(*selection_)) {
        sentences << categoryName(d->category());
        sentences << tr("Page %1").arg(static_cast<qlonglong>(page->index() + 1));
      }
    }
  }
  sentences << progressText();
  announce(sentences.join(". "));
}

}  // namespace calverin::app
