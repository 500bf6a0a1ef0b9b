// Saved reviews against the real keyring of the test command (dbus-run-session plus
// scripts/with-keyring), checked with the tools a person would use: secret-tool, openssl and
// python3's cryptography package.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "calverin/kit/Review/DocumentResume.h"
#include "calverin/kit/Review/SealedStore.h"
#include "TempFolder.h"

namespace keyring_integration_tests {

using namespace calverin::kit;
using namespace calverin::platform;
namespace fs = std::filesystem;

namespace {

// A variable that is set but empty counts as no bus, and the tests then skip instead of failing.
bool haveSessionBus() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus != nullptr && *bus != '\0';
}

struct Output {
  int status = -1;
  std::string text;
};

// Collects standard output only. The status is the raw one from pclose, where 0 means success; it
// stays -1 if the pipe could not be opened.
Output run(const std::string& command) {
  Output out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
  out.status = ::pclose(pipe);
  return out;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The extra parentheses around the first argument keep the line from being parsed as a function
// declaration. A file that cannot be opened gives empty bytes.
Bytes readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Folder {
  calverin::platform::testing::TempFolder folder;
  // Initialised from folder, so it has to be declared after it: members are built in order of
  // declaration.
  fs::path path = folder.path();
};

// The text is returned untrimmed on purpose: keys and salts are raw bytes, and one that ends in
// 0x0a or 0x20 would lose its last byte.
std::string lookup(const std::string& account) {
  return run("secret-tool lookup service com.tollerbylab.calverin.document account " + account).text;
}

DocumentResume::Snapshot sample() {
  DocumentResume::Snapshot s;
  s.documentName = "brief.pdf";
  // The fraction .25 is exact in binary, so the snapshot can be compared for equality after its
  // trip through JSON while still showing that parts of a second survive.
  s.savedAt = fromReferenceDateSeconds(818000000.25);
  s.profileID = "standard";
  s.profileVersion = 1;
  s.pageCount = 1;
  s.units = {
      {0,
       true,
       {DocumentResume::Entry("email_address", {0.1, 0.2, 0.3, 0.04}, Decision::approved, std::nullopt, false,
                              DecisionOrigin::reviewer, std::nullopt, std::nullopt, std::nullopt, std::nullopt)}}};
  return s;
}

}  // namespace

TEST(SavedReviewKeyring, ToolsOpenWhatTheStoreSealed) {
  if (!haveSessionBus()) GTEST_SKIP() << "no D-Bus session bus";
  Folder folder;
  const SealedStore::Environment env{std::make_shared<SecretServiceStore>(), folder.path};
  const DocumentResume resume(env);
  const std::string hash = DocumentResume::documentHash(Bytes{1, 2, 3, static_cast<std::uint8_t>(std::rand())});
  const auto snapshot = sample();
  resume.save(snapshot, hash);
  // One identifier serves twice: it names the file on disk and the keyring account that holds the
  // key.
  const std::string id = resume.recordID(hash);
  const fs::path file = folder.path / "Documents" / (id + ".resume");
  ASSERT_TRUE(fs::exists(file));

  // The key, read by secret-tool, opens the file with python3's AES-GCM (nonce = first 12 bytes).
  const std::string key = lookup(id);
  // 32 bytes make an AES-256 key. The check also stops the test here if the lookup found nothing.
  ASSERT_EQ(key.size(), 32u);
  const fs::path keyFile = folder.path / "key.bin";
  // Passed in a file because the raw key may hold zero bytes or quotes, which a shell command line
  // could not carry.
  writeAll(keyFile, Bytes(key.begin(), key.end()));
  // AESGCM expects the 16-byte tag at the end of the ciphertext, so the file must be nonce,
  // ciphertext, tag, with no associated data. If the tag does not match, decrypt raises and
  // python3 exits with a non-zero status.
  const std::string script =
      "import sys\n"
      "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
      "key = open(sys.argv[1], 'rb').read()\n"
      "data = open(sys.argv[2], 'rb').read()\n"
      "sys.stdout.write(AESGCM(key).decrypt(data[:12], data[12:], None).decode())\n";
  const fs::path scriptFile = folder.path / "open.py";
  writeAll(scriptFile, Bytes(script.begin(), script.end()));
  const Output opened = run("python3 " + scriptFile.string() + " " + keyFile.string() + " " + file.string());
  ASSERT_EQ(opened.status, 0);
  // Compares the raw JSON first, which would show a stray or missing field, and then the snapshot
  // read back from it.
  EXPECT_EQ(nlohmann::json::parse(opened.text), nlohmann::json(snapshot));
  EXPECT_EQ(nlohmann::json::parse(opened.text).get<DocumentResume::Snapshot>(), snapshot);

  // The record name is HMAC-SHA256 of the content hash under the salt, as openssl computes it.
  const std::string salt = lookup(DocumentResume::saltAccount);
  ASSERT_EQ(salt.size(), 32u);
  const std::string saltHex = hexEncode(ByteView(reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size()));
  // The message is the hash as text. printf '%s' adds no newline, which would change the result,
  // and -r prints the digest first, so its 64 hex digits can be cut from the front.
  const Output mac = run("printf '%s' " + hash + " | openssl dgst -sha256 -mac HMAC -macopt hexkey:" + saltHex + " -r");
  ASSERT_EQ(mac.status, 0);
  EXPECT_EQ(trimmed(mac.text).substr(0, 64), id);

  // Damaged files fail and stay.
  const Bytes good = readAll(file);
  Bytes flipped = good;
  // A single changed bit is enough for the authentication of AES-GCM to fail.
  flipped[good.size() / 2] ^= 0x80;
  writeAll(file, flipped);
  EXPECT_THROW((void)resume.load(hash), SealedRecordError);
  // A 12-byte nonce and a 16-byte tag need at least 28 bytes, so 27 is the longest file that
  // cannot hold both.
  writeAll(file, Bytes(good.begin(), good.begin() + 27));
  EXPECT_THROW((void)resume.load(hash), SealedRecordError);
  EXPECT_TRUE(fs::exists(file));
  // With the original bytes back, the review loads again, which shows that the failed attempts
  // left the key in place.
  writeAll(file, good);
  EXPECT_EQ(resume.load(hash), snapshot);

  // Removing every saved review keeps the salt; a sweep of -1 days takes only .resume files.
  writeAll(folder.path / "Documents" / "notes.txt", Bytes{1});
  const auto receipt = resume.removeAll();
  EXPECT_EQ(receipt.count, 1);
  EXPECT_TRUE(receipt.allDeleted());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::exists(folder.path / "Documents" / "notes.txt"));
  EXPECT_TRUE(lookup(id).empty());
  // Record names are computed under the salt, so keeping it means the same document gets the same
  // name when it is saved again.
  EXPECT_EQ(lookup(DocumentResume::saltAccount), salt);
}

namespace {

struct VariantUnref {
  void operator()(GVariant* v) const noexcept { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Makes one blocking call with a limit of ten seconds. An error is recorded as a test failure and
// gives an empty pointer, so callers must assert before they use the reply. Floating parameters
// are taken over by the call and need no unref.
VariantPtr call(GDBusConnection* connection, const char* path, const char* interface, const char* method,
                GVariant* parameters) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.secrets", path, interface, method,
                                                parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  if (error) {
    ADD_FAILURE() << method << ": " << error->message;
    g_error_free(error);
    return nullptr;
  }
  return VariantPtr(reply);
}

// The child is a new reference that is released on return, so its text is copied into a string
// first.
std::string childPath(GVariant* reply, std::size_t index) {
  VariantPtr child(g_variant_get_child_value(reply, index));
  return g_variant_get_string(child.get(), nullptr);
}

// Builds the Secret Service's secret: session, parameters, value and content type. The parameters
// are empty because a plain session does not encrypt. The result is floating and belongs to
// whichever variant or call takes it in.
GVariant* secretStruct(const std::string& session, const std::string& value, const char* contentType) {
  GVariant* parameters = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1);
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.data(), value.size(), 1);
  return g_variant_new("(o@ay@ays)", session.c_str(), parameters, bytes, contentType);
}

}  // namespace

// A record whose key sits in a locked collection reads as an unavailable keyring: no prompt,
// no file fallback. The collection is a second one, so other tests keep their open keyring.
TEST(SavedReviewKeyring, LockedCollectionGivesKeychainUnavailable) {
  if (!haveSessionBus()) GTEST_SKIP() << "no D-Bus session bus";
  GError* error = nullptr;
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ASSERT_NE(connection, nullptr) << (error ? error->message : "");
  // Declared before the cleanup object, so it is destroyed after it and the connection is still
  // open when the collection is deleted.
  std::unique_ptr<GDBusConnection, void (*)(gpointer)> owned(connection, g_object_unref);

  VariantPtr opened = call(connection, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                           g_variant_new("(sv)", "plain", g_variant_new_string("")));
  ASSERT_TRUE(opened);
  // The reply holds the algorithm's output first and the session path second.
  const std::string session = childPath(opened.get(), 1);
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                        g_variant_new_string("calverin review lock test"));
  // The standard CreateCollection call may need a prompt, which nobody would answer here. This
  // gnome-keyring call takes the password directly.
  VariantPtr created =
      call(connection, "/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
           "CreateWithMasterPassword",
           g_variant_new("(a{sv}@(oayays))", &properties, secretStruct(session, "review-lock-password", "text/plain")));
  ASSERT_TRUE(created);
  const std::string collection = childPath(created.get(), 0);
  // Runs on every way out of the test, including an early return from an ASSERT, so the collection
  // does not outlive it.
  struct Cleanup {
    GDBusConnection* connection;
    std::string path;
    ~Cleanup() { call(connection, path.c_str(), "org.freedesktop.Secret.Collection", "Delete", nullptr); }
  } cleanup{connection, collection};

  // 32 random bytes give 64 hex digits, the same form as a real record name, with no realistic
  // chance of meeting an existing item.
  const std::string id = hexEncode(crypto::randomBytes(32));
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  // Schema, service and account tie the item to the store built below, which uses the same service
  // and identifier.
  g_variant_builder_add(&attributes, "{ss}", "xdg:schema", SecretServiceStore::kSchemaName);
  g_variant_builder_add(&attributes, "{ss}", "service", DocumentResume::service);
  g_variant_builder_add(&attributes, "{ss}", "account", id.c_str());
  GVariantBuilder itemProperties;
  g_variant_builder_init(&itemProperties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&itemProperties, "{sv}", "org.freedesktop.Secret.Item.Label", g_variant_new_string("key"));
  g_variant_builder_add(&itemProperties, "{sv}", "org.freedesktop.Secret.Item.Attributes",
                        g_variant_builder_end(&attributes));
  // The key is 32 bytes long, as the store's own keys are. TRUE lets the item replace one with the
  // same attributes.
  VariantPtr item = call(connection, collection.c_str(), "org.freedesktop.Secret.Collection", "CreateItem",
                         g_variant_new("(a{sv}@(oayays)b)", &itemProperties,
                                       secretStruct(session, std::string(32, 'k'), "application/octet-stream"), TRUE));
  ASSERT_TRUE(item);

  Folder folder;
  const SealedStore store(DocumentResume::service, id, DocumentResume::directory,
                          {std::make_shared<SecretServiceStore>(), folder.path});
  store.save(nlohmann::json{{"v", 1}});  // open: the key in that collection is used
  EXPECT_EQ(store.load<nlohmann::json>(), (nlohmann::json{{"v", 1}}));

  // The Secret Service's own Lock method: `secret-tool lock --collection` of this Debian release
  // crashes or hangs on a collection path.
  const char* paths[] = {collection.c_str()};
  ASSERT_TRUE(call(connection, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
                   g_variant_new("(@ao)", g_variant_new_objv(paths, 1))));
  // Operation 0 loads and 1 saves. Both must report the keyring as unavailable; a save that
  // quietly made a new key would run into the failure below. Any exception of another type also
  // fails the test.
  for (int operation : {0, 1}) {
    try {
      if (operation == 0)
        (void)store.load<nlohmann::json>();
      else
        store.save(nlohmann::json{{"v", 2}});
      ADD_FAILURE() << "operation " << operation << " succeeded on a locked collection";
    } catch (const ResumeError& e) {
      EXPECT_EQ(e.kind(), ResumeError::Kind::keychainUnavailable);
    }
  }
  // Removal reports the key it could not delete in its result instead of throwing as load and save
  // do.
  EXPECT_FALSE(store.remove().keyRemoved);
}

}  // namespace keyring_integration_tests
