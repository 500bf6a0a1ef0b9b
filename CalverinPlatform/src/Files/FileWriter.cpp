/*
 * Writes files so that a name appears with complete, flushed content behind it. Data goes into an
 * unnamed or hidden pending file, which is flushed and then linked or renamed to its final name. A
 * set of files is named under a journal that lists each name before it is given. Writers hold a
 * flock through the open descriptor, and the lock ends with the process, so a sweep can tell
 * leftovers from live work. It removes stale pending files and the files of a set whose naming was
 * not finished.
 */
#include "calverin/platform/FileWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "calverin/platform/Crypto.h"

namespace calverin::platform {

namespace fs = std::filesystem;

namespace {

// Room for ".<name>.pending-set-<16 hex>" within NAME_MAX.
constexpr std::size_t kMaxStemInPendingName = 200;
constexpr std::string_view kPendingMark = ".pending-";
constexpr std::string_view kSetMark = ".pending-set-";
constexpr std::string_view kOfficePendingSuffix = ".calverin-pending";
constexpr std::string_view kSpoolPrefix = ".spool-";
constexpr std::size_t kRandomHexDigits = 16;

std::string describe(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// A name that passes stays inside the folder when given to the *at calls. An embedded zero is
// refused because C calls would cut the name there.
bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool isLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// ".<stem><mark><16 hex>" with a stem of at least one character.
bool hasMarkedForm(std::string_view name, std::string_view mark) {
  // The shortest match for ".pending-" has 27 characters: a dot, one stem character, 9 for the
  // mark and 16 digits. The mark must stand directly before the digits, so a journal name with
  // ".pending-set-" does not match the shorter mark.
  if (name.size() < 1 + 1 + mark.size() + kRandomHexDigits || name.front() != '.') return false;
  const std::string_view tail = name.substr(name.size() - kRandomHexDigits);
  const std::string_view before = name.substr(0, name.size() - kRandomHexDigits);
  return before.ends_with(mark) && isLowerHex(tail);
}

bool isSetJournalName(std::string_view name) { return hasMarkedForm(name, kSetMark); }

bool isOfficePendingName(std::string_view name) {
  return name.size() == 1 + 36 + kOfficePendingSuffix.size() && name.front() == '.' &&
         name.ends_with(kOfficePendingSuffix);
}

bool isSpoolName(std::string_view name) {
  return name.size() == kSpoolPrefix.size() + kRandomHexDigits && name.starts_with(kSpoolPrefix) &&
         isLowerHex(name.substr(kSpoolPrefix.size()));
}

// Eight random bytes give the 16 digits. The longest result is 1 + 200 + 13 + 16 = 230 bytes,
// within the limit of 255.
std::string markedName(const std::string& fileName, std::string_view mark) {
  return "." + fileName.substr(0, kMaxStemInPendingName) + std::string(mark) + hexEncode(crypto::randomBytes(8));
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A new hidden file under a fresh name from `makeName`, locked for as long as it is open. A sweep
// may take the lock between the creation and ours and remove the name: the name is checked to be
// ours once the lock is held, and another one made otherwise.
int createLocked(int dirFd, const std::function<std::string()>& makeName, mode_t mode, std::string& name) {
  // On failure the result is -1 with the reason in errno and an empty name. The caller must keep
  // the descriptor open, as closing it gives up the lock.
  int lastError = EEXIST;
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = makeName();
    const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
    if (fd < 0) {
      lastError = errno;
      if (lastError != EEXIST) break;
      continue;
    }
    struct stat own {
    }, named{};
    // When a sweep got in first, the lock is held, the name is gone, or it leads to another file.
    // This file is then given up and a fresh name tried.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &own) == 0 &&
        ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(own, named))
      return fd;
    ::close(fd);
    lastError = EEXIST;
  }
  name.clear();
  errno = lastError;
  return -1;
}

bool procFdAvailable() { return ::access("/proc/self/fd", X_OK) == 0; }

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Links an unnamed file to `name`; EEXIST when the name is taken.
int linkDescriptor(int fd, int dirFd, const std::string& name) {
  // The /proc entry is a symbolic link to the open file, and AT_SYMLINK_FOLLOW makes linkat name
  // that file instead of the link. On ENOENT, linking by the descriptor itself is tried.
  if (::linkat(AT_FDCWD, procPath(fd).c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  int error = errno;
  if (error == ENOENT && ::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (error == ENOENT) error = errno;
  return error;
}

void writeAll(int fd, std::string_view data) {
  std::size_t done = 0;
  // write may take fewer bytes than offered, so the loop goes on from where it stopped. A result
  // of 0 counts as EIO, since repeating it might never end.
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::system_error(n < 0 ? errno : EIO, std::generic_category(), "cannot write");
    done += static_cast<std::size_t>(n);
  }
}

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the text just as the end of the file does; parseJournal then works with
    // the complete lines it got.
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > (std::size_t{1} << 24)) break;  // no journal of ours is this long
  }
  return text;
}

std::optional<std::string> hexDecode(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return out;
}

// The journal of a set: "files N" and one "DEV INO HEXNAME" line per name about to be given.
struct Journal {
  // Taken from the first line. There can be more entries than files, since each name tried gets
  // its own line.
  std::size_t files = 0;
  struct Entry {
    dev_t device;
    ino_t inode;
    std::string name;
  };
  std::vector<Entry> entries;
};

// The line "2049 77 612e747874" gives device 2049, inode 77 and the name "a.txt". Without a valid
// first line the count stays 0, which the sweep treats as unfinished.
Journal parseJournal(const std::string& text) {
  Journal journal;
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short by the kill: never acted on
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      first = false;
      if (line.rfind("files ", 0) == 0) journal.files = std::strtoull(line.c_str() + 6, nullptr, 10);
      continue;
    }
    unsigned long long device = 0, inode = 0;
    // Room for the 513 characters the format allows and the terminating zero; a name of 255 bytes
    // needs 510.
    char hex[2 * 256 + 2] = {};
    if (std::sscanf(line.c_str(), "%llu %llu %513s", &device, &inode, hex) != 3) continue;
    // The sweep may pass this name to unlinkat, so one that leads out of the folder is dropped.
    if (auto name = hexDecode(hex); name && isPlainFileName(*name))
      journal.entries.push_back({static_cast<dev_t>(device), static_cast<ino_t>(inode), *name});
  }
  return journal;
}

// The type test keeps a sweep away from directories, links and devices, the owner test from files
// of other users.
bool isOurs(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_uid == ::geteuid(); }

}  // namespace

bool isPendingFileName(std::string_view name) {
  return hasMarkedForm(name, kPendingMark) || isSetJournalName(name) || isOfficePendingName(name) || isSpoolName(name);
}

// This form must agree with isSpoolName, or a sweep would not recognise the file.
std::string spoolFileName() { return std::string(kSpoolPrefix) + hexEncode(crypto::randomBytes(8)); }

FileWriteError::FileWriteError(Kind kind, fs::path path, int errorNumber, const std::string& message)
    : std::runtime_error(message), kind_(kind), path_(std::move(path)), errorNumber_(errorNumber) {}

PendingFile::PendingFile(fs::path destination, mode_t mode) : destination_(std::move(destination)) {
  if (!isPlainFileName(destination_.filename().string())) {
    throw FileWriteError(FileWriteError::Kind::folderUnavailable, destination_, EINVAL,
                         "destination has no file name: " + destination_.string());
  }
  fs::path folder = destination_.parent_path();
  if (folder.empty()) folder = ".";
  // Later steps work relative to this descriptor, so they stay in the same folder even if its path
  // is renamed meanwhile.
  dirFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) {
    const int error = errno;
    throw FileWriteError(FileWriteError::Kind::folderUnavailable, folder, error,
                         describe("cannot open folder " + folder.string(), error));
  }
  create(mode, true);
}

PendingFile::PendingFile(int folderFd, fs::path destination, mode_t mode, LessUmask)
    : destination_(std::move(destination)) {
  if (!isPlainFileName(destination_.filename().string())) {
    throw FileWriteError(FileWriteError::Kind::folderUnavailable, destination_, EINVAL,
                         "destination has no file name: " + destination_.string());
  }
  // discard and moveInto close dirFd_, so the object takes a duplicate and the caller's descriptor
  // stays open.
  dirFd_ = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  if (dirFd_ < 0) {
    const int error = errno;
    throw FileWriteError(FileWriteError::Kind::folderUnavailable, destination_.parent_path(), error,
                         describe("cannot hold the folder of " + destination_.string(), error));
  }
  // Here the umask may narrow the mode: 0666 under umask 022 becomes 0644, where the other
  // constructor gives 0666.
  create(mode, false);
}

void PendingFile::create(mode_t mode, bool exact) {
  const std::string fileName = destination_.filename().string();
  // An unnamed file first; it can be linked to a name only through /proc.
  if (procFdAvailable()) {
    // A file without a name vanishes with its last descriptor, even when the process is killed.
    // Where O_TMPFILE is not supported, this fails and a named file is made below.
    fd_ = ::openat(dirFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode & 07777);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX | LOCK_NB);  // shields a replacing commit's brief name
  }
  if (fd_ < 0)
    fd_ = createLocked(
        dirFd_, [&] { return markedName(fileName, kPendingMark); }, mode, pendingName_);
  if (fd_ < 0) {
    // The destructor does not run when a constructor throws, so the folder is closed here. errno
    // is read first because close may change it.
    const int error = errno;
    ::close(dirFd_);
    dirFd_ = -1;
    throw FileWriteError(FileWriteError::Kind::writeFailed, destination_, error,
                         describe("cannot create a pending file for " + destination_.string(), error));
  }
  // The umask may have narrowed the mode; the caller asked for exactly this one.
  if (exact && ::fchmod(fd_, mode & 07777) != 0) {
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
    // Drops this object's own pending file first; overwriting the descriptors would leak them and
    // could leave a named file behind.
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
  // This path works while the descriptor is open and within this process, since /proc/self means
  // another process elsewhere.
  if (pendingName_.empty()) return procPath(fd_);
  fs::path folder = destination_.parent_path();
  return (folder.empty() ? fs::path(".") : folder) / pendingName_;
}

void PendingFile::write(std::span<const std::uint8_t> data) {
  if (fd_ < 0 || committed_)
    throw FileWriteError(FileWriteError::Kind::writeFailed, destination_, EBADF, "pending file is closed");
  // A write that fails midway leaves partial data in the pending file alone; the destination is
  // not touched.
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

void PendingFile::write(const SpooledBytes& data) {
  if (fd_ < 0 || committed_)
    throw FileWriteError(FileWriteError::Kind::writeFailed, destination_, EBADF, "pending file is closed");
  try {
    data.copyTo(fd_);
  } catch (const std::system_error& e) {
    const int error = e.code().value();
    throw FileWriteError(FileWriteError::Kind::writeFailed, destination_, error,
                         describe("cannot write " + destination_.filename().string(), error));
  }
}

void PendingFile::flush() {
  if (fd_ < 0) return;
  if (::fsync(fd_) != 0) {
    const int error = errno;
    throw FileWriteError(FileWriteError::Kind::writeFailed, destination_, error,
                         describe("cannot flush " + destination_.filename().string(), error));
  }
}

void PendingFile::close() noexcept {
  // The member is reset before the descriptor is closed, so a second call cannot close a number
  // that now belongs to another file.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

bool PendingFile::linkUnnamed(const std::string& fileName) {
  const int error = linkDescriptor(fd_, dirFd_, fileName);
  if (error == EEXIST) return false;
  if (error != 0) {
    throw FileWriteError(FileWriteError::Kind::moveFailed, destination_.parent_path() / fileName, error,
                         describe("cannot move " + fileName + " into place", error));
  }
  return true;
}

// Returns false when replace is off and the name is taken; the file then stays pending and can try
// another name. Errors throw before committed_ is set, so discard still cleans up.
bool PendingFile::moveInto(const std::string& fileName, bool replace) {
  if (committed_ || dirFd_ < 0 || fd_ < 0) {
    throw FileWriteError(FileWriteError::Kind::moveFailed, destination_, EINVAL, "pending file already gone");
  }
  // The content must reach the disk before the name does; in the other order a power loss could
  // leave the final name on incomplete data.
  flush();
  if (replace) {
    struct stat info {};
    // Links are not followed, so a symbolic link counts as not regular and is refused. A
    // destination that does not exist passes.
    if (::fstatat(dirFd_, fileName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
      throw FileWriteError(FileWriteError::Kind::destinationNotRegular, destination_.parent_path() / fileName, 0,
                           "refusing to replace something that is not a regular file: " + fileName);
    }
    // Replacing takes a rename, so an unnamed file gets a pending name first; it stays locked
    // through our descriptor, so no sweep takes it meanwhile.
    if (pendingName_.empty()) {
      std::string name;
      int error = EEXIST;
      for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
        name = markedName(fileName, kPendingMark);
        error = linkDescriptor(fd_, dirFd_, name);
      }
      if (error != 0) {
        throw FileWriteError(FileWriteError::Kind::moveFailed, destination_.parent_path() / fileName, error,
                             describe("cannot move " + fileName + " into place", error));
      }
      // Recorded before the rename, so that discard removes this name if the rename fails.
      pendingName_ = name;
    }
    // rename() replaces a symlink itself, never its target, should one appear meanwhile.
    if (::renameat(dirFd_, pendingName_.c_str(), dirFd_, fileName.c_str()) != 0) {
      const int error = errno;
      throw FileWriteError(FileWriteError::Kind::moveFailed, destination_.parent_path() / fileName, error,
                           describe("cannot move " + fileName + " into place", error));
    }
  } else if (pendingName_.empty()) {
    // Linking fails when the name exists, so the no-overwrite rule needs no separate check that
    // another process could slip past.
    if (!linkUnnamed(fileName)) return false;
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
  // From here on discard must not unlink anything.
  committed_ = true;
  ::fsync(dirFd_);  // make the new name durable; the data already is
  close();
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
  // Changed after success, so a refused name leaves the old destination in place for the next try.
  destination_ = destination_.parent_path() / fs::path(std::string(fileName));
  return true;
}

// The result is not needed: with replace on, moveInto returns true or throws.
void PendingFile::commitReplacing() { moveInto(destination_.filename().string(), true); }

void PendingFile::discard() noexcept {
  // An uncommitted unnamed file disappears with this close. Calling discard again does nothing, as
  // both descriptors are -1 by then.
  close();
  if (dirFd_ >= 0) {
    if (!committed_ && !pendingName_.empty()) ::unlinkat(dirFd_, pendingName_.c_str(), 0);
    ::close(dirFd_);
    dirFd_ = -1;
  }
}

// The returned paths follow the order of `files`, not the order of naming. When a name is refused
// or a file operation fails, the names already given are taken back before the error is thrown.
std::vector<fs::path> commitSet(std::vector<PendingFile>& files, const SetNaming& naming) {
  std::vector<fs::path> given(files.size());
  if (files.empty()) return given;
  const fs::path folder = files.front().destination_.parent_path();
  for (const auto& file : files) {
    if (file.committed_ || file.fd_ < 0 || file.destination_.parent_path() != folder)
      throw FileWriteError(FileWriteError::Kind::moveFailed, file.destination_, EINVAL,
                           "the files of a set must be pending in one folder");
  }
  // Each file closes its own folder descriptor once named; the set keeps one of its own.
  const int dirFd = ::fcntl(files.front().dirFd_, F_DUPFD_CLOEXEC, 0);
  const std::string first = files.front().destination_.filename().string();
  std::string journalName;
  const int journal = dirFd < 0 ? -1
                                : createLocked(
                                      dirFd, [&] { return markedName(first, kSetMark); }, 0600, journalName);
  if (journal < 0) {
    const int error = errno;
    if (dirFd >= 0) ::close(dirFd);
    throw FileWriteError(FileWriteError::Kind::writeFailed, files.front().destination_, error,
                         describe("cannot start naming " + first, error));
  }
  // For 3 files afterStep gets 1 once the journal is ready, 2 to 4 after the files, and 5 when the
  // journal is gone.
  int step = 0;
  const auto stepDone = [&] {
    if (naming.afterStep) naming.afterStep(++step);
  };
  std::vector<std::string> named(files.size());
  bool open = true;
  const auto finish = [&](bool removeNamed) {
    // When no name is left, the loop below calls this and then throws into a handler that calls it
    // again; the flag makes the second call do nothing.
    if (!open) return;
    open = false;
    // Files go before the journal: if the process ends in between, the journal is still there for
    // a sweep to complete the removal. On success, removing the journal is what makes the set
    // final.
    if (removeNamed)
      for (const std::string& name : named)
        if (!name.empty()) ::unlinkat(dirFd, name.c_str(), 0);
    ::unlinkat(dirFd, journalName.c_str(), 0);
    ::fsync(dirFd);
    ::close(journal);
    ::close(dirFd);
  };
  try {
    writeAll(journal, "files " + std::to_string(files.size()) + "\n");
    // Both the count and the journal's own name must be on disk before a file is named; the name
    // takes an fsync of the folder.
    if (::fsync(journal) != 0 || ::fsync(dirFd) != 0)
      throw std::system_error(errno, std::generic_category(), "cannot flush");
    stepDone();
    // The first file last: a reader who finds it finds the whole set.
    std::vector<std::size_t> order;
    // Three files are named in the order 1, 2, 0.
    for (std::size_t i = 1; i < files.size(); ++i) order.push_back(i);
    order.push_back(0);
    for (const std::size_t i : order) {
      PendingFile& file = files[i];
      // Read now because moveInto closes the descriptor. Linking and renaming keep the inode, so
      // the numbers still fit the file under its final name.
      struct stat info {};
      if (::fstat(file.fd_, &info) != 0) throw std::system_error(errno, std::generic_category(), "cannot read");
      // choose is asked with attempt 1, 2 and so on until a name is free or it returns none.
      // Without it, the destination's own name gets a single try.
      for (int attempt = 1;; ++attempt) {
        std::optional<std::string> name;
        if (naming.choose)
          name = naming.choose(i, attempt);
        else if (attempt == 1)
          name = file.destination_.filename().string();
        if (!name) {
          finish(true);
          throw FileWriteError(FileWriteError::Kind::destinationExists, file.destination_, EEXIST,
                               "a file already exists at " + file.destination_.string());
        }
        if (!isPlainFileName(*name))
          throw FileWriteError(FileWriteError::Kind::moveFailed, file.destination_, EINVAL, "not a plain file name");
        // Listed before it is given, so that a commit stopped in between is undone by the sweep.
        writeAll(journal, std::to_string(static_cast<unsigned long long>(info.st_dev)) + " " +
                              std::to_string(static_cast<unsigned long long>(info.st_ino)) + " " +
                              hexEncode(bytesOf(*name)) + "\n");
        // Without this flush, a power loss could leave a named file that the journal does not
        // list.
        if (::fsync(journal) != 0) throw std::system_error(errno, std::generic_category(), "cannot flush");
        // moveInto closes the file's own folder descriptor, not the one the set works in.
        if (file.moveInto(*name, false)) {
          // Recorded after success, so undoing cannot remove a file that someone else has under a
          // refused name.
          named[i] = *name;
          file.destination_ = folder / *name;
          break;
        }
      }
      stepDone();
    }
  } catch (const FileWriteError&) {
    finish(true);
    throw;
  } catch (const std::system_error& error) {
    finish(true);
    throw FileWriteError(FileWriteError::Kind::writeFailed, files.front().destination_, error.code().value(),
                         describe("cannot name " + first, error.code().value()));
  }
  finish(false);
  stepDone();
  for (std::size_t i = 0; i < files.size(); ++i) given[i] = folder / named[i];
  return given;
}

// Returns the number of names removed, journals included, and 0 when the folder cannot be opened.
std::size_t sweepPendingFiles(const fs::path& folder) {
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  std::vector<std::string> journals, pending;
  // closedir closes the descriptor it was given, while dirFd is still needed, so the listing runs
  // on a duplicate. Names are copied because a later readdir may overwrite the entry.
  if (const int listing = ::dup(dirFd); listing >= 0) {
    if (DIR* dir = ::fdopendir(listing)) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // Journals are tested first because isPendingFileName accepts them too.
        if (isSetJournalName(name))
          journals.emplace_back(name);
        else if (isPendingFileName(name))
          pending.emplace_back(name);
      }
      ::closedir(dir);
    } else {
      ::close(listing);
    }
  }
  std::size_t removed = 0;
  // Opens `name` when it is ours and no living writer holds it; the lock is held until closed.
  const auto takeStale = [&](const std::string& name) {
    // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW makes it fail on a symbolic
    // link.
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && isOurs(info) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    ::close(fd);
    return -1;
  };
  for (const std::string& name : journals) {
    const int fd = takeStale(name);
    if (fd < 0) continue;
    const Journal journal = parseJournal(readAll(fd));
    // The files of the set still under their names, each the very file the journal listed.
    std::vector<std::string> present;
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const auto& entry : journal.entries) {
      struct stat info {};
      if (::fstatat(dirFd, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !isOurs(info)) continue;
      // A refused name is still listed in the journal but leads to someone else's file; its inode
      // differs, so that file is left alone.
      if (info.st_dev != entry.device || info.st_ino != entry.inode) continue;
      if (std::find(present.begin(), present.end(), entry.name) != present.end()) continue;
      present.push_back(entry.name);
      // Counted by inode, not by name, so one file under two names does not make up for a missing
      // one.
      if (std::find(seen.begin(), seen.end(), std::pair(info.st_dev, info.st_ino)) == seen.end())
        seen.emplace_back(info.st_dev, info.st_ino);
    }
    // If a journal announces 3 files and 2 are found, the set is unfinished and both are removed.
    // With all 3 found, they stay and the journal alone goes.
    const bool complete = journal.files > 0 && seen.size() == journal.files;
    if (!complete) {
      for (const auto& file : present)
        if (::unlinkat(dirFd, file.c_str(), 0) == 0) ++removed;
    }
    // Removed after the files and while the lock is held, so a sweep cut short can be repeated.
    if (::unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
    ::close(fd);
  }
  for (const std::string& name : pending) {
    const int fd = takeStale(name);
    if (fd < 0) continue;
    // If the file also has its final name through a hard link, that name and the content remain.
    if (::unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
    ::close(fd);
  }
  if (removed > 0) ::fsync(dirFd);
  ::close(dirFd);
  return removed;
}

// Throws destinationExists when the name is taken. If writing fails, the destructor discards the
// pending file.
void writeNewFile(const fs::path& destination, std::span<const std::uint8_t> data, mode_t mode) {
  PendingFile file(destination, mode);
  file.write(data);
  file.commit();
}

// The rename swaps the content in one step, so a reader opening the path gets either the old file
// or the new one.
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
