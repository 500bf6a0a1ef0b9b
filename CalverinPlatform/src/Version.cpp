#include "calverin/platform/Version.h"

namespace calverin::platform {
std::string_view versionString() noexcept { return "0.1.0"; }
}  // namespace calverin::platform
