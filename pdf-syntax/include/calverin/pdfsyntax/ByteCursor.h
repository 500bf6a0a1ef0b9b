#pragma once
// A bounded forward reader over PDF bytes that charges one unit of fuel per byte it hands out
// or compares.
#include <cstdint>
#include <memory>
#include <optional>

#include "calverin/pdfsyntax/Bytes.h"
#include "calverin/pdfsyntax/Checked.h"
#include "calverin/pdfsyntax/Fuel.h"

namespace calverin::pdf {

class ByteCursor {
public:
  // Shares the buffer. start is clamped to 0...length, end to start...length.
  ByteCursor(std::shared_ptr<const Bytes> data, std::int64_t start, std::int64_t end);
  // Views bytes the caller keeps alive for the cursor's life.
  ByteCursor(ByteSpan data, std::int64_t start, std::int64_t end);

  ByteSpan data() const noexcept { return data_; }
  OffsetRange range() const noexcept { return range_; }
  std::int64_t position = 0;

  bool atEnd() const noexcept { return position < range_.lower || position >= range_.upper; }

  // The byte at position and advance; nothing outside the range. A failed charge leaves position.
  std::optional<std::uint8_t> next(Fuel& fuel) {
    if (atEnd()) return std::nullopt;
    std::uint8_t b = data_[static_cast<std::size_t>(position)];
    fuel.chargeOne();
    ++position;
    return b;
  }
  // The byte at position + offset without moving or charging.
  std::optional<std::uint8_t> peek(std::int64_t offset = 0) const noexcept {
    auto at = Checked::add(position, offset);
    if (!at || !range_.contains(*at)) return std::nullopt;
    return data_[static_cast<std::size_t>(*at)];
  }
  // Compares pattern with the bytes at an absolute offset, one charged byte at a time; a pattern
  // byte outside the range makes it false without a charge. position does not move.
  bool matches(ByteSpan pattern, std::int64_t at, Fuel& fuel) const;

private:
  void clamp(std::int64_t start, std::int64_t end) noexcept;

  std::shared_ptr<const Bytes> owner_;
  ByteSpan data_;
  OffsetRange range_;
};

}  // namespace calverin::pdf
