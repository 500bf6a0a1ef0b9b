#include "calverin/platform/Version.h"

namespace calverin::platform {
std::string_view versionString() noexcept { return "0.1.0"; }

// The build's number, description and day are linked only into the programs that show them (see
// calverin_build_info in the top CMakeLists.txt), so that a new commit relinks those few programs
// and not every test program and tool; the others read these defaults, as a build outside git does.
[[gnu::weak]] std::string_view buildNumber() noexcept { return {}; }
[[gnu::weak]] std::string_view buildDescription() noexcept { return {}; }
[[gnu::weak]] std::string_view releaseDate() noexcept { return {}; }
}  // namespace calverin::platform
