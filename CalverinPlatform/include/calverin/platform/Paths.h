#pragma once
// Per-user folders after the XDG base directory rules.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace calverin::platform {

class PathError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

namespace paths {

// $HOME when absolute, else the password database entry.
std::filesystem::path homeFolder();
// $XDG_DATA_HOME when absolute (relative values are ignored, as the rules say), else ~/.local/share.
std::filesystem::path dataHome();
// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::filesystem::path configHome();
// $XDG_CACHE_HOME when absolute, else ~/.cache.
std::filesystem::path cacheHome();

// $XDG_DATA_HOME/Calverin, created with mode 0700 when missing.
std::filesystem::path applicationSupportFolder();
// $XDG_CONFIG_HOME/Calverin, created with mode 0700 when missing.
std::filesystem::path configFolder();
// The settings file the application writes: $XDG_CONFIG_HOME/Calverin/Calverin.conf (not created).
std::filesystem::path userSettingsFile();

// Creates `folder` and any missing parents with mode 0700. An existing final folder owned by
// this user is narrowed to 0700. Throws PathError when it cannot be made or is not a folder.
std::filesystem::path ensurePrivateFolder(const std::filesystem::path& folder);

// A name a person chose (a project, a profile) as one file-name component: letters, marks,
// numbers, '-', '_' and space stay; every other byte (separators, dots, controls, ill-formed
// UTF-8) becomes %XX. Distinct names give distinct components, and none leaves its folder.
std::string fileNameComponent(std::string_view name);

}  // namespace paths
}  // namespace calverin::platform
