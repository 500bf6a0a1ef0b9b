#pragma once
// A reviewed document as production takes it: for each unit the regions to hide, what was found
// and read there and the directions its text runs in; the units the reviewer looked at; and the
// stamp. The review, the batch and the unattended run each fill one and produce it through the
// one entry below.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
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
    // Words its text layer prints upright (UnitAnalysis::uprightOf).
    std::vector<detect::PrintedWord> uprightWords;
    // Directions its page was read in across the whole page with nothing found, and the digest of
    // the pixels so read (UnitAnalysis::quietTurns, pixelsRead).
    std::vector<int> quietTurns;
    std::array<std::uint8_t, 32> pixelsRead{};
    std::optional<std::int64_t> undecidedLeftVisible;
    // The document's words the model read as names that are its ordinary words (UnitAnalysis).
    std::vector<std::string> ordinaryWords;
  };

  // In unit order.
  std::vector<Unit> units;
  std::set<std::int64_t> viewed;
  std::optional<ProductionStamp> stamp;
  std::int64_t stampOffset = 0;

  using Hidden = ApprovedRegion::Hiding;

  // One page as a review, a batch or the unattended rules hand it over: what was found and read
  // there, and the findings their decisions hide (by finding id).
  struct PageDecisions {
    UnitAnalysis page;
    std::map<std::string, Hidden> hidden;
    // Boxes handed over as made (one a person drew where nothing was found, or an index's); one
    // that carries a finding's id spreads its value as that finding's decision would.
    std::vector<ApprovedRegion> boxes;
    std::optional<std::int64_t> undecidedLeftVisible;
  };

  // How an occurrence of a decided value that no decision covers is hidden, given the decision
  // that hides the value where it was decided; none leaves it visible. Without one it is hidden
  // as that decision hides the value.
  using Spread = std::function<std::optional<Hidden>(const detect::DetectionResult& occurrence, const Hidden& source)>;

  // Units 0 to count - 1 from the decisions on their pages: each page's regions are its hidden
  // findings, and a value decided for every occurrence (not one box decided alone) is hidden
  // wherever else it is read in the document: spread among the hidden findings as the analysis
  // spreads values, and where it stands inside a longer word ("www.jansen.nl"), over the whole
  // word. Pages outside the document are left out.
  static ReviewedDocument decided(std::int64_t count, std::vector<PageDecisions> pages, const Spread& spread = nullptr);

  // The units of an unattended run, in the analyses' order: what the rules (or, when given, the
  // include test alone) hide on each page, spread as `decided` spreads it, each region with the
  // reason code and expected label given; the text model's unread blocks are decided by no rule.
  static ReviewedDocument unattended(const std::vector<UnitAnalysis>& analyses,
                                     const DocumentPipeline::IncludeTest& include, const ReviewRules& rules,
                                     const std::optional<std::string>& reasonCode,
                                     const std::optional<std::string>& expectedLabel);

  // Units 0 to count - 1 with nothing to hide yet.
  static ReviewedDocument withUnits(std::int64_t count);
  // Units 0 to count - 1 with what their analyses found and read, and the regions to hide by
  // unit, spread as `decided` spreads them; analyses and regions of units outside the document
  // are left out.
  static ReviewedDocument fromAnalyses(std::int64_t count, const std::vector<UnitAnalysis>& analyses,
                                       std::map<int, std::vector<ApprovedRegion>> regions);
};

// How a reviewed document is produced: under which identifier, split under which size (none: one
// output), each unit rendered by `raster` (none: the document's own pages), written in `format`
// (none: the document's own output format).
struct ProductionPlan {
  std::string documentID;
  std::optional<std::int64_t> volumeLimit;
  DocumentPipeline::IndexedRaster raster;
  DocumentPipeline::Progress progress;
  std::stop_token stop;
  std::optional<DocumentFormat> format;
  // A fault made on purpose by a developer's run, never by an export: the last box of this value
  // (or else of a word of it) is left unfilled, so that the checks must catch the value.
  std::optional<std::string> leaveBoxOpen;
};

// A reviewed file read again for its production, once, under the working-copy limits: none when
// its bytes are no longer the ones reviewed (`reviewedHash`, as DocumentResume::documentHash gives
// it), so what is produced is exactly what was decided on. Throws the loader's and the file
// system's errors.
std::optional<LoadedDocument> reloadReviewed(const std::filesystem::path& file, const std::string& name,
                                             const std::string& reviewedHash, const PDFRasteriser& rasteriser);

// The pipeline's units: each counted against its findings, with the values its regions decide
// and the directions it is checked in; rendered only when production reaches it.
std::vector<DocumentPipeline::Unit> productionUnits(const ReviewedDocument& reviewed,
                                                    const DocumentPipeline::IndexedRaster& raster);

// Produces a reviewed document, the one way into production for a review, a batch, an unattended
// run and the developer's tools: one verified output per volume. A document without units is
// refused as the loader refuses it; the pipeline's errors pass through.
std::vector<DocumentPipeline::Output> produceReviewed(const DocumentPipeline& pipeline, const LoadedDocument& document,
                                                      const ReviewedDocument& reviewed, const ProductionPlan& plan);

}  // namespace calverin::kit
