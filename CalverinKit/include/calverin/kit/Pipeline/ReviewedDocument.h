#pragma once
// A reviewed document as production takes it: for each unit the regions to hide, what was found
// and read there and the directions its text runs in; the units the reviewer looked at; and the
// stamp. The review, the batch and the unattended run each fill one and produce it through the
// one entry below.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/Rect.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Records/ApprovedRegion.h>
#include <calverin/kit/Records/CoverageRecord.h>
#include <calverin/kit/Writers/ProductionStamp.h>

namespace calverin::kit {

struct ReviewedDocument {
  struct Unit {
    std::int64_t index = 0;
    std::vector<ApprovedRegion> approvals;
    // Every finding of the unit: the counts of its record and the spellings of decided values.
    std::vector<detect::DetectionResult> detections;
    std::optional<CoverageRecord> coverage;
    std::vector<detect::Rect> words;
    // Directions the unit's text runs in besides upright, and its slants: the unit is checked in
    // them too, or a value left on turned text would read as nothing and pass.
    std::vector<int> textTurns;
    std::vector<double> textAngles;
    std::optional<std::int64_t> undecidedLeftVisible;
  };

  // In unit order.
  std::vector<Unit> units;
  std::set<std::int64_t> viewed;
  std::optional<ProductionStamp> stamp;
  std::int64_t stampOffset = 0;

  // Units 0 to count - 1 with nothing to hide yet.
  static ReviewedDocument withUnits(std::int64_t count);
  // Units 0 to count - 1 with what their analyses found and read, and the regions to hide by
  // unit; analyses and regions of units outside the document are left out.
  static ReviewedDocument fromAnalyses(std::int64_t count, const std::vector<UnitAnalysis>& analyses,
                                       std::map<int, std::vector<ApprovedRegion>> regions);
};

// How a reviewed document is produced: under which identifier, split under which size (none: one
// output), each unit rendered by `raster` (none: the document's own pages).
struct ProductionPlan {
  std::string documentID;
  std::optional<std::int64_t> volumeLimit;
  DocumentPipeline::IndexedRaster raster;
  DocumentPipeline::Progress progress;
  std::stop_token stop;
};

// The pipeline's units: each counted against its findings, with the values its regions decide
// and the directions it is checked in; rendered only when production reaches it.
std::vector<DocumentPipeline::Unit> productionUnits(const ReviewedDocument& reviewed,
                                                    const DocumentPipeline::IndexedRaster& raster);

// Produces a reviewed document: one verified output per volume. A document without units is
// refused as the loader refuses it; the pipeline's errors pass through.
std::vector<DocumentPipeline::Output> produceReviewed(const DocumentPipeline& pipeline, const LoadedDocument& document,
                                                      const ReviewedDocument& reviewed, const ProductionPlan& plan);

}  // namespace calverin::kit
