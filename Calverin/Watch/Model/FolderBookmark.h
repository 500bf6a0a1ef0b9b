#pragma once
// A lasting reference to a folder: its absolute path with the device and inode it had when the
// reference was made, as a small versioned JSON blob ({"v":1,"path","dev","ino"}). Resolving
// finds the folder at the path again; when something else now sits there (another device or
// inode) the reference is stale but still used, as the folder a user re-created under the same
// name is the one they mean. Access is an O_PATH descriptor held while the folder is in use, so
// listing and reading happen inside that very folder even if its path is swapped meanwhile.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace calverin::app {

class BookmarkError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct FolderBookmark {
  using Bytes = std::vector<std::uint8_t>;

  std::filesystem::path path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  // The reference of an existing folder, by its absolute path with links resolved. Throws
  // BookmarkError when the folder cannot be reached or is not a folder.
  static Bytes make(const std::filesystem::path& folder);
  // Throws BookmarkError for anything but a version-1 blob with an absolute path.
  static FolderBookmark decode(const Bytes& data);
  Bytes encode() const;

  struct Resolved {
    std::filesystem::path path;
    bool stale = false;
  };
  // A folder at the stored path; throws BookmarkError when there is none.
  static Resolved resolve(const Bytes& data);
};

// An open folder: an O_PATH descriptor of it (neither readable nor writable by itself).
class FolderAccess {
public:
  // Opens the folder; throws BookmarkError when it cannot be opened as a folder.
  explicit FolderAccess(std::filesystem::path path);
  ~FolderAccess();
  FolderAccess(const FolderAccess&) = delete;
  FolderAccess& operator=(const FolderAccess&) = delete;

  // Resolves the bookmark and opens the folder it names.
  static std::shared_ptr<FolderAccess> open(const FolderBookmark::Bytes& bookmark);

  const std::filesystem::path& path() const noexcept { return path_; }
  int fd() const noexcept { return fd_; }
  std::uint64_t device() const noexcept { return device_; }
  std::uint64_t inode() const noexcept { return inode_; }
  // Whether the folder sits on a file system whose changes other machines make (NFS, SMB/CIFS,
  // FUSE such as sshfs): inotify does not see those.
  bool isNetworkFolder() const noexcept;

  struct Entry {
    std::string name;
    bool regular = false;
    // Content modification time in nanoseconds since the epoch; none when it cannot be read.
    std::optional<std::int64_t> modified;
  };
  // The folder's direct entries that are not hidden (no leading "."), in the order the system
  // gives them; links are not followed. An unreadable folder lists as empty.
  std::vector<Entry> list() const;

  // The whole of a regular file of this folder: opened without following a link and without
  // blocking (a FIFO is refused, not waited on), checked to be a regular file, refused above
  // `maximumBytes` before anything is read. Throws std::system_error.
  std::vector<std::uint8_t> read(const std::string& name, std::uint64_t maximumBytes) const;
  // The modification time of an entry, links not followed.
  std::optional<std::int64_t> modified(const std::string& name) const;

private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

}  // namespace calverin::app
