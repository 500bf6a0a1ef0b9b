/*
 * Passes the pipeline's requests on to the region, writer and record code, so that the pipeline
 * depends on this one set of functions. Most of them forward their arguments unchanged;
 * containerAllowlist builds its record here, and keptRegions first asks whether the category has a
 * part to keep.
 */
#include "AuditLink.h"

#include <algorithm>
#include <string_view>

#include <calverin/kit/Records/GuaranteeRecord.h>
#include <calverin/kit/Intake/RecognitionScheduler.h>
#include <calverin/kit/Writers/MinimalPDFWriter.h>
#include <calverin/kit/Writers/PartialRedaction.h>

namespace calverin::kit::auditlink {

std::vector<ApprovedRegion> mergingTermRuleBoxes(const std::vector<ApprovedRegion>& regions) {
  return ApprovedRegion::mergingTermRuleBoxes(regions);
}

ApprovedRegion fitted(const ApprovedRegion& region, const std::vector<detect::Rect>& words, double step, double aspect,
                      std::span<const detect::Rect> strayInk) {
  return region.fitted(words, step, aspect, strayInk);
}

ContainerRecord pdfContainer(std::span<const std::uint8_t> bytes, std::int64_t expectedPages, bool searchable,
                             bool tagged, bool archival) {
  return MinimalPDFWriter::archivalProblems(bytes, expectedPages, searchable, tagged, archival);
}

GuaranteeRecord irreversibleFill() { return GuaranteeRecord::irreversibleFill(); }

GuaranteeRecord freshContainer() { return GuaranteeRecord::freshContainer(); }

// The outcome is copied from the container record, so pdfContainer must have examined the written
// bytes before this record can say anything about them.
GuaranteeRecord containerAllowlist(const ContainerRecord& container) {
  return {"container-allowlist", "The output contains only allowlisted objects and keys.",
          GuaranteeRecord::Establishment::runtimeReadBack, container.allowlistPassed};
}

GuaranteeRecord metadataClean(bool holds, bool accessible, bool archival) {
  return GuaranteeRecord::metadataClean(holds, accessible, archival);
}

std::optional<std::string> problems(const DocumentRecord& record) { return record.problems(); }

std::optional<std::vector<ApprovedRegion>> keptRegions(const ApprovedRegion& region, const platform::Image& raster,
                                                       const std::vector<std::string>& recognitionLanguages) {
  // The category is settled first: without a keep for it, the function returns before the raster
  // is read or the shared scheduler is asked for. A result of none tells the caller to cover the
  // whole box.
  const auto keep = PartialRedaction::keep(region.category);
  if (!keep) return std::nullopt;
  // Re-reads share the process-wide recognition slots; any failure leaves the box whole.
  return PartialRedaction::trySplit(region, *keep, raster, recognitionLanguages, RecognitionScheduler::shared());
}

}  // namespace calverin::kit::auditlink
