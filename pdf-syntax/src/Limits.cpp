#include "calverin/pdfsyntax/Limits.h"

#include <limits>

#include "calverin/pdfsyntax/Checked.h"

namespace calverin::pdf {

const Limits& Limits::standard() noexcept {
  static const Limits value{};
  return value;
}

std::uint64_t Limits::budget(std::uint64_t byteCount, std::uint64_t perByte, std::uint64_t base) noexcept {
  constexpr auto unbounded = std::numeric_limits<std::uint64_t>::max();
  constexpr auto signedMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (byteCount > signedMax || perByte > signedMax || base > signedMax) return unbounded;
  auto product = Checked::multiply(static_cast<std::int64_t>(byteCount), static_cast<std::int64_t>(perByte));
  if (!product) return unbounded;
  auto sum = Checked::add(*product, static_cast<std::int64_t>(base));
  if (!sum) return unbounded;
  return static_cast<std::uint64_t>(*sum);
}

}  // namespace calverin::pdf
