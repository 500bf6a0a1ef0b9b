#pragma once
// The one installed resources folder: $CALVERIN_RESOURCES when set (tests, development),
// otherwise share/calverin beside the program's own bin folder. Never the working directory.
#include <filesystem>
#include <optional>

namespace calverin::detect {

std::optional<std::filesystem::path> resourcesFolder();

}  // namespace calverin::detect
