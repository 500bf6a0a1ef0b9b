#pragma once
// The short, speakable identifier of an export's record ("QEV-CWFZ-J4"), derived only from the
// digests of the written outputs.
#include <calverin/kit/Records/RedactionReport.h>

#include <optional>
#include <string>
#include <string_view>

namespace calverin::kit::ReportID {

inline constexpr std::string_view prefix = "QEV-";
inline constexpr std::string_view alphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";

// The part of a digest text after its last ":" (empty pieces dropped); the text itself when none.
std::string hexPart(std::string_view digest);
std::string make(std::string_view digest);
// None when the report has no documents.
std::optional<std::string> make(const RedactionReportV3& report);

}  // namespace calverin::kit::ReportID
