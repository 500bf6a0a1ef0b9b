#include "calverin/platform/FileWriter.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "calverin/platform/Crypto.h"

namespace calverin::platform {

namespace fs = std::filesystem;

namespace {

// Room for ".<name>.pending-<16 hex>" within NAME_MAX.
constexpr std::size_t kMaxStemInPendingName = 200;

std::string describe(const std::string& what, int error) { return what + ": " + std::strerror(error); }

bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

FileWriteError::FileWriteError(Kind kind, fs::path path, int errorNumber, const std::string& message)
    : std::runtime_error(message), kind_(kind), path_(std::move(path)), errorNumber_(errorNumber) {}

PendingFile::PendingFile(fs::path destination, mode_t mode) : destination_(std::move(destination)) {
  const std::string fileName = destination_.filename().string();
  if (!isPlainFileName(fileName)) {
    throw FileWriteError(FileWriteError::Kind::folderUnavailable, destination_, EINVAL,
                         "destination has no file name: " + destination_.string());
  }
  fs::path folder = destination_.parent_path();
  if (folder.empty()) folder = ".";
  dirFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) {
    const int error = errno;
    throw FileWriteError(FileWriteError::Kind::folderUnavailable, folder, error,
                         describe("cannot open folder " + folder.string(), error));
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    pendingName_ = "." + fileName.substr(0, kMaxStemInPendingName) + ".pending-" + hexEncode(crypto::randomBytes(8));
    fd_ = ::openat(dirFd_, pendingName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int error = errno;
    ::close(dirFd_);
    dirFd_ = -1;
    throw FileWriteError(FileWriteError::Kind::writeFailed, destination_, error,
                         describe("cannot create a pending file in " + folder.string(), error));
  }
  // The umask may have narrowed the mode; the caller asked for exactly this one.
  if (::fchmod(fd_, mode & 07777) != 0) {
    const int error = errno;
    discard();
    throw FileWriteError(FileWriteError::Kind::writeFailed, destination_, error,
                         describe("cannot set the mode of a pending file", error));
  }
}

PendingFile::~PendingFile() { discard(); }

PendingFile::PendingFile(PendingFile&& other) noexcept
    : destination_(std::move(other.destination_)),
      pendingName_(std::move(other.pendingName_)),
      dirFd_(std::exchange(other.dirFd_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      committed_(other.committed_) {
  other.committed_ = true;  // nothing left for the moved-from object to remove
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    discard();
    destination_ = std::move(other.destination_);
    pendingName_ = std::move(other.pendingName_);
    dirFd_ = std::exchange(other.dirFd_, -1);
    fd_ = std::exchange(other.fd_, -1);
    committed_ = other.committed_;
    other.committed_ = true;
  }
  return *this;
}

fs::path PendingFile::pendingPath() const {
  fs::path folder = destination_.parent_path();
  return (folder.empty() ? fs::path(".") : folder) / pendingName_;
}

void PendingFile::write(std::span<const std::uint8_t> data) {
  if (fd_ < 0) throw FileWriteError(FileWriteError::Kind::writeFailed, destination_, EBADF, "pending file is closed");
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      throw FileWriteError(FileWriteError::Kind::writeFailed, destination_, error,
                           describe("cannot write " + destination_.filename().string(), error));
    }
    done += static_cast<std::size_t>(n);
  }
}

void PendingFile::write(std::string_view data) { write(bytesOf(data)); }

void PendingFile::flushAndClose() {
  if (fd_ < 0) return;
  if (::fsync(fd_) != 0) {
    const int error = errno;
    throw FileWriteError(FileWriteError::Kind::writeFailed, destination_, error,
                         describe("cannot flush " + destination_.filename().string(), error));
  }
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) {
    const int error = errno;
    throw FileWriteError(FileWriteError::Kind::writeFailed, destination_, error,
                         describe("cannot close " + destination_.filename().string(), error));
  }
}

bool PendingFile::moveInto(const std::string& fileName, bool replace) {
  if (committed_ || dirFd_ < 0) {
    throw FileWriteError(FileWriteError::Kind::moveFailed, destination_, EINVAL, "pending file already gone");
  }
  flushAndClose();
  if (replace) {
    struct stat info {};
    if (::fstatat(dirFd_, fileName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
      throw FileWriteError(FileWriteError::Kind::destinationNotRegular, destination_.parent_path() / fileName, 0,
                           "refusing to replace something that is not a regular file: " + fileName);
    }
    // rename() replaces a symlink itself, never its target, should one appear meanwhile.
    if (::renameat(dirFd_, pendingName_.c_str(), dirFd_, fileName.c_str()) != 0) {
      const int error = errno;
      throw FileWriteError(FileWriteError::Kind::moveFailed, destination_.parent_path() / fileName, error,
                           describe("cannot move " + fileName + " into place", error));
    }
  } else if (::renameat2(dirFd_, pendingName_.c_str(), dirFd_, fileName.c_str(), RENAME_NOREPLACE) != 0) {
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
      // File systems without RENAME_NOREPLACE: a hard link is just as exclusive.
      if (::linkat(dirFd_, pendingName_.c_str(), dirFd_, fileName.c_str(), 0) == 0) {
        ::unlinkat(dirFd_, pendingName_.c_str(), 0);
        error = 0;
      } else {
        error = errno;
      }
    }
    if (error == EEXIST) return false;
    if (error != 0) {
      throw FileWriteError(FileWriteError::Kind::moveFailed, destination_.parent_path() / fileName, error,
                           describe("cannot move " + fileName + " into place", error));
    }
  }
  committed_ = true;
  ::fsync(dirFd_);  // make the new name durable; the data already is
  ::close(dirFd_);
  dirFd_ = -1;
  return true;
}

void PendingFile::commit() {
  if (!moveInto(destination_.filename().string(), false)) {
    throw FileWriteError(FileWriteError::Kind::destinationExists, destination_, EEXIST,
                         "a file already exists at " + destination_.string());
  }
}

bool PendingFile::commitAs(std::string_view fileName) {
  if (!isPlainFileName(fileName)) {
    throw FileWriteError(FileWriteError::Kind::moveFailed, destination_, EINVAL, "not a plain file name");
  }
  if (!moveInto(std::string(fileName), false)) return false;
  destination_ = destination_.parent_path() / fs::path(std::string(fileName));
  return true;
}

void PendingFile::commitReplacing() { moveInto(destination_.filename().string(), true); }

void PendingFile::discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (dirFd_ >= 0) {
    if (!committed_) ::unlinkat(dirFd_, pendingName_.c_str(), 0);
    ::close(dirFd_);
    dirFd_ = -1;
  }
}

void writeNewFile(const fs::path& destination, std::span<const std::uint8_t> data, mode_t mode) {
  PendingFile file(destination, mode);
  file.write(data);
  file.commit();
}

void replaceFile(const fs::path& destination, std::span<const std::uint8_t> data, mode_t mode) {
  PendingFile file(destination, mode);
  file.write(data);
  file.commitReplacing();
}

void writeNewFile(const fs::path& destination, std::string_view data, mode_t mode) {
  writeNewFile(destination, bytesOf(data), mode);
}

void replaceFile(const fs::path& destination, std::string_view data, mode_t mode) {
  replaceFile(destination, bytesOf(data), mode);
}

}  // namespace calverin::platform
