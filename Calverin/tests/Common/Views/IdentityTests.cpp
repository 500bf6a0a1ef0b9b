/*
 * Signs small JSON records with keys from a stand-by keyring that can be told to fail, and checks
 * which key signed, whether it was kept and whether the signature holds. Tests that need an
 * identity build their own Signer, so the store, the gate and the organisation key start empty.
 * They then steer it through failWith or organisation and read the outcome from the record's
 * publicKey, the store's contents and the notice count. The last test repeats the check with
 * Python and OpenSSL, so signing and verifying cannot agree on a shared mistake.
 */
#include "Common/Views/Identity/Identity.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace calverin::app {
namespace {

// A keyring that can fail the way a real one does.
class FlakyStore : public platform::SecretStore {
public:
  // While set, get and set throw before they reach items, so a failed call neither reads nor
  // stores anything. Resetting it brings the store back with its earlier contents.
  std::optional<platform::SecretStoreError::Kind> failWith;
  // Counts get and set, including the calls that throw, but not remove. An unchanged count
  // therefore shows that no key was looked up or stored in between.
  int calls = 0;
  platform::InMemorySecretStore items;
  std::optional<platform::SecureBytes> get(std::string_view s, std::string_view a) override {
    ++calls;
    if (failWith) throw platform::SecretStoreError(*failWith, "test");
    return items.get(s, a);
  }
  void set(std::string_view s, std::string_view a, platform::ByteView secret) override {
    ++calls;
    if (failWith) throw platform::SecretStoreError(*failWith, "test");
    items.set(s, a, secret);
  }
  bool remove(std::string_view s, std::string_view a) override { return items.remove(s, a); }
};

// Member order matters: identity is built from store and gate, so both must be declared before it.
// The lambda reads organisation through this on each call, which lets a test change the key after
// construction, but a copied or moved Signer would still read the old object.
struct Signer {
  std::shared_ptr<FlakyStore> store = std::make_shared<FlakyStore>();
  KeychainGate gate;
  std::optional<OrganisationKey> organisation;
  Identity identity{KeychainItem(store, "com.tollerbylab.calverin", gate), [this] { return organisation; }};
};

// The name holds a non-ASCII letter and a slash, two characters that JSON writers may escape, so
// the signed bytes show whether they stay as they are. The explicit array keeps regions a list
// even with a single entry.
nlohmann::json report() {
  return nlohmann::json{{"schemaVersion", 3},
                        {"document", {{"name", "Brief an Jürgen/2024.pdf"}, {"pages", 2}}},
                        {"tool", {{"name", "Calverin"}, {"version", "0.0.0"}}},
                        {"regions", nlohmann::json::array({{{"page", 1}, {"reason", "S.40"}}})}};
}

TEST(Identity, TheFirstSignatureStoresTheKeyAndTheNextReusesIt) {
  Signer s;
  int notices = 0;
  s.identity.setUnstoredKeyNotice([&] { ++notices; });
  const auto first = s.identity.signRecord(report());
  const auto second = s.identity.signRecord(report());
  EXPECT_EQ(first["signature"]["publicKey"], second["signature"]["publicKey"]);
  EXPECT_EQ(s.store->items.size(), 1u);
  EXPECT_EQ(notices, 0);
  EXPECT_TRUE(Identity::verifyRecord(first));
  // The signature cannot cover itself, so the bytes to sign must leave that field out.
  EXPECT_EQ(Identity::signedBytes(first).find("\"signature\""), std::string::npos);
  EXPECT_NE(Identity::signedBytes(first).find("Jürgen/2024"), std::string::npos);  // no escaping

  // The copy keeps the old signature while pages goes from 2 to 3, so it must no longer verify.
  auto changed = first;
  changed["document"]["pages"] = 3;
  EXPECT_FALSE(Identity::verifyRecord(changed));
  ASSERT_EQ(s.identity.trustedPublicKeys().size(), 1u);
}

TEST(Identity, AWronglySizedStoredKeyIsReplaced) {
  Signer s;
  // An Ed25519 private key seed has 32 bytes. At 31 the stored value cannot be used, and the store
  // must hold a full-length key afterwards.
  const std::vector<std::uint8_t> shortKey(31, 7);
  s.store->items.set("com.tollerbylab.calverin", Identity::kSigningKeyAccount, shortKey);
  const auto key = s.identity.signingKey();
  EXPECT_TRUE(key.stored);
  EXPECT_EQ(s.store->items.get("com.tollerbylab.calverin", Identity::kSigningKeyAccount)->size(), 32u);
}

TEST(Identity, ALockedKeyringSignsWithUnstoredKeysAndSaysSo) {
  Signer s;
  s.store->failWith = platform::SecretStoreError::Kind::unavailable;
  int notices = 0;
  s.identity.setUnstoredKeyNotice([&] { ++notices; });
  const auto a = s.identity.signRecord(report());
  const auto b = s.identity.signRecord(report());
  // With nothing to read or keep, each signature gets a fresh key, hence two public keys and two
  // notices for two records.
  EXPECT_NE(a["signature"]["publicKey"], b["signature"]["publicKey"]);
  EXPECT_EQ(notices, 2);
  // verifyRecord is static and receives just the record, so a record signed with an unstored key
  // still verifies by itself.
  EXPECT_TRUE(Identity::verifyRecord(a));
  // Locked is not broken: once unlocked, the key is made and kept.
  EXPECT_FALSE(s.gate.isUnavailable());
  s.store->failWith.reset();
  EXPECT_TRUE(s.identity.signingKey().stored);
}

TEST(Identity, AFailingKeyringIsNotAskedAgainThisRun) {
  Signer s;
  s.store->failWith = platform::SecretStoreError::Kind::failed;
  EXPECT_FALSE(s.identity.signingKey().stored);
  EXPECT_TRUE(s.gate.isUnavailable());
  const int calls = s.store->calls;
  // The store works again from here. Both the unstored key and the unchanged call count then show
  // that the closed gate, not the store, decides the answer.
  s.store->failWith.reset();
  EXPECT_FALSE(s.identity.signingKey().stored);
  EXPECT_EQ(s.store->calls, calls);
}

// A signature made while the keyring could not keep the key is told from one made with the kept
// key or the organisation's, so the export it belongs to can say so.
TEST(Identity, SignaturesWithAKeyTheKeyringCouldNotKeepAreKnown) {
  Signer s;
  const auto publicKey = [](const nlohmann::json& record) {
    return record["signature"]["publicKey"].get<std::string>();
  };
  const auto kept = s.identity.signRecord(report());
  EXPECT_FALSE(s.identity.signedWithOneTimeKey(publicKey(kept)));
  s.store->failWith = platform::SecretStoreError::Kind::unavailable;
  const auto once = s.identity.signRecord(report());
  EXPECT_TRUE(s.identity.signedWithOneTimeKey(publicKey(once)));
  s.store->failWith.reset();
  // The answer belongs to the key, not to the keyring's present state: the key stays known as
  // one-time after the store recovers, and the kept key stays known as kept.
  EXPECT_TRUE(s.identity.signedWithOneTimeKey(publicKey(once)));
  EXPECT_FALSE(s.identity.signedWithOneTimeKey(publicKey(kept)));
  auto pair = platform::crypto::ed25519Generate();
  s.organisation = OrganisationKey{"City Council", pair.privateKey};
  EXPECT_FALSE(s.identity.signedWithOneTimeKey(publicKey(s.identity.signRecord(report()))));
  EXPECT_FALSE(s.identity.signedWithOneTimeKey("not a key"));
}

TEST(Identity, AnOrganisationKeySignsAndNamesTheOrganisation) {
  Signer s;
  auto pair = platform::crypto::ed25519Generate();
  s.organisation = OrganisationKey{"City Council", pair.privateKey};
  const auto signed_ = s.identity.signRecord(report());
  EXPECT_EQ(signed_["organisation"], "City Council");
  EXPECT_EQ(signed_["signature"]["publicKey"], platform::base64Encode(pair.publicKey));
  EXPECT_TRUE(Identity::verifyRecord(signed_));
  // Signing for the organisation must not create a personal key on the side, so the store stays
  // empty.
  EXPECT_EQ(s.store->items.size(), 0u);
  s.organisation.reset();
  EXPECT_NE(s.identity.signRecord(report())["signature"]["publicKey"], platform::base64Encode(pair.publicKey));
}

TEST(Identity, OrganisationKeyFilesMustBePrivate) {
  QTemporaryDir dir;
  const auto pair = platform::crypto::ed25519Generate();
  const QString path = dir.filePath(QStringLiteral("org.key"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The key is written as base64 with a line break at the end, which the reader has to accept.
  file.write(QByteArray::fromStdString(platform::base64Encode(pair.privateKey.view()) + "\n"));
  file.close();
  platform::InMemorySettings managed;
  managed.set("organisationName", std::string("City Council"));
  managed.set("organisationSigningKeyFile", path.toStdString());
  ::chmod(path.toUtf8().constData(), 0644);
  // Mode 0644 lets every user read the key, so it is refused although the owner matches.
  EXPECT_FALSE(readOrganisationKey(managed, ::getuid()).has_value());
  ::chmod(path.toUtf8().constData(), 0640);
  // Mode 0640 adds read access for the group alone and is accepted. The second argument is the
  // user id that must own the file, here the one running the test.
  const auto key = readOrganisationKey(managed, ::getuid());
  ASSERT_TRUE(key.has_value());
  EXPECT_TRUE(key->privateKey.equals(pair.privateKey.view()));
  // Owned by someone other than the one required: ignored.
  EXPECT_FALSE(readOrganisationKey(managed, ::getuid() + 1).has_value());
  platform::InMemorySettings inline_;
  inline_.set("organisationName", std::string("City Council"));
  inline_.set("organisationSigningKey", platform::base64Encode(pair.privateKey.view()));
  // A key placed directly in the settings is not taken, even with a valid name and key; it has to
  // come from a file.
  EXPECT_FALSE(readOrganisationKey(inline_, ::getuid()).has_value());
}

// An outside check: Python writes the canonical form, OpenSSL verifies the signature over it.
TEST(Identity, SignaturesVerifyWithOpenSslOverPythonsCanonicalJson) {
  if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) GTEST_SKIP() << "openssl missing";
  Signer s;
  const auto signed_ = s.identity.signRecord(report());
  QTemporaryDir dir;
  const QDir d(dir.path());
  QFile out(d.filePath(QStringLiteral("report.json")));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  // The indented layout differs from the signed bytes on purpose: the script parses the file and
  // builds the canonical form anew.
  out.write(QByteArray::fromStdString(signed_.dump(2)));
  out.close();
  // Runs in the temporary directory, so the script and openssl find each other's files by bare
  // name. Both output streams are joined to explain a failure.
  const auto run = [&](const QString& program, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
  };
  // Removes the signature, then writes the rest with sorted keys, no spaces and unescaped text as
  // the bytes to verify. The raw public key gets a DER prefix and PEM lines so that openssl can
  // load it. Any extra argument sets pages to 9 before the bytes are written.
  const QString script = QStringLiteral(
      "import json,base64,sys\n"
      "r=json.load(open('report.json',encoding='utf-8'))\n"
      "if len(sys.argv)>1: r['document']['pages']=9\n"
      "s=r.pop('signature')\n"
      "open('signed.bin','wb').write(json.dumps(r,sort_keys=True,separators=(',',':'),ensure_ascii=False).encode())\n"
      "open('sig.bin','wb').write(base64.b64decode(s['signature']))\n"
      "pub=base64.b64decode(s['publicKey'])\n"
      "der=bytes.fromhex('302a300506032b6570032100')+pub\n"
      "open('pub.pem','w').write('-----BEGIN PUBLIC KEY-----\\n'+base64.b64encode(der).decode()+'\\n-----END PUBLIC "
      "KEY-----\\n')\n");
  QFile py(d.filePath(QStringLiteral("canon.py")));
  ASSERT_TRUE(py.open(QIODevice::WriteOnly));
  py.write(script.toUtf8());
  py.close();
  // Ed25519 signs the message itself rather than a digest made beforehand, which is why -rawin is
  // needed.
  const QStringList verify = {QStringLiteral("pkeyutl"), QStringLiteral("-verify"),    QStringLiteral("-pubin"),
                              QStringLiteral("-inkey"),  QStringLiteral("pub.pem"),    QStringLiteral("-rawin"),
                              QStringLiteral("-in"),     QStringLiteral("signed.bin"), QStringLiteral("-sigfile"),
                              QStringLiteral("sig.bin")};
  ASSERT_EQ(run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("canon.py")}).first, 0);
  const auto good = run(QStringLiteral("openssl"), verify);
  EXPECT_EQ(good.first, 0) << good.second.toStdString();
  // This run rewrites signed.bin with the changed page count but the same signature, so the second
  // verification has to fail.
  ASSERT_EQ(run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("canon.py"), QStringLiteral("tamper")}).first, 0);
  EXPECT_NE(run(QStringLiteral("openssl"), verify).first, 0);
}

}  // namespace
}  // namespace calverin::app
