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

std::optional<std::string> problems(const DocumentRecord& record) {
  for (const auto& unit : record.units) {
    const std::string page = unit.unit.pageIndex ? " on page " + std::to_string(*unit.unit.pageIndex + 1) : "";
    std::vector<std::pair<const VerificationRecord*, std::string>> checks{
        {&unit.verification, "a redacted region"}, {&unit.verificationAfterWrite, "a redacted region"}};
    if (unit.textLayerVerification) checks.emplace_back(&*unit.textLayerVerification, "the searchable text layer");
    for (const auto& [check, label] : checks) {
      switch (check->outcome.kind) {
        case VerificationOutcome::Kind::passed:
          break;
        case VerificationOutcome::Kind::failed:
          return "readable text remains in " + label + page;
        case VerificationOutcome::Kind::notRun:
          return "the check could not run" + page + ": " + check->outcome.reason;
      }
    }
  }
  if (!record.outputContainer.allowlistPassed) {
    std::string text = "the written file contains objects it should not: ";
    for (std::size_t i = 0; i < record.outputContainer.unexpected.size(); ++i) {
      if (i > 0) text += ", ";
      text += record.outputContainer.unexpected[i];
    }
    return text;
  }
  return std::nullopt;
}

std::optional<std::vector<ApprovedRegion>> keptRegions(const ApprovedRegion&, const platform::Image&,
                                                       const std::vector<std::string>&) {
  return std::nullopt;
}

}  // namespace calverin::kit::auditlink
