/*
 * Converts region sources to and from fixed strings, which the JSON hooks use as the stored form,
 * and derives a source from a detector's ID.
 */
#include "calverin/kit/Records/RegionSource.h"

#include <nlohmann/json.hpp>

#include "calverin/kit/Records/Coding.h"

namespace calverin::kit {

std::string_view rawValue(RegionSource source) noexcept {
  switch (source) {
    case RegionSource::detector:
      return "detector";
    case RegionSource::textLayer:
      return "text-layer";
    case RegionSource::manual:
      return "manual";
    case RegionSource::propagated:
      return "propagated";
  }
  return "detector";
}

// Searches by calling rawValue, so each spelling lives in one place; an enumerator missing from
// this list could be written but not read back.
std::optional<RegionSource> regionSourceFromRaw(std::string_view raw) noexcept {
  for (RegionSource s :
       {RegionSource::detector, RegionSource::textLayer, RegionSource::manual, RegionSource::propagated})
    if (rawValue(s) == raw) return s;
  return std::nullopt;
}

// Matches case-sensitive prefixes, so "CalverinKit.TextLayer/x" gives textLayer but
// "CalverinKit.TextLayer" gives detector; manual is never inferred.
RegionSource regionSource(std::string_view detectorID) noexcept {
  if (detectorID.starts_with("CalverinKit.CrossUnitPropagator")) return RegionSource::propagated;
  if (detectorID.starts_with("CalverinKit.TextLayer/")) return RegionSource::textLayer;
  return RegionSource::detector;
}

void to_json(nlohmann::json& json, RegionSource source) { json = std::string(rawValue(source)); }

void from_json(const nlohmann::json& json, RegionSource& source) {
  if (!json.is_string()) throw DecodingError("region source is not a string");
  auto parsed = regionSourceFromRaw(json.get_ref<const std::string&>());
  if (!parsed) throw DecodingError("unknown region source \"" + json.get<std::string>() + "\"");
  // Assigned only after both checks, so a throw leaves the caller's value unchanged.
  source = *parsed;
}

}  // namespace calverin::kit
