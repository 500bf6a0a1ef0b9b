/*
 * Checks Deflate::inflate and CRC32::checksum against zlib, which packs the input and sums the
 * bytes through the fixtures. Input comes from sample(), whose bytes depend on its arguments
 * alone, so a failure repeats from run to run. A failed inflate shows as nullopt, which differs
 * from an empty result.
 */
#include "duzadezi/Zip/Deflate.h"

#include "ZipFixtures.h"

#include <gtest/gtest.h>

#include <random>

using namespace duzadezi;
using fixtures::Bytes;

namespace {

Bytes sample(std::size_t size, unsigned seed = 7, bool compressible = true) {
  Bytes out(size);
  std::mt19937 rng(seed);
  // The literal holds 11 characters, so the remainder 0 to 10 reaches the newline but not the
  // closing NUL.
  for (auto& b : out)
    b = compressible ? static_cast<std::uint8_t>("abcdefgh  \n"[rng() % 11]) : static_cast<std::uint8_t>(rng());
  return out;
}

}  // namespace

TEST(ZipDeflate, EmptyInputDependsOnExpectedSize) {
  EXPECT_EQ(Deflate::inflate({}, 0), Bytes{});
  EXPECT_EQ(Deflate::inflate({}, 1), std::nullopt);
}

TEST(ZipDeflate, OutputCapIsInclusive) {
  // Large enough for several 64 KiB steps.
  for (const std::size_t size : {std::size_t{10}, std::size_t{65536}, std::size_t{300000}}) {
    const Bytes data = sample(size);
    const Bytes packed = fixtures::rawDeflate(data);
    EXPECT_EQ(Deflate::inflate(packed, static_cast<std::int64_t>(size)), data) << size;
    EXPECT_EQ(Deflate::inflate(packed, static_cast<std::int64_t>(size) - 1), std::nullopt) << size;
    // Less than declared is returned as is; the reader judges the size.
    EXPECT_EQ(Deflate::inflate(packed, static_cast<std::int64_t>(size) + 100), data) << size;
  }
}

TEST(ZipDeflate, TruncatedStreamFailsEvenWhenThePrefixDecodes) {
  const Bytes data = sample(200000, 3, false);
  Bytes packed = fixtures::rawDeflate(data, 0);  // stored blocks: every prefix decodes cleanly
  // One byte ends inside the first stored block's 5-byte header, five bytes end right after it,
  // and the last cut loses a single byte. The cap of 1 << 20 exceeds 200000, so it cannot be what
  // causes the nullopt.
  for (const std::size_t cut : {std::size_t{1}, std::size_t{5}, packed.size() / 2, packed.size() - 1}) {
    const Bytes part(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(Deflate::inflate(part, 1 << 20), std::nullopt) << cut;
  }
}

TEST(ZipDeflate, BytesAfterTheStreamAreIgnored) {
  const Bytes data = sample(1000);
  Bytes packed = fixtures::rawDeflate(data);
  packed.insert(packed.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x00});
  EXPECT_EQ(Deflate::inflate(packed, 1000), data);
}

TEST(ZipDeflate, CorruptDataFails) {
  // The low three bits of 0xFF mark a final block of type 3, which DEFLATE reserves, so decoding
  // fails at the first block.
  const Bytes garbage = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Deflate::inflate(garbage, 1000), std::nullopt);
}

TEST(ZipDeflate, BombStopsAtTheCap) {
  const Bytes zeros(8 << 20, 0);
  const Bytes packed = fixtures::rawDeflate(zeros);
  // DEFLATE shrinks at most about 1032 to 1, so 8 MiB of zeros packs to a little over 8100 bytes.
  EXPECT_LT(packed.size(), 10000u);
  EXPECT_EQ(Deflate::inflate(packed, 1000), std::nullopt);
}

TEST(ZipDeflate, CRCMatchesZlib) {
  EXPECT_EQ(CRC32::checksum({}), 0u);
  const Bytes text = fixtures::bytesOf("123456789");
  EXPECT_EQ(CRC32::checksum(text), 0xCBF43926u);  // the standard check value
  const Bytes data = sample(100000, 11, false);
  EXPECT_EQ(CRC32::checksum(data), fixtures::crcOf(data));
}
