/*
 * Lists, reads, removes and renames files in a store folder through POSIX descriptors. Listing,
 * removing and renaming open the folder first and work relative to that descriptor, so they stay
 * in the same directory even if its path is moved meanwhile; read opens the full path by itself.
 * Failures come back as an empty result or an errno value.
 */
#include "Profiles/Model/StoreFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace calverin::app::StoreFolder {
namespace {

bool isAlnum(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

class FolderDescriptor {
public:
  explicit FolderDescriptor(const std::filesystem::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~FolderDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderDescriptor(const FolderDescriptor&) = delete;
  FolderDescriptor& operator=(const FolderDescriptor&) = delete;
  int get() const noexcept { return fd_; }

private:
  int fd_;
};

}  // namespace

bool isStorableID(std::string_view id) noexcept {
  // The first character must be a letter or digit, which rules out "." and ".." as well as hidden
  // names.
  if (id.empty() || id.size() > 128 || !isAlnum(id.front())) return false;
  for (char c : id) {
    if (!isAlnum(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

std::vector<std::filesystem::path> jsonFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  FolderDescriptor dir(folder);
  if (dir.get() < 0) return files;
  // closedir closes the descriptor its stream owns, so the stream gets a duplicate and dir stays
  // open for fstatat.
  const int listing = ::dup(dir.get());
  if (listing < 0) return files;
  DIR* stream = ::fdopendir(listing);
  if (stream == nullptr) {
    ::close(listing);
    return files;
  }
  while (const dirent* entry = ::readdir(stream)) {
    const std::string name = entry->d_name;
    // A bare ".json" has five characters and is skipped; "a.json" has six and is compared from
    // position 1.
    if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
    struct stat info {};
    if (::fstatat(dir.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    files.push_back(folder / name);
  }
  ::closedir(stream);
  return files;
}

std::optional<std::string> read(const std::filesystem::path& file, std::size_t maximumBytes) {
  // O_NOFOLLOW makes a symlink fail to open, and O_NONBLOCK keeps a FIFO without a writer from
  // hanging the call before fstat can reject it.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > maximumBytes) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // Checked again while reading, because the file can grow after fstat.
    if (bytes.size() > maximumBytes) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return bytes;
}

int remove(const std::filesystem::path& folder, const std::string& name) {
  FolderDescriptor dir(folder);
  if (dir.get() < 0) return errno == ENOENT ? 0 : errno;
  if (::unlinkat(dir.get(), name.c_str(), 0) != 0 && errno != ENOENT) return errno;
  return 0;
}

int renameInside(const std::filesystem::path& folder, const std::string& name, const std::string& newName) {
  FolderDescriptor dir(folder);
  // Unlike in remove, a missing folder is an error here.
  if (dir.get() < 0) return errno;
  return ::renameat(dir.get(), name.c_str(), dir.get(), newName.c_str()) == 0 ? 0 : errno;
}

}  // namespace calverin::app::StoreFolder
