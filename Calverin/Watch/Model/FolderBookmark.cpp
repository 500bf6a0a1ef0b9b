/*
 * Stores a folder as a small JSON blob, finds it again, and reads it through one held descriptor.
 * make() and encode() write the blob, decode() checks its form, and resolve() checks that the path
 * still leads to a folder. FolderAccess opens that path once; listing, dates and file reads then
 * use names relative to fd_, so renaming the folder does not change which one they see. list()
 * leaves out what it cannot get, while read() throws.
 */
#include "Watch/Model/FolderBookmark.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <nlohmann/json.hpp>

namespace calverin::app {

namespace fs = std::filesystem;

namespace {

constexpr int kVersion = 1;

// File system magic numbers of the network and user-space file systems inotify cannot follow.
constexpr unsigned long kSmb2Magic = 0xFE534D42UL;
constexpr unsigned long kCifsMagic = 0xFF534D42UL;
constexpr unsigned long kFuseMagic = 0x65735546UL;
constexpr unsigned long kAfsMagic = 0x5346414FUL;
constexpr unsigned long kCephMagic = 0x00C36400UL;

// Joins both parts of the time stamp: 2 s and 5 ns give 2'000'000'005.
std::optional<std::int64_t> nanoseconds(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

}  // namespace

FolderBookmark::Bytes FolderBookmark::make(const fs::path& folder) {
  std::error_code error;
  // canonical() fails for a missing folder and takes out links and "..", so the stored path is
  // absolute, as decode() demands.
  const fs::path resolved = fs::canonical(folder, error);
  if (error) throw BookmarkError("the folder cannot be reached: " + error.message());
  struct stat info {};
  if (::stat(resolved.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    throw BookmarkError("not a folder: " + resolved.string());
  return FolderBookmark{resolved, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)}
      .encode();
}

FolderBookmark FolderBookmark::decode(const Bytes& data) {
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(data.begin(), data.end());
  } catch (const nlohmann::json::exception&) {
    throw BookmarkError("the folder reference is not readable");
  }
  // A blob without "v" counts as version 0 and is refused.
  if (!json.is_object() || json.value("v", 0) != kVersion) throw BookmarkError("unknown folder reference");
  const auto path = json.find("path");
  const auto dev = json.find("dev");
  const auto ino = json.find("ino");
  // The types are checked before get(), which would throw the JSON library's own exception on a
  // wrong one. A negative dev or ino is not an unsigned number and is refused too.
  if (path == json.end() || !path->is_string() || dev == json.end() || !dev->is_number_unsigned() ||
      ino == json.end() || !ino->is_number_unsigned())
    throw BookmarkError("the folder reference is incomplete");
  FolderBookmark bookmark{fs::path(path->get<std::string>()), dev->get<std::uint64_t>(), ino->get<std::uint64_t>()};
  if (!bookmark.path.is_absolute()) throw BookmarkError("the folder reference is not absolute");
  return bookmark;
}

FolderBookmark::Bytes FolderBookmark::encode() const {
  const nlohmann::json json = {{"v", kVersion}, {"path", path.string()}, {"dev", device}, {"ino", inode}};
  // With the strict handler a path that is not valid UTF-8 makes dump() throw, where the other
  // handlers would store a changed path.
  const std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  return Bytes(text.begin(), text.end());
}

FolderBookmark::Resolved FolderBookmark::resolve(const Bytes& data) {
  const FolderBookmark bookmark = decode(data);
  struct stat info {};
  if (::stat(bookmark.path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    throw BookmarkError("no folder at " + bookmark.path.string());
  // Both numbers are compared because an inode is unique only within its device. Stored 5 and 40
  // against 5 and 41 found now is stale.
  const bool stale = static_cast<std::uint64_t>(info.st_dev) != bookmark.device ||
                     static_cast<std::uint64_t>(info.st_ino) != bookmark.inode;
  return {bookmark.path, stale};
}

FolderAccess::FolderAccess(fs::path path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw BookmarkError("the folder cannot be opened: " + path_.string());
  struct stat info {};
  // The destructor does not run when the constructor throws, so the descriptor has to be closed
  // here.
  if (::fstat(fd_, &info) != 0 || !S_ISDIR(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw BookmarkError("not a folder: " + path_.string());
  }
  device_ = static_cast<std::uint64_t>(info.st_dev);
  inode_ = static_cast<std::uint64_t>(info.st_ino);
}

FolderAccess::~FolderAccess() {
  if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<FolderAccess> FolderAccess::open(const FolderBookmark::Bytes& bookmark) {
  // Only the path is used, so a stale bookmark opens as well.
  return std::make_shared<FolderAccess>(FolderBookmark::resolve(bookmark).path);
}

bool FolderAccess::isNetworkFolder() const noexcept {
  struct statfs info {};
  // A file system that cannot be asked counts as local.
  if (::fstatfs(fd_, &info) != 0) return false;
  const auto type = static_cast<unsigned long>(info.f_type);
  return type == NFS_SUPER_MAGIC || type == SMB_SUPER_MAGIC || type == kSmb2Magic || type == kCifsMagic ||
         type == kFuseMagic || type == kAfsMagic || type == kCephMagic || type == CODA_SUPER_MAGIC;
}

std::vector<FolderAccess::Entry> FolderAccess::list() const {
  std::vector<Entry> entries;
  // An O_PATH descriptor cannot be read, so the folder is opened again through it. The new
  // descriptor starts at the first entry on each call; fdopendir() takes it over and closedir()
  // closes it.
  const int readable = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return entries;
  DIR* dir = ::fdopendir(readable);
  if (dir == nullptr) {
    ::close(readable);
    return entries;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.front() == '.') continue;
    Entry item{name, false, std::nullopt};
    struct stat info {};
    // An entry that vanished after readdir() stays in the list, not regular and without a date.
    if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      item.regular = S_ISREG(info.st_mode);
      item.modified = nanoseconds(info);
    }
    entries.push_back(std::move(item));
  }
  ::closedir(dir);
  return entries;
}

std::optional<std::int64_t> FolderAccess::modified(const std::string& name) const {
  struct stat info {};
  if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return nanoseconds(info);
}

std::vector<std::uint8_t> FolderAccess::read(const std::string& name, std::uint64_t maximumBytes) const {
  const auto fail = [&](int code) { throw std::system_error(code, std::generic_category(), "cannot read " + name); };
  struct stat info {};
  // A name such as "../x" would be looked up outside fd_, so only plain entry names go further.
  if (name.find('/') != std::string::npos || name == "." || name == "..") fail(EINVAL);
  if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) fail(errno);
  if (!S_ISREG(info.st_mode)) fail(EINVAL);
  const int file = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) fail(errno);
  // fail() throws, so a destructor closes the file on each way out.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{file};
  // The name may have come to mean another file since the check above, so type and size are taken
  // from the opened file itself.
  if (::fstat(file, &info) != 0) fail(errno);
  if (!S_ISREG(info.st_mode)) fail(EINVAL);
  // With a cap of 10 bytes a file stated as 8 passes here; if 12 bytes then arrive, the check in
  // the loop throws.
  if (static_cast<std::uint64_t>(info.st_size) > maximumBytes) fail(EFBIG);
  std::vector<std::uint8_t> data;
  data.reserve(static_cast<std::size_t>(info.st_size));
  std::vector<std::uint8_t> chunk(1 << 20);
  for (;;) {
    const ssize_t got = ::read(file, chunk.data(), chunk.size());
    if (got < 0) {
      // A signal came before any byte was read; nothing is lost by trying again.
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (got == 0) break;
    // The file may grow while it is read; the cap holds for what is read, not what was stated.
    if (data.size() + static_cast<std::size_t>(got) > maximumBytes) fail(EFBIG);
    data.insert(data.end(), chunk.begin(), chunk.begin() + got);
  }
  return data;
}

}  // namespace calverin::app
