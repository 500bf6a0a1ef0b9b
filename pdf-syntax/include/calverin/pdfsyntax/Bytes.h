#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace calverin::pdf {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

// A file's bytes shared with whoever keeps them alive (a buffer, a mapped file), read in place and
// never changed while any reader holds them.
class SharedBytes {
public:
  SharedBytes() = default;
  SharedBytes(std::shared_ptr<const Bytes> bytes)  // NOLINT(google-explicit-constructor)
      : view_(bytes ? ByteSpan(*bytes) : ByteSpan()), owner_(std::move(bytes)) {}
  SharedBytes(ByteSpan view, std::shared_ptr<const void> owner) : view_(view), owner_(std::move(owner)) {}

  const ByteSpan& operator*() const noexcept { return view_; }
  const ByteSpan* operator->() const noexcept { return &view_; }
  const std::shared_ptr<const void>& owner() const noexcept { return owner_; }

private:
  ByteSpan view_;
  std::shared_ptr<const void> owner_;
};

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::size_t hashBytes(ByteSpan bytes) noexcept;

}  // namespace calverin::pdf
