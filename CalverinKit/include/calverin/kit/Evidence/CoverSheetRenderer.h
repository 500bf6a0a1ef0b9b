#pragma once
// The first document a recipient reads: what was sent, what was withheld and on what grounds,
// what was verified and how to check it. Counts, labels and digests only.
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Evidence/EvidenceContext.h>
#include <calverin/kit/Evidence/EvidenceText.h>

#include <string>

namespace calverin::kit::CoverSheetRenderer {

// The PDF bytes; throws ReportRenderError when the PDF cannot be made.
std::string render(const RedactionReportV3& report, const EvidenceContext& context, const EvidenceText& text);

}  // namespace calverin::kit::CoverSheetRenderer
