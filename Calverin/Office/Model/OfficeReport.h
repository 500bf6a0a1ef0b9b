#pragma once
// The Office report as it leaves the app: signed, as canonical JSON, and as a one-document PDF for
// the person who receives the file. The PDF holds counts, checks and fingerprints, never the
// document's content and never the sender's folder path.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calverin/platform/Settings.h"
#include "duzadezi/Report.h"

namespace calverin::app {

// The decisions of a report in one line; English when `localized` is false.
std::string decisionSummary(const duzadezi::Report& report, bool localized);

// The app's own report-signing key (raw Ed25519 private key), from the app's identity.
using AppSigningKey = std::function<std::vector<std::uint8_t>()>;

// Signed with the organisation's key when managed settings deploy a usable one (the report then
// names the organisation), else with the app's own key. Throws what signing throws.
duzadezi::Report signedOfficeReport(const duzadezi::Report& report, const platform::Settings& settings,
                                    const AppSigningKey& appKey);

// A4 PDF bytes; `outputName` is the written file's name. Throws kit::ReportRenderError.
std::string officeReportPDF(const duzadezi::Report& report, const std::optional<std::string>& outputName);

}  // namespace calverin::app
