/*
 * Sets up a view of bytes limited to a clamped range, and compares patterns inside that range.
 */
#include "calverin/pdfsyntax/ByteCursor.h"

#include <algorithm>

namespace calverin::pdf {

ByteCursor::ByteCursor(std::shared_ptr<const Bytes> data, std::int64_t start, std::int64_t end)
    : owner_(std::move(data)) {
  if (owner_) data_ = ByteSpan(owner_->data(), owner_->size());
  clamp(start, end);
}

ByteCursor::ByteCursor(ByteSpan data, std::int64_t start, std::int64_t end) : data_(data) { clamp(start, end); }

void ByteCursor::clamp(std::int64_t start, std::int64_t end) noexcept {
  const auto length = static_cast<std::int64_t>(data_.size());
  const std::int64_t lower = std::clamp<std::int64_t>(start, 0, length);
  // Clamped against lower, so the range is never reversed: 10 bytes with start 8 and end 3 give 8
  // to 8.
  const std::int64_t upper = std::clamp<std::int64_t>(end, lower, length);
  range_ = OffsetRange{lower, upper};
  position = lower;
}

bool ByteCursor::matches(ByteSpan pattern, std::int64_t at, Fuel& fuel) const {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    auto offset = Checked::add(at, static_cast<std::int64_t>(i));
    if (!offset || !range_.contains(*offset)) return false;
    const std::uint8_t b = data_[static_cast<std::size_t>(*offset)];
    // A mismatching byte is paid for too, while one outside the range is neither read nor charged.
    // The cursor's position does not move.
    fuel.chargeOne();
    if (b != pattern[i]) return false;
  }
  return true;
}

}  // namespace calverin::pdf
