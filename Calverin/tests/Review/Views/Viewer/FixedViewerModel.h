#pragma once
// The viewer tests' pages hold still: selecting, deciding, moving, marking and deleting change
// nothing, so each test states only its pages, its findings and how rasters arrive.
#include "Review/Views/Viewer/ViewerModel.h"

#include <optional>
#include <vector>

namespace calverin::app::testing {

class FixedViewerModel : public ViewerModel {
public:
  const std::vector<ViewerFinding>& findings(int) const override { return none_; }
  std::optional<platform::Uuid> selection() const override { return std::nullopt; }
  void setSelection(std::optional<platform::Uuid>) override {}
  ReviewTool tool() const override { return ReviewTool::select; }
  void toggleDecision(const platform::Uuid&) override {}
  void decide(const platform::Uuid&, kit::Decision) override {}
  void moveBox(const platform::Uuid&, detect::Rect) override {}
  void markArea(int, detect::Rect) override {}
  void deleteBox(const platform::Uuid&) override {}
  void requestRaster(int, int) override {}

private:
  std::vector<ViewerFinding> none_;
};

}  // namespace calverin::app::testing
