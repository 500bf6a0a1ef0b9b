#pragma once
// The places in the windows that the guided tour's cards may point at. The windows stand below the
// tour, so each marks its places as it builds them through a hook the app sets; none: nothing is
// marked.
#include <functional>

class QWidget;

namespace calverin::app {

// Raw values are the case names ("export" for export_).
enum class TourSpot {
  takeTour,
  progress,
  page,
  handling,
  export_,
  batchDocuments,
  batchMap,
  batchExport,
  officeWorkbench,
  officeMode
};

using MarkTourSpot = std::function<void(QWidget* host, TourSpot spot)>;

}  // namespace calverin::app
