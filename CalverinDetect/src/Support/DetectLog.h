#pragma once
// The detection module's log, over the platform log under "com.tollerbylab.calverin.detect".
// Messages carry counts, indices and error texts only; matched text, secrets and pattern labels
// go in `privateDetail`, which prints only when CALVERIN_DETECT_DEBUG is set to 1.
#include <string>
#include <string_view>

#include <calverin/platform/Log.h>

namespace calverin::detect::log {

inline constexpr std::string_view subsystem = "com.tollerbylab.calverin.detect";

bool debugEnabled();
void error(std::string_view category, std::string_view message, std::string_view privateDetail = {});
void info(std::string_view category, std::string_view message, std::string_view privateDetail = {});
// A timing span in the "Performance" category ("Tier1Detectors" and the like).
platform::LogSpan performance(std::string name);

}  // namespace calverin::detect::log
