#pragma once
// Writing files without ever losing or overwriting one: data goes to a pending file in the
// destination's folder, is flushed to disk, and only then moved into place. The normal move
// refuses to replace anything that exists at the destination (a file, a folder, a symlink);
// a separate replacing move exists for files the program owns itself (stores, caches).
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace calverin::platform {

class FileWriteError : public std::runtime_error {
public:
  enum class Kind {
    destinationExists,      // something is already at the destination
    destinationNotRegular,  // replacing refused: a symlink, folder or device is there
    folderUnavailable,      // the destination folder cannot be opened
    writeFailed,            // creating, writing or flushing the pending file failed
    moveFailed,             // the final rename failed for another reason
  };
  FileWriteError(Kind kind, std::filesystem::path path, int errorNumber, const std::string& message);
  Kind kind() const noexcept { return kind_; }
  int errorNumber() const noexcept { return errorNumber_; }
  const std::filesystem::path& path() const noexcept { return path_; }

private:
  Kind kind_;
  std::filesystem::path path_;
  int errorNumber_;
};

class PendingFile {
public:
  // Creates a new, empty pending file beside `destination` with exactly `mode`.
  explicit PendingFile(std::filesystem::path destination, mode_t mode = 0600);
  // Removes the pending file unless it was moved into place.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;

  // For writers that need a descriptor (owned by this object; do not close it).
  int fd() const noexcept { return fd_; }
  // Where the data sits until committed, for verification before the move.
  std::filesystem::path pendingPath() const;
  const std::filesystem::path& destination() const noexcept { return destination_; }

  void write(std::span<const std::uint8_t> data);
  void write(std::string_view data);

  // Flushes and moves the file to its destination; throws destinationExists when taken (the
  // pending file stays, so another name can be tried).
  void commit();
  // Same under another file name in the same folder; returns false when that name is taken.
  bool commitAs(std::string_view fileName);
  // Flushes and moves over an existing regular file (never a symlink or folder).
  void commitReplacing();
  // Removes the pending file now.
  void discard() noexcept;
  bool isCommitted() const noexcept { return committed_; }

private:
  void flushAndClose();
  bool moveInto(const std::string& fileName, bool replace);

  std::filesystem::path destination_;
  std::string pendingName_;
  int dirFd_ = -1;
  int fd_ = -1;
  bool committed_ = false;
};

// One-shot helpers over PendingFile.
void writeNewFile(const std::filesystem::path& destination, std::span<const std::uint8_t> data, mode_t mode = 0600);
void writeNewFile(const std::filesystem::path& destination, std::string_view data, mode_t mode = 0600);
void replaceFile(const std::filesystem::path& destination, std::span<const std::uint8_t> data, mode_t mode = 0600);
void replaceFile(const std::filesystem::path& destination, std::string_view data, mode_t mode = 0600);

}  // namespace calverin::platform
