#include "calverin/pdfsyntax/SecretBytes.h"

#include <algorithm>
#include <cstring>

#include "calverin/pdfsyntax/Locked.h"

namespace calverin::pdf {

Locked<SecretBytes::WipeObserver>& SecretBytes::wipeObserver() {
  static Locked<WipeObserver> box{WipeObserver()};
  return box;
}

SecretBytes::SecretBytes(ByteSpan bytes)
    : buffer_(std::make_unique<std::uint8_t[]>(std::max<std::size_t>(bytes.size(), 1))),
      count_(static_cast<std::int64_t>(bytes.size())) {
  if (!bytes.empty()) std::memcpy(buffer_.get(), bytes.data(), bytes.size());
}

SecretBytes::~SecretBytes() {
  platform::wipe(buffer_.get(), static_cast<std::size_t>(count_));
  auto observer = wipeObserver().withLock([](auto& o) { return o; });
  if (observer) observer(Bytes(buffer_.get(), buffer_.get() + count_));
}

}  // namespace calverin::pdf
