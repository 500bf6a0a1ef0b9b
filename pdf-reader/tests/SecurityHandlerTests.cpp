/*
 * Checks which encryption dictionaries are accepted, how strings and streams are decrypted, and
 * which parts must stay untouched. The dictionary tests change a valid base dictionary in one
 * respect and compare the failure thrown by make. The other tests skip make: they build a handler
 * from a cipher and a known key, encrypt data themselves under the object's key, and let the
 * handler turn it back. The reference used to encrypt must be the one used to decrypt, because the
 * object key depends on it.
 */
#include <gtest/gtest.h>

#include "calverin/pdfreader/Object/Unreadable.h"
#include "calverin/pdfreader/Security/SecurityHandler.h"
#include "calverin/pdfreader/Support/Tolerances.h"
#include "calverin/pdfsyntax/Crypto.h"
#include "calverin/pdfsyntax/StandardSecurity.h"

using namespace calverin::pdfreader;
using calverin::pdf::Bytes;
using calverin::pdf::Fuel;
using calverin::pdf::ObjRef;
using calverin::pdf::PDFDict;
using calverin::pdf::PDFFailure;
using calverin::pdf::PDFName;
using calverin::pdf::PDFObject;
using calverin::pdf::PDFString;
using calverin::pdf::ToleranceCounter;
using Case = calverin::pdf::UnreadableReason::Case;

namespace {

PDFObject str(const std::string& s) { return PDFObject::string(PDFString(Bytes(s.begin(), s.end()))); }
PDFObject name(const char* n) { return PDFObject::name(n); }

// Returns the failure instead of checking it, so callers can compare it in full. FAIL cannot be
// used in a function that returns a value, so an accepted dictionary is recorded with ADD_FAILURE
// and a placeholder is returned.
PDFFailure makeFailure(const PDFDict& dict) {
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  try {
    SecurityHandler::make(dict, Bytes(16, 1), {}, fuel, t);
  } catch (const PDFFailure& f) {
    return f;
  }
  ADD_FAILURE() << "accepted";
  return PDFFailure::notPDF();
}

// O and U have the required 32 bytes but hold filler that fits no password. A dictionary that
// passes the checks of its form therefore ends in needsPassword, which tells it apart from a
// refused one.
PDFDict standard(int v, int r) {
  return PDFDict({{PDFName("Filter"), name("Standard")},
                  {PDFName("V"), PDFObject::integer(v)},
                  {PDFName("R"), PDFObject::integer(r)},
                  {PDFName("O"), str(std::string(32, 'o'))},
                  {PDFName("U"), str(std::string(32, 'u'))},
                  {PDFName("P"), PDFObject::integer(-4)}});
}

std::shared_ptr<SecurityHandler> aesHandler(CipherKind cipher) {
  const Bytes key(cipher == CipherKind::aes256 ? 32 : 16, 7);
  return std::make_shared<SecurityHandler>(cipher, calverin::pdf::SecretBytes::make(key));
}

// AES-CBC encryption of data under the object key of `ref`, with a fixed IV.
Bytes encryptAES128(const SecurityHandler& h, ObjRef ref, const Bytes& plain) {
  const auto key = h.fileKey()->withBytes([&](calverin::pdf::ByteSpan file) {
    return calverin::pdf::StandardKeys::objectKey(file, ref.num, ref.gen, true);
  });
  const Bytes iv(16, 9);
  auto cipher = calverin::pdf::AES::encrypt128CBC(calverin::pdf::ByteSpan(key.data(), key.size()), iv, plain);
  Bytes out = iv;
  out.insert(out.end(), cipher->begin(), cipher->end());
  return out;
}

// Other exception types pass through and fail the test. The value returned at the end only
// satisfies the signature, since ADD_FAILURE has already marked the test as failed.
Case failureOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const Unreadable& u) {
    return u.reason.kind;
  }
  ADD_FAILURE() << "no failure";
  return Case::syntax;
}

}  // namespace

TEST(SecurityHandlerTests, RefusedDictionariesCarryFilterAndVersions) {
  // V 3 is refused outright, and revision 4 does not go with V 1 or 2.
  EXPECT_EQ(makeFailure(standard(3, 3)), PDFFailure::unsupportedSecurity("Standard", 3, 3));
  EXPECT_EQ(makeFailure(standard(2, 4)), PDFFailure::unsupportedSecurity("Standard", 2, 4));
  EXPECT_EQ(makeFailure(standard(1, 4)), PDFFailure::unsupportedSecurity("Standard", 1, 4));
  // RC4 pairs with either revision are read; these fit no password.
  EXPECT_EQ(makeFailure(standard(1, 3)), PDFFailure::needsPassword(calverin::pdf::PasswordKind::open));
  EXPECT_EQ(makeFailure(standard(2, 2)), PDFFailure::needsPassword(calverin::pdf::PasswordKind::open));
  PDFDict noFilter = standard(2, 3);
  // Setting nothing removes the key. The failure still carries V and R, with ? for the missing
  // name.
  noFilter.setValue(std::nullopt, PDFName("Filter"));
  EXPECT_EQ(makeFailure(noFilter), PDFFailure::unsupportedSecurity("?", 2, 3));
  PDFDict shortO = standard(2, 3);
  // One byte short of the 32 that O needs at this revision.
  shortO.setValue(str(std::string(31, 'o')), PDFName("O"));
  EXPECT_EQ(makeFailure(shortO), PDFFailure::unsupportedSecurity("Standard", 2, 3));
  PDFDict badLength = standard(2, 3);
  // Length is a key size in bits and must be a multiple of 8; 44 is 5 bytes and 4 bits.
  badLength.setValue(PDFObject::integer(44), PDFName("Length"));
  EXPECT_EQ(makeFailure(badLength), PDFFailure::unsupportedSecurity("Standard", 2, 3));
  // V 4 naming an AESV3 filter, or a filter with Length 20, is refused.
  auto v4 = [](const char* cfm, std::int64_t length) {
    // StmF and StrF both name the one filter in CF, so a fault in that filter affects streams and
    // strings alike.
    PDFDict d = standard(4, 4);
    PDFDict filter({{PDFName("CFM"), PDFObject::name(cfm)}, {PDFName("Length"), PDFObject::integer(length)}});
    d.setValue(PDFObject::dict(PDFDict({{PDFName("StdCF"), PDFObject::dict(filter)}})), PDFName("CF"));
    d.setValue(PDFObject::name("StdCF"), PDFName("StmF"));
    d.setValue(PDFObject::name("StdCF"), PDFName("StrF"));
    return d;
  };
  EXPECT_EQ(makeFailure(v4("AESV3", 16)), PDFFailure::unsupportedSecurity("Standard", 4, 4));
  EXPECT_EQ(makeFailure(v4("V2", 20)), PDFFailure::unsupportedSecurity("Standard", 4, 4));
  // A valid dictionary whose O and U fit no password asks for one.
  EXPECT_EQ(makeFailure(v4("V2", 5)), PDFFailure::needsPassword(calverin::pdf::PasswordKind::open));
}

TEST(SecurityHandlerTests, AESStringLengths) {
  auto h = aesHandler(CipherKind::aes128);
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  const ObjRef ref{4, 0};
  // Sixteen bytes are an IV with no block after it, which reads as an empty string. Twenty leave 4
  // bytes after the IV, less than a block, and are a failure.
  EXPECT_TRUE(h->string(Bytes(16, 1), ref, fuel, t).empty());
  EXPECT_EQ(failureOf([&] { h->string(Bytes(20, 1), ref, fuel, t); }), Case::cipherLength);
  // Valid padding is removed; a block ending in 0 keeps all 16 bytes and counts a tolerance.
  Bytes padded = {'h', 'i'};
  // Two characters and 14 bytes of value 14 fill one block; the last byte says how many to remove.
  padded.insert(padded.end(), 14, 14);
  EXPECT_EQ(h->string(encryptAES128(*h, ref, padded), ref, fuel, t), (Bytes{'h', 'i'}));
  EXPECT_EQ(t.count(Tolerance::aesPadding), 0);
  Bytes unpadded(16, 0);
  EXPECT_EQ(h->string(encryptAES128(*h, ref, unpadded), ref, fuel, t), unpadded);
  EXPECT_EQ(t.count(Tolerance::aesPadding), 1);
}

TEST(SecurityHandlerTests, SignatureContentsStayAsStored) {
  auto h = aesHandler(CipherKind::aes128);
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  const ObjRef ref{9, 0};
  Bytes secret = {'a', 'b', 'c'};
  secret.insert(secret.end(), 13, 13);
  const Bytes encrypted = encryptAES128(*h, ref, secret);
  const std::string stored(encrypted.begin(), encrypted.end());
  // ByteRange together with a direct Contents string marks a signature. Contents is 32 bytes long,
  // which would decrypt as an IV and a block, so finding it unchanged shows that it was skipped
  // and did not merely fail. Name in the same dictionary is still decrypted.
  PDFDict sig({{PDFName("ByteRange"), PDFObject::array({PDFObject::integer(0)})},
               {PDFName("Contents"), str(std::string(32, 'x'))},
               {PDFName("Name"), str(stored)}});
  const PDFObject out = h->decryptObject(PDFObject::dict(sig), ref, fuel, t);
  EXPECT_EQ(out.asDict()->value(std::string_view("Contents"))->asString()->bytes, Bytes(32, 'x'));
  EXPECT_EQ(out.asDict()->value(std::string_view("Name"))->asString()->bytes, (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(out.asDict()->keys(), sig.keys());
  // Contents as a reference is no signature value: every direct string is decrypted.
  PDFDict referenced = sig;
  referenced.setValue(PDFObject::ref({5, 0}), PDFName("Contents"));
  // ByteRange gets an encrypted string so that the result shows whether it was decrypted.
  referenced.setValue(str(stored), PDFName("ByteRange"));
  const PDFObject all = h->decryptObject(PDFObject::dict(referenced), ref, fuel, t);
  EXPECT_EQ(all.asDict()->value(std::string_view("ByteRange"))->asString()->bytes, (Bytes{'a', 'b', 'c'}));
}

TEST(SecurityHandlerTests, CryptFiltersOfStreams) {
  auto h = aesHandler(CipherKind::aes128);
  PDFDict notFirst({{PDFName("Filter"), PDFObject::array({name("FlateDecode"), name("Crypt")})}});
  EXPECT_EQ(failureOf([&] { h->streamCipher(notFirst); }), Case::cryptNotFirst);
  PDFDict unknown({{PDFName("Filter"), name("Crypt")},
                   {PDFName("DecodeParms"), PDFObject::dict(PDFDict({{PDFName("Name"), name("Other")}}))}});
  EXPECT_EQ(failureOf([&] { h->streamCipher(unknown); }), Case::decryption);
  // The two failed lookups above must not leave a mark; the flag is set once a stream really uses
  // the identity filter.
  EXPECT_FALSE(h->identityCryptParsed());
  // Crypt without DecodeParms means the filter Identity. Three bytes are too short to hold an IV,
  // so getting them back unchanged shows that AES was not tried.
  PDFDict identity({{PDFName("Filter"), name("Crypt")}});
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  EXPECT_EQ(h->stream(Bytes{1, 2, 3}, identity, {3, 0}, fuel, t), (Bytes{1, 2, 3}));
  EXPECT_TRUE(h->identityCryptParsed());
  EXPECT_TRUE(h->partialEncryption());
  // DecodeParms may also be an array that runs parallel to the filters; its first entry belongs to
  // the single Crypt filter here.
  PDFDict named(
      {{PDFName("Filter"), name("Crypt")},
       {PDFName("DecodeParms"), PDFObject::array({PDFObject::dict(PDFDict({{PDFName("Name"), name("StdCF")}}))})}});
  EXPECT_EQ(h->streamCipher(named), CipherKind::aes128);
}
