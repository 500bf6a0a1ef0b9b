#pragma once
// Where a region that an output hides came from; stored in the report as its raw string.
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace calverin::kit {

enum class RegionSource { detector, textLayer, manual, propagated };

std::string_view rawValue(RegionSource source) noexcept;
std::optional<RegionSource> regionSourceFromRaw(std::string_view raw) noexcept;
// From the identifier of the detector that made a finding; never `manual`.
RegionSource regionSource(std::string_view detectorID) noexcept;

void to_json(nlohmann::json& json, RegionSource source);
void from_json(const nlohmann::json& json, RegionSource& source);

}  // namespace calverin::kit
