// The security handler against real encrypted files: the corpus samples with their known
// passwords, and files qpdf encrypts here with every revision from 2 to 6. Decrypted streams
// are compared with what qpdf itself decrypts and decodes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>

#include "CalverinTestCorpora.h"
#include "CorpusSupport.h"
#include "TempFolder.h"
#include "calverin/pdfsyntax/Crypto.h"
#include "calverin/pdfsyntax/FilterChain.h"
#include "calverin/pdfsyntax/StandardSecurity.h"

using namespace calverin::pdf;

namespace {

// The entries of an encryption dictionary that key derivation and decryption need, plus the first
// file identifier from the trailer. The key length is in bytes, so the default of 5 means 40 bits.
struct Encryption {
  int v = 0, r = 0, length = 5;
  std::int32_t p = 0;
  Bytes o, u, oe, ue, perms, id0;
  bool encryptMetadata = true;
  bool aes = false;
  bool streamsEncrypted = true;  // false when StmF names the Identity filter
  std::string filter;
};

// An absent entry and one that is not a string both come back as empty bytes, so a caller cannot
// tell them apart.
Bytes stringEntry(const PDFDict& d, std::string_view key) {
  const PDFObject* v = d.value(key);
  if (v && v->asString()) return v->asString()->bytes;
  return {};
}

// Finds a trailer dictionary that has an Encrypt entry, resolves that entry and copies out its
// values. Returns nullopt when there is no such trailer or when Encrypt leads to no dictionary.
// Missing numbers become 0 rather than a failure, which leaves the revision check to the caller.
std::optional<Encryption> readEncryption(const Bytes& data, const std::vector<corpus::ScannedObject>& objects) {
  std::optional<PDFDict> trailer;
  // Visits each occurrence of the keyword and does not stop at the first match, so the last
  // trailer with Encrypt in file order wins. The step of 7 is the length of "trailer".
  for (std::int64_t p = corpus::find(data, "trailer", 0); p >= 0; p = corpus::find(data, "trailer", p + 7)) {
    Lexer lexer(data, p + 7, static_cast<std::int64_t>(data.size()));
    Fuel fuel(Fuel::unbounded);
    ToleranceCounter t;
    // The word may turn up in bytes that are not a trailer; a parse error there only moves the
    // search on.
    try {
      auto o = lexer.parseObject(fuel, t);
      if (o.asDict() && o.asDict()->value("Encrypt")) trailer = *o.asDict();
    } catch (const LexError&) {}
  }
  // Files with cross-reference streams keep the trailer entries in the stream's dictionary, so the
  // scanned objects are searched when no classic trailer matched.
  if (!trailer) {
    for (const auto& o : objects) {
      if (o.value && o.value->asDict() && o.value->asDict()->value("Encrypt")) trailer = *o.value->asDict();
    }
  }
  if (!trailer) return std::nullopt;
  const PDFObject* encrypt = trailer->value("Encrypt");
  const PDFDict* dict = encrypt->asDict();
  // Encrypt may be written in place or as a reference. For a reference the scanned objects are
  // searched, and the last one with that number and generation is taken.
  if (auto ref = encrypt->asRef()) {
    for (const auto& o : objects) {
      if (o.ref == *ref && o.value && o.value->asDict()) dict = o.value->asDict();
    }
  }
  if (!dict) return std::nullopt;
  Encryption e;
  if (auto f = dict->value("Filter"); f && f->asName()) e.filter = std::string(f->asName()->view());
  e.v = static_cast<int>(dict->value("V") ? dict->value("V")->asInt().value_or(0) : 0);
  e.r = static_cast<int>(dict->value("R") ? dict->value("R")->asInt().value_or(0) : 0);
  // Narrowing to 32 bits makes the signed and unsigned spellings of the permissions equal:
  // 4294967292 becomes -4. Key derivation uses this value, so it has to be the same bit pattern
  // either way.
  e.p = static_cast<std::int32_t>(dict->value("P") ? dict->value("P")->asInt().value_or(0) : 0);
  // The entry is in bits, so 128 becomes 16 bytes. The V 4 line below must stay after this one
  // because it overrides whatever Length said.
  if (auto l = dict->value("Length"); l && l->asInt()) e.length = static_cast<int>(*l->asInt() / 8);
  if (e.v == 4) e.length = 16;
  if (auto m = dict->value("EncryptMetadata"); m && m->asBool()) e.encryptMetadata = *m->asBool();
  e.o = stringEntry(*dict, "O");
  e.u = stringEntry(*dict, "U");
  e.oe = stringEntry(*dict, "OE");
  e.ue = stringEntry(*dict, "UE");
  e.perms = stringEntry(*dict, "Perms");
  if (auto cf = dict->value("CF"); cf && cf->asDict()) {
    if (auto std = cf->asDict()->value("StdCF"); std && std->asDict()) {
      // Any method name other than V2 selects AES here; without a StdCF entry the flag stays false
      // and RC4 is used.
      if (auto cfm = std->asDict()->value("CFM"); cfm && cfm->asName()) e.aes = cfm->asName()->view() != "V2";
    }
  }
  if (e.v == 5) e.aes = true;
  if (auto stmf = dict->value("StmF"); stmf && stmf->isName("Identity")) e.streamsEncrypted = false;
  // Only the first of the identifiers is kept. The emptiness test has to come before front(), and
  // a missing ID leaves the field empty.
  if (auto id = trailer->value("ID");
      id && id->asArray() && !id->asArray()->empty() && id->asArray()->front().asString()) {
    e.id0 = id->asArray()->front().asString()->bytes;
  }
  return e;
}

// A successful authentication: which password matched, and the file key it unlocked.
struct Opened {
  KeyRole role;
  SecureBytes key;
};

// For revisions 2 to 4 the file key is computed from the password and then tested against the U
// entry, so only a user match is possible. Later revisions test both roles in a single call, which
// means the result here can carry the owner role despite the function's name.
std::optional<Opened> asUser(const Encryption& e, ByteSpan password) {
  if (e.r >= 2 && e.r <= 4) {
    SecureBytes key = StandardKeys::fileKey(password, e.o, e.p, e.id0, e.r, e.length, e.encryptMetadata);
    if (StandardKeys::userPasswordMatches(key, e.u, e.r, e.id0)) return Opened{KeyRole::user, std::move(key)};
    return std::nullopt;
  }
  auto a = e.r == 5 ? StandardKeys::authenticateRevision5(password, e.o, e.u, e.oe, e.ue)
                    : Revision6::authenticate(password, e.o, e.u, e.oe, e.ue);
  if (!a.fileKey) return std::nullopt;
  return Opened{a.role, std::move(*a.fileKey)};
}

// Up to revision 4 the owner password needs its own derivation. From revision 5 on, the shared
// authentication is run and a result that matched as user is rejected.
std::optional<Opened> asOwner(const Encryption& e, ByteSpan password) {
  if (e.r >= 2 && e.r <= 4) {
    auto a = StandardKeys::authenticateOwner(password, e.o, e.u, e.p, e.id0, e.r, e.length, e.encryptMetadata);
    if (!a) return std::nullopt;
    return Opened{KeyRole::owner, std::move(a->fileKey)};
  }
  auto opened = asUser(e, password);
  if (!opened || opened->role != KeyRole::owner) return std::nullopt;
  return opened;
}

// Tries the byte forms a typed password may take, each as user before owner, and returns the first
// that opens the file. From revision 5 on, the first call already recognises an owner password.
std::optional<Opened> withCandidates(const Encryption& e, std::string_view typed) {
  for (const auto& candidate : PasswordCandidates::candidates(typed)) {
    if (auto opened = asUser(e, candidate)) return opened;
    if (auto opened = asOwner(e, candidate)) return opened;
  }
  return std::nullopt;
}

// The object's stream decrypted with the file key and decoded.
std::optional<Bytes> decryptStream(const Bytes& data, const corpus::ScannedObject& o, const Encryption& e,
                                   ByteSpan fileKey) {
  // Requires an object with stream data and a dictionary, which isPlainStream has checked for the
  // callers here.
  const auto range = *o.streamData;
  ByteSpan encrypted(data.data() + range.lower, static_cast<std::size_t>(range.count()));
  // The key is derived for this object from its number and generation, so a wrong reference gives
  // garbage rather than an error. Its length later chooses between AES-256 and AES-128.
  const SecureBytes key = StandardKeys::objectKey(fileKey, o.ref.num, o.ref.gen, e.aes);
  Bytes decrypted;
  if (!e.streamsEncrypted) {
    decrypted.assign(encrypted.begin(), encrypted.end());
  } else if (!e.aes) {
    decrypted = RC4::apply(key, encrypted);
  } else {
    // An AES stream begins with its 16-byte initialisation vector. A stream of 48 bytes is
    // therefore one vector and two ciphertext blocks, and anything under 16 bytes cannot be
    // decrypted.
    if (encrypted.size() < 16) return std::nullopt;
    auto iv = encrypted.first(16);
    auto body = encrypted.subspan(16);
    auto plain = key.size() == 32 ? AES::decrypt256CBC(key, iv, body) : AES::decrypt128CBC(key, iv, body);
    if (!plain) return std::nullopt;
    // Padding has to go before the filters run, since they would otherwise read it as stream data.
    decrypted = Padding::strip(std::move(*plain)).first;
  }
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  try {
    return FilterChain::decode(decrypted, FilterChain::steps(*o.value->asDict(), t), StreamRole::other,
                               Limits::standard(), fuel, t);
  } catch (const FilterError&) {
    return std::nullopt;
  }
}

// Selects streams that are compared under the ordinary stream rule. Cross-reference streams are
// not encrypted, and metadata, embedded files and streams naming a Crypt filter can follow rules
// of their own. The error and stream data tests come first because the dictionary is dereferenced
// right after them.
bool isPlainStream(const corpus::ScannedObject& o) {
  if (o.error || !o.streamData) return false;
  const PDFDict& d = *o.value->asDict();
  for (const char* type : {"XRef", "Metadata", "ObjStm", "EmbeddedFile"}) {
    if (auto t = d.value("Type"); t && t->isName(type)) return false;
  }
  if (auto f = d.value("Filter"); f && f->asArray()) {
    for (const auto& x : *f->asArray()) {
      if (x.isName("Crypt")) return false;
    }
  }
  return true;
}

// Compares up to `limit` streams of the file with qpdf's decryption of them.
std::size_t compareStreamsWithQpdf(const std::filesystem::path& path, const Bytes& data,
                                   const std::vector<corpus::ScannedObject>& objects, const Encryption& e,
                                   ByteSpan fileKey, const std::string& password, std::size_t limit) {
  std::size_t compared = 0;
  std::map<ObjRef, int> seen;
  // Counts how often each reference occurs. An object that was redefined is skipped below, because
  // the scan does not say which definition qpdf would show.
  for (const auto& o : objects) seen[o.ref]++;
  for (const auto& o : objects) {
    if (compared >= limit) break;
    if (!isPlainStream(o) || seen[o.ref] != 1) continue;
    bool clean = false;
    auto expected = corpus::runCommand(
        "qpdf --password=" + corpus::shellQuote(password) + " --show-object=" + std::to_string(o.ref.num) + "," +
            std::to_string(o.ref.gen) + " --filtered-stream-data " + corpus::shellQuote(path.string()) + " 2>/dev/null",
        &clean);
    // A stream qpdf cannot decode without complaint gives no reference result, so it is passed
    // over and does not use up the limit.
    if (!expected || !clean) continue;
    auto mine = decryptStream(data, o, e, fileKey);
    EXPECT_TRUE(mine) << path.filename() << " object " << o.ref.num;
    if (mine) {
      EXPECT_EQ(std::string(mine->begin(), mine->end()), *expected) << path.filename() << " object " << o.ref.num;
    }
    // Counts comparisons made, not comparisons that agreed; disagreement is reported by the
    // expectations above.
    ++compared;
  }
  return compared;
}

// Reads passwords from a file name made of comma-separated parts, after cutting a four-character
// extension. For "U=abc,O=def.pdf" the stem has 11 characters: the first part ends at the comma at
// 5, the second starts at 6 and ends at 11, and start becomes 12, which ends the loop. Parts
// without either prefix are ignored.
std::map<std::string, std::string> passwordsInName(const std::string& name) {
  std::map<std::string, std::string> out;
  std::string stem = name.substr(0, name.size() - 4);
  std::size_t start = 0;
  while (start <= stem.size()) {
    // When no comma is left, find returns npos and the minimum turns it into the end of the stem.
    const std::size_t comma = std::min(stem.find(',', start), stem.size());
    const std::string part = stem.substr(start, comma - start);
    if (part.rfind("U=", 0) == 0) out["U"] = part.substr(2);
    if (part.rfind("O=", 0) == 0) out["O"] = part.substr(2);
    start = comma + 1;
  }
  return out;
}

}  // namespace

// The parameter is the shard number, used to split the corpus so that the parts can run
// separately.
class EncryptionCorpusShard : public ::testing::TestWithParam<int> {};

TEST_P(EncryptionCorpusShard, KnownPasswordsOpenAndWrongOnesDoNot) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  if (!corpus::haveQpdf()) GTEST_SKIP() << "qpdf not installed";
  std::size_t files = 0, withKnownPassword = 0, streamsCompared = 0;
  std::size_t encryptedSeen = 0;
  for (const auto& path : corpus::corpusFiles()) {
    const Bytes data = corpus::readFile(path);
    if (!corpus::contains(data, "/Encrypt")) continue;
    // The counter advances for each file mentioning Encrypt, whichever shard takes it, so all
    // shards number the files alike. Shard 0 gets files 0, 3, 6 and so on.
    if (static_cast<int>(encryptedSeen++ % 3) != GetParam()) continue;
    Fuel fuel(Fuel::unbounded);
    ToleranceCounter t;
    const auto objects = corpus::scanAndParse(data, fuel, t);
    auto e = readEncryption(data, objects);
    // An empty identifier rules a file out only below revision 5, where it is an input to the file
    // key.
    if (!e || e->filter != "Standard" || e->r < 2 || e->r > 6 || (e->id0.empty() && e->r < 5)) continue;
    const std::string name = path.filename().string();
    ++files;
    // qpdf says whether the empty password opens the file: exit 0 when a password is required.
    bool required = false;
    corpus::runCommand("qpdf --requires-password " + corpus::shellQuote(path.string()) + " >/dev/null 2>&1", &required);
    if (name == "bad-encryption-length.pdf") {
      // Its Length entry is misspelt; the 40-bit default does not open it, the 128-bit length
      // (the repair the document reader makes for V 2) does.
      EXPECT_FALSE(asUser(*e, {})) << name;
      e->length = 16;
    }
    const auto empty = asUser(*e, {});
    // The two tools must agree in both directions: the empty password opens the file exactly when
    // qpdf asks for none.
    EXPECT_EQ(empty.has_value(), !required) << name;
    EXPECT_FALSE(asUser(*e, bytesOf("wrong password"))) << name;
    EXPECT_FALSE(asOwner(*e, bytesOf("wrong password"))) << name;

    const auto known = passwordsInName(name);
    // Starts from the empty password's key, if it worked; a user password found in the name
    // replaces it below.
    std::optional<Opened> opened = empty ? std::optional<Opened>(Opened{empty->role, empty->key}) : std::nullopt;
    std::string usedPassword;
    if (auto u = known.find("U"); u != known.end()) {
      auto user = withCandidates(*e, u->second);
      EXPECT_TRUE(user) << name;
      if (user) {
        opened = std::move(user);
        usedPassword = u->second;
      }
    }
    if (auto o = known.find("O"); o != known.end()) {
      std::optional<Opened> owner;
      for (const auto& c : PasswordCandidates::candidates(o->second)) {
        if ((owner = asOwner(*e, c))) break;
      }
      EXPECT_TRUE(owner) << name;
      if (owner && opened) {
        // Both passwords must unlock the same file key, since the streams are encrypted only once.
        EXPECT_EQ(owner->key, opened->key) << name;
      }
      if (owner && !opened) opened = std::move(owner);
    }
    if (!known.empty()) ++withKnownPassword;
    if (e->r == 6 && opened) {
      const auto perms = StandardKeys::checkPerms(opened->key, e->perms, e->p);
      EXPECT_TRUE(perms.valid) << name;
    }
    // Only every second file, and at most two streams in it, to bound the number of qpdf processes
    // started.
    if (opened && files % 2 == 0)
      streamsCompared += compareStreamsWithQpdf(path, data, objects, *e, opened->key, usedPassword, 2);
  }
  std::printf("encrypted files %zu, with known passwords %zu, streams compared %zu\n", files, withKnownPassword,
              streamsCompared);
  // These floors apply to each shard and keep the test from passing when files or streams were
  // silently skipped.
  EXPECT_GT(files, 8u);
  EXPECT_GT(withKnownPassword, 2u);
  EXPECT_GT(streamsCompared, 1u);
}

// Range excludes its end, giving 0, 1 and 2. The 3 has to match the modulus in the test, or files
// would be left out or shards would stay empty.
INSTANTIATE_TEST_SUITE_P(Shards, EncryptionCorpusShard, ::testing::Range(0, 3));

// Each parameter pairs the revision expected in the file with the qpdf options that produce it.
class QpdfEncryption : public ::testing::TestWithParam<std::pair<int, std::string>> {};

TEST_P(QpdfEncryption, EveryRevisionOpensAndDecryptsLikeQpdf) {
  if (!corpus::haveQpdf()) GTEST_SKIP() << "qpdf not installed";
  const auto source = corpus::qpdfCorpus() / "11-pages.pdf";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "corpus not present";
  const auto [revision, options] = GetParam();
  const calverin::platform::testing::TempFolder dir;
  const auto out = dir / "out.pdf";
  // A non-ASCII user password: its right byte form depends on the revision.
  const std::string user = "p\xC3\xA4ssw\xC3\xB6rd", owner = "Ow\xE2\x82\xACner";
  bool clean = false;
  // The weak crypto option lets qpdf write the older revisions, and the bare "--" ends the
  // encryption options before the file names.
  corpus::runCommand("qpdf --allow-weak-crypto --encrypt " + corpus::shellQuote(user) + " " +
                         corpus::shellQuote(owner) + " " + options + " -- " + corpus::shellQuote(source.string()) +
                         " " + corpus::shellQuote(out.string()) + " 2>&1",
                     &clean);
  ASSERT_TRUE(clean);
  const Bytes data = corpus::readFile(out);
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  const auto objects = corpus::scanAndParse(data, fuel, t);
  auto e = readEncryption(data, objects);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->r, revision);

  auto asTheUser = withCandidates(*e, user);
  ASSERT_TRUE(asTheUser);
  EXPECT_EQ(asTheUser->role, KeyRole::user);
  auto asTheOwner = withCandidates(*e, owner);
  ASSERT_TRUE(asTheOwner);
  EXPECT_EQ(asTheOwner->role, KeyRole::owner);
  EXPECT_EQ(asTheOwner->key, asTheUser->key);
  // A near miss with a plain "a" in place of the accented one: the candidate forms must not fold
  // accents away.
  EXPECT_FALSE(withCandidates(*e, "passw\xC3\xB6rd"));
  EXPECT_FALSE(withCandidates(*e, ""));
  if (revision <= 4) {
    // The owner password gives back the user password in the byte form the file holds.
    for (const auto& c : PasswordCandidates::candidates(owner)) {
      // Candidates in the wrong byte form simply fail to authenticate. For one that succeeds, the
      // recovered user password is fed back through the user path to prove it is right.
      if (auto a = StandardKeys::authenticateOwner(c, e->o, e->u, e->p, e->id0, e->r, e->length, e->encryptMetadata)) {
        ASSERT_TRUE(a->userPassword);
        EXPECT_TRUE(asUser(*e, *a->userPassword));
      }
    }
  } else {
    EXPECT_EQ(StandardKeys::checkPerms(asTheUser->key, e->perms, e->p),
              (PermsCheck{true, true, static_cast<std::uint32_t>(e->p)}));
  }
  // The limit is also 3, so this demands that exactly three streams could be compared.
  EXPECT_GE(compareStreamsWithQpdf(out, data, objects, *e, asTheUser->key, user, 3), 3u);
}

INSTANTIATE_TEST_SUITE_P(Revisions, QpdfEncryption,
                         ::testing::Values(std::make_pair(2, std::string("40")),
                                           std::make_pair(3, std::string("128 --use-aes=n")),
                                           std::make_pair(4, std::string("128 --use-aes=y")),
                                           std::make_pair(5, std::string("256 --force-R5")),
                                           std::make_pair(6, std::string("256"))));
