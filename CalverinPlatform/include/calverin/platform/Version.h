#pragma once
#include <string_view>

namespace calverin::platform {
std::string_view versionString() noexcept;
}
