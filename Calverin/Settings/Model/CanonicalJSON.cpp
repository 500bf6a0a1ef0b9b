/*
 * Passes each call on to the kit or the platform library and adds no formatting of its own, so the
 * text changes only when those encoders do.
 */
#include "Settings/Model/CanonicalJSON.h"

#include <nlohmann/json.hpp>

#include <calverin/kit/Records/DeletionReceipt.h>
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/platform/Iso8601.h>

namespace calverin::app::CanonicalJSON {

std::string encode(const nlohmann::json& value) { return kit::CanonicalRecordJSON::encode(value); }

std::string encode(const kit::DeletionReceipt& receipt) { return receipt.json(); }

std::string date(std::chrono::system_clock::time_point time) { return platform::iso8601::format(time); }

}  // namespace calverin::app::CanonicalJSON
