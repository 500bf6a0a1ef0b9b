/*
 * Works out per-user folders from the environment, falling back to the home folder, and turns
 * arbitrary text into a single file name component. The plain lookups only compute a path, while
 * the application's own folders also go through ensurePrivateFolder, which touches the disk and
 * can throw. Nothing is cached, so a changed environment variable shows in the next call.
 */
#include "calverin/platform/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace calverin::platform::paths {

namespace fs = std::filesystem;

namespace {

// A relative value counts as unset, so the result does not depend on the current directory.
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
  // sysconf gives -1 when the system names no limit, hence the fixed size. The strings in entry
  // point into buffer, so the path must be copied out before buffer goes away.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  // getpwuid_r returns 0 with a null result when the user has no entry, so both have to be
  // checked.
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
    // An absolute path starts with the root as its own part, and a trailing slash leaves an empty
    // last part; neither is something to create.
    if (part.empty() || part == "/") continue;
    if (::mkdir(current.c_str(), 0700) == 0) {
      ::chmod(current.c_str(), 0700);
      continue;
    }
    // EEXIST also covers a plain file. At the last part the stat below rejects it; higher up, the
    // next mkdir fails with ENOTDIR.
    if (errno != EEXIST) {
      throw PathError("cannot create folder " + current.string() + ": " + std::strerror(errno));
    }
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw PathError("not a folder: " + folder.string());
  }
  // Parents that already existed keep their mode; only the last folder is tightened. The mask
  // includes the set-id and sticky bits, so 02700 is reset to 0700 too.
  if (info.st_uid == geteuid() && (info.st_mode & 07777) != 0700) {
    if (::chmod(folder.c_str(), 0700) != 0) {
      throw PathError("cannot restrict folder " + folder.string() + ": " + std::strerror(errno));
    }
  }
  return folder;
}

fs::path applicationSupportFolder() { return ensurePrivateFolder(dataHome() / "Calverin"); }

fs::path configFolder() { return ensurePrivateFolder(configHome() / "Calverin"); }

// Only names the file and creates no folder, unlike configFolder.
fs::path userSettingsFile() { return configHome() / "Calverin" / "Calverin.conf"; }

// Keeps letters, marks, numbers, '-', '_' and space, and writes the bytes of other characters as
// %XX, so "a/b.c" becomes "a%2Fb%2Ec". As '%' itself becomes "%25", different names cannot end up
// the same. An empty name stays empty.
std::string fileNameComponent(std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  std::size_t i = 0;
  while (i < name.size()) {
    const std::size_t start = i;
    // One code point at a time; U8_NEXT counts in int32_t, so it sees a window of at most four bytes.
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(name.size() - i, 4));
    std::int32_t n = 0;
    UChar32 c = 0;
    // Malformed UTF-8 sets c negative but still advances n by at least one byte, so the loop ends
    // and those bytes are escaped as they are.
    U8_NEXT(bytes + i, n, window, c);
    i += static_cast<std::size_t>(n);
    const bool keep = c == '-' || c == '_' || c == ' ' ||
                      (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0);
    if (keep) {
      out.append(name.substr(start, i - start));
      continue;
    }
    for (std::size_t j = start; j < i; ++j) {
      out.push_back('%');
      out.push_back(hex[bytes[j] >> 4]);
      out.push_back(hex[bytes[j] & 0x0F]);
    }
  }
  return out;
}

}  // namespace calverin::platform::paths
