/*
 * Checks digests and AES against published vectors, then checks that secret buffers are zeroed
 * when released. The hex helpers turn binary results into text so a mismatch is readable. The
 * secret tests swap in a process-wide wipe observer that records what each released buffer holds
 * after wiping. That observer is shared state and captures a local vector by reference, so it has
 * to be gone before the test that installed it returns.
 */
#include <gtest/gtest.h>

#include "calverin/pdfsyntax/Crypto.h"
#include "calverin/pdfsyntax/SecretBytes.h"

using namespace calverin::pdf;

namespace {
std::string hex(ByteSpan b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (auto x : b) {
    s += digits[x >> 4];
    s += digits[x & 15];
  }
  return s;
}
// Reads two digits per byte. An odd final digit is dropped by the loop condition, and std::stoi
// throws when a pair does not start with a hex digit.
Bytes unhex(std::string_view s) {
  Bytes b;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2)
    b.push_back(static_cast<std::uint8_t>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16)));
  return b;
}
}  // namespace

TEST(DigestTests, StandardVectors) {
  EXPECT_EQ(hex(Digest::md5({})), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(hex(Digest::md5(bytesOf("abc"))), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(hex(Digest::md5(bytesOf("message digest"))), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(hex(Digest::sha256(bytesOf("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(Digest::sha384(bytesOf("abc"))),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
  EXPECT_EQ(hex(Digest::sha512(bytesOf("abc"))),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d442364"
            "3ce80e2a9ac94fa54ca49f");
  // The pieces are hashed as one continuous message, so "a" followed by "bc" must equal the digest
  // of "abc".
  const SecureBytes split = Digest::secure(Digest::Algorithm::sha256, {bytesOf("a"), bytesOf("bc")});
  EXPECT_EQ(hex(split), hex(Digest::sha256(bytesOf("abc"))));
}

TEST(AESTests, SizesAndRoundTrip) {
  const Bytes key16(16, 7), key32(32, 9), iv(16, 1);
  // CBC ciphertext has to be whole 16-byte blocks, so 15 and 17 fail, while zero blocks is a
  // success with empty output.
  EXPECT_FALSE(AES::decrypt128CBC(key16, iv, Bytes(15, 0)));
  EXPECT_FALSE(AES::decrypt128CBC(key16, iv, Bytes(17, 0)));
  EXPECT_EQ(AES::decrypt128CBC(key16, iv, {}), Bytes{});
  EXPECT_FALSE(AES::decrypt128CBC(Bytes(15, 0), iv, Bytes(16, 0)));
  EXPECT_FALSE(AES::decrypt128CBC(key16, Bytes(15, 0), Bytes(16, 0)));
  EXPECT_FALSE(AES::decrypt256CBC(key16, iv, Bytes(16, 0)));
  // This ECB call refuses two blocks; a single 16-byte block is accepted further down.
  EXPECT_FALSE(AES::decrypt256ECB(key32, Bytes(32, 0)));
  const Bytes plain = bytesOf("0123456789abcdef0123456789ABCDEF");
  auto sealed = AES::encrypt128CBC(key16, iv, plain);
  ASSERT_TRUE(sealed);
  // No padding is added: 32 bytes in give 32 bytes out.
  EXPECT_EQ(sealed->size(), plain.size());
  EXPECT_EQ(AES::decrypt128CBC(key16, iv, *sealed), plain);
  // FIPS-197 appendix C.3: AES-256 of one block.
  const Bytes k = unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  EXPECT_EQ(AES::decrypt256ECB(k, unhex("8ea2b7ca516745bfeafc49904b496089")),
            unhex("00112233445566778899aabbccddeeff"));
  // FIPS-197 appendix C.1 as one CBC block with a zero IV.
  EXPECT_EQ(AES::encrypt128CBC(unhex("000102030405060708090a0b0c0d0e0f"), Bytes(16, 0),
                               unhex("00112233445566778899aabbccddeeff")),
            unhex("69c4e0d86a7b0430d8cdb78070b4c55a"));
}

TEST(SecretBytesTests, WipedOnRelease) {
  std::vector<Bytes> seen;
  SecretBytes::wipeObserver().withLock([&](auto& o) { o = [&](const Bytes& b) { seen.push_back(b); }; });
  {
    auto secret = SecretBytes::make(bytesOf("hunter2"));
    EXPECT_EQ(secret->count(), 7);
    EXPECT_EQ(secret->bytes(), secureCopy(bytesOf("hunter2")));
    EXPECT_EQ(secret->withBytes([](ByteSpan b) { return b.size(); }), 7u);
    auto shared = secret;
    // The second owner keeps the secret alive, so nothing may be wiped until the scope ends.
    secret.reset();
    EXPECT_TRUE(seen.empty());
  }
  ASSERT_EQ(seen.size(), 1u);
  // The observer receives the buffer after zeroing but at its old length, hence seven zeros for
  // "hunter2".
  EXPECT_EQ(seen[0], Bytes(7, 0));
  {
    SecretBytes empty(Bytes{});
    EXPECT_TRUE(empty.bytes().empty());
  }
  // Releasing an empty secret still notifies the observer, with an empty buffer.
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[1].empty());
  SecretBytes::wipeObserver().withLock([](auto& o) { o = nullptr; });
}

// The observer runs outside the box's lock, so it may itself look at (or replace) the observer;
// a secret of many bytes reaches it as that many zeros.
TEST(SecretBytesTests, ObserverRunsOutsideTheLock) {
  std::vector<Bytes> seen;
  SecretBytes::wipeObserver().withLock([&](auto& o) {
    o = [&](const Bytes& b) {
      seen.push_back(b);
      SecretBytes::wipeObserver().withLock([](auto& inner) { inner = nullptr; });
    };
  });
  const Bytes key(32, 0xA5);
  { auto secret = SecretBytes::make(key); }
  { auto second = SecretBytes::make(key); }  // the observer removed itself
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], Bytes(32, 0));
  EXPECT_FALSE(SecretBytes::wipeObserver().withLock([](auto& o) { return static_cast<bool>(o); }));
}

TEST(SecretBytesTests, WipingAllocatorClearsReleasedBlocks) {
  // The allocator's release path wipes before freeing; check the wipe itself on live memory.
  std::uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  calverin::platform::wipe(block, sizeof block);
  for (auto b : block) EXPECT_EQ(b, 0);
  SecureBytes grows;
  // Growing one byte at a time exercises reallocation; the cast keeps the low eight bits, so 256
  // is stored as 0.
  for (int i = 0; i < 1000; ++i) grows.push_back(static_cast<std::uint8_t>(i));
  EXPECT_EQ(grows.size(), 1000u);
}
