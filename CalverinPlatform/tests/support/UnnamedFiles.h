#pragma once
// The folders that hold a file this process has open under no name (an unnamed file made in a
// folder, or one whose name was taken away), read from /proc/self/fd.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace calverin::platform::testing {

inline std::vector<std::filesystem::path> foldersOfUnnamedFiles() {
  namespace fs = std::filesystem;
  std::vector<fs::path> folders;
  std::error_code error;
  for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
    std::error_code unreadable;
    const std::string target = fs::read_symlink(it->path(), unreadable).string();
    // Such a file reads "FOLDER/#INODE (deleted)", or its former name for "#INODE".
    constexpr std::string_view gone = " (deleted)";
    const auto slash = target.rfind('/');
    if (unreadable || slash == std::string::npos || slash == 0 || !target.ends_with(gone)) continue;
    folders.emplace_back(target.substr(0, slash));
  }
  return folders;
}

}  // namespace calverin::platform::testing
