#pragma once
// The readable form of the signed report: what was done to every document, what was verified,
// what each check does not certify, and how a recipient can verify it.
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Evidence/EvidenceContext.h>
#include <calverin/kit/Evidence/EvidenceText.h>

#include <string>

namespace calverin::kit::ReportPDFRenderer {

// The PDF bytes; throws ReportRenderError when the PDF cannot be made.
std::string render(const RedactionReportV3& report, const EvidenceContext& context, const EvidenceText& text);

}  // namespace calverin::kit::ReportPDFRenderer
