/*
 * Checks deflate and inflate by round trips, against zlib's own functions, and on damaged or
 * oversized streams. Tests build a repetitive, constant or random buffer, pack it, then unpack the
 * result or an altered copy under an explicit output limit. inflate reports trouble by throwing
 * InflateError, which a helper turns into a plain value, while deflate returns an empty optional
 * when its result would pass the bound. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "calverin/platform/Compression.h"

using namespace calverin::platform;
using compression::Wrapper;

namespace {

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Repeats an 18-byte phrase, so long outputs pack very small; index 18 wraps to 'l' again and
// never reaches the literal's terminator.
Bytes text(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>("lorem ipsum dolor "[i % 18]);
  return out;
}

// Only InflateError is caught, so other exceptions reach the test. An unexpected success is
// recorded before corrupt is returned, so a test that expects corrupt still fails.
InflateError::Case failure(ByteView data, Wrapper wrapper, std::uint64_t limit) {
  try {
    compression::inflate(data, wrapper, limit);
  } catch (const InflateError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "inflated";
  return InflateError::Case::corrupt;
}

}  // namespace

TEST(Compression, RoundTripsBothWrappersAndZlibAgrees) {
  const Bytes plain = text(200'000);
  for (Wrapper wrapper : {Wrapper::zlib, Wrapper::raw}) {
    const auto packed = compression::deflate(plain, wrapper);
    ASSERT_TRUE(packed);
    EXPECT_LT(packed->size(), plain.size() / 10);
    // The limit equals the output size exactly, which shows that it is inclusive.
    const auto back = compression::inflate(*packed, wrapper, plain.size());
    EXPECT_EQ(back.bytes, plain);
    EXPECT_EQ(back.trailing, 0u);
  }
  // zlib's own one-shot call reads the zlib form.
  const auto packed = compression::deflate(plain, Wrapper::zlib);
  Bytes back(plain.size());
  uLongf size = static_cast<uLongf>(back.size());
  // size goes in as the room available and comes back as the number of bytes written.
  ASSERT_EQ(uncompress(back.data(), &size, packed->data(), static_cast<uLong>(packed->size())), Z_OK);
  EXPECT_EQ(back, plain);
  EXPECT_EQ(compression::adler32(plain), ::adler32(1, plain.data(), static_cast<uInt>(plain.size())));
  EXPECT_EQ(compression::crc32(bytesOf("123456789")), 0xCBF43926u);
  EXPECT_EQ(compression::crc32({}), 0u);
}

TEST(Compression, DamagedStreamsFailWithTheirCase) {
  const Bytes plain = text(10'000);
  const Bytes z = *compression::deflate(plain, Wrapper::zlib);
  EXPECT_EQ(failure({}, Wrapper::zlib, 100), InflateError::Case::truncated);
  EXPECT_EQ(failure(z, Wrapper::zlib, plain.size() - 1), InflateError::Case::overLimit);
  const Bytes cut(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(z.size() / 2));
  EXPECT_EQ(failure(cut, Wrapper::zlib, plain.size()), InflateError::Case::truncated);
  Bytes badSum = z;
  // A zlib stream ends with its Adler-32, so this flip leaves the compressed data intact and only
  // the sum disagrees.
  badSum.back() ^= 1;
  EXPECT_EQ(failure(badSum, Wrapper::zlib, plain.size()), InflateError::Case::checksumMismatch);
  Bytes badHeader = z;
  // The low four bits of the first byte name the method and must be 8 for deflate.
  badHeader[0] = 0x00;
  EXPECT_EQ(failure(badHeader, Wrapper::zlib, plain.size()), InflateError::Case::corrupt);
  // A raw stream read with the zlib wrapper has no header.
  EXPECT_EQ(failure(*compression::deflate(plain, Wrapper::raw), Wrapper::zlib, plain.size()),
            InflateError::Case::corrupt);

  Bytes trailing = z;
  trailing.insert(trailing.end(), {1, 2, 3});
  EXPECT_EQ(compression::inflate(trailing, Wrapper::zlib, plain.size()).trailing, 3u);
}

TEST(Compression, BombStopsAtTheLimitAndProgressCanStopIt) {
  // 8u << 20 is 8,388,608 zeros, eight times the 1,048,576 bytes allowed below.
  const Bytes zeros(8u << 20, 0);
  const Bytes bomb = *compression::deflate(zeros, Wrapper::raw);
  EXPECT_LT(bomb.size(), 16'384u);
  EXPECT_EQ(failure(bomb, Wrapper::raw, 1u << 20), InflateError::Case::overLimit);

  std::uint64_t seen = 0;
  // Unrelated to InflateError, so catching it proves that the callback's own exception leaves
  // inflate unchanged.
  struct Stop {};
  EXPECT_THROW(compression::inflate(bomb, Wrapper::raw, zeros.size(),
                                    [&](std::uint64_t work) {
                                      seen += work;
                                      if (seen > 100'000) throw Stop{};
                                    }),
               Stop);
  // A tiny result under a huge limit keeps a tiny buffer.
  const auto two =
      compression::inflate(*compression::deflate(bytesOf("hi"), Wrapper::zlib), Wrapper::zlib, std::uint64_t{1} << 62);
  EXPECT_EQ(two.bytes.capacity(), 2u);
}

TEST(Compression, DeflateRefusesResultsPastTheBound) {
  std::mt19937 rng(11);
  Bytes noise(4096);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  // Random bytes do not shrink and the format adds framing, so the result cannot fit in 4096
  // bytes.
  EXPECT_FALSE(compression::deflate(noise, Wrapper::raw, noise.size()));
  const auto unbounded = compression::deflate(noise, Wrapper::raw);
  ASSERT_TRUE(unbounded);
  EXPECT_GT(unbounded->size(), noise.size());
  // The bound is inclusive: the exact packed size is accepted and yields the same bytes.
  EXPECT_EQ(compression::deflate(noise, Wrapper::raw, unbounded->size()), unbounded);
  // An empty input is still one whole stream.
  const auto empty = compression::deflate({}, Wrapper::raw);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(compression::inflate(*empty, Wrapper::raw, 0).bytes.empty());
}

TEST(Compression, PiecesAddUpToTheWholeAndStopAtTheLimit) {
  const Bytes plain = text(300'000);
  const Bytes z = *compression::deflate(plain, Wrapper::zlib);
  Bytes joined;
  std::size_t pieces = 0;
  const auto total = compression::inflateInPieces(z, Wrapper::zlib, plain.size(), [&](ByteView piece) {
    // With at most 65,536 bytes a piece, 300,000 bytes need at least five calls.
    EXPECT_LE(piece.size(), 65'536u);
    joined.insert(joined.end(), piece.begin(), piece.end());
    ++pieces;
  });
  EXPECT_EQ(total, plain.size());
  EXPECT_EQ(joined, plain);
  EXPECT_GT(pieces, 1u);

  // Nothing past the limit reaches the sink.
  std::uint64_t seen = 0;
  try {
    compression::inflateInPieces(z, Wrapper::zlib, 100'000, [&](ByteView piece) { seen += piece.size(); });
    ADD_FAILURE() << "inflated past the limit";
  } catch (const InflateError& e) {
    EXPECT_EQ(e.kind(), InflateError::Case::overLimit);
  }
  // Pieces may reach the sink before the throw, so a partial count is allowed here.
  EXPECT_LE(seen, 100'000u);
}
