#pragma once
// Signed 64-bit arithmetic that reports overflow instead of trapping, for offsets and sizes
// read from untrusted files.
#include <cstdint>
#include <optional>

namespace calverin::pdf {

// A half-open range lower..<upper with lower <= upper.
struct OffsetRange {
  std::int64_t lower = 0;
  std::int64_t upper = 0;
  constexpr std::int64_t count() const noexcept { return upper - lower; }
  constexpr bool empty() const noexcept { return lower == upper; }
  constexpr bool contains(std::int64_t v) const noexcept { return v >= lower && v < upper; }
  friend constexpr bool operator==(const OffsetRange&, const OffsetRange&) = default;
};

namespace Checked {

constexpr std::optional<std::int64_t> add(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

constexpr std::optional<std::int64_t> subtract(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) return std::nullopt;
  return r;
}

constexpr std::optional<std::int64_t> multiply(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

constexpr std::optional<OffsetRange> range(std::int64_t lower, std::int64_t upper) noexcept {
  if (upper < lower) return std::nullopt;
  return OffsetRange{lower, upper};
}

}  // namespace Checked

}  // namespace calverin::pdf
