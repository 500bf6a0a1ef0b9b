#include <calverin/detect/Models/DetectionResult.h>

#include <array>
#include <cstdint>
#include <random>
#include <utility>

namespace calverin::detect {

DetectionResult::DetectionResult(platform::Uuid id, PIICategory category, Rect bounds, float confidence,
                                 std::optional<std::string> matchedText, std::string detectorID,
                                 std::optional<DetectionTier> tierOverride)
    : id_(id),
      category_(category),
      bounds_(bounds),
      confidence_(confidence),
      matchedText_(std::move(matchedText)),
      detectorID_(std::move(detectorID)),
      tierOverride_(tierOverride) {}

// A finding's identity only has to be unique, not secret. Drawing it from a per-thread generator
// seeded by the system keeps the crypto library's per-thread state off the shared pool's workers
// (state it does not give back when long-lived threads end at exit) and costs no system call.
platform::Uuid DetectionResult::freshID() {
  thread_local std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  std::array<std::uint8_t, 16> bytes{};
  for (size_t i = 0; i < 16; i += 8) {
    const std::uint64_t v = generator();
    for (size_t k = 0; k < 8; ++k) bytes[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return platform::Uuid(bytes);
}

DetectionTier DetectionResult::tier() const noexcept {
  return tierOverride_ ? *tierOverride_ : detect::tier(category_);
}

}  // namespace calverin::detect
