/*
 * Asks the platform for the resources root, turning its ResourceError into an empty result; other
 * exceptions pass through.
 */
#include "Support/ResourceFolder.h"

#include "calverin/platform/Resources.h"

namespace calverin::detect {

std::optional<std::filesystem::path> resourcesFolder() {
  try {
    return platform::Resources::locate().root();
  } catch (const platform::ResourceError&) {
    return std::nullopt;
  }
}

}  // namespace calverin::detect
