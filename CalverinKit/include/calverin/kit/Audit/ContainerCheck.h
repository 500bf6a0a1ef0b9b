#pragma once
// The container check itself is MinimalPDFWriter::archivalProblems (declared with the writer whose
// files it judges); its record is ContainerRecord. This header brings both in.
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Writers/MinimalPDFWriter.h>

#include <string>

namespace calverin::kit::ContainerCheck {

// The PDF/UA identification followed by the extension-schema block that declares it, as the
// writer emits it in a tagged archival packet; the check judges it as the bare identification.
const std::string& pdfUAIdentificationWithSchema();

}  // namespace calverin::kit::ContainerCheck
