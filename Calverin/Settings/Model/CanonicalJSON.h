#pragma once
// The form a deletion receipt is signed over and saved in: keys sorted at every level, "/" not
// escaped, UTF-8 as is, no added white space or line breaks, dates in UTC to the second,
// members without a value left out. The same encoder the kit signs its records with.
#include <chrono>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace calverin::kit {
struct DeletionReceipt;
}

namespace calverin::app::CanonicalJSON {

std::string encode(const nlohmann::json& value);
std::string encode(const kit::DeletionReceipt& receipt);
// ISO 8601 internet date-time in UTC, whole seconds ("2026-03-01T09:30:00Z").
std::string date(std::chrono::system_clock::time_point time);

}  // namespace calverin::app::CanonicalJSON
