#pragma once
// What an analysis was computed from: digests of the page raster, of the page's text-layer words
// and of the user-supplied text. They only tell whether an input changed; they are never shown
// or written to a file.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <calverin/platform/Crypto.h>
#include <calverin/platform/Image.h>

namespace calverin::kit {

using Digest = std::array<std::uint8_t, 32>;

struct AnalysisInput {
  Digest raster{};
  Digest textLayer{};
  Digest userText{};

  // SHA-256 of the bytes 20 21 20 21 20 21 20 21, made once.
  static const Digest& noUserText();
  friend bool operator==(const AnalysisInput&, const AnalysisInput&) = default;
};

struct RasterDigest {
  RasterDigest() = delete;
  // Stripes of about 16 MiB of working memory.
  static std::optional<Digest> digest(const platform::Image& image);
  // Any stripe height gives the same digest: tag, width, height, then RGB rows from the top.
  static std::optional<Digest> digest(const platform::Image& image, std::int64_t rowsPerStripe);
  static std::int64_t defaultRowsPerStripe(std::int64_t width) noexcept;
};

struct TextLayerDigest {
  TextLayerDigest() = delete;
  static constexpr std::uint64_t defaultLimit = 4294967295ULL;

  // Any word type with `text` (UTF-8) and `bounds` (x, y, width, height as doubles).
  template <typename Words>
  static std::optional<Digest> digest(const Words& words, std::uint64_t limit = defaultLimit) {
    const std::uint64_t cap = limit < defaultLimit ? limit : defaultLimit;
    if (static_cast<std::uint64_t>(words.size()) > cap) return std::nullopt;
    platform::crypto::Sha256 hash;
    feedTag(hash, static_cast<std::uint32_t>(words.size()));
    for (const auto& word : words) {
      if (static_cast<std::uint64_t>(word.text.size()) > cap) return std::nullopt;
      feedWord(hash, word.text, word.bounds.x, word.bounds.y, word.bounds.width, word.bounds.height);
    }
    return hash.finish();
  }

private:
  static void feedTag(platform::crypto::Sha256& hash, std::uint32_t count);
  static void feedWord(platform::crypto::Sha256& hash, const std::string& text, double x, double y, double width,
                       double height);
};

}  // namespace calverin::kit
