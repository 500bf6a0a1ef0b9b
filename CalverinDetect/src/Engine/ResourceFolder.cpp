/*
 * Picks the resources folder from an environment variable or, when that is unset or empty, from
 * the running program's path.
 */
#include "Engine/ResourceFolder.h"

#include <cstdlib>
#include <system_error>

namespace calverin::detect {

std::optional<std::filesystem::path> resourcesFolder() {
  if (const char* env = std::getenv("CALVERIN_RESOURCES"); env != nullptr && *env != '\0') {
    std::filesystem::path p(env);
    if (p.is_absolute()) return p;
    // A relative value ends the lookup instead of falling back to the program's path.
    return std::nullopt;
  }
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  // A program at /opt/app/bin/tool gives /opt/app/share/calverin; the folder's existence is not
  // checked.
  return exe.parent_path().parent_path() / "share" / "calverin";
}

}  // namespace calverin::detect
