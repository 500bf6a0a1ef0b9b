#pragma once
// Writing files without ever losing or overwriting one: data goes to a pending file in the
// destination's folder, is flushed to disk, and only then moved into place. The normal move
// refuses to replace anything that exists at the destination (a file, a folder, a symlink);
// a separate replacing move exists for files the program owns itself (stores, caches).
//
// Where the file system allows, a pending file has no name at all (an unnamed file in the
// destination's folder, linked to its name on commit), so a process killed before the commit
// leaves nothing behind. Elsewhere it is a hidden ".NAME.pending-<hex>" file, locked while its
// writer lives, which `sweepPendingFiles` removes once that writer is gone.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "calverin/platform/SpooledBytes.h"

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

struct SetNaming;

class PendingFile {
public:
  // Creates a new, empty pending file beside `destination` with exactly `mode`.
  explicit PendingFile(std::filesystem::path destination, mode_t mode = 0600);
  // Chooses that `mode` is narrowed by the umask, as for any new file: for the user's documents.
  struct LessUmask {};
  // In the folder held open as `folderFd` (duplicated, so it may be closed after), for a
  // destination in it; `destination` names the file in messages and pending names.
  PendingFile(int folderFd, std::filesystem::path destination, mode_t mode, LessUmask);
  // Removes the pending file unless it was moved into place.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;

  // For writers that need a descriptor (owned by this object; do not close it).
  int fd() const noexcept { return fd_; }
  // Where this process can read the data until it is committed, for verification before the
  // move (for an unnamed file, its descriptor under /proc/self/fd).
  std::filesystem::path pendingPath() const;
  // Whether the pending file has no name in its folder.
  bool isUnnamed() const noexcept { return pendingName_.empty(); }
  const std::filesystem::path& destination() const noexcept { return destination_; }

  void write(std::span<const std::uint8_t> data);
  void write(std::string_view data);
  // Streamed from where they are held, never copied into memory whole.
  void write(const SpooledBytes& data);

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
  friend std::vector<std::filesystem::path> commitSet(std::vector<PendingFile>&, const SetNaming&);
  void create(mode_t mode, bool exact);
  void flush();
  void close() noexcept;
  bool moveInto(const std::string& fileName, bool replace);
  bool linkUnnamed(const std::string& fileName);

  std::filesystem::path destination_;
  std::string pendingName_;
  int dirFd_ = -1;
  int fd_ = -1;
  bool committed_ = false;
};

// Names for the files of a set: the name to try for file `index` on its `attempt`-th try (from 1),
// or nothing to give up. Without a chooser every file is tried under its own destination once.
struct SetNaming {
  std::function<std::optional<std::string>(std::size_t index, int attempt)> choose;
  // Called after each step of the commit (for tests that stop a process part-way).
  std::function<void(int step)> afterStep;
};

// Gives every file of a set of pending files in one folder its name (never replacing anything),
// so that the set stands complete under its names or, for any reader after the next sweep of the
// folder, not at all: a hidden journal locked while the commit runs lists each file before it is
// named, and the first file is named last. Returns the names given, in the files' order. When a
// file finds no free name, the files already named are removed again and the error is thrown.
std::vector<std::filesystem::path> commitSet(std::vector<PendingFile>& files, const SetNaming& naming = {});

// Removes from `folder` what writers that ended without finishing left there: pending files
// (".NAME.pending-<hex>", the Office export's ".<id>.calverin-pending", an output's ".spool-<hex>")
// and the files of sets whose commit did not finish, each only when it is a regular file owned by
// this user that no living process holds locked. A complete set whose journal was left keeps its
// files. Returns the number of entries removed; a folder that cannot be read removes nothing.
std::size_t sweepPendingFiles(const std::filesystem::path& folder);

// Whether `name` has the form of a pending file or a set journal of this writer.
bool isPendingFileName(std::string_view name);

// A fresh hidden name (".spool-<16 hex>") for an output's spool in a folder whose file system has
// no unnamed files; the spool takes the name away at once, and a process that died in between
// leaves the file to the next sweep.
std::string spoolFileName();

// One-shot helpers over PendingFile.
void writeNewFile(const std::filesystem::path& destination, std::span<const std::uint8_t> data, mode_t mode = 0600);
void writeNewFile(const std::filesystem::path& destination, std::string_view data, mode_t mode = 0600);
void replaceFile(const std::filesystem::path& destination, std::span<const std::uint8_t> data, mode_t mode = 0600);
void replaceFile(const std::filesystem::path& destination, std::string_view data, mode_t mode = 0600);

}  // namespace calverin::platform
