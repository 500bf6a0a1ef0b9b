#pragma once
// Identifiers: random (version 4) UUIDs, written in upper case.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace calverin::platform {

class Uuid {
public:
  // The nil UUID (all zero).
  Uuid() = default;
  explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  // A fresh random version 4 UUID.
  static Uuid random();
  // Parses the 8-4-4-4-12 hex form, either case; anything else yields nullopt.
  static std::optional<Uuid> parse(std::string_view text);

  // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
  std::string toString() const;
  const std::array<std::uint8_t, 16>& bytes() const noexcept { return bytes_; }
  bool isNil() const noexcept;

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend std::strong_ordering operator<=>(const Uuid&, const Uuid&) = default;

private:
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace calverin::platform

template <>
struct std::hash<calverin::platform::Uuid> {
  std::size_t operator()(const calverin::platform::Uuid& uuid) const noexcept {
    std::size_t h = 1469598103934665603ULL;
    for (std::uint8_t b : uuid.bytes()) h = (h ^ b) * 1099511628211ULL;
    return h;
  }
};
