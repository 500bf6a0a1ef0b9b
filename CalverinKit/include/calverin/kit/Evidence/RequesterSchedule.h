#pragma once
// The schedule for the person who asked for their data: per document how much was made
// illegible or left out, and why; nothing of what was left out.
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Evidence/EvidenceContext.h>
#include <calverin/kit/Evidence/EvidenceText.h>

#include <string>

namespace calverin::kit::RequesterSchedule {

// The PDF bytes; throws ReportRenderError when the PDF cannot be made.
std::string render(const RedactionReportV3& report, const EvidenceContext& context, const EvidenceText& text);

}  // namespace calverin::kit::RequesterSchedule
