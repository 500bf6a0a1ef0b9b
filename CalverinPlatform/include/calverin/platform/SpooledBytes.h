#pragma once
// Bytes too large to hold in memory whole, such as a long document's output: written once into an
// unnamed file (it has no name in any folder, so a process that dies leaves nothing behind), then
// read through a read-only mapping or streamed out to where they go. Copies share the one file.
// Bytes made in memory (small outputs, tests) stay in memory and behave the same.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace calverin::platform {

class SpooledBytes {
public:
  SpooledBytes() = default;
  // Held in memory.
  SpooledBytes(std::vector<std::uint8_t> bytes);  // NOLINT(google-explicit-constructor): bytes are bytes
  SpooledBytes(std::initializer_list<std::uint8_t> bytes) : SpooledBytes(std::vector<std::uint8_t>(bytes)) {}

  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  // Whether the bytes are in a file rather than in memory.
  bool inFile() const noexcept;

  // The bytes; a file is mapped read-only on first use and stays mapped while any copy lives.
  // Throws std::system_error when the mapping fails.
  const std::uint8_t* data() const;
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size(); }
  std::span<const std::uint8_t> view() const { return {data(), size()}; }
  operator std::span<const std::uint8_t>() const { return view(); }  // NOLINT(google-explicit-constructor)
  // An owner to keep the bytes of view() alive (for readers that share rather than copy them).
  std::shared_ptr<const void> keeper() const noexcept { return state_; }
  // The bytes as a shared buffer when they are held in memory; nothing for a file.
  std::shared_ptr<const std::vector<std::uint8_t>> memory() const noexcept;

  // Lets go of the mapped pages this process has read (a file's bytes are read again from it when
  // next used), so that reading a long file through leaves none of it in this process's memory.
  void releasePages() const noexcept;

  // The bytes appended to `fd`, streamed without holding them in memory. Throws std::system_error.
  void copyTo(int fd) const;
  // A copy in memory.
  std::vector<std::uint8_t> copy() const;
  // SHA-256 of the bytes, streamed from the file.
  std::array<std::uint8_t, 32> sha256() const;

  friend bool operator==(const SpooledBytes& a, const SpooledBytes& b);
  friend bool operator==(const SpooledBytes& a, const std::vector<std::uint8_t>& b);

  struct State;

private:
  friend class SpoolWriter;
  explicit SpooledBytes(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Writes one SpooledBytes into a fresh unnamed file, through a buffer of its own.
class SpoolWriter {
public:
  // An unnamed file in `folder` (best the folder the bytes will go to, so that moving them there
  // stays on one file system). Throws FileWriteError (folderUnavailable, writeFailed).
  explicit SpoolWriter(const std::filesystem::path& folder);
  // The folder to spool an output for `destination` (a folder) in: `destination` itself, or while
  // it is not made yet the nearest folder above it that is, so that the output is held on the file
  // system it goes to and moved into place there.
  static std::filesystem::path folderFor(const std::filesystem::path& destination);
  ~SpoolWriter();
  SpoolWriter(const SpoolWriter&) = delete;
  SpoolWriter& operator=(const SpoolWriter&) = delete;

  // Throws FileWriteError (writeFailed).
  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view text);
  std::uint64_t size() const noexcept { return written_ + buffer_.size(); }
  // The bytes written; the writer is spent.
  SpooledBytes finish();

private:
  void flush();
  std::filesystem::path folder_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace calverin::platform
