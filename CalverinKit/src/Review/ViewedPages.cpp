/*
 * Counts a page as viewed once enough of it has stayed visible through the dwell time, with
 * `since` holding when each page's unbroken spell began and `viewed` the pages already reported.
 */
#include "calverin/kit/Review/ViewedPages.h"

#include <cmath>

namespace calverin::kit {

std::set<int> ViewedPages::update(const std::map<int, double>& visible, TimePoint now) {
  std::set<int> qualifying;
  for (const auto& [page, fraction] : visible)
    if (fraction >= minimumFraction) qualifying.insert(page);
  // A page that drops below half starts again from zero when it comes back.
  std::erase_if(since, [&](const auto& entry) { return !qualifying.contains(entry.first); });
  std::set<int> became;
  for (int page : qualifying) {
    if (viewed.contains(page)) continue;
    // try_emplace leaves an existing time alone, so the dwell is measured from the start of the
    // spell and not from the latest update.
    auto [at, inserted] = since.try_emplace(page, now);
    if (now - at->second >= dwell) {
      viewed.insert(page);
      became.insert(page);
    }
  }
  return became;
}

double ViewedPages::visibleFraction(double visible, double page, double window) noexcept {
  // Measured against the smaller of the two, so a long page can still qualify: 600 visible of a
  // 2000 page in an 800 window gives 0.75, not 0.3.
  const double reference = std::fmin(page, window);
  if (!(reference > 0)) return 0;
  const double fraction = visible / reference;
  if (!(fraction > 0)) return 0;
  return fraction > 1 ? 1 : fraction;
}

}  // namespace calverin::kit
