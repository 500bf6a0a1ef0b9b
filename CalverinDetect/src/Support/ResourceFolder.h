#pragma once
// The installed resources folder as the platform locates it; nothing when there is none.
#include <filesystem>
#include <optional>

namespace calverin::detect {

std::optional<std::filesystem::path> resourcesFolder();

}  // namespace calverin::detect
