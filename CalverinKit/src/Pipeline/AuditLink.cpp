#include "AuditLink.h"

#include <algorithm>
#include <string_view>

#include <calverin/kit/Audit/GuaranteeRecord.h>
#include <calverin/kit/Writers/MinimalPDFWriter.h>

namespace calverin::kit::auditlink {

std::vector<ApprovedRegion> mergingTermRuleBoxes(const std::vector<ApprovedRegion>& regions) {
  return ApprovedRegion::mergingTermRuleBoxes(regions);
}

ApprovedRegion fitted(const ApprovedRegion& region, const std::vector<detect::Rect>& words, double step, double aspect) {
  return region.fitted(words, step, aspect);
}

ContainerRecord pdfContainer(std::span<const std::uint8_t> bytes, std::int64_t expectedPages, bool searchable,
                             bool tagged, bool archival) {
  return MinimalPDFWriter::archivalProblems(bytes, expectedPages, searchable, tagged, archival);
}

GuaranteeRecord irreversibleFill() { return GuaranteeRecord::irreversibleFill(); }

GuaranteeRecord freshContainer() { return GuaranteeRecord::freshContainer(); }

GuaranteeRecord containerAllowlist(const ContainerRecord& container) {
  return {"container-allowlist", "The output contains only allowlisted objects and keys.",
          GuaranteeRecord::Establishment::runtimeReadBack, container.allowlistPassed};
}

GuaranteeRecord metadataClean(bool holds, bool accessible, bool archival) {
  return GuaranteeRecord::metadataClean(holds, accessible, archival);
}

std::optional<std::string> problems(const DocumentRecord& record) { return record.problems(); }

std::optional<std::vector<ApprovedRegion>> keptRegions(const ApprovedRegion&, const platform::Image&,
                                                       const std::vector<std::string>&) {
  return std::nullopt;
}

}  // namespace calverin::kit::auditlink
