#pragma once
// Per-document text files beside a production, read from the produced PDFs themselves so they hold
// exactly what a recipient can read.
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Evidence/EvidenceContext.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace calverin::kit::ProductionText {

inline constexpr std::string_view folder = "TEXT";

std::string folderName(std::int64_t index);
// One safe file-name component from a Bates label, or none when the label cannot be one.
std::optional<std::string> safeComponent(std::string_view label);
std::map<std::string, std::string> textPaths(const RedactionReportV3& report, const EvidenceContext& context);
// BOM, pages joined by CR LF + form feed, CR LF line ends, final CR LF; none without any text.
std::optional<std::string> textOfPDF(std::string_view pdf);
// Writes the text files under `into`; a name already taken keeps its file and this document gets
// the next free numbered name. On failure removes only the files this call wrote, then throws.
std::map<std::string, std::string> writeTextFiles(const std::map<std::string, std::filesystem::path>& outputs,
                                                  const std::map<std::string, std::string>& paths,
                                                  const std::filesystem::path& into);

}  // namespace calverin::kit::ProductionText
