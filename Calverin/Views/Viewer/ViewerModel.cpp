/*
 * Looks up findings by id with a linear scan over whatever pages a subclass supplies.
 */
#include "Viewer/ViewerModel.h"

namespace calverin::app {

std::optional<int> ViewerModel::pageOf(const platform::Uuid& id) const {
  for (int page = 0; page < pageCount(); ++page) {
    for (const ViewerFinding& f : findings(page)) {
      if (f.detection.id() == id) return page;
    }
  }
  return std::nullopt;
}

const ViewerFinding* ViewerModel::finding(const platform::Uuid& id) const {
  if (const auto page = pageOf(id)) {
    for (const ViewerFinding& f : findings(*page)) {
      // Points into the page's own list, so changing that list can invalidate it.
      if (f.detection.id() == id) return &f;
    }
  }
  return nullptr;
}

}  // namespace calverin::app
