#pragma once
// Everything the pipeline takes from the audit code, in one place: box fitting and term-rule
// merging, the container check of a written PDF, the guarantee catalogue, the problem of an
// output and the partial keeps of the writers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <calverin/detect/Models/Rect.h>
#include <calverin/kit/Records/ApprovedRegion.h>
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/platform/Image.h>

namespace calverin::kit::auditlink {

std::vector<ApprovedRegion> mergingTermRuleBoxes(const std::vector<ApprovedRegion>& regions);
ApprovedRegion fitted(const ApprovedRegion& region, const std::vector<detect::Rect>& words, double step, double aspect,
                      std::span<const detect::Rect> strayInk = {});

// The container check of written PDF bytes.
ContainerRecord pdfContainer(std::span<const std::uint8_t> bytes, std::int64_t expectedPages, bool searchable,
                             bool tagged, bool archival);

GuaranteeRecord irreversibleFill();
GuaranteeRecord freshContainer();
GuaranteeRecord containerAllowlist(const ContainerRecord& container);
GuaranteeRecord metadataClean(bool holds, bool accessible, bool archival);

// The first problem of a written document, or none.
std::optional<std::string> problems(const DocumentRecord& record);

// The regions that replace a box so that its last digits (or year) stay visible; none when no
// part can be kept, or when measuring fails.
std::optional<std::vector<ApprovedRegion>> keptRegions(const ApprovedRegion& region, const platform::Image& raster,
                                                       const std::vector<std::string>& recognitionLanguages);

}  // namespace calverin::kit::auditlink
