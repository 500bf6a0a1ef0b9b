#pragma once
// Buffers for passwords and keys. Every buffer that ever holds a secret is overwritten with
// zeros before its memory is returned, including the buffers of copies and of vector regrowth.
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "calverin/pdfsyntax/Bytes.h"
#include "calverin/pdfsyntax/Locked.h"
#include "calverin/platform/Crypto.h"

namespace calverin::pdf {

using platform::WipingAllocator;
// A byte vector for secret material; its memory is wiped when released.
using SecureBytes = platform::WipedBytes;

inline SecureBytes secureCopy(ByteSpan bytes) { return SecureBytes(bytes.begin(), bytes.end()); }

// A password or file key held for as long as a document needs it. Shared by reference
// (std::shared_ptr); immutable after creation; wiped when the last holder lets go.
class SecretBytes {
public:
  explicit SecretBytes(ByteSpan bytes);
  ~SecretBytes();
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  static std::shared_ptr<const SecretBytes> make(ByteSpan bytes) { return std::make_shared<const SecretBytes>(bytes); }

  std::int64_t count() const noexcept { return count_; }
  // A copy in a wiping buffer.
  SecureBytes bytes() const { return SecureBytes(buffer_.get(), buffer_.get() + count_); }
  // Runs body on a read-only view of the bytes, without copying them out.
  template <typename Body>
  auto withBytes(Body&& body) const {
    return std::forward<Body>(body)(ByteSpan(buffer_.get(), static_cast<std::size_t>(count_)));
  }

  // A process-wide observer, empty unless a test installs one: it receives each released
  // buffer's contents after the wipe, and is called outside the box's lock.
  using WipeObserver = std::function<void(const Bytes&)>;
  static Locked<WipeObserver>& wipeObserver();

private:
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::int64_t count_;
};

}  // namespace calverin::pdf
