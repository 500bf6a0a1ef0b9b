#pragma once
// The unsigned audit record written beside each output of a single-document export: every
// approved region with its page, category, source and box, and the digest of the written file,
// so a checker can tell whether a file is the one the record describes.
#include <calverin/kit/Records/RedactionReport.h>

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace calverin::kit::AuditSidecar {

inline constexpr std::string_view extension = "calverin-audit.json";

// The record as a JSON object with exactly the members "appVersion", "generatedAt",
// "outputHash", "redactionStyle", "regions" and "version".
nlohmann::json object(const DocumentRecord& record, std::string_view appVersion, ReportTime at);
// Pretty-printed with sorted keys and "/" as is, ending in a line feed.
std::string text(const DocumentRecord& record, std::string_view appVersion, ReportTime at);
// The output's path with its last extension replaced by "calverin-audit.json" (added to the whole
// name when it has none).
std::filesystem::path url(const std::filesystem::path& output);
// Writes the record beside `output` through a pending file, replacing an earlier record of that
// name but never a symlink, folder or other non-regular file. Returns the path written; throws
// platform::FileWriteError (or the encoder's error for text that is not UTF-8).
std::filesystem::path write(const DocumentRecord& record, const std::filesystem::path& output,
                            std::string_view appVersion, ReportTime at);

}  // namespace calverin::kit::AuditSidecar
