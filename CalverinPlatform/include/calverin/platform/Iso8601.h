#pragma once
// ISO-8601 dates in UTC, as written into files: "2026-01-02T03:04:05Z".
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace calverin::platform::iso8601 {

using TimePoint = std::chrono::system_clock::time_point;

// Whole seconds, always UTC with a "Z" suffix; sub-second parts are truncated toward the past.
std::string format(TimePoint time);
// Same, with exactly three fractional digits: "2026-01-02T03:04:05.678Z".
std::string formatWithMilliseconds(TimePoint time);

// Accepts "YYYY-MM-DDTHH:MM:SS" with optional fractional seconds (any number of digits) and
// a zone of "Z" or "+HH:MM"/"-HH:MM" (also "+HHMM"). Rejects out-of-range fields and trailing text.
std::optional<TimePoint> parse(std::string_view text);

}  // namespace calverin::platform::iso8601
