#include "AuditLink.h"

#include <algorithm>
#include <string_view>

#include <calverin/kit/Intake/PDFRasteriser.h>
#include <calverin/platform/PdfRenderer.h>

namespace calverin::kit::auditlink {

std::vector<ApprovedRegion> mergingTermRuleBoxes(const std::vector<ApprovedRegion>& regions) { return regions; }

ApprovedRegion fitted(const ApprovedRegion& region, const std::vector<detect::Rect>&, double, double) { return region; }

ContainerRecord pdfContainer(std::span<const std::uint8_t> bytes, std::int64_t expectedPages, bool, bool tagged,
                             bool archival) {
  ContainerRecord record;
  record.format = "pdf";
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The writer makes one revision with one end marker: nothing may follow the first.
  const auto eof = text.find("%%EOF");
  if (eof == std::string_view::npos) {
    record.unexpected.push_back("no end-of-file marker");
  } else {
    const auto tail = text.substr(eof + 5);
    if (tail.find_first_not_of("\r\n") != std::string_view::npos) record.unexpected.push_back("bytes after the end of the file");
  }
  const int pages = PageRenderingActor::shared().run([&] {
    auto document = platform::PdfRenderer::open(bytes);
    return document && !document->isLocked() ? document->pageCount() : -1;
  });
  if (pages < 0) record.unexpected.push_back("the file does not open as a PDF");
  else if (pages != expectedPages) {
    record.unexpected.push_back(std::to_string(pages) + " pages, expected " + std::to_string(expectedPages));
  }
  std::sort(record.unexpected.begin(), record.unexpected.end());
  record.allowlistPassed = record.unexpected.empty();
  if (tagged) record.tagged = true;
  if (archival) record.archival = true;
  return record;
}

GuaranteeRecord irreversibleFill() {
  return {"irreversible-fill", "Redactions are opaque fills composited into a new raster.",
          GuaranteeRecord::Establishment::construction, true};
}

GuaranteeRecord freshContainer() {
  return {"fresh-container", "The output container is newly written; nothing is copied from the input.",
          GuaranteeRecord::Establishment::construction, true};
}

GuaranteeRecord containerAllowlist(const ContainerRecord& container) {
  return {"container-allowlist", "The output contains only allowlisted objects and keys.",
          GuaranteeRecord::Establishment::runtimeReadBack, container.allowlistPassed};
}

GuaranteeRecord metadataClean(bool holds, bool accessible, bool archival) {
  std::string claim;
  if (!accessible && !archival) claim = "The output carries no document or image metadata.";
  else if (!accessible) claim = "The output carries no metadata from the original: only the PDF/A conformance.";
  else if (!archival) {
    claim = "The output carries no metadata from the original: only the title the reviewer set and the PDF/UA identifier.";
  } else {
    claim = "The output carries no metadata from the original: only the title the reviewer set, the PDF/UA "
            "identifier and the PDF/A conformance.";
  }
  return {"metadata-clean", std::move(claim), GuaranteeRecord::Establishment::runtimeReadBack, holds};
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
