/*
 * Builds encryption dictionary values in memory the way a writer would and checks that the
 * library's password and key code accepts them. makeLegacy produces O and U for revisions 2 to 4,
 * makeRevision6 the five strings of revision 6, and the tests feed these back with right, wrong
 * and truncated inputs. The helpers take their hashes, padding and file keys from the library
 * under test, so a mistake shared by both sides would not show here. The RC4 vectors stand apart
 * from that, being fixed bytes.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "calverin/pdfsyntax/Crypto.h"
#include "calverin/pdfsyntax/StandardSecurity.h"

using namespace calverin::pdf;

namespace {

Bytes plain(const SecureBytes& s) { return Bytes(s.begin(), s.end()); }
SecureBytes sb(std::string_view s) { return secureCopy(bytesOf(s)); }

// Encrypts without padding, so data has to be a multiple of 16 bytes and the result has the same
// length. An empty iv is passed on as null, which suits ECB.
Bytes aesEncrypt(const EVP_CIPHER* cipher, ByteSpan key, ByteSpan iv, ByteSpan data) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(data.size() + 16);
  int n = 0, tail = 0;
  EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data());
  // Must follow the init call, which sets up the context, and come before any data is encrypted.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(n + tail));
  return out;
}

// O and U of revisions 2 to 4, built the way a writer builds them.
struct Legacy {
  // The id is hashed into the file key and, from revision 3, into U, so a check has to pass the
  // same id as the builder.
  Bytes o, u, id = bytesOf("0123456789abcdef");
  std::int32_t p = -3904;
  int r = 3, n = 16;
  bool encryptMetadata = true;
};

// The order is fixed: O comes from both passwords, the file key from the user password and O, and
// U from the file key.
Legacy makeLegacy(ByteSpan userPassword, ByteSpan ownerPassword, int r, int n) {
  Legacy l;
  l.r = r;
  l.n = n;
  SecureBytes digest = Digest::secure(Digest::Algorithm::md5, {StandardKeys::padded(ownerPassword)});
  // Revisions 3 and 4 hash the digest another 50 times; revision 2 uses the first one as it is.
  if (r > 2) {
    for (int i = 0; i < 50; ++i) digest = Digest::secure(Digest::Algorithm::md5, {digest});
  }
  const Bytes key(digest.begin(), digest.begin() + n);
  Bytes o = plain(StandardKeys::padded(userPassword));
  o = RC4::apply(key, o);
  if (r > 2) {
    // Together with the pass above this makes 20 encryptions, each of these with the key bytes
    // XORed with the pass number. The values 1 to 19 must match what authenticateOwner undoes.
    for (int i = 1; i <= 19; ++i) {
      Bytes k = key;
      for (auto& b : k) b ^= static_cast<std::uint8_t>(i);
      o = RC4::apply(k, o);
    }
  }
  l.o = o;
  const SecureBytes fileKey = StandardKeys::fileKey(userPassword, l.o, l.p, l.id, r, n, true);
  // Revision 2 encrypts the bare padding, so U does not depend on the id except through the file
  // key.
  if (r == 2) {
    l.u = RC4::apply(fileKey, StandardKeys::padding);
  } else {
    Bytes c = RC4::apply(fileKey, Digest::md5([&] {
                           Bytes in(StandardKeys::padding.begin(), StandardKeys::padding.end());
                           in.insert(in.end(), l.id.begin(), l.id.end());
                           return in;
                         }()));
    for (int i = 1; i <= 19; ++i) {
      Bytes k(fileKey.begin(), fileKey.end());
      for (auto& b : k) b ^= static_cast<std::uint8_t>(i);
      c = RC4::apply(k, c);
    }
    // Only the 16 bytes from MD5 carry meaning. The filler brings U to 32 bytes, and a check that
    // compared the filler would fail.
    c.resize(32, 0xAB);
    l.u = c;
  }
  return l;
}

// O, U, OE, UE and Perms of revision 6.
struct Modern {
  Bytes o, u, oe, ue, perms;
  // Picked freely, not derived from a password. OE and UE each hold this same key, encrypted for
  // the owner and for the user.
  Bytes fileKey = Bytes(32, 0x5A);
};

// U has to be complete before O and OE are made, because both owner hashes take the whole of U as
// input. The marker must have at least three characters.
Modern makeRevision6(ByteSpan user, ByteSpan owner, std::uint32_t storedPermissions = 0xFFFFF0C4,
                     const char* marker = "adb") {
  Modern m;
  // Each password has two 8-byte salts: the first goes into the check hash, the second into the
  // hash that encrypts the file key. A 32-byte hash plus both salts makes 48 bytes.
  const Bytes uvs = bytesOf("uvsalt01"), uks = bytesOf("uksalt01"), ovs = bytesOf("ovsalt01"),
              oks = bytesOf("oksalt01");
  const Bytes zero(16, 0);
  m.u = plain(Revision6::hash(user, uvs, {}));
  m.u.insert(m.u.end(), uvs.begin(), uvs.end());
  m.u.insert(m.u.end(), uks.begin(), uks.end());
  m.ue = aesEncrypt(EVP_aes_256_cbc(), Revision6::hash(user, uks, {}), zero, m.fileKey);
  m.o = plain(Revision6::hash(owner, ovs, m.u));
  m.o.insert(m.o.end(), ovs.begin(), ovs.end());
  m.o.insert(m.o.end(), oks.begin(), oks.end());
  m.oe = aesEncrypt(EVP_aes_256_cbc(), Revision6::hash(owner, oks, m.u), zero, m.fileKey);
  // The permissions go in with the lowest byte first, so 0xFFFFF0C4 becomes C4 F0 FF FF. The
  // marker sits at bytes 9 to 11, and the last four bytes are arbitrary.
  Bytes block = {static_cast<std::uint8_t>(storedPermissions),
                 static_cast<std::uint8_t>(storedPermissions >> 8),
                 static_cast<std::uint8_t>(storedPermissions >> 16),
                 static_cast<std::uint8_t>(storedPermissions >> 24),
                 0xFF,
                 0xFF,
                 0xFF,
                 0xFF,
                 'T',
                 static_cast<std::uint8_t>(marker[0]),
                 static_cast<std::uint8_t>(marker[1]),
                 static_cast<std::uint8_t>(marker[2]),
                 1,
                 2,
                 3,
                 4};
  m.perms = aesEncrypt(EVP_aes_256_ecb(), m.fileKey, {}, block);
  return m;
}

}  // namespace

TEST(PasswordCandidatesTests, Forms) {
  // The order of the candidates is part of the expectation: the composed form, the decomposed
  // form, then the single-byte form.
  auto e = PasswordCandidates::candidates("\xC3\xA9");  // precomposed e acute
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0], sb("\xC3\xA9"));
  EXPECT_EQ(e[1], sb("e\xCC\x81"));
  EXPECT_EQ(e[2], sb("\xE9"));

  // A no-break space becomes a plain space in the first form. The literals are split because a b
  // right after \xA0 would be read as another hex digit.
  auto nbsp = PasswordCandidates::candidates(
      "a\xC2\xA0"
      "b");
  ASSERT_EQ(nbsp.size(), 3u);
  EXPECT_EQ(nbsp[0], sb("a b"));
  EXPECT_EQ(nbsp[1], sb("a\xC2\xA0"
                        "b"));
  EXPECT_EQ(nbsp[2], sb("a\xA0"
                        "b"));

  // Both Unicode forms of the euro sign are the same bytes, and duplicates are dropped, which
  // leaves two candidates.
  auto euro = PasswordCandidates::candidates("\xE2\x82\xAC");
  ASSERT_EQ(euro.size(), 2u);
  EXPECT_EQ(euro[0], sb("\xE2\x82\xAC"));
  EXPECT_EQ(euro[1], sb("\xA0"));

  auto shy = PasswordCandidates::candidates(
      "a\xC2\xAD"
      "b");
  ASSERT_EQ(shy.size(), 3u);
  // The soft hyphen disappears from the first form but stays in the other two.
  EXPECT_EQ(shy[0], sb("ab"));
  EXPECT_EQ(shy[1], sb("a\xC2\xAD"
                       "b"));
  EXPECT_EQ(shy[2], sb("a\xAD"
                       "b"));

  auto empty = PasswordCandidates::candidates("");
  // An empty password still yields one candidate, so a file that opens without a password gets its
  // attempt.
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_TRUE(empty[0].empty());
  auto ascii = PasswordCandidates::candidates("Open Sesame!");
  ASSERT_EQ(ascii.size(), 1u);
  EXPECT_EQ(ascii[0], sb("Open Sesame!"));
  auto longOne = PasswordCandidates::candidates(std::string(2000, 'x'));
  ASSERT_EQ(longOne.size(), 1u);
  // Overlong input is cut to 1024 bytes, not refused.
  EXPECT_EQ(longOne[0].size(), 1024u);
  // A compatibility character: NFKC folds the ligature, NFC keeps it, PDFDocEncoding has it.
  auto fi = PasswordCandidates::candidates("\xEF\xAC\x81");
  ASSERT_EQ(fi.size(), 3u);
  EXPECT_EQ(fi[0], sb("fi"));
  EXPECT_EQ(fi[1], sb("\xEF\xAC\x81"));
  EXPECT_EQ(fi[2], sb("\x93"));
  // Bytes that are not valid UTF-8 must still give something to try.
  EXPECT_FALSE(PasswordCandidates::candidates("\xFF\xFE").empty());
}

TEST(StandardKeysTests, KeyLengthsAndObjectKeys) {
  const Bytes o(32, 1), id(16, 2);
  // Key lengths of 4 and 17 bytes are refused with an empty key; 5 and 16, used below, are
  // accepted.
  EXPECT_TRUE(StandardKeys::fileKey(bytesOf("pw"), o, -4, id, 3, 4, true).empty());
  EXPECT_TRUE(StandardKeys::fileKey(bytesOf("pw"), o, -4, id, 3, 17, true).empty());
  const SecureBytes k5 = StandardKeys::fileKey(bytesOf("pw"), o, -4, id, 3, 5, true);
  EXPECT_EQ(k5.size(), 5u);
  // An object key is five bytes longer than the file key, up to 16: 5 gives 10, while 16 would
  // give 21 and is cut to 16.
  EXPECT_EQ(StandardKeys::objectKey(k5, 7, 0, false).size(), 10u);
  const SecureBytes k16 = StandardKeys::fileKey(bytesOf("pw"), o, -4, id, 3, 16, true);
  EXPECT_EQ(StandardKeys::objectKey(k16, 7, 0, true).size(), 16u);
  EXPECT_NE(StandardKeys::objectKey(k16, 7, 0, true), StandardKeys::objectKey(k16, 7, 0, false));
  EXPECT_NE(StandardKeys::objectKey(k16, 7, 0, false), StandardKeys::objectKey(k16, 7 + (1 << 24), 1, false));
  // Only the low 24 bits of the object number count, so adding 2^24 changes nothing. The
  // difference in the line above comes from the generation alone.
  EXPECT_EQ(StandardKeys::objectKey(k16, 7, 0, false), StandardKeys::objectKey(k16, 7 + (1 << 24), 0, false));
  const Bytes k32(32, 3);
  // A 32-byte file key is used for each object as it stands, without derivation.
  EXPECT_EQ(plain(StandardKeys::objectKey(k32, 1, 0, true)), k32);
  // The metadata flag alters the key in revision 4 and is ignored in revision 3.
  EXPECT_NE(StandardKeys::fileKey(bytesOf("pw"), o, -4, id, 4, 16, false),
            StandardKeys::fileKey(bytesOf("pw"), o, -4, id, 4, 16, true));
  EXPECT_EQ(StandardKeys::fileKey(bytesOf("pw"), o, -4, id, 3, 16, false),
            StandardKeys::fileKey(bytesOf("pw"), o, -4, id, 3, 16, true));
  // -4 is 0xFFFFFFFC, written with the lowest byte first.
  EXPECT_EQ(StandardKeys::permissionBytes(-4), (std::array<std::uint8_t, 4>{0xFC, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(StandardKeys::padded(bytesOf(std::string(40, 'z'))), sb(std::string(32, 'z')));
  EXPECT_EQ(plain(StandardKeys::padded({})), Bytes(StandardKeys::padding.begin(), StandardKeys::padding.end()));
}

TEST(StandardKeysTests, UserAndOwnerPasswordsOfRevisions2To4) {
  for (int r : {2, 3, 4}) {
    const int n = r == 2 ? 5 : 16;
    Legacy l = makeLegacy(bytesOf("view"), bytesOf("master"), r, n);
    const SecureBytes key = StandardKeys::fileKey(bytesOf("view"), l.o, l.p, l.id, r, n, true);
    EXPECT_TRUE(StandardKeys::userPasswordMatches(key, l.u, r, l.id)) << r;
    EXPECT_FALSE(StandardKeys::userPasswordMatches(StandardKeys::fileKey(bytesOf("veiw"), l.o, l.p, l.id, r, n, true),
                                                   l.u, r, l.id))
        << r;
    // U must supply at least 16 bytes to compare, so 15 fail even with the right key.
    EXPECT_FALSE(StandardKeys::userPasswordMatches(key, Bytes(l.u.begin(), l.u.begin() + 15), r, l.id));
    // The owner password decrypts O into the user password, and the file key follows from that. It
    // must therefore equal the key derived directly from "view".
    auto owner = StandardKeys::authenticateOwner(bytesOf("master"), l.o, l.u, l.p, l.id, r, n, true);
    ASSERT_TRUE(owner) << r;
    EXPECT_EQ(owner->fileKey, key);
    ASSERT_TRUE(owner->userPassword);
    EXPECT_EQ(*owner->userPassword, sb("view"));
    EXPECT_FALSE(StandardKeys::authenticateOwner(bytesOf("view"), l.o, l.u, l.p, l.id, r, n, true)) << r;
    EXPECT_FALSE(StandardKeys::authenticateOwner(bytesOf("master"), Bytes(l.o.begin(), l.o.begin() + 31), l.u, l.p,
                                                 l.id, r, n, true));
    EXPECT_FALSE(StandardKeys::authenticateOwner(bytesOf("master"), l.o, l.u, l.p, l.id, r, 17, true));
  }
  Legacy empty = makeLegacy({}, bytesOf("master"), 3, 16);
  auto e = StandardKeys::authenticateOwner(bytesOf("master"), empty.o, empty.u, empty.p, empty.id, 3, 16, true);
  ASSERT_TRUE(e && e->userPassword);
  // Present but empty: the user password was read back and has no characters. This differs from
  // the absent value tested at the end.
  EXPECT_TRUE(e->userPassword->empty());
  // These 32 characters fill the whole field, so there is no padding to find and all of it is the
  // password.
  const std::string full = "abcdefghijklmnopqrstuvwxyz012345";
  Legacy whole = makeLegacy(bytesOf(full), bytesOf("master"), 3, 16);
  auto w = StandardKeys::authenticateOwner(bytesOf("master"), whole.o, whole.u, whole.p, whole.id, 3, 16, true);
  ASSERT_TRUE(w && w->userPassword);
  EXPECT_EQ(*w->userPassword, sb(full));
  // 24 bytes of password leave 8 bytes of padding: too few to tell, so nothing is read back.
  Legacy shortPad = makeLegacy(bytesOf(std::string(24, 'q')), bytesOf("master"), 3, 16);
  auto s =
      StandardKeys::authenticateOwner(bytesOf("master"), shortPad.o, shortPad.u, shortPad.p, shortPad.id, 3, 16, true);
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->userPassword);
}

TEST(Revision6Tests, AuthenticationAndPerms) {
  Modern m = makeRevision6(bytesOf("view"), bytesOf("master"));
  auto user = Revision6::authenticate(bytesOf("view"), m.o, m.u, m.oe, m.ue);
  EXPECT_EQ(user.role, KeyRole::user);
  ASSERT_TRUE(user.fileKey);
  EXPECT_EQ(plain(*user.fileKey), m.fileKey);
  auto owner = Revision6::authenticate(bytesOf("master"), m.o, m.u, m.oe, m.ue);
  EXPECT_EQ(owner.role, KeyRole::owner);
  ASSERT_TRUE(owner.fileKey);
  EXPECT_EQ(plain(*owner.fileKey), m.fileKey);
  EXPECT_FALSE(Revision6::authenticate(bytesOf("nope"), m.o, m.u, m.oe, m.ue).fileKey);
  // O is one byte short of 48, and this refuses the user password too, although U is whole.
  EXPECT_FALSE(Revision6::authenticate(bytesOf("view"), Bytes(m.o.begin(), m.o.begin() + 47), m.u, m.oe, m.ue).fileKey);

  // A damaged OE blocks only the owner path; the user path needs UE and still gets the key.
  Bytes shortOE(m.oe.begin(), m.oe.begin() + 31);
  EXPECT_FALSE(Revision6::authenticate(bytesOf("master"), m.o, m.u, shortOE, m.ue).fileKey);
  EXPECT_TRUE(Revision6::authenticate(bytesOf("view"), m.o, m.u, shortOE, m.ue).fileKey);

  const std::string longPassword(200, 'p');
  // Built from the first 127 bytes only, so the 200-byte password matches only if authenticate
  // cuts it at the same place.
  Modern cut = makeRevision6(bytesOf(longPassword.substr(0, 127)), bytesOf("master"));
  auto l = Revision6::authenticate(bytesOf(longPassword), cut.o, cut.u, cut.oe, cut.ue);
  EXPECT_TRUE(l.fileKey);

  // Differing permissions clear the first flag but leave the second set, since the block itself
  // decrypted with the right marker.
  EXPECT_EQ(StandardKeys::checkPerms(m.fileKey, m.perms, static_cast<std::int32_t>(0xFFFFF0C0)),
            (PermsCheck{false, true, 0xFFFFF0C0}));
  EXPECT_EQ(StandardKeys::checkPerms(m.fileKey, m.perms, static_cast<std::int32_t>(0xFFFFF0C4)),
            (PermsCheck{true, true, 0xFFFFF0C4}));
  Modern adc = makeRevision6(bytesOf("a"), bytesOf("b"), 0xFFFFF0C4, "adc");
  // A wrong marker clears both flags and gives back the caller's -4 as 0xFFFFFFFC. A key of the
  // wrong length ends the same way below.
  EXPECT_EQ(StandardKeys::checkPerms(adc.fileKey, adc.perms, -4), (PermsCheck{false, false, 0xFFFFFFFC}));
  EXPECT_EQ(StandardKeys::checkPerms(Bytes(16, 0), m.perms, -4), (PermsCheck{false, false, 0xFFFFFFFC}));
  EXPECT_EQ(StandardKeys::checkPerms(m.fileKey, Bytes(15, 0), -4).valid, false);

  // Revision 5 uses one SHA-256 as its hash.
  EXPECT_EQ(plain(StandardKeys::revision5Hash(bytesOf("a"), bytesOf("b"), bytesOf("c"))),
            Digest::sha256(bytesOf("abc")));
}

TEST(RC4Tests, KnownVectors) {
  EXPECT_EQ(RC4::apply(bytesOf("Key"), bytesOf("Plaintext")),
            (Bytes{0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}));
  EXPECT_EQ(RC4::apply(bytesOf("Wiki"), bytesOf("pedia")), (Bytes{0x10, 0x21, 0xBF, 0x04, 0x20}));
  EXPECT_EQ(RC4::apply(bytesOf("Secret"), bytesOf("Attack at dawn")),
            (Bytes{0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}));
  // An empty key or empty data gives empty output, not an exception.
  EXPECT_TRUE(RC4::apply({}, bytesOf("x")).empty());
  EXPECT_TRUE(RC4::apply(bytesOf("k"), {}).empty());
}

TEST(PaddingTests, Strip) {
  // The last byte says how many bytes to remove, and a full block of 16 leaves nothing. On failure
  // the input comes back unchanged with false.
  EXPECT_EQ(Padding::strip(Bytes(16, 0x10)), std::make_pair(Bytes{}, true));
  // Two trailing bytes of value 2 are removed. The length of 5 shows that strip does not ask for
  // whole blocks.
  EXPECT_EQ(Padding::strip({1, 2, 3, 2, 2}), std::make_pair(Bytes{1, 2, 3}, true));
  EXPECT_EQ(Padding::strip({1, 2, 0}), std::make_pair(Bytes{1, 2, 0}, false));
  EXPECT_EQ(Padding::strip({1, 2, 0x11}), std::make_pair(Bytes{1, 2, 0x11}, false));
  // A count of 3 is more than the two bytes there are.
  EXPECT_EQ(Padding::strip({3, 3}), std::make_pair(Bytes{3, 3}, false));
  // The last byte asks for two bytes of value 2, but the one before it is 3.
  EXPECT_EQ(Padding::strip({1, 3, 2}), std::make_pair(Bytes{1, 3, 2}, false));
  EXPECT_EQ(Padding::strip({}), std::make_pair(Bytes{}, false));
}
