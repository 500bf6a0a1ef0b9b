#include "calverin/platform/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace calverin::platform::paths {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

fs::path homeFolder() {
  if (auto home = absoluteFromEnvironment("HOME")) return *home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && result->pw_dir[0] == '/') {
    return fs::path(result->pw_dir);
  }
  throw PathError("cannot determine the home folder");
}

fs::path dataHome() {
  if (auto path = absoluteFromEnvironment("XDG_DATA_HOME")) return *path;
  return homeFolder() / ".local" / "share";
}

fs::path configHome() {
  if (auto path = absoluteFromEnvironment("XDG_CONFIG_HOME")) return *path;
  return homeFolder() / ".config";
}

fs::path cacheHome() {
  if (auto path = absoluteFromEnvironment("XDG_CACHE_HOME")) return *path;
  return homeFolder() / ".cache";
}

fs::path ensurePrivateFolder(const fs::path& folder) {
  if (folder.empty()) throw PathError("empty folder path");
  // Create from the top down so every folder we make gets 0700 regardless of umask.
  fs::path current;
  for (const auto& part : folder.lexically_normal()) {
    current /= part;
    if (part.empty() || part == "/") continue;
    if (::mkdir(current.c_str(), 0700) == 0) {
      ::chmod(current.c_str(), 0700);
      continue;
    }
    if (errno != EEXIST) {
      throw PathError("cannot create folder " + current.string() + ": " + std::strerror(errno));
    }
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw PathError("not a folder: " + folder.string());
  }
  if (info.st_uid == geteuid() && (info.st_mode & 07777) != 0700) {
    if (::chmod(folder.c_str(), 0700) != 0) {
      throw PathError("cannot restrict folder " + folder.string() + ": " + std::strerror(errno));
    }
  }
  return folder;
}

fs::path applicationSupportFolder() { return ensurePrivateFolder(dataHome() / "Calverin"); }

fs::path configFolder() { return ensurePrivateFolder(configHome() / "Calverin"); }

fs::path userSettingsFile() { return configHome() / "Calverin" / "Calverin.conf"; }

}  // namespace calverin::platform::paths
