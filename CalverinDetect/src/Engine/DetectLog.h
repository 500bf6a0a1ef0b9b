#pragma once
// The detection module's log. Messages carry counts, sizes and error texts only; matched text,
// secrets and pattern labels are passed as `privateDetail` and printed only when the
// CALVERIN_DETECT_DEBUG environment variable is set to 1.
#include <string>
#include <string_view>

namespace calverin::detect::log {

bool debugEnabled();
void error(std::string_view category, std::string_view message, std::string_view privateDetail = {});
void info(std::string_view category, std::string_view message, std::string_view privateDetail = {});

}  // namespace calverin::detect::log
