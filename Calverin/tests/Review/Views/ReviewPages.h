#pragma once
// Review pages for the view tests: a page of 1224 × 1584 pixels read at 144 dpi (US Letter), holding
// the given findings, each with the same decision.
#include <map>
#include <memory>
#include <vector>

#include "Review/Model/ReviewUnit.h"

namespace calverin::app::testing {

inline std::shared_ptr<ReviewUnit> reviewPage(std::int64_t index, std::vector<detect::DetectionResult> detections,
                                              Decision decision = Decision::undecided) {
  kit::UnitAnalysis a;
  a.index = index;
  a.pixelSize = {1224, 1584};
  a.renderedAtDPI = 144;
  std::map<platform::Uuid, Decision> decisions;
  for (const auto& d : detections) decisions[d.id()] = decision;
  auto unit = std::make_shared<ReviewUnit>(a);
  unit->setDetections(std::move(detections));
  unit->setDecisions(std::move(decisions));
  return unit;
}

}  // namespace calverin::app::testing
