/*
 * Holds a block of bytes either in memory or in a file without a name, behind one shared state.
 * SpoolWriter gathers output in a buffer, passes it to the file in large pieces, and finish hands
 * the descriptor over to a SpooledBytes. Readers that need a pointer map the file on first use,
 * while hashing and copying read it by offset without a mapping. A missing state counts as empty.
 */
#include "calverin/platform/SpooledBytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include "calverin/platform/Crypto.h"
#include "calverin/platform/FileWriter.h"

namespace calverin::platform {

namespace {

constexpr std::size_t kChunk = 1 << 20;

[[noreturn]] void throwErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// write may take only part of the data, so this repeats until all is written.
void writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, std::min(size, kChunk * 64));
    if (n < 0) {
      if (errno == EINTR) continue;
      throwErrno("write");
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// pread leaves the file position alone, so readers sharing the descriptor do not disturb one
// another. A return of 0 means end of file.
std::size_t readAt(int fd, std::uint8_t* into, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t n = ::pread(fd, into, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throwErrno("read");
  }
}

}  // namespace

// A negative fd means the bytes are in memory; otherwise they are in the file and memory stays
// empty. size holds in both cases and is also the length of the mapping.
struct SpooledBytes::State {
  std::vector<std::uint8_t> memory;
  int fd = -1;
  std::size_t size = 0;
  // Mutable because bytes() is const yet maps on first use; the flag lets several threads ask at
  // once and still map only once.
  mutable std::once_flag mapped;
  mutable void* map = nullptr;
  // errno belongs to the thread that ran mmap, so the code is kept for later callers. A failed
  // mapping is not tried again; each later call throws the same error.
  mutable int mapError = 0;

  ~State() {
    if (map != nullptr && map != MAP_FAILED) ::munmap(map, size);
    if (fd >= 0) ::close(fd);
  }

  const std::uint8_t* bytes() const {
    if (fd < 0) return memory.data();
    // mmap refuses a length of zero.
    if (size == 0) return nullptr;
    std::call_once(mapped, [this] {
      map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
      if (map == MAP_FAILED) mapError = errno;
    });
    if (map == MAP_FAILED) throw std::system_error(mapError, std::generic_category(), "mmap");
    return static_cast<const std::uint8_t*>(map);
  }

  // Calls `use` with the bytes chunk by chunk, read from the file without mapping it.
  template <typename Use>
  void stream(Use&& use) const {
    if (fd < 0) {
      // In memory, use gets everything in one call, even when it is empty.
      use(std::span<const std::uint8_t>(memory));
      return;
    }
    std::vector<std::uint8_t> chunk(std::min(size, kChunk));
    for (std::uint64_t at = 0; at < size;) {
      const std::size_t n = readAt(fd, chunk.data(), std::min<std::size_t>(chunk.size(), size - at), at);
      // Without this, a file that ends early would keep the loop running forever, since at would
      // no longer advance.
      if (n == 0) throw std::system_error(EIO, std::generic_category(), "spooled file shorter than written");
      use(std::span<const std::uint8_t>(chunk.data(), n));
      at += n;
    }
  }
};

SpooledBytes::SpooledBytes(std::vector<std::uint8_t> bytes) : state_(std::make_shared<State>()) {
  // Must come before the move, which empties bytes.
  state_->size = bytes.size();
  state_->memory = std::move(bytes);
}

std::size_t SpooledBytes::size() const noexcept { return state_ ? state_->size : 0; }

bool SpooledBytes::inFile() const noexcept { return state_ && state_->fd >= 0; }

std::shared_ptr<const std::vector<std::uint8_t>> SpooledBytes::memory() const noexcept {
  if (!state_ || state_->fd >= 0) return nullptr;
  // Shares ownership of the whole State while pointing at its vector, so the vector lives as long
  // as the caller holds the pointer.
  return {state_, &state_->memory};
}

// Gives a valid pointer even when there are no bytes. For a file the first call maps it and may
// throw; the pointer is good only while the state lives.
const std::uint8_t* SpooledBytes::data() const {
  static const std::uint8_t none = 0;
  if (!state_ || state_->size == 0) return &none;
  return state_->bytes();
}

// Drops the pages but keeps the mapping, so pointers from data() remain usable.
void SpooledBytes::releasePages() const noexcept {
  if (!state_ || state_->fd < 0 || state_->map == nullptr || state_->map == MAP_FAILED) return;
  // A shared read-only mapping of a file: its pages are read again from the file when next touched.
  (void)::madvise(state_->map, state_->size, MADV_DONTNEED);
}

// Writes at the current position of fd, from the first byte of this block.
void SpooledBytes::copyTo(int fd) const {
  if (!state_) return;
  if (state_->fd < 0) {
    writeAll(fd, state_->memory.data(), state_->memory.size());
    return;
  }
  // In the kernel where it can (on one file system often without copying at all), else by chunks.
  loff_t from = 0;
  // The kernel moves from forward by what it copied. If it gives up after 3 MiB, the loop below
  // carries on from there, so nothing is written twice or left out.
  while (static_cast<std::size_t>(from) < state_->size) {
    const ssize_t n =
        ::copy_file_range(state_->fd, &from, fd, nullptr, state_->size - static_cast<std::size_t>(from), 0);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 also goes to the loop below, which throws if the file really is too short.
    if (n == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) break;
    throwErrno("copy_file_range");
  }
  std::vector<std::uint8_t> chunk(std::min(state_->size, kChunk));
  for (auto at = static_cast<std::uint64_t>(from); at < state_->size;) {
    const std::size_t n = readAt(state_->fd, chunk.data(), std::min<std::size_t>(chunk.size(), state_->size - at), at);
    if (n == 0) throw std::system_error(EIO, std::generic_category(), "spooled file shorter than written");
    writeAll(fd, chunk.data(), n);
    at += n;
  }
}

std::vector<std::uint8_t> SpooledBytes::copy() const {
  std::vector<std::uint8_t> out;
  if (!state_) return out;
  out.reserve(state_->size);
  state_->stream([&](std::span<const std::uint8_t> chunk) { out.insert(out.end(), chunk.begin(), chunk.end()); });
  return out;
}

std::array<std::uint8_t, 32> SpooledBytes::sha256() const {
  // In-memory bytes are hashed in one go; a file is fed in chunks, so it is neither mapped nor
  // loaded whole.
  if (!state_ || state_->fd < 0) return crypto::sha256(view());
  crypto::Sha256 hash;
  state_->stream([&](std::span<const std::uint8_t> chunk) { hash.update(chunk); });
  return hash.finish();
}

bool operator==(const SpooledBytes& a, const SpooledBytes& b) {
  if (a.size() != b.size()) return false;
  // Copies sharing one state are equal without reading or mapping anything.
  if (a.state_ == b.state_ || a.size() == 0) return true;
  return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

bool operator==(const SpooledBytes& a, const std::vector<std::uint8_t>& b) {
  return a.size() == b.size() && (b.empty() || std::memcmp(a.data(), b.data(), b.size()) == 0);
}

// Opens a file that has no name in folder, so it vanishes once its last descriptor is closed, even
// if the process dies.
SpoolWriter::SpoolWriter(const std::filesystem::path& folder) : folder_(folder) {
  const std::string at = folder.empty() ? std::string(".") : folder.string();
  fd_ = ::open(at.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These errors mean O_TMPFILE is not supported here; EISDIR comes from kernels that do not know
  // the flag.
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a hidden name, taken away at once (the next sweep of
    // the folder removes it should this process die before).
    const std::string name = at + "/" + spoolFileName();
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::unlink(name.c_str());
  }
  if (fd_ < 0) {
    // Kept first, because building the message could change errno.
    const int error = errno;
    const auto kind = error == ENOENT || error == ENOTDIR || error == EACCES ? FileWriteError::Kind::folderUnavailable
                                                                             : FileWriteError::Kind::writeFailed;
    throw FileWriteError(kind, folder, error, "cannot hold the output in " + at + ": " + std::strerror(error));
  }
  buffer_.reserve(kChunk);
}

// Climbs to the nearest existing folder: for /a/b/new/out.bin with only /a/b present it gives
// /a/b. A bare file name climbs to an empty path, which becomes ".".
std::filesystem::path SpoolWriter::folderFor(const std::filesystem::path& destination) {
  std::filesystem::path at = destination;
  std::error_code error;
  while (!at.empty() && !std::filesystem::is_directory(at, error)) {
    std::filesystem::path up = at.parent_path();
    // The root is its own parent, so this stops an endless climb.
    if (up == at) break;
    at = std::move(up);
  }
  return at.empty() ? std::filesystem::path(".") : at;
}

SpoolWriter::~SpoolWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void SpoolWriter::flush() {
  if (buffer_.empty()) return;
  try {
    writeAll(fd_, buffer_.data(), buffer_.size());
  } catch (const std::system_error& e) {
    throw FileWriteError(FileWriteError::Kind::writeFailed, folder_, e.code().value(),
                         std::string("cannot write the output: ") + e.what());
  }
  // Counts only bytes already in the file; finish relies on it for the size.
  written_ += buffer_.size();
  buffer_.clear();
}

void SpoolWriter::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) throw FileWriteError(FileWriteError::Kind::writeFailed, folder_, EBADF, "the output was finished");
  // Older bytes must reach the file before newer ones. With 700 KiB buffered, a further 500 KiB
  // forces a flush and is then buffered alone; 2 MiB forces a flush and goes straight to the file.
  if (buffer_.size() + bytes.size() > kChunk) flush();
  if (bytes.size() >= kChunk) {
    try {
      writeAll(fd_, bytes.data(), bytes.size());
    } catch (const std::system_error& e) {
      throw FileWriteError(FileWriteError::Kind::writeFailed, folder_, e.code().value(),
                           std::string("cannot write the output: ") + e.what());
    }
    written_ += bytes.size();
    return;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void SpoolWriter::write(std::string_view text) {
  write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Passes ownership of the descriptor to the result. Setting fd_ to -1 keeps the destructor from
// closing it and makes later non-empty or empty writes throw.
SpooledBytes SpoolWriter::finish() {
  flush();
  auto state = std::make_shared<SpooledBytes::State>();
  state->fd = fd_;
  state->size = static_cast<std::size_t>(written_);
  fd_ = -1;
  return SpooledBytes(std::move(state));
}

}  // namespace calverin::platform
