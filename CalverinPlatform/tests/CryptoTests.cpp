/*
 * Checks digests, HMAC, PBKDF2, AES, Ed25519, RC4, secure buffers and the hex and Base64 codecs,
 * mostly against published test vectors. Inputs written as hex go through unhex, and results come
 * back as lowercase hex to be compared with literals. Round trips and altered inputs cover what
 * fixed vectors cannot, such as random nonces and generated keys. The error style matters
 * throughout: data that fails to authenticate or decode gives an empty optional or false, while
 * keys or parameters of an unusable size throw CryptoError.
 */
#include <gtest/gtest.h>

#include <string>

#include "calverin/platform/Crypto.h"

namespace crypto_tests {

using namespace calverin::platform;

namespace {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
// A malformed literal is reported together with its text, and an empty buffer is returned so that
// the test carries on instead of reading an empty optional.
Bytes unhex(std::string_view text) {
  auto decoded = hexDecode(text);
  EXPECT_TRUE(decoded.has_value()) << text;
  return decoded.value_or(Bytes{});
}
// N is deduced from the argument, so one helper serves digests, public keys and signatures of
// different lengths.
template <std::size_t N>
std::string hexOf(const std::array<std::uint8_t, N>& a) {
  return hexEncode(a);
}

}  // namespace

TEST(CryptoDigest, KnownVectors) {
  const Bytes abc = bytesOf("abc");
  EXPECT_EQ(hexOf(crypto::sha256(abc)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hexOf(crypto::sha256({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hexOf(crypto::sha384(abc)),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
  EXPECT_EQ(hexOf(crypto::sha512(abc)),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d44"
            "23643ce80e2a9ac94fa54ca49f");
}

TEST(CryptoDigest, IncrementalMatchesOneShotAndResets) {
  Bytes data(100000);
  // The cast keeps the value modulo 256. As 31 is odd, 256 consecutive indexes give 256 different
  // bytes, so chunks hashed out of order would change the digest.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 7);
  crypto::Sha256 hasher;
  std::size_t pos = 0;
  // SHA-256 works on 64-byte blocks, and these steps end at offsets 1, 64, 128, 193 and 4289. They
  // cover a partial block, one filled exactly, a whole aligned block, one byte left over, and a
  // long run that starts off a boundary.
  for (std::size_t step : {1u, 63u, 64u, 65u, 4096u}) {
    hasher.update(ByteView(data).subspan(pos, step));
    pos += step;
  }
  // The remaining 95,711 bytes go in as one call.
  hasher.update(ByteView(data).subspan(pos));
  EXPECT_EQ(hasher.finish(), crypto::sha256(data));
  // After finish the hasher starts a new message.
  hasher.update(bytesOf("abc"));
  EXPECT_EQ(hexOf(hasher.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CryptoHmac, Rfc4231Vectors) {
  // Key lengths run from 4 to 131 bytes. HMAC-SHA-256 has a 64-byte block, so the 131-byte key
  // must be hashed first, while the shorter ones are padded with zeros.
  struct Case {
    Bytes key;
    Bytes data;
    const char* expected;
  };
  const Case cases[] = {
      {Bytes(20, 0x0b), bytesOf("Hi There"), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {bytesOf("Jefe"), bytesOf("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {Bytes(20, 0xaa), Bytes(50, 0xdd), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {Bytes(131, 0xaa), bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const auto& c : cases) EXPECT_EQ(hexOf(crypto::hmacSha256(c.key, c.data)), c.expected);
}

TEST(CryptoPbkdf2, KnownVectors) {
  struct Case {
    const char* password;
    const char* salt;
    std::uint32_t iterations;
    std::size_t length;
    const char* expected;
  };
  // One HMAC-SHA-256 output is 32 bytes, so the 64-byte row needs two output blocks and covers the
  // block counter. The rows with 1 and 2 iterations separate a wrong first round from wrong
  // chaining.
  const Case cases[] = {
      {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      {"passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30b"
       "d509112041d3a19783"},
  };
  for (const auto& c : cases) {
    const SecureBytes key = crypto::pbkdf2HmacSha256(bytesOf(c.password), bytesOf(c.salt), c.iterations, c.length);
    EXPECT_EQ(hexEncode(key.view()), c.expected) << c.password << " " << c.iterations;
  }
  // Zero iterations and zero length are both refused with an exception; neither yields an empty
  // key.
  EXPECT_THROW(crypto::pbkdf2HmacSha256(bytesOf("p"), bytesOf("s"), 0, 32), CryptoError);
  EXPECT_THROW(crypto::pbkdf2HmacSha256(bytesOf("p"), bytesOf("s"), 1, 0), CryptoError);
}

TEST(CryptoAesGcm, OpensGcmSpecVectors) {
  // AES-256 test cases 14 and 16 of McGrew and Viega's GCM paper, in nonce || ciphertext || tag form.
  {
    const Bytes key(32, 0);
    // The 44 bytes are a 12-byte nonce, 16 bytes of ciphertext and a 16-byte tag.
    const Bytes sealed =
        unhex("000000000000000000000000cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");
    auto plain = crypto::aesGcmOpen(key, sealed);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(*plain, Bytes(16, 0));
  }
  const Bytes key = unhex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const Bytes aad = unhex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  // The ciphertext is 60 bytes, three full AES blocks and one of 12 bytes, so the partial last
  // block is covered too.
  const Bytes sealed = unhex(
      "cafebabefacedbaddecaf888"
      "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0a"
      "bcc9f662"
      "76fc6ece0f4e1768cddf8853bb2d551b");
  auto plain = crypto::aesGcmOpen(key, sealed, aad);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(hexEncode(*plain),
            "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa"
            "0de657ba637b39");
  // Without the associated data the tag does not authenticate.
  EXPECT_FALSE(crypto::aesGcmOpen(key, sealed).has_value());
}

TEST(CryptoAesGcm, SealRoundTripsAndRejectsEveryTamperedByte) {
  const Bytes key = crypto::randomBytes(32);
  const Bytes aad = bytesOf("header");
  const Bytes message = bytesOf("the quick brown fox");
  const Bytes sealed = crypto::aesGcmSeal(key, message, aad);
  // Here that is 12 + 19 + 16 = 47 bytes. GCM adds no padding, so the ciphertext is as long as the
  // message.
  ASSERT_EQ(sealed.size(), crypto::kGcmNonceSize + message.size() + crypto::kGcmTagSize);
  EXPECT_EQ(crypto::aesGcmOpen(key, sealed, aad), message);
  // Fresh nonce per call.
  EXPECT_NE(crypto::aesGcmSeal(key, message, aad), sealed);

  // The loop flips one bit in each of the 47 positions in turn, so nonce, ciphertext and tag are
  // all shown to be covered by authentication. Each pass starts from a new copy, which keeps the
  // changes from piling up.
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    Bytes tampered = sealed;
    tampered[i] ^= 0x01;
    EXPECT_FALSE(crypto::aesGcmOpen(key, tampered, aad).has_value()) << "byte " << i;
  }
  Bytes wrongKey = key;
  wrongKey[0] ^= 0x80;
  EXPECT_FALSE(crypto::aesGcmOpen(wrongKey, sealed, aad).has_value());
  EXPECT_FALSE(crypto::aesGcmOpen(key, ByteView(sealed).first(sealed.size() - 1), aad).has_value());
  // 27 bytes is one short of nonce plus tag, the smallest size that can be opened.
  EXPECT_FALSE(crypto::aesGcmOpen(key, ByteView(sealed).first(27), aad).has_value());
  EXPECT_FALSE(crypto::aesGcmOpen(key, Bytes{}, aad).has_value());

  // Empty plaintext still carries nonce and tag.
  const Bytes empty = crypto::aesGcmSeal(key, {});
  EXPECT_EQ(empty.size(), 28u);
  // Success with an empty message is an optional holding an empty buffer, which is not equal to
  // the empty optional returned on failure. Callers must test the optional, not the length.
  EXPECT_EQ(crypto::aesGcmOpen(key, empty), Bytes{});

  // Keys must be 32 bytes. Even 16, a valid AES-128 length, throws, so a caller's mistake is not
  // confused with data that fails to authenticate.
  EXPECT_THROW(crypto::aesGcmSeal(Bytes(16, 1), message), CryptoError);
  EXPECT_THROW((void)crypto::aesGcmOpen(Bytes(31, 1), sealed), CryptoError);
}

TEST(CryptoEd25519, Rfc8032Vectors) {
  // All fields are hex. The secret is the 32-byte seed, and the messages are 0, 1 and 2 bytes
  // long.
  struct Case {
    const char* secret;
    const char* publicKey;
    const char* message;
    const char* signature;
  };
  const Case cases[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe"
       "24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302a"
       "eeb00d291612bb0c00"},
      {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
       "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed2"
       "8dc027beceea1ec40a"},
  };
  for (const auto& c : cases) {
    const Bytes secret = unhex(c.secret);
    const Bytes message = unhex(c.message);
    EXPECT_EQ(hexOf(crypto::ed25519PublicKey(secret)), c.publicKey);
    const auto signature = crypto::ed25519Sign(secret, message);
    // Ed25519 signing uses no randomness, so the same seed and message give the same signature and
    // it can be compared with a literal.
    EXPECT_EQ(hexOf(signature), c.signature);
    EXPECT_TRUE(crypto::ed25519Verify(unhex(c.publicKey), message, signature));

    Bytes otherMessage = message;
    // Appending works for the empty message as well, where there would be no byte to flip.
    otherMessage.push_back(0);
    EXPECT_FALSE(crypto::ed25519Verify(unhex(c.publicKey), otherMessage, signature));
    auto badSignature = signature;
    // Byte 10 lies in the first 32 bytes of the signature, the half that encodes the point R.
    badSignature[10] ^= 0x04;
    EXPECT_FALSE(crypto::ed25519Verify(unhex(c.publicKey), message, badSignature));
  }
}

TEST(CryptoEd25519, GeneratedPairsAndMalformedInputs) {
  const auto pair = crypto::ed25519Generate();
  ASSERT_EQ(pair.privateKey.size(), 32u);
  // Deriving the public key again from the private half shows that the generated pair belongs
  // together.
  EXPECT_EQ(crypto::ed25519PublicKey(pair.privateKey.view()), pair.publicKey);
  const Bytes message = bytesOf("payload");
  const auto signature = crypto::ed25519Sign(pair.privateKey.view(), message);
  EXPECT_TRUE(crypto::ed25519Verify(pair.publicKey, message, signature));
  // Verification answers false for a public key or signature of the wrong length, so malformed
  // outside input needs no exception handling.
  EXPECT_FALSE(crypto::ed25519Verify(ByteView(pair.publicKey).first(31), message, signature));
  EXPECT_FALSE(crypto::ed25519Verify(pair.publicKey, message, ByteView(signature).first(63)));
  EXPECT_FALSE(crypto::ed25519Verify(Bytes(32, 0xff), message, signature));
  // Signing and key derivation throw instead, because there a wrong length concerns the caller's
  // own private key.
  EXPECT_THROW(crypto::ed25519Sign(Bytes(31, 1), message), CryptoError);
  EXPECT_THROW(crypto::ed25519PublicKey(Bytes(64, 1)), CryptoError);
}

TEST(CryptoRandom, FillsAndDiffers) {
  const Bytes a = crypto::randomBytes(32);
  const Bytes b = crypto::randomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  // Two honest 32-byte draws are equal with probability 2^-256, so a match means a broken
  // generator and not bad luck.
  EXPECT_NE(a, b);
  EXPECT_TRUE(crypto::randomBytes(0).empty());
}

TEST(SecureBytesTest, CopiesMovesAndCompares) {
  SecureBytes a = SecureBytes::fromString("secret");
  // The copy must own its bytes: b is still used as the reference after a has been moved from.
  SecureBytes b = a;
  EXPECT_TRUE(b.equals(a.view()));
  SecureBytes c = std::move(a);
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): moved-from is defined as empty
  EXPECT_TRUE(c.equals(b.view()));
  // "secret" and "other!" both have six bytes, so only their content can tell them apart. The next
  // check but one covers the other case, a view of three bytes against six.
  c = SecureBytes::fromString("other!");
  EXPECT_FALSE(c.equals(b.view()));
  EXPECT_FALSE(c.equals(ByteView(b.view()).first(3)));
  c = b;
  EXPECT_TRUE(c.equals(b.view()));
  c.clear();
  EXPECT_TRUE(c.empty());
  EXPECT_TRUE(SecureBytes().equals(Bytes{}));

  Bytes raw = bytesOf("wipe me");
  // wipe zeroes the bytes in place and leaves the vector's size alone, so seven zeros remain.
  wipe(raw.data(), raw.size());
  EXPECT_EQ(raw, Bytes(7, 0));
  // A null pointer with length zero must be accepted, as an empty buffer may have no storage.
  wipe(nullptr, 0);
}

TEST(Base64, EncodesRfc4648Vectors) {
  // Three bytes become four symbols; one byte left over gives two symbols and "==", two give three
  // and "=". For "f", 0x66, the bits split into 011001, which is 25 or Z, and 10 filled up to
  // 100000, which is 32 or g.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64Encode(bytesOf(plain)), encoded);
    EXPECT_EQ(base64Decode(encoded), bytesOf(plain)) << encoded;
  }
  // Covers each byte value once. 256 leaves a remainder of 1 when divided by 3, so the encoding
  // also ends in two pads.
  const Bytes all = [] {
    Bytes b(256);
    for (int i = 0; i < 256; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return b;
  }();
  EXPECT_EQ(base64Decode(base64Encode(all)), all);
}

TEST(Base64, DecodingIsStrict) {
  // Each row breaks one rule of the canonical form. In "Zh==", h is 33, or 100001, and its low
  // four bits belong to no output byte, so they must be zero; accepting it would give "f" a second
  // spelling besides "Zg==".
  const char* rejected[] = {
      "Zg",        // missing padding
      "Zg=",       // short padding
      "Zg===",     // extra padding
      "Zm9v\n",    // whitespace
      " Zm9v",     // leading whitespace
      "Zm 9v",     // inner whitespace
      "Zh==",      // non-zero trailing bits
      "Zm9=",      // non-zero trailing bits (one pad)
      "Z===",      // padding too early
      "=Zm9",      // padding first
      "Zg==Zm9v",  // padding in the middle
      "Zm9v-_==",  // URL-safe alphabet
      "Zm9vYmFy====",
  };
  for (const char* text : rejected) EXPECT_FALSE(base64Decode(text).has_value()) << text;
  // The explicit length carries the view past the NUL. Built from the pointer alone it would stop
  // at "Zm9v", which is valid, and the check would prove nothing.
  EXPECT_FALSE(base64Decode(std::string_view("Zm9v\0AAA", 8)).has_value());
}

TEST(Base64, ReadingsAcceptWhatEachStrictnessAllows) {
  // Each column holds the plain text expected under one reading, or no value where that reading
  // must refuse. The row for "" shows the difference: decoding succeeds there with an empty
  // result.
  struct Case {
    const char* text;
    std::optional<const char*> strict, anyTrailingBits, lenient;
  };
  const std::optional<const char*> refused;
  // Going right, a reading accepts whatever the one before it accepts, with the same result.
  // Lenient skips foreign characters, so '-' and '_' are dropped and not read as URL-safe symbols.
  // It still refuses a lone symbol, since six bits cannot fill a byte, and any symbol that follows
  // padding.
  const Case cases[] = {
      {"Zm9v", "foo", "foo", "foo"},
      {"Zg==", "f", "f", "f"},
      {"", "", "", ""},
      {"Zh==", refused, "f", "f"},              // non-zero trailing bits
      {"Zm9=", refused, "fo", "fo"},            // the same with one pad
      {"Zg", refused, refused, "f"},            // missing padding
      {"Zg===", refused, refused, "f"},         // extra padding
      {"Zm 9v\n", refused, refused, "foo"},     // whitespace
      {"Zm9v-_", refused, refused, "foo"},      // characters outside the alphabet
      {"Zg==Zm9v", refused, refused, refused},  // a symbol after padding
      {"Zm9vY", refused, refused, refused},     // a lone symbol left over
      {"Z===", refused, refused, refused},      // padding too early
  };
  for (const auto& c : cases) {
    // Runs one text under one reading; the message prints the reading's number because three
    // checks share each row.
    const auto expect = [&](Base64Reading reading, const std::optional<const char*>& plain) {
      const auto decoded = base64Decode(c.text, reading);
      if (plain)
        EXPECT_EQ(decoded, bytesOf(*plain)) << c.text << " " << static_cast<int>(reading);
      else
        EXPECT_FALSE(decoded.has_value()) << c.text << " " << static_cast<int>(reading);
    };
    expect(Base64Reading::strict, c.strict);
    expect(Base64Reading::anyTrailingBits, c.anyTrailingBits);
    expect(Base64Reading::lenient, c.lenient);
  }
}

TEST(Hex, EncodesLowerAndDecodesEitherCase) {
  EXPECT_EQ(hexEncode(Bytes{0x00, 0xab, 0xff}), "00abff");
  EXPECT_EQ(hexEncode(Bytes{0x00, 0xab, 0xff}, HexDigits::upper), "00ABFF");
  EXPECT_EQ(hexEncode(Bytes{}, HexDigits::upper), "");
  EXPECT_EQ(hexDecode("00ABff"), (Bytes{0x00, 0xab, 0xff}));
  EXPECT_EQ(hexDecode(""), Bytes{});
  // An odd number of digits is refused, not padded.
  EXPECT_FALSE(hexDecode("abc").has_value());
  EXPECT_FALSE(hexDecode("zz").has_value());
  // The length is even, so it is the 'x' that is refused: a "0x" prefix is not stripped.
  EXPECT_FALSE(hexDecode("0x").has_value());
}

TEST(CryptoLegacy, Md5Rfc1321Vectors) {
  EXPECT_EQ(hexOf(crypto::md5({})), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(hexOf(crypto::md5(bytesOf("abc"))), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(hexOf(crypto::md5(bytesOf("message digest"))), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(CryptoLegacy, AesWithoutPaddingSp80038aVectors) {
  // Two 16-byte blocks, so in CBC mode the second block depends on the first block's ciphertext.
  const Bytes plain = unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  const Bytes iv = unhex("000102030405060708090a0b0c0d0e0f");
  const Bytes key128 = unhex("2b7e151628aed2a6abf7158809cf4f3c");
  const Bytes key256 = unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  struct Case {
    Bytes produced;
    const char* expected;
  };
  // The order of the rows matters: the decryption checks below take ciphertexts by index, 0 and 1
  // for CBC and 3 for ECB with the 256-bit key.
  const Case cases[] = {
      {crypto::aesCbcEncryptNoPadding(key128, iv, plain),
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
      {crypto::aesCbcEncryptNoPadding(key256, iv, plain),
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"},
      {crypto::aesEcbEncryptNoPadding(key128, plain),
       "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"},
      {crypto::aesEcbEncryptNoPadding(key256, plain),
       "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"},
  };
  for (const auto& c : cases) EXPECT_EQ(hexEncode(c.produced), c.expected);
  EXPECT_EQ(crypto::aesCbcDecryptNoPadding(key128, iv, cases[0].produced), plain);
  EXPECT_EQ(crypto::aesCbcDecryptNoPadding(key256, iv, cases[1].produced), plain);
  EXPECT_EQ(crypto::aesEcbDecryptNoPadding(key256, cases[3].produced), plain);
  // No padding block is added, so empty input gives empty output.
  EXPECT_TRUE(crypto::aesCbcEncryptNoPadding(key128, iv, {}).empty());

  // Without padding the input must be whole 16-byte blocks. A 15-byte input, an 8-byte IV and a
  // 20-byte key are each refused by an exception.
  EXPECT_THROW(crypto::aesCbcEncryptNoPadding(key128, iv, ByteView(plain).first(15)), CryptoError);
  EXPECT_THROW(crypto::aesCbcDecryptNoPadding(key128, ByteView(iv).first(8), plain), CryptoError);
  EXPECT_THROW(crypto::aesEcbEncryptNoPadding(Bytes(20, 1), plain), CryptoError);
}

TEST(CryptoLegacy, Rc4KnownVectors) {
  EXPECT_EQ(hexEncode(crypto::rc4(bytesOf("Key"), bytesOf("Plaintext"))), "bbf316e8d940af0ad3");
  EXPECT_EQ(hexEncode(crypto::rc4(bytesOf("Wiki"), bytesOf("pedia"))), "1021bf0420");
  EXPECT_EQ(hexEncode(crypto::rc4(bytesOf("Secret"), bytesOf("Attack at dawn"))), "4543cb48deea40ac797757fb1333");
  // RFC 6229, 40-bit key, first 16 keystream bytes.
  EXPECT_EQ(hexEncode(crypto::rc4(unhex("0102030405"), Bytes(16, 0))), "b2396305f03dc027ccc3524a0a1118a8");
  // RC4 XORs the data with a keystream that depends only on the key, so applying the same call
  // twice restores the input.
  const Bytes cipher = crypto::rc4(bytesOf("k"), bytesOf("round trip"));
  EXPECT_EQ(crypto::rc4(bytesOf("k"), cipher), bytesOf("round trip"));
  // Lengths 0 and 257 lie just outside the key range of 1 to 256 bytes that RC4's 256-entry state
  // can take.
  EXPECT_THROW(crypto::rc4({}, bytesOf("x")), CryptoError);
  EXPECT_THROW(crypto::rc4(Bytes(257, 1), bytesOf("x")), CryptoError);
}

}  // namespace crypto_tests
