/*
 * Computes SHA-256 digests that identify what an analysis was given: the pixels of an image and
 * the words of a text layer. Each digest opens with its own tag and a size or count, followed by
 * the data in a fixed byte layout, so equal input gives equal digests on any machine. Changing a
 * tag, a field's width or the order of the feeds changes the digests, and they no longer match
 * ones computed before.
 */
#include "calverin/kit/Review/AnalysisInput.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

namespace calverin::kit {

namespace {

// Shifts put the high byte first whatever the host's byte order: 258 is fed as 0, 0, 1, 2.
void feedU32(platform::crypto::Sha256& hash, std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  hash.update(bytes);
}

// Hashes the exact bit pattern, so 0.0 and -0.0 differ although they compare equal.
void feedDouble(platform::crypto::Sha256& hash, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  std::uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  hash.update(bytes);
}

void feedText(platform::crypto::Sha256& hash, std::string_view text) {
  hash.update(platform::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// One row of the platform image as 8-bit RGB; the fourth byte (padding or alpha) is dropped.
void convertRow(const platform::Image& image, int y, std::uint8_t* out) {
  const std::uint8_t* in = image.row(y);
  const int width = image.width();
  if (image.format() == platform::Image::Format::gray8) {
    // Gray is repeated in all three channels, so a gray image and a colour image with the same
    // gray pixels digest alike.
    for (int x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = in[x];
    return;
  }
  for (int x = 0; x < width; ++x, in += 4, out += 3) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
  }
}

}  // namespace

const Digest& AnalysisInput::noUserText() {
  static const Digest digest = [] {
    const std::uint8_t bytes[8] = {0x20, 0x21, 0x20, 0x21, 0x20, 0x21, 0x20, 0x21};
    return platform::crypto::sha256(bytes);
  }();
  return digest;
}

// A width of 1000 gives 16777216 / 7000 = 2396 rows. Width 0 would divide by zero, hence the
// divisor of 1; a very large width can give 0 rows, which digest raises to 1.
std::int64_t RasterDigest::defaultRowsPerStripe(std::int64_t width) noexcept {
  std::int64_t divisor = width * 7;
  if (divisor < 2) divisor = 1;
  return 16777216 / divisor;
}

std::optional<Digest> RasterDigest::digest(const platform::Image& image) {
  return digest(image, defaultRowsPerStripe(image.width()));
}

// The stripe height bounds the scratch memory but does not affect the digest, because SHA-256 sees
// the same bytes in the same order however they are split.
std::optional<Digest> RasterDigest::digest(const platform::Image& image, std::int64_t rowsPerStripe) {
  const std::int64_t width = image.width();
  const std::int64_t height = image.height();
  if (width > 4294967295LL || height > 4294967295LL) return std::nullopt;
  platform::crypto::Sha256 hash;
  feedText(hash, "CalverinRaster1");
  feedU32(hash, static_cast<std::uint32_t>(width));
  feedU32(hash, static_cast<std::uint32_t>(height));
  // An empty image digests its tag and dimensions alone; this test also keeps clamp's upper bound
  // at 1 or more.
  if (width > 0 && height > 0) {
    const std::int64_t rows = std::clamp<std::int64_t>(rowsPerStripe, 1, height);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> scratch(rowBytes * static_cast<std::size_t>(rows));
    for (std::int64_t top = 0; top < height; top += rows) {
      // The last stripe may be short: 10 rows in stripes of 4 are fed as 4, 4 and 2, without stale
      // rows from the scratch buffer.
      const std::int64_t n = std::min(rows, height - top);
      for (std::int64_t r = 0; r < n; ++r)
        convertRow(image, static_cast<int>(top + r), scratch.data() + static_cast<std::size_t>(r) * rowBytes);
      hash.update(platform::ByteView(scratch.data(), rowBytes * static_cast<std::size_t>(n)));
    }
  }
  return hash.finish();
}

void TextLayerDigest::feedTag(platform::crypto::Sha256& hash, std::uint32_t count) {
  feedText(hash, "CalverinWords1");
  feedU32(hash, count);
}

void TextLayerDigest::feedWord(platform::crypto::Sha256& hash, const std::string& text, double x, double y,
                               double width, double height) {
  // The byte length goes first so that neighbouring words cannot run together: "ab" then "c"
  // differs from "a" then "bc".
  feedU32(hash, static_cast<std::uint32_t>(text.size()));
  feedText(hash, text);
  feedDouble(hash, x);
  feedDouble(hash, y);
  feedDouble(hash, width);
  feedDouble(hash, height);
}

}  // namespace calverin::kit
