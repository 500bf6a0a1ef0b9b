#pragma once
// A deletion receipt drawn as a page for people.
#include <string>

#include <calverin/kit/Records/DeletionReceipt.h>

namespace calverin::kit {

struct EvidenceText;
enum class PaperSize;

// The one-page receipt PDF, tagged, in the wording's language. Throws ReportRenderError when
// the PDF cannot be made.
std::string deletionReceiptPDF(const DeletionReceipt& receipt, const EvidenceText& text, PaperSize paper);

}  // namespace calverin::kit
